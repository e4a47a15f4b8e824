#include "screens/shell/shell.h"

#include "api.h"
#include "screens/orders/new_order.h"
#include "screens/personal/desktop_alerts.h"
#include "screens/personal/personal_api.h"
#include "screens/shell/about_dialog.h"
#include "screens/shell/auth_guard.h"
#include "screens/shell/login.h"
#include "screens/shell/menu_screen.h"
#include "screens/shell/unfinished_transfers.h"
#include "screens/shell/onboarding.h"
#include "core/roles.h"
#include "screens/shell/role_switch.h"
#include "screens/shell/shell_nav.h"
#include "theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/icon_button.h"
#include "widgets/ink_label.h"
#include "widgets/modal_overlay.h"
#include "widgets/navigator.h"
#include "widgets/page_frame.h"
#include "widgets/search_row.h"
#include "widgets/side_sheet.h"
#include "widgets/spinner.h"

#include <QEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

constexpr int kWideFrom = 1080;
constexpr int kRailFrom = 700;
constexpr int kContentMaxWidth = 1120;
constexpr auto kPollEvery = 60s;
constexpr auto kAfterLeavingNotifications = 600ms;
constexpr auto kAfterEnteringNotifications = 2s;

bool isDoctor()
{
    return isDoctorRole(Api::I().role());
}

// A line one pixel wide between the sidebar and the content.
class VerticalRule : public QWidget {
public:
    explicit VerticalRule(QWidget *parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), ::palette().line); }
};

QPushButton *newOrderButton(QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("Yangi buyurtma"), parent);
    button->setIcon(makeIcon(Icon::Add, onFilled(), 20));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

Shell::Shell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::ClickFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    root_ = new QStackedWidget(this);
    layout->addWidget(root_);

    progress_ = new QWidget(root_);
    auto *progressColumn = new QVBoxLayout(progress_);
    progressColumn->addWidget(new Spinner(40, progress_), 0, Qt::AlignCenter);
    root_->addWidget(progress_);

    alerts_ = new DesktopAlerts(this);
    connect(alerts_, &DesktopAlerts::opened, this, &Shell::showNotifications);
    connect(&Api::I().transport(), &Transport::offlineChanged, this, [this](bool offline) {
        if (sidebar_)
            sidebar_->setOffline(offline);
    });

    setUpShortcuts();
    rebuild();
}

Shell::Layout Shell::layoutFor(int width)
{
    if (width >= kWideFrom)
        return Layout::Wide;
    return width >= kRailFrom ? Layout::Rail : Layout::Bottom;
}

// --- Start and the session ----------------------------------------------------

void Shell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shortcuts work while the focus is in the shell; it takes the focus when shown.
    if (!isAncestorOf(QApplication::focusWidget()))
        setFocus();
    if (started_)
        return;
    started_ = true;
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshUnread();
    });
    init();
}

void Shell::init()
{
    auto start = [this] {
        ready_ = true;
        rebuild();
        refreshUnread();
        delete pollTimer_;
        pollTimer_ = new QTimer(this);
        pollTimer_->setInterval(Api::I().scaled(kPollEvery));
        connect(pollTimer_, &QTimer::timeout, this, &Shell::refreshUnread);
        pollTimer_->start();
        maybeShowOnboarding(this);
        showUnfinishedTransfers(this, [this](const NewOrderForm &form, const QStringList &paths, const QString &message) {
            newOrder([&](NewOrderScreen *screen) { screen->restore(form, paths, message); });
        });
    };
    Api::I().refreshMe().then(this, start, [this, start](const Failure &failure) {
        // A rejected session goes back to sign-in; anything else keeps the held session.
        if (kickIfUnauthorized(this, failure))
            return;
        start();
    });
}

void Shell::refreshUnread()
{
    // A shell on its way out asks nothing more.
    if (!Api::I().authed() || detail::contextRetired(this))
        return;
    PersonalApi::notifUnreadCount().then(this, [this](int count) {
        alerts_->countArrived(count);
        if (count == unread_)
            return;
        unread_ = count;
        showUnread();
    }, [](const Failure &) {});
}

void Shell::showUnread()
{
    if (sidebar_)
        sidebar_->setUnread(unread_);
    if (topBar_)
        topBar_->setUnread(unread_);
}

void Shell::toSignIn()
{
    if (Navigator *nav = Navigator::of(this))
        nav->replaceAll(new LoginScreen);
}

void Shell::logout()
{
    askConfirm(this, QStringLiteral("Chiqish"), QStringLiteral("Hisobdan chiqmoqchimisiz?"), QStringLiteral("Chiqish"))
        .then(this, [this](bool yes) {
            if (!yes)
                return;
            Api::I().serverLogout().then(this, [this] { toSignIn(); }, [this](const Failure &) { toSignIn(); });
        }, [](const Failure &) {});
}

void Shell::switchRole()
{
    runRoleSwitch(this, [this] { reload(); });
}

// --- Navigation ---------------------------------------------------------------

QString Shell::keyFor(PageId id) const
{
    // Readable, for whoever looks at a page's key: "{title}:{generation}:{refreshes}".
    return QStringLiteral("%1:%2:%3").arg(pageEntry(id).title).arg(generation_).arg(refreshCounts_.value(id, 0));
}

void Shell::select(int position)
{
    const QList<PageEntry> pages = pagesFor(Api::I().role());
    if (position == index_ || position < 0 || position >= pages.size())
        return;
    const PageEntry &target = pages[position];
    if (!target.keepAlive) {
        refreshCounts_[target.id] += 1;
        dropCached(target.id);
    }
    const bool leavingNotifications = index_ < pages.size() && pages[index_].id == PageId::Notifications;
    index_ = position;
    rebuild();
    // The notifications page marks items read meanwhile.
    if (leavingNotifications)
        QTimer::singleShot(Api::I().scaled(kAfterLeavingNotifications), this, &Shell::refreshUnread);
    if (target.id == PageId::Notifications)
        QTimer::singleShot(Api::I().scaled(kAfterEnteringNotifications), this, &Shell::refreshUnread);
}

void Shell::selectTab(int position)
{
    if (position == index_)
        return;
    index_ = position;
    rebuild();
}

void Shell::refreshPage(PageId id)
{
    refreshCounts_[id] += 1;
    dropCached(id);
    rebuild();
}

void Shell::reload()
{
    generation_ += 1;
    index_ = 0;
    clearPageCache();
    rebuild();
}

void Shell::newOrder(const std::function<void(NewOrderScreen *)> &prepare)
{
    QWidget *page = buildPage(PageId::NewOrder);
    if (auto *form = qobject_cast<NewOrderScreen *>(page); form && prepare)
        prepare(form);
    openDetail(this, page, 760).then(this, [this](const QVariant &created) {
        if (!created.toBool())
            return;
        generation_ += 1;
        clearPageCache();
        rebuild();
    }, [](const Failure &) {});
}

void Shell::showNotifications()
{
    if (layout_ != Layout::Wide) {
        openNotifications();
        return;
    }
    const QList<PageEntry> pages = pagesFor(Api::I().role());
    for (int i = 0; i < pages.size(); ++i) {
        if (pages[i].id != PageId::Notifications)
            continue;
        if (i == index_)
            refreshPage(PageId::Notifications); // already open: load the new one
        else
            select(i);
    }
}

void Shell::openNotifications()
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    nav->push(buildPage(PageId::Notifications)).then(this, [this](const QVariant &) { refreshUnread(); },
                                                              [](const Failure &) {});
}

bool Shell::layerOpen() const
{
    for (const ModalOverlay *overlay : findChildren<ModalOverlay *>()) {
        if (overlay->isVisible())
            return true;
    }
    return false;
}

void Shell::setUpShortcuts()
{
    for (int digit = 1; digit <= 9; ++digit) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digit)), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, digit] {
            if (layout_ != Layout::Wide || layerOpen())
                return;
            if (digit - 1 < pagesFor(Api::I().role()).size())
                select(digit - 1);
        });
    }
    // Control with R loads the page in view again, in every layout.
    auto *reloadKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    reloadKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reloadKey, &QShortcut::activated, this, [this] {
        if (layerOpen() || !ready_)
            return;
        if (layout_ == Layout::Wide) {
            const QList<PageEntry> pages = pagesFor(Api::I().role());
            if (index_ < pages.size())
                refreshPage(pages[index_].id);
        } else {
            dropCompactPage();
            rebuild();
        }
    });
    // Control with F goes to the search field of the page in view, where it has one.
    auto *searchKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    searchKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(searchKey, &QShortcut::activated, this, [this] {
        QWidget *page = currentPage();
        if (!page || layerOpen())
            return;
        for (SearchRow *row : page->findChildren<SearchRow *>()) {
            if (row->isVisibleTo(page)) {
                row->field()->setFocus(Qt::ShortcutFocusReason);
                row->field()->selectAll();
                return;
            }
        }
    });
    auto *newOrderKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    newOrderKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(newOrderKey, &QShortcut::activated, this, [this] {
        if (layout_ == Layout::Wide && isDoctor() && !layerOpen())
            newOrder();
    });
}

// --- Pages --------------------------------------------------------------------

void Shell::dropPage(QWidget *page)
{
    if (!page)
        return;
    retire(page);
    if (pageStack_)
        pageStack_->removeWidget(page);
    page->hide();
    page->deleteLater();
}

void Shell::dropCached(PageId id)
{
    if (auto it = pageCache_.find(id); it != pageCache_.end()) {
        dropPage(it->page);
        pageCache_.erase(it);
    }
}

void Shell::clearPageCache()
{
    for (const Cached &cached : std::as_const(pageCache_))
        dropPage(cached.page);
    pageCache_.clear();
}

void Shell::dropCompactPage()
{
    if (compactPage_) {
        retire(compactPage_);
        compactPage_->hide();
        compactPage_->deleteLater();
    }
    compactPage_ = nullptr;
    compactKey_.clear();
}

QWidget *Shell::currentPage() const
{
    if (layout_ == Layout::Wide)
        return pageStack_ ? pageStack_->currentWidget() : nullptr;
    if (layout_ == Layout::Progress)
        return nullptr;
    return compactPage_;
}

QStringList Shell::entryTitles() const
{
    QStringList titles;
    if (layout_ == Layout::Wide) {
        for (const PageEntry &page : pagesFor(Api::I().role()))
            titles << page.title;
    } else if (layout_ != Layout::Progress) {
        for (const PageEntry &tab : tabsFor(Api::I().role()))
            titles << tab.tabTitle;
    }
    return titles;
}

// --- Layouts ------------------------------------------------------------------

void Shell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (ready_ && layoutFor(width()) != layout_)
        rebuild();
}

bool Shell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == compactArea_ && event->type() == QEvent::Resize)
        placeFab();
    return false;
}

void Shell::rebuild()
{
    if (!ready_) {
        layout_ = Layout::Progress;
        root_->setCurrentWidget(progress_);
        return;
    }
    const Layout next = layoutFor(width());
    if (next == Layout::Wide) {
        if (layout_ != Layout::Wide) {
            dropCompactPage();
            // The tabs before "Menyu" are the same pages in both layouts; the menu's
            // position is another page in the wide one ("Bildirishnomalar", which would
            // mark every notification read unseen): widening from it opens the first page.
            const QList<PageEntry> tabs = tabsFor(Api::I().role());
            if (index_ < tabs.size() && tabs[index_].id == PageId::Menu)
                index_ = 0;
        }
        layout_ = next;
        buildWide();
        root_->setCurrentWidget(wideFrame_);
    } else {
        // Pages of the wide layout do not live on in the compact ones.
        if (layout_ == Layout::Wide)
            clearPageCache();
        layout_ = next;
        buildCompact(next);
        root_->setCurrentWidget(compactFrame_);
    }
}

QWidget *Shell::buildWideFrame()
{
    auto *frame = new QWidget(root_);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(frame);
    row->addWidget(sidebar_);
    row->addWidget(new VerticalRule(frame));

    auto *content = new QWidget(frame);
    auto *centring = new QHBoxLayout(content);
    centring->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget(content);
    inner->setMaximumWidth(kContentMaxWidth);
    centring->addStretch(0);
    centring->addWidget(inner, 1);
    centring->addStretch(0);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    heading_ = new QWidget(inner);
    auto *headingRow = new QHBoxLayout(heading_);
    headingRow->setContentsMargins(kPageEdge, 22, kPageEdge, 10); // on the edge of the content under it
    headingRow->setSpacing(8);
    headingTitle_ = new InkLabel(QString(), themeFont(TypeScale::display), ink(&Palette::titleInk), heading_);
    headingRow->addWidget(headingTitle_);
    auto *refresh = new IconButton(Icon::Refresh, ink(&Palette::iconInk), 22, QStringLiteral("Yangilash"), heading_);
    headingRow->addWidget(refresh);
    headingRow->addStretch(1);
    headingNewOrder_ = newOrderButton(heading_);
    headingRow->addWidget(headingNewOrder_);
    column->addWidget(heading_);

    pageStack_ = new QStackedWidget(inner);
    column->addWidget(pageStack_, 1);
    row->addWidget(content, 1);

    connect(refresh, &QToolButton::clicked, this, [this] {
        const QList<PageEntry> pages = pagesFor(Api::I().role());
        if (index_ < pages.size())
            refreshPage(pages[index_].id);
    });
    connect(headingNewOrder_, &QPushButton::clicked, this, [this] { newOrder(); });
    connect(sidebar_, &Sidebar::selectRequested, this, &Shell::select);
    connect(sidebar_, &Sidebar::newOrderRequested, this, [this] { newOrder(); });
    connect(sidebar_, &Sidebar::switchRoleRequested, this, &Shell::switchRole);
    connect(sidebar_, &Sidebar::signOutRequested, this, &Shell::logout);
    connect(sidebar_, &Sidebar::aboutRequested, this, [this] { showAbout(this); });
    connect(sidebar_, &Sidebar::profileRequested, this, [this] {
        const QList<PageEntry> pages = pagesFor(Api::I().role());
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (pages[i].id == PageId::ProfileEdit)
                select(int(i));
        }
    });
    root_->addWidget(frame);
    return frame;
}

void Shell::buildWide()
{
    if (!wideFrame_)
        wideFrame_ = buildWideFrame();
    const QString role = Api::I().role();
    const QList<PageEntry> pages = pagesFor(role);
    if (index_ >= pages.size())
        index_ = 0;
    const PageEntry &selected = pages[index_];

    auto cached = pageCache_.find(selected.id);
    if (cached == pageCache_.end() || !cached->page) {
        // Built only when first selected, then kept while the user moves around.
        const QString key = keyFor(selected.id);
        QWidget *page = buildPage(selected.id);
        page->setProperty("pageKey", key);
        pageStack_->addWidget(page);
        cached = pageCache_.insert(selected.id, Cached{key, page});
    }
    pageStack_->setCurrentWidget(cached->page);

    heading_->setVisible(!selected.ownHeader);
    headingTitle_->setText(selected.title);
    headingNewOrder_->setVisible(isDoctorRole(role) && selected.id == PageId::Orders);

    QList<NavEntry> entries;
    for (const PageEntry &page : pages)
        entries.append({page.title, page.icon, page.group});
    sidebar_->refresh(entries, index_, unread_);
    sidebar_->setOffline(Api::I().transport().offline());
}

QWidget *Shell::buildCompactFrame()
{
    auto *frame = new QWidget(root_);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    topBar_ = new CompactTopBar(frame);
    column->addWidget(topBar_);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    rail_ = new TabBar(Qt::Vertical, frame);
    middle->addWidget(rail_);
    compactArea_ = new QWidget(frame);
    compactColumn_ = new QVBoxLayout(compactArea_);
    compactColumn_->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(compactArea_, 1);
    column->addLayout(middle, 1);

    bottomBar_ = new TabBar(Qt::Horizontal, frame);
    column->addWidget(bottomBar_);

    fab_ = newOrderButton(compactArea_);
    // Filled with the theme's primary colour, as the other filled buttons.
    fab_->setProperty("variant", "fab");
    compactArea_->installEventFilter(this);

    connect(topBar_, &CompactTopBar::notificationsRequested, this, &Shell::openNotifications);
    connect(rail_, &TabBar::selectRequested, this, &Shell::selectTab);
    connect(bottomBar_, &TabBar::selectRequested, this, &Shell::selectTab);
    connect(fab_, &QPushButton::clicked, this, [this] { newOrder(); });
    root_->addWidget(frame);
    return frame;
}

void Shell::buildCompact(Layout layout)
{
    if (!compactFrame_)
        compactFrame_ = buildCompactFrame();
    const QList<PageEntry> tabs = tabsFor(Api::I().role());
    if (index_ >= tabs.size())
        index_ = 0;
    const PageEntry &tab = tabs[index_];

    // Only the selected tab's page lives; coming back to a tab builds it anew.
    const QString key = QStringLiteral("%1:%2").arg(tab.tabTitle).arg(generation_);
    if (key != compactKey_ || !compactPage_) {
        dropCompactPage();
        QWidget *page = tab.id == PageId::Menu ? new MenuScreen([this] { reload(); }) : buildPage(tab.id);
        page->setProperty("pageKey", key);
        compactColumn_->addWidget(page);
        compactPage_ = page;
        compactKey_ = key;
    }

    topBar_->setTabTitle(tab.tabTitle);
    topBar_->setUnread(unread_);
    QList<NavEntry> entries;
    for (const PageEntry &t : tabs)
        entries.append({t.tabTitle, t.icon, QString()});
    rail_->setVisible(layout == Layout::Rail);
    bottomBar_->setVisible(layout == Layout::Bottom);
    rail_->refresh(entries, index_);
    bottomBar_->refresh(entries, index_);

    fab_->setVisible(isDoctor() && tab.id == PageId::Orders);
    placeFab();
}

void Shell::placeFab()
{
    if (!fab_ || !compactArea_)
        return;
    fab_->adjustSize();
    fab_->move(compactArea_->width() - fab_->width() - 20, compactArea_->height() - fab_->height() - 20);
    fab_->raise();
}
