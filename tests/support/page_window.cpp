/*
 * Puts a base page into a Navigator of the given size and waits until the window is really on
 * screen. open() then lays the page under test over that base and keeps the answer it closes with.
 */
#include "page_window.h"

#include "widgets/navigator.h"
#include "widgets/side_sheet.h"
#include "widgets/snack.h"

#include <QApplication>
#include <QTest>

namespace testenv {

PageWindow::PageWindow(int width, int height, QWidget *base)
    : nav_(std::make_unique<Navigator>()), base_(base ? base : new QWidget)
{
    nav_->resize(width, height);
    nav_->replaceAll(base_);
    nav_->show();
    QApplication::setActiveWindow(nav_.get());
    if (!QTest::qWaitForWindowExposed(nav_.get()))
        qWarning("test: the page's window was not shown");
}

PageWindow::~PageWindow() = default;

QWidget *PageWindow::window() const
{
    return nav_.get();
}

void PageWindow::resize(int width, int height)
{
    nav_->resize(width, height);
    QCoreApplication::processEvents();
}

void PageWindow::open(QWidget *page, int width)
{
    // A failed outcome is ignored: closed() then stays false and answer() keeps its value.
    openDetail(base_, page, width).then(nav_.get(), [this](const QVariant &answer) {
        closed_ = true;
        answer_ = answer;
    }, [](const Failure &) {});
    QCoreApplication::processEvents();
}

QString PageWindow::snackText() const
{
    return currentSnack(nav_.get());
}

} // namespace testenv
