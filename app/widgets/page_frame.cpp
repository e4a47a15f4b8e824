/*
 * Builds a page's bar and body inside the page and works out from the widget tree whether the back
 * arrow belongs there. The constructor gives the page its layout; closable then looks for the
 * host, refreshBack turns the answer into what is visible, and a click on the arrow hands the page
 * to closePage. The answer is worked out again at each show event, because it depends on where the
 * page sits by then.
 */
#include "widgets/page_frame.h"

#include "icons.h"
#include "theme.h"
#include "widgets/icon_button.h"
#include "widgets/ink_label.h"
#include "widgets/modal_overlay.h"
#include "widgets/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The flat bar: surface with a line-coloured bottom border.
class TopBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ::palette().surface);
        painter.fillRect(QRect(0, height() - 1, width(), 1), ::palette().line);
    }
};

} // namespace

PageFrame::PageFrame(const QString &title, QWidget *page) : QWidget(page), page_(page)
{
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(this);
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("page"));
    page->setAttribute(Qt::WA_StyledBackground);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    bar_ = new TopBar(this);
    bar_->setFixedHeight(60);
    auto *row = new QHBoxLayout(bar_);
    // The bottom margin of 1 keeps the controls off the border that TopBar paints in its last
    // pixel row.
    row->setContentsMargins(8, 0, 12, 1);
    row->setSpacing(6);
    back_ = new IconButton(Icon::ArrowBack, ink(&Palette::iconInk), 22, QStringLiteral("Orqaga"), bar_);
    row->addWidget(back_);
    title_ = new InkLabel(title, themeFont(TypeScale::barTitle), ink(&Palette::titleInk), bar_);
    title_->setAccessibleName(title);
    row->addSpacing(4);
    row->addWidget(title_, 1);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(4);
    row->addLayout(actions_);
    column->addWidget(bar_);

    body_ = new QWidget(this);
    column->addWidget(body_, 1);

    connect(back_, &QToolButton::clicked, this, [this] { closePage(page_); });
    // Hidden until the first show event, when the page's parents can tell whether it closes.
    back_->hide();
}

void PageFrame::setTitle(const QString &title)
{
    title_->setText(title);
    title_->setAccessibleName(title);
}

void PageFrame::addAction(QWidget *action)
{
    actions_->addWidget(action);
}

void PageFrame::setBarOnlyWhenClosable(bool only)
{
    barOnlyWhenClosable_ = only;
    refreshBack();
}

bool PageFrame::closable(const QWidget *page)
{
    if (!page)
        return false;
    // The nearest host decides. A navigator closes only its direct children, and not its last
    // page, so a page embedded deeper inside a pushed one gets no arrow. Navigator is a PageHost
    // too: it must be tested before the general case, which ignores depth.
    for (QObject *o = page->parent(); o; o = o->parent()) {
        if (auto *nav = qobject_cast<Navigator *>(o))
            return page->parentWidget() == nav && nav->depth() > 1;
        if (auto *overlay = qobject_cast<ModalOverlay *>(o))
            return overlay->page() == page;
        if (qobject_cast<PageHost *>(o))
            return true;
    }
    return false;
}

void PageFrame::showEvent(QShowEvent *event)
{
    refreshBack();
    QWidget::showEvent(event);
}

void PageFrame::refreshBack()
{
    const bool canClose = closable(page_);
    back_->setVisible(canClose);
    bar_->setVisible(canClose || !barOnlyWhenClosable_);
}
