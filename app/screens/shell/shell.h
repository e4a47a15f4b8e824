#pragma once

// Shell: the frame of a signed-in user.
//
// When first shown it checks the session with the server ("/me"; a 401 returns to
// sign-in, any other failure is ignored), then offers the pages of the active role in
// one of three layouts by width: a sidebar from 1080, a navigation rail from 700, a
// bottom bar below. It keeps the unread-notification count up to date (a 60 s poll,
// refreshes 600 ms after leaving and 2 s after entering the notifications page, and on
// returning to the foreground) and handles sign-out, the role switch and new orders.
//
// Pages of the wide layout are built when first selected and kept (pageCache) while
// the user moves between them, unless the page is not keepAlive; every page goes by a
// key (keyFor: its id, the generation and its refresh count) and a page whose key
// changes is built anew, so it loads again. The
// compact layouts keep only the page of the selected tab.

#include "icons.h"
#include "screens/shell/pages.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CompactTopBar;
class DesktopAlerts;
class InkLabel;
class NewOrderScreen;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class Sidebar;
class TabBar;

class Shell : public QWidget {
    Q_OBJECT
public:
    enum class Layout { Progress, Wide, Rail, Bottom };

    explicit Shell(QWidget *parent = nullptr);

    Layout currentLayout() const { return layout_; }
    bool isReady() const { return ready_; }
    int index() const { return index_; }
    int unread() const { return unread_; }
    // The page in the content area at this moment, or null.
    QWidget *currentPage() const;
    // The titles of the sidebar's pages or of the tabs, as the layout in force shows them.
    QStringList entryTitles() const;

    static Layout layoutFor(int width);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Cached {
        QString key;
        QPointer<QWidget> page;
    };

    static QList<PageEntry> pagesFor(const QString &role) { return sidebarPages(role); }
    static QList<PageEntry> tabsFor(const QString &role) { return tabPages(role); }

    void init();
    void refreshUnread();
    void select(int position);
    void selectTab(int position);
    void refreshPage(PageId id);
    QString keyFor(PageId id) const;
    void reload();
    // The new-order form; `prepare` fills it first (an order kept from an earlier send).
    void newOrder(const std::function<void(NewOrderScreen *)> &prepare = {});
    void openNotifications();
    // A desktop alert was clicked: the notifications page, loaded afresh.
    void showNotifications();
    void switchRole();
    void logout();
    void toSignIn();

    void rebuild();
    void buildWide();
    void buildCompact(Layout layout);
    void clearPageCache();
    void dropCached(PageId id);
    void dropPage(QWidget *page);
    void showUnread();
    void dropCompactPage();
    void placeFab();
    bool layerOpen() const;
    void setUpShortcuts();

    QWidget *buildWideFrame();
    QWidget *buildCompactFrame();

    // State
    DesktopAlerts *alerts_;
    int index_ = 0;
    bool ready_ = false;
    bool started_ = false;
    int generation_ = 0;
    int unread_ = 0;
    QTimer *pollTimer_ = nullptr;
    QHash<PageId, int> refreshCounts_;
    QHash<PageId, Cached> pageCache_;
    Layout layout_ = Layout::Progress;
    QString compactKey_;
    QPointer<QWidget> compactPage_;

    // Widgets
    QStackedWidget *root_;
    QWidget *progress_;
    QWidget *wideFrame_ = nullptr;
    QWidget *compactFrame_ = nullptr;
    Sidebar *sidebar_ = nullptr;
    QWidget *heading_ = nullptr;
    InkLabel *headingTitle_ = nullptr;
    QPushButton *headingNewOrder_ = nullptr;
    QStackedWidget *pageStack_ = nullptr;
    CompactTopBar *topBar_ = nullptr;
    TabBar *rail_ = nullptr;
    TabBar *bottomBar_ = nullptr;
    QWidget *compactArea_ = nullptr;
    QVBoxLayout *compactColumn_ = nullptr;
    QPushButton *fab_ = nullptr;
};
