/*
 * Builds the widget for a shell page by trying three sources in turn: a factory set at run time,
 * the page's own screen, and a placeholder that carries the page's title. The factories sit in one
 * table for the whole process, so setting one changes later builds and leaves widgets already
 * built as they are.
 */
#include "shell_pages.h"

#include "icons.h"
#include "screens/home.h"
#include "screens/new_order.h"
#include "theme.h"
#include "widgets/icon_tile.h"
#include "widgets/page_frame.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The page's own screen, or null while it has not been written. One line per page.
QWidget *ownScreen(ShellPage page)
{
    // There is no default branch, so the compiler can warn when a new ShellPage value has no line
    // here.
    switch (page) {
    case ShellPage::Dashboard: return nullptr;
    case ShellPage::Orders: return new OrdersTab;
    case ShellPage::Shop: return nullptr;
    case ShellPage::Finance: return nullptr;
    case ShellPage::Notifications: return nullptr;
    case ShellPage::Manage: return nullptr;
    case ShellPage::ProfileEdit: return nullptr;
    case ShellPage::Settings: return nullptr;
    case ShellPage::NewOrder: return new NewOrderScreen;
    }
    return nullptr;
}

QHash<ShellPage, PageFactory> &overrides()
{
    // Built at the first call, so a factory can be set even while other static objects are still
    // being initialised.
    static QHash<ShellPage, PageFactory> table;
    return table;
}

} // namespace

QString shellPageTitle(ShellPage page)
{
    switch (page) {
    case ShellPage::Dashboard: return QStringLiteral("Bosh sahifa");
    case ShellPage::Orders: return QStringLiteral("Ishlar");
    case ShellPage::Shop: return QStringLiteral("Magazin");
    case ShellPage::Finance: return QStringLiteral("Hisob-kitob");
    case ShellPage::Notifications: return QStringLiteral("Bildirishnomalar");
    case ShellPage::Manage: return QStringLiteral("Boshqaruv");
    case ShellPage::ProfileEdit: return QStringLiteral("Profil");
    case ShellPage::Settings: return QStringLiteral("Xavfsizlik");
    case ShellPage::NewOrder: return QStringLiteral("Yangi buyurtma");
    }
    return {};
}

QWidget *buildShellPage(ShellPage page)
{
    // value() gives an empty function for a page without an override. The local copy stays valid
    // even if the factory changes its own table entry while it runs.
    if (const PageFactory factory = overrides().value(page))
        return factory();
    if (QWidget *screen = ownScreen(page))
        return screen;
    return new NotReadyScreen(shellPageTitle(page));
}

void setShellPageFactory(ShellPage page, PageFactory factory)
{
    if (factory)
        overrides().insert(page, std::move(factory));
    else
        overrides().remove(page);
}

NotReadyScreen::NotReadyScreen(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *frame = new PageFrame(title, this);
    frame->setBarOnlyWhenClosable(true);
    auto *column = new QVBoxLayout(frame->body());
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    // Free height is split 1 to 2 with the stretch at the end: of 300 spare pixels, 100 go above
    // the icon and 200 below the text.
    column->addStretch(1);
    column->addWidget(new IconTile(Icon::Construction, ink(&Palette::iconInk), 56), 0, Qt::AlignHCenter);
    auto *heading = new QLabel(title, frame->body());
    heading->setProperty("role", "title");
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto *text = new QLabel(QStringLiteral("Bu bo'lim hali tayyor emas"), frame->body());
    text->setProperty("role", "muted");
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch(2);
}
