#pragma once

// The one page table: every page that the shell, the menu and the administration hub
// open, with how each shows. A page plugs in with its entry's `make`; until it has one
// the entry shows an honest "not ready yet" page.
//
// The shell's sidebar lists the entries that have a group, in table order, for the
// roles each names; the compact layouts' tabs are the entries with a tab title (the
// menu's tab is the last). Pages are told apart by id, never by title.

#include "icons.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

enum class PageId {
    Dashboard,
    Orders,
    Shop,
    Finance,
    Notifications,
    Manage,
    ProfileEdit,
    Settings,
    Menu,     // the compact layouts' last tab (built by the shell itself)
    NewOrder, // opened by the shell in a side panel
    // The administration hub's pages, opened from its tiles.
    DoctorsPayment, // the doctors in payment mode
    TechOrder,
    Doctors,
    Workers,
    ServicesAdmin,
    Approvals,
    FinanceAdmin,
    Reports,
    Expenses,
    Suppliers,
    Inventory,
    ShopOrdersAdmin,
    ShopSettings,
    Users,
    SettingsAdmin,
    PriceHistory,
};

using PageFactory = std::function<QWidget *()>;

struct PageEntry {
    PageId id;
    QString title;    // the sidebar's entry and the page's heading
    QString tabTitle; // the compact layouts' tab; empty: not a tab
    Icon icon;
    QString group;     // the sidebar's group; empty: not in the sidebar
    QStringList roles; // the roles that have the page; empty: every role
    bool ownHeader = false; // the page heads itself: no shell heading above it
    bool keepAlive = true;  // kept while the user moves between pages (else built anew)
    PageFactory make;       // none: the "not ready yet" page

    bool heldBy(const QString &role) const { return roles.isEmpty() || roles.contains(role); }
};

const QList<PageEntry> &pageTable();
const PageEntry &pageEntry(PageId id);
// The sidebar's pages for `role`, in order.
QList<PageEntry> sidebarPages(const QString &role);
// The compact layouts' tabs for `role`, in order.
QList<PageEntry> tabPages(const QString &role);

// A new page of that kind.
QWidget *buildPage(PageId id);
// Puts another factory in place of a page's own (tests and demos); an empty factory
// puts the page's own back.
void setPageFactory(PageId id, PageFactory factory);

// The stand-in for a page that has not been written yet.
class NotReadyScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotReadyScreen(const QString &title, QWidget *parent = nullptr);
};
