/*
 * Runs one fuzz input through the answer decoders of five areas and, on request, through the
 * functions that turn the results into text, filters and totals. decodeAreas picks objects from
 * the input and hands each to the five area functions in turn. Each of those decodes first and
 * returns there unless show is set, so the decoders can be fuzzed alone. No result is compared
 * with an expected one: a finding is a crash, a hang or a sanitizer report. The areas share
 * nothing but the input, so their order doesn't matter.
 */
#include "fuzz_areas.h"

#include "fuzz_input.h"

#include "screens/admin/admin_answers.h"
#include "screens/admin/admin_doctors.h"
#include "screens/admin/admin_users_settings.h"
#include "screens/admin/admin_workers.h"
#include "screens/money/admin_expenses.h"
#include "screens/money/admin_finance.h"
#include "screens/money/admin_inventory.h"
#include "screens/money/admin_reports.h"
#include "screens/money/admin_services.h"
#include "screens/money/admin_suppliers.h"
#include "screens/money/money_answers.h"
#include "screens/orders/approvals.h"
#include "screens/orders/home.h"
#include "screens/orders/new_order.h"
#include "screens/orders/order.h"
#include "screens/orders/orders_answers.h"
#include "screens/orders/proposals.h"
#include "screens/orders/tech_order.h"
#include "screens/personal/dashboard_screen.h"
#include "screens/personal/desktop_alerts.h"
#include "screens/personal/finance_screen.h"
#include "screens/personal/notifications_screen.h"
#include "screens/personal/personal_answers.h"
#include "screens/personal/settings.h"
#include "screens/shop/shop.h"
#include "screens/shop/shop_admin.h"
#include "screens/shop/shop_answers.h"

#include <QDateTime>

namespace {

// A fixed "now", so that a finding replays the same way.
const QDateTime &fuzzNow()
{
    // Built on the first call and shared afterwards. UTC keeps the instant the same whatever the
    // time zone of the machine.
    static const QDateTime now(QDate(2026, 3, 14), QTime(12, 30), Qt::UTC);
    return now;
}

// The list decoders read input.array() and the catalogue names read input.root, so these get the
// same data on every pass of decodeAreas; the other decoders get the object of that pass.
void orders(const FuzzInput &input, const JsonRow &answer, bool show)
{
    const QList<OrderRow> rows = orderRowsOf(input.array());
    const OrderDetail detail = decodeOrderDetail(answer);
    const CreatedOrder created = decodeCreatedOrder(answer);
    const PrintPhotoAnswer photo = decodePrintPhotoAnswer(answer);
    const Catalogues catalogues = decodeCatalogues(answer);
    const QList<ApprovalRow> approvals = decodeApprovals(answer);
    const QList<ServiceRow> services = decodeList(input.array(), decodeServiceRow);
    const DoctorChoice doctor = decodeDoctorChoice(answer);
    // The same root is read with the default and with the flag set, so both ways of the call see
    // each input.
    sink(decodeCatalogueNames(input.root));
    sink(decodeCatalogueNames(input.root, true));
    sink(approvedMessage(answer));
    sink(rejectedMessage(answer));
    // Everything above ran for its decoding alone; what follows works only on values that were
    // decoded.
    if (!show)
        return;
    for (const OrderRow &row : rows) {
        sink(orderCardTitle(row));
        sink(orderCardSubtitle(row));
        // The fuzzed texts serve as the filter's arguments. filterOrders below gets the same two,
        // so the test of one row and the filter over the list meet the same query.
        sink(double(orderPasses(row, input.text(0), input.text(1))));
    }
    sink(double(filterOrders(rows, input.text(0), input.text(1)).size()));
    sink(orderPriceText(detail.order.price));
    for (const auto &[label, value] : orderInfoRows(detail.order))
        sink(label + value);
    for (const OrderFile &file : detail.files)
        sink(orderFileSubtitle(file));
    for (const TelegramFile &file : detail.telegramFiles)
        sink(telegramFileTitle(file));
    // The actions may be absent from an answer, so they are dereferenced only after this check.
    if (detail.actions) {
        // One number carries both results: three allowed actions and a note give 4.
        sink(double(allowedActions(*detail.actions).size() + showsTelegramNote(*detail.actions)));
    }
    // The same order is worded with the flag both ways, since the input has no say in it.
    sink(createdOrderMessage(created, false));
    sink(createdOrderMessage(created, true));
    sink(techOrderMessage(created));
    sink(printWageMessage(photo));
    sink(techDoctorLabel(doctor));
    for (const ApprovalRow &approval : approvals) {
        sink(approvalDoctorLine(approval));
        for (const ApprovalProposal &proposal : approval.proposals)
            sink(approvalProposalLine(proposal));
    }
    for (const ServiceRow &service : services) {
        sink(printServiceText(service));
        sink(serviceChoiceText(service));
    }
    sink(double(printServices(services).size()));
}

// One object is read as eight different answers, so whatever shape it has, most of these decoders
// meet fields that are missing or of another kind. The input itself is used only for the filter
// text.
void money(const FuzzInput &input, const JsonRow &answer, bool show)
{
    const QList<PriceListRow> prices = decodeServices(answer);
    const QList<PriceChange> changes = decodePriceHistory(answer);
    const ExpensesAnswer expenses = decodeExpensesAnswer(answer);
    const FinanceSummary summary = decodeFinanceSummary(answer);
    const ReportsAnswer reports = decodeReportsAnswer(answer);
    const SuppliersAnswer suppliers = decodeSuppliersAnswer(answer);
    const InventoryAnswer inventory = decodeInventoryAnswer(answer);
    const MaterialDetail material = decodeMaterialDetail(answer);
    if (!show)
        return;
    sink(double(filterServices(prices, input.text(0)).size()));
    for (const PriceChange &change : changes)
        sink(priceChangeSubtitle(change));
    for (const ExpenseEntry &entry : expenses.entries) {
        sink(expenseTitle(entry));
        sink(expenseSubtitle(entry));
    }
    sink(expensesSummaryLine(expenses));
    for (const TakenPayment &payment : summary.payments) {
        sink(takenPaymentTitle(payment));
        sink(takenPaymentSubtitle(payment));
    }
    for (const OwnerWithdrawal &withdrawal : summary.withdrawals)
        sink(withdrawalSubtitle(withdrawal));
    // Worked out from the whole list before the loop, because each bar is filled against this
    // common scale. With no days the scale is still computed, so the empty list is tried too.
    const double scale = barScale(reports.daily);
    for (const DayTakings &day : reports.daily) {
        sink(barFill(day.takings, scale));
        sink(dayLabel(day.day));
    }
    for (const ServiceTakings &service : reports.services)
        sink(serviceTrail(service));
    for (const SupplierRow &supplier : suppliers.suppliers)
        sink(supplierSubtitle(supplier));
    for (const MaterialRow &row : inventory.materials) {
        sink(double(isLowStock(row)));
        sink(materialSubtitle(row));
    }
    sink(inventorySummaryTitle(inventory));
    sink(lowStockLine(inventory));
    sink(materialHeader(material));
    for (const StockMovement &movement : material.movements) {
        sink(movementTitle(movement));
        sink(movementSubtitle(movement));
    }
}

// Doctors and workers come from the input's array, the rest from the object of this pass.
void admin(const FuzzInput &input, const JsonRow &answer, bool show)
{
    const QList<DoctorRow> doctors = decodeList(input.array(), decodeDoctorRow);
    const QList<WorkerRow> workers = decodeList(input.array(), decodeWorkerRow);
    const DoctorDebt debt = decodeDoctorDebt(answer);
    const PaymentResult payment = decodePaymentResult(answer);
    const UsersAnswer users = decodeUsersAnswer(answer);
    const UserEditResult edited = decodeUserEditResult(answer);
    const SettingsAnswer settings = decodeSettingsAnswer(answer);
    // Decoded for the sake of the decoder alone: no function below takes it, and the cast to void
    // keeps the compiler from warning about an unused variable.
    const SettingsSaved saved = decodeSettingsSaved(answer);
    (void)saved;
    if (!show)
        return;
    // The mode isn't part of the input, so both are tried on the same doctors and text.
    for (const bool paymentMode : {false, true})
        sink(double(filterDoctors(doctors, paymentMode, input.text(0)).size()));
    for (const DoctorRow &doctor : doctors) {
        sink(doctorName(doctor));
        sink(double(inDebt(doctor)));
    }
    for (const DebtJob &job : debt.jobs) {
        sink(jobTitle(job));
        sink(jobSubtitle(job));
    }
    sink(paymentMessage(payment));
    sink(double(filterWorkers(workers, input.text(0)).size()));
    for (const WorkerRow &worker : workers)
        sink(workerSubtitle(worker));
    // The roles come from the program's own list, so the labels and counts are tried even when the
    // answer holds no users.
    for (const UserRole &role : userRoles())
        sink(roleChipLabel(role, users.count(role.code)));
    for (const UserRecord &user : users.users) {
        sink(userSubtitle(user));
        sink(userRoleLabel(user.role));
        // Goes the whole way of an edit: the decoded user becomes a draft, the draft a request
        // body, and the body JSON bytes.
        sink(userEditBody(userDraftFrom(user)).toJson());
    }
    sink(userEditMessage(edited));
    const QStringList ids = approverIds(settings.approvers);
    sink(withoutApprover(ids, input.text(0)));
    // The result is optional; an empty list stands in when there is none, so that there is always
    // a value to pass on.
    sink(withApprover(ids, input.text(1)).value_or(QStringList()));
    for (const Person &person : settings.approvers)
        sink(approverLabel(person));
    for (const Person &person : settings.candidates)
        sink(candidateLabel(person));
}

// Notifications and sessions come from the input's array, the rest from the object of this pass.
void personal(const FuzzInput &input, const JsonRow &answer, bool show)
{
    const DashboardAnswer dashboard = decodeDashboard(answer);
    const FinanceAnswer finance = decodeFinance(answer);
    const QList<Notification> notifications = decodeList(input.array(), decodeNotification);
    const QList<Session> sessions = decodeList(input.array(), decodeSession);
    // Stands before the check on show, so the count is read in both modes.
    sink(double(decodeUnreadCount(answer)));
    if (!show)
        return;
    for (const StatTile &tile : statsForRole(dashboard))
        sink(tile.label + tile.value);
    sink(weatherLine(dashboard));
    for (const ActiveOrder &order : dashboard.activeOrders)
        sink(activeOrderTitle(order));
    sink(double(int(financeViewFor(finance))));
    for (const FinanceJob &job : finance.orders)
        sink(doctorOrderSubtitle(job));
    // Pointers let one loop walk both lists without copying them into the braces.
    for (const QList<FinancePayment> *payments : {&finance.payments, &finance.recentPayments}) {
        for (const FinancePayment &payment : *payments) {
            sink(paymentTitle(payment, payment.doktor));
            sink(paymentSubtitle(payment));
        }
    }
    for (const Notification &notification : notifications) {
        // Both calls that depend on the time get the fixed clock; with the real one, an input
        // saved today could take another path tomorrow.
        sink(notificationSubtitle(notification, fuzzNow()));
        sink(timeAgo(notification.createdAt, fuzzNow()));
        const DesktopAlert alert = alertFor(notification);
        sink(alert.title + alert.body);
    }
    for (const Session &session : sessions) {
        sink(sessionTitle(session));
        sink(sessionSubtitle(session));
    }
}

// Orders are read from the input's array; the catalogue, checkout and settings from the object of
// this pass.
void shop(const FuzzInput &input, const JsonRow &answer, bool show)
{
    const ShopCatalog catalog = decodeShopCatalog(answer);
    const QList<ShopOrder> orders = decodeShopOrders(input.array());
    const ShopCheckout checkout = decodeShopCheckout(answer);
    const ShopSettings settings = decodeShopSettings(answer);
    sink(settings.shopName + settings.botToken);
    if (!show)
        return;
    ShopCart cart;
    for (const ShopProduct &product : catalog.products) {
        sink(priceLabel(product));
        // One unit per listed product, so an id that occurs twice in the catalogue is added twice.
        // The total is then taken over the same list that filled the cart.
        cart.plus(product.id);
    }
    sink(cart.total(catalog.products));
    // The categories and the products are decoded separately, so a category may well match no
    // product here.
    for (const ShopCategory &category : catalog.categories)
        sink(double(shownProducts(catalog.products, category.id).size()));
    sink(checkoutTitle(checkout));
    sink(checkoutText(checkout));
    for (const ShopOrder &order : orders) {
        sink(shopAdminOrderTitle(order));
        sink(shopAdminOrderSubtitle(order));
        // The list of actions and the status index are added up so that one call passes on both.
        sink(double(shopOrderActions(order.status, true).size() + shopStatusIndex(order.status)));
        for (const ShopOrderItem &item : order.items) {
            sink(shopItemLine(item));
            sink(shopAdminItemLine(item));
        }
    }
}

} // namespace

// With no objects in the input nothing runs, not even the decoders that read only the array or the
// root.
void decodeAreas(const FuzzInput &input, bool show)
{
    // The limit of four bounds the work of one run: two objects are both used, while of fifty only
    // the first four are, each by all five areas.
    const QList<QJsonObject> objects = input.objects();
    // The root answer, and a few of the objects inside it as answers of their own.
    for (qsizetype i = 0; i < qMin<qsizetype>(objects.size(), 4); ++i) {
        const JsonRow answer(objects.at(i));
        orders(input, answer, show);
        money(input, answer, show);
        admin(input, answer, show);
        personal(input, answer, show);
        shop(input, answer, show);
    }
}
