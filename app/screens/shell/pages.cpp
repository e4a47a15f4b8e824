/*
 * Keeps one static table that ties each page id to its titles, icon, group, roles and factory, and
 * answers the lookups made on it. The sidebar and tab lists are filters over that table, so its
 * row order is their order. buildPage() tries a factory set through setPageFactory() first, then
 * the table's own, and falls back to a placeholder page. Roles are looked at only by the two list
 * functions, and `ownHeader` and `keepAlive` are just carried for the callers. Each call of
 * buildPage() runs a factory again; no page is kept here.
 */
#include "screens/shell/pages.h"

#include "screens/admin/admin_doctors.h"
#include "screens/admin/admin_manage.h"
#include "screens/admin/admin_users_settings.h"
#include "screens/admin/admin_workers.h"
#include "screens/money/admin_expenses.h"
#include "screens/money/admin_finance.h"
#include "screens/money/admin_inventory.h"
#include "screens/money/admin_reports.h"
#include "screens/orders/approvals.h"
#include "screens/money/admin_services.h"
#include "screens/money/admin_suppliers.h"
#include "screens/personal/dashboard_screen.h"
#include "screens/personal/finance_screen.h"
#include "screens/orders/home.h"
#include "screens/orders/new_order.h"
#include "screens/personal/notifications_screen.h"
#include "screens/personal/profile_edit.h"
#include "screens/personal/settings.h"
#include "screens/shop/shop.h"
#include "screens/shop/shop_admin.h"
#include "screens/orders/tech_order.h"
#include "theme.h"
#include "widgets/icon_tile.h"
#include "widgets/page_frame.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Turns a page class into a factory that makes a new instance on each call. The class must derive
// from QWidget and be constructible without arguments; one that needs an argument gets a lambda of
// its own, as DoctorsScreen does below.
template <class Page>
PageFactory page()
{
    return [] { return new Page; };
}

// The replaced factories, kept apart from the page table so that the table stays constant and
// removing one brings the page's own back. Being a local static, it is created on first use and
// does not depend on the order in which other statics are set up.
QHash<PageId, PageFactory> &overrides()
{
    static QHash<PageId, PageFactory> table;
    return table;
}

} // namespace

// The table is built on the first call and lives until the program ends, so references to its
// entries stay valid. Moving a row moves the page in the sidebar and the tabs; Menu must stay
// behind the other rows with a tab title to remain the last tab. A new PageId needs a row here,
// since pageEntry() relies on finding one.
const QList<PageEntry> &pageTable()
{
    // Group names shared by the rows below. Rows of one group stand next to each other, so a list
    // taken in table order keeps each group in one piece.
    const QString main = QStringLiteral("Asosiy");
    const QString manage = QStringLiteral("Boshqaruv");
    const QString settings = QStringLiteral("Sozlamalar");
    // Roles are matched as exact, case-sensitive strings. Someone with the role "worker" is in
    // none of these lists and so gets just the rows with an empty role list.
    const QStringList shop{QStringLiteral("doctor"), QStringLiteral("admin"), QStringLiteral("superadmin")};
    const QStringList administrators{QStringLiteral("admin"), QStringLiteral("superadmin")};
    const QStringList super{QStringLiteral("superadmin")};
    // One class serves two ids: DoctorsPayment opens it with true, for the payment mode, and
    // Doctors with false.
    const PageFactory payments = [] { return new DoctorsScreen(true); };
    const PageFactory doctors = [] { return new DoctorsScreen(false); };
    // clang-format off
    static const QList<PageEntry> table{
        //  id                   title                                 tab                            icon                 group     roles           own    keep   make
        {PageId::Dashboard,     QStringLiteral("Bosh sahifa"),      QStringLiteral("Bosh"),    Icon::Home,          main,     {},             false, true,  page<DashboardScreen>()},
        {PageId::Orders,        QStringLiteral("Ishlar"),           QStringLiteral("Ishlar"),  Icon::Assignment,    main,     {},             false, true,  page<OrdersTab>()},
        {PageId::Shop,          QStringLiteral("Magazin"),          QStringLiteral("Magazin"), Icon::Storefront,    main,     shop,           false, true,  page<ShopScreen>()},
        {PageId::Finance,       QStringLiteral("Hisob-kitob"),      QStringLiteral("Hisob"),   Icon::Wallet,        main,     {},             false, true,  page<FinanceScreen>()},
        {PageId::Notifications, QStringLiteral("Bildirishnomalar"), {},                        Icon::Notifications, main,     {},             true,  false, page<NotificationsScreen>()},
        {PageId::Manage,        QStringLiteral("Boshqaruv"),        {},                        Icon::AdminPanel,    manage,   administrators, true,  true,  page<ManageScreen>()},
        {PageId::ProfileEdit,   QStringLiteral("Profil"),           {},                        Icon::Person,        settings, {},             true,  false, page<ProfileEditScreen>()},
        {PageId::Settings,      QStringLiteral("Xavfsizlik"),       {},                        Icon::Shield,        settings, {},             true,  true,  page<SettingsScreen>()},
        {PageId::Menu,          QStringLiteral("Menyu"),            QStringLiteral("Menyu"),   Icon::Menu,          {},       {},             true,  false, {}},
        {PageId::NewOrder,      QStringLiteral("Yangi buyurtma"),   {},                        Icon::Add,           {},       {},             true,  false, page<NewOrderScreen>()},
        {PageId::DoctorsPayment,  QStringLiteral("To'lov qabul qilish"),   {}, Icon::Payments,        {}, administrators, true, false, payments},
        {PageId::TechOrder,       QStringLiteral("Texnik ish yaratish"),   {}, Icon::Build,           {}, administrators, true, false, page<TechOrderScreen>()},
        {PageId::Doctors,         QStringLiteral("Shifokorlar"),           {}, Icon::MedicalServices, {}, administrators, true, false, doctors},
        {PageId::Workers,         QStringLiteral("Ishchilar"),             {}, Icon::Engineering,     {}, administrators, true, false, page<WorkersScreen>()},
        {PageId::ServicesAdmin,   QStringLiteral("Narxlar va xizmatlar"),  {}, Icon::LocalOffer,      {}, administrators, true, false, page<ServicesAdminScreen>()},
        {PageId::Approvals,       QStringLiteral("Tasdiqlash (PDF)"),      {}, Icon::Checklist,       {}, administrators, true, false, page<ApprovalsScreen>()},
        {PageId::FinanceAdmin,    QStringLiteral("Moliya paneli"),         {}, Icon::AccountBalance,  {}, administrators, true, false, page<FinanceAdminScreen>()},
        {PageId::Reports,         QStringLiteral("Hisobotlar"),            {}, Icon::BarChart,        {}, administrators, true, false, page<ReportsScreen>()},
        {PageId::Expenses,        QStringLiteral("Harajatlar"),            {}, Icon::ReceiptLong,     {}, administrators, true, false, page<ExpensesScreen>()},
        {PageId::Suppliers,       QStringLiteral("Yetkazib beruvchilar"),  {}, Icon::LocalShipping,   {}, administrators, true, false, page<SuppliersScreen>()},
        {PageId::Inventory,       QStringLiteral("Ombor"),                 {}, Icon::Inventory,       {}, administrators, true, false, page<InventoryScreen>()},
        {PageId::ShopOrdersAdmin, QStringLiteral("Magazin buyurtmalari"),  {}, Icon::ShoppingCart,    {}, administrators, true, false, page<ShopOrdersAdminScreen>()},
        {PageId::ShopSettings,    QStringLiteral("Do'kon sozlamalari"),    {}, Icon::Storefront,      {}, administrators, true, false, page<ShopSettingsScreen>()},
        {PageId::Users,           QStringLiteral("Foydalanuvchilar"),      {}, Icon::ManageAccounts,  {}, super,          true, false, page<UsersScreen>()},
        {PageId::SettingsAdmin,   QStringLiteral("Sozlamalar"),            {}, Icon::Settings,        {}, super,          true, false, page<SettingsAdminScreen>()},
        {PageId::PriceHistory,    QStringLiteral("Narx tarixi"),           {}, Icon::History,         {}, super,          true, false, page<PriceHistoryScreen>()},
    };
    // clang-format on
    return table;
}

// Returns a reference into the static table, so it may be kept. The search is linear, which is
// cheap for a table of this size.
const PageEntry &pageEntry(PageId id)
{
    for (const PageEntry &entry : pageTable()) {
        if (entry.id == id)
            return entry;
    }
    // Tells the compiler that this point is never reached; getting here with an id that has no row
    // is undefined behaviour, not an empty result.
    Q_UNREACHABLE();
}

// For "worker" this gives Dashboard, Orders, Finance, Notifications, ProfileEdit and Settings;
// "doctor" has Shop as well, after Orders, and "admin" has both Shop and Manage. The entries are
// copies, so the caller may change the list freely.
QList<PageEntry> sidebarPages(const QString &role)
{
    QList<PageEntry> pages;
    for (const PageEntry &entry : pageTable()) {
        // Both tests are needed: an administrator holds the hub's pages too, but these have no
        // group and so stay out of the sidebar.
        if (!entry.group.isEmpty() && entry.heldBy(role))
            pages.append(entry);
    }
    return pages;
}

// For "worker" the tabs are Dashboard, Orders, Finance and Menu; "doctor", "admin" and
// "superadmin" have Shop as a fifth, between Orders and Finance. Notifications has no tab title
// and so is never a tab, though every role holds it.
QList<PageEntry> tabPages(const QString &role)
{
    QList<PageEntry> tabs;
    for (const PageEntry &entry : pageTable()) {
        if (!entry.tabTitle.isEmpty() && entry.heldBy(role))
            tabs.append(entry);
    }
    return tabs;
}

// The factories in the table create their page without a parent, so the caller has to place it
// somewhere that takes ownership. The role is not looked at here; the lists above decide what a
// role is offered.
QWidget *buildPage(PageId id)
{
    // QHash::value() gives an empty function for an id that was never set, which tests as false,
    // and it does not add an entry as operator[] would. The factory is a copy, so it stays valid
    // even if running it changes the overrides.
    if (const PageFactory factory = overrides().value(id))
        return factory();
    const PageEntry &entry = pageEntry(id);
    // In the table only Menu has no factory: unless one is set for it, asking for it here ends at
    // the placeholder below.
    if (entry.make)
        return entry.make();
    return new NotReadyScreen(entry.title);
}

// Affects pages built from now on; those already open stay as they are. A second factory for the
// same id replaces the first, and removing one that was never set does nothing.
void setPageFactory(PageId id, PageFactory factory)
{
    if (factory)
        overrides().insert(id, std::move(factory));
    else
        overrides().remove(id);
}

// Centres an icon, the page's title and a short notice inside a PageFrame. The widgets are owned
// by the frame's body, directly or through its layout.
NotReadyScreen::NotReadyScreen(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *frame = new PageFrame(title, this);
    frame->setBarOnlyWhenClosable(true);
    auto *column = new QVBoxLayout(frame->body());
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    // The spare height is shared 1 to 2 with the stretch at the end: with 300 px left over, 100 go
    // above and 200 below, so the block sits a little above the middle.
    column->addStretch(1);
    column->addWidget(new IconTile(Icon::Construction, ink(&Palette::iconInk), 56), 0, Qt::AlignHCenter);
    auto *heading = new QLabel(title, frame->body());
    // A dynamic property that style sheet rules can match; the notice below uses another value of
    // it to look different.
    heading->setProperty("role", "title");
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto *text = new QLabel(QStringLiteral("Bu bo'lim hali tayyor emas"), frame->body());
    text->setProperty("role", "muted");
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch(2);
}
