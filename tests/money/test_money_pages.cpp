// The money and stock pages through their real widgets: against the stand-in lab server
// for the main paths, and against the scriptable test server for odd answers, exact
// request bodies and failures.

#include "api.h"
#include "kit/page_body.h"
#include "kit/responsive_list.h"
#include "lab_server.h"
#include "orders_fixture.h"
#include "kit/period_chips.h"
#include "screens/admin/admin_api.h"
#include "screens/money/admin_expenses.h"
#include "screens/money/admin_inventory.h"
#include "screens/money/admin_finance.h"
#include "screens/money/admin_reports.h"
#include "screens/money/finance_report.h"
#include "screens/money/money_parts.h"
#include "screens/personal/finance_screen.h"
#include "widgets/file_choice.h"
#include "screens/money/admin_services.h"
#include "screens/admin/admin_manage.h"
#include "screens/money/admin_suppliers.h"
#include "widgets/soft_badge.h"
#include "kit/form_dialog.h"
#include "test_env.h"
#include "test_server.h"
#include "widgets/desk_table.h"
#include "widgets/list_card.h"
#include "widgets/money.h"
#include "widgets/search_row.h"
#include "widgets/snack.h"
#include "widgets/toggle_switch.h"
#include "widgets/virtual_list.h"
#include "zorvel_app.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace orderstest;
using testenv::await;
using testenv::button;
using testenv::buttonNamed;
using testenv::showsText;

namespace {

// Waits for the answer to a GET sent over the Api's own transport, so it goes out in whatever
// session is current and a test must sign in first. A failed request comes back as an empty
// object, which then reads as zeros and empty arrays. Tests use it to fetch the figures a page
// ought to show without going through the page.
QJsonObject get(const QString &path)
{
    auto outcome = await(Api::I().transport().get(path));
    return outcome.value.value_or(QJsonObject());
}

// Spins the event loop for up to 3 seconds until the active dialog is a QDialog. The result of the
// wait is not passed on: after a timeout the pointer still holds the last look, which is null, so
// a caller that wants a clear failure checks it before reaching for the fields.
QDialog *waitDialog()
{
    QDialog *dialog = nullptr;
    QTest::qWaitFor([&] {
        dialog = qobject_cast<QDialog *>(testenv::activeDialog());
        return dialog != nullptr;
    }, 3000);
    return dialog;
}

// Finds a switch by its accessible name among those not hidden inside `root`, which leaves out
// controls of a layout that is not on show. Null when there is none. A reload may rebuild the
// rows, so the tests look the switch up again after a change instead of keeping the pointer.
ToggleSwitch *switchNamed(QWidget *root, const QString &name)
{
    for (ToggleSwitch *on : root->findChildren<ToggleSwitch *>())
        if (on->isVisibleTo(root) && on->accessibleName() == name)
            return on;
    return nullptr;
}

// The visible label inside `root` whose whole text is `text`.
QLabel *labelShowing(QWidget *root, const QString &text)
{
    // Compares the whole text, so a search for "0 so'm" is not answered by a label that reads "3
    // 000 so'm".
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root) && label->text() == text)
            return label;
    return nullptr;
}

QJsonObject servicesAnswer(const QJsonArray &services)
{
    return QJsonObject{{"services", services}};
}

// Price and active flag are taken as raw JSON values so that a test can send what a strict server
// would not: a price as text, a 1 in place of true, or a null (a default QJsonValue) under a key
// that is present.
QJsonObject service(const QString &name, const QJsonValue &price, const QJsonValue &active,
                    const QString &category = QStringLiteral("Dizayn"))
{
    return QJsonObject{{"nomi", name}, {"narx", price}, {"aktiv", active}, {"kategoriya", category}};
}

// The list card of `name` (a material, a supplier) on `page`.
ListCard *cardNamed(QWidget *page, const QString &name)
{
    // The accessible name is the key because it holds the bare name, while the text on the card
    // may also carry amounts and units. Null when no such card is on show.
    for (ListCard *card : page->findChildren<ListCard *>())
        if (card->isVisibleTo(page) && card->accessibleName() == name)
            return card;
    return nullptr;
}

// The "KAM" badges on `page`, by the material they stand in.
QStringList lowMaterials(QWidget *page)
{
    QStringList names;
    // The card is looked for exactly two parents above the badge. A badge nested at another depth
    // is left out of the result without any failure, so a change in the card's inner layout shows
    // up here as a missing name.
    for (SoftBadge *badge : page->findChildren<SoftBadge *>())
        if (badge->text() == QLatin1String("KAM"))
            if (auto *card = qobject_cast<ListCard *>(badge->parentWidget()->parentWidget()))
                names << card->accessibleName();
    // Sorted so that the expected lists don't depend on the order in which findChildren walks the
    // widgets; the expected names must therefore be written in sorted order too.
    names.sort();
    return names;
}

// Stock and minimum are raw JSON values, so that text, null and fractions can be sent in place of
// whole numbers. The category is the same for all the materials made here, since no test that uses
// them looks at it.
QJsonObject material(int id, const QString &name, const QJsonValue &stock, const QJsonValue &minimum,
                     const QString &unit = QStringLiteral("dona"))
{
    return QJsonObject{{"id", id}, {"nomi", name}, {"kategoriya", "Boshqa"}, {"qoldiq", stock}, {"birlik", unit}, {"min_qoldiq", minimum}};
}

// The figure tile named `label` on `page` (the visible one).
FigureTile *tileNamed(QWidget *page, const QString &label)
{
    // Hidden tiles are skipped and null is returned when none matches. The callers read the tile
    // straight away, so they first wait for the data or for one tile to appear.
    for (FigureTile *tile : page->findChildren<FigureTile *>())
        if (tile->isVisibleTo(page) && tile->accessibleName() == label)
            return tile;
    return nullptr;
}

// Builds a summary whose parts agree with each other: cash 1 500 000 and card 250 000 make 1 750
// 000, and the money out is worked out from `net`, so a net of -1 gives 900 001 out against 900
// 000 in. `profit` is set apart from `net`, so the two colours can be tested independently. The
// expense part has no owner's share and the single payment has no doctor, which lets a test see
// how missing values are shown.
QJsonObject financeAnswer(double net, double profit, const QJsonArray &withdrawals)
{
    return QJsonObject{{"kassa", QJsonObject{{"naqd", 1500000}, {"karta", 250000}, {"jami", 1750000}}},
                       {"cashflow", QJsonObject{{"kirim", 900000}, {"chiqim", 900000 - net}, {"net", net}}},
                       {"pnl", QJsonObject{{"revenue", 2000000}, {"material", 300000}, {"labor", 400000}, {"net", profit}}},
                       {"expense", QJsonObject{{"jami", 350000}}},
                       {"payments", QJsonArray{QJsonObject{{"summa", 5}, {"turi", "naqd"}, {"sana", "2026-03-14 10:00"}}}},
                       {"withdrawals", withdrawals}};
}

// Both answers of a period as the pages decode them.
FinanceReport figuresOf(const QString &period)
{
    // Two separate requests, stored in member order: the finance summary first, the reports answer
    // second. Nothing may be booked between them, or the two halves would describe different
    // moments.
    return {decodeFinanceSummary(get("/admin/finance/summary?period=" + period)),
            decodeReportsAnswer(get("/admin/reports?period=" + period))};
}

} // namespace

// Qt Test runs each private slot as a test of its own, with init() before and cleanup() after it;
// initTestCase() runs once, and the slot ending in _data feeds rows to its namesake. The helpers
// and fields sit in a plain private section so that they are not run as tests. The Api object is
// one for the whole process, so session, address and time scale are set afresh for each test
// instead of being carried over.
class TestMoneyPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void servicesTableFrom600CardsBelow();
    void priceChangeReachesTheListAndTheLog();
    void switchFollowsTheServer();
    void newServiceAndARefusedDuplicate();
    void priceDialogBodies_data();
    void priceDialogBodies();
    void inactiveOrOddServicesAreStruckThrough();
    void servicesLoadFailures();
    void priceHistoryRowsAndEmpty();
    void priceHistoryFailureInItsOwnWords();

    void expensesPeriodsAndAnAddedExpense();
    void expenseDialogBodies();
    void expensesWithoutCategoriesOrRecurring();
    void expenseDeletesAndRefusals();

    void supplierPaymentLowersBothDebts();
    void supplierBadgesDialogsAndRefusals();

    void inventoryAgainstTheLabServer();
    void inventoryLowStockMarksAndDialogBodies();
    void inventoryRefusalsAndLostConnections();
    void materialDetailFromARow();
    void purchaseOnCreditIsTheSuppliersDebtUntilPaid();

    void hubTilesOpenTheMoneyPages();

    void financePanelShowsTheLabsFigures();
    void financeColoursAndSections();
    void kassaOpDialogSendsEveryChoice();
    void withdrawalOnlyForSuperadmin();
    void financeActionFailures();
    void reportsBarsTilesAndServices();
    void periodChipReloadsEvenWhenChosen();
    void reportsLoadFailureThenRetry();
    void reportPdfHoldsThePeriodsFigures();
    void paymentCashOpAndWithdrawalAgreeEverywhere();

private:
    // For tests against the lab server: a real login with a seeded user.
    void signIn(const QString &user, const QString &password);
    // For tests against the scriptable server: swaps the server that init() set up and signs in
    // under a role without needing a password.
    void useTestServer(TestServer &server, const QString &role = QStringLiteral("admin"));

    // Lives as long as the test object, so the lab servers of successive tests are all built on
    // the same folder.
    QTemporaryDir data_;
    // Started anew by init() for each test, including those that switch to the scriptable server
    // straight afterwards.
    std::unique_ptr<LabServer> lab_;
    // Holds the page under test. Pages are made with new and handed to it, and the tests don't
    // delete them. Assigning a new stage builds the new one first and then destroys the old one,
    // so any pointer to the former page is dead after the assignment.
    std::unique_ptr<Stage> stage_;
};

// The theme must be in place before the first page is built, since several tests compare widget
// colours with the palette. Messages last 50 ms instead of their normal time; tests that need the
// bar to be gone wait 80 ms.
void TestMoneyPages::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
    setSnackDuration(std::chrono::milliseconds(50));
}

// Leaves each test with a clean session and a running lab server with demo data. The time scale is
// set after the reset, and useTestServer() sets it again after its own. A failed QVERIFY here
// keeps the test itself from running.
void TestMoneyPages::init()
{
    testenv::reset();
    Api::I().setTimeScale(0.05);
    lab_ = std::make_unique<LabServer>(data_.path());
    // The data goes in before the server starts to answer, so the first request of a test already
    // sees the demo figures that the tests name, such as the gypsum stock and the supplier debts.
    lab_->seedDemo();
    QVERIFY(lab_->start());
    // The address is asked from the running server, hence after start().
    Api::I().setBaseUrl(lab_->baseUrl());
}

// The page goes first and the server last, with a short turn of the event loop between them. That
// turn lets deferred deletions run, so widgets that were closed with deleteLater are gone before
// the server they talk to.
void TestMoneyPages::cleanup()
{
    stage_.reset();
    QTest::qWait(5);
    lab_.reset();
}

// By default a failed QVERIFY returns from this helper, not from the test that called it: the
// failure is recorded, yet the test goes on without a session and fails again further down. The
// first failure in the output is then the one to read.
void TestMoneyPages::signIn(const QString &user, const QString &password)
{
    QVERIFY(await(Api::I().login(user, password)).ok());
}

// The server stays the caller's local object and has to exist before the page is built, since
// pages load as soon as they are shown. The reset also drops the time scale choice made in init(),
// so it is made again here, and the sign-in comes last because it needs the server in place.
void TestMoneyPages::useTestServer(TestServer &server, const QString &role)
{
    testenv::reset(&server);
    Api::I().setTimeScale(0.05);
    testenv::signIn(server, role);
}

// Pins the exact width at which the layout changes: 600 still gives the table with its four
// columns, 599 gives cards. The expected rows come from a direct read of the same endpoint, so the
// test does not depend on what the demo data holds beyond there being more than two services.
void TestMoneyPages::servicesTableFrom600CardsBelow()
{
    signIn("admin", "admin123");
    const QJsonArray all = get("/admin/services").value("services").toArray();
    // With more than two rows the search further down has something to leave out; with one row
    // "fewer than all" could not hold.
    QVERIFY(all.size() > 2);
    auto *page = new ServicesAdminScreen;
    stage_ = std::make_unique<Stage>(600, 800, page);
    QTRY_COMPARE(page->shown().size(), all.size());
    QVERIFY(showsText(page, "Narxlar va xizmatlar"));
    QVERIFY(showsText(page, QStringLiteral("%1 ta").arg(all.size())));
    QVERIFY(page->list()->showsTable());
    QCOMPARE(page->list()->table()->columns().size(), 4);
    QVERIFY(buttonNamed(page, "Yangi xizmat"));

    stage_->resize(599);
    QTRY_VERIFY(!page->list()->showsTable());
    // The layout switches first and the card for a row is made a little later, so the row is
    // waited for separately before it is cast.
    QTRY_VERIFY(page->list()->cards()->row(0));
    const QString first = all.at(0).toObject().value("nomi").toString();
    auto *card = qobject_cast<ListCard *>(page->list()->cards()->row(0));
    QVERIFY(card);
    QCOMPARE(card->title()->text(), first);
    // Only the end of the line is compared: currency, separator and category. The formatted price
    // in front is left to the other tests.
    QVERIFY(card->subtitle()->text().endsWith(" so'm · " + all.at(0).toObject().value("kategoriya").toString()));
    QVERIFY(buttonNamed(page, "Yangi xizmat"));

    // The search survives a reload and a switch of layout.
    testenv::field(page, "Qidirish: nomi, kategoriya...")->setText(first.toUpper());
    // The name was typed in capitals, so the match has to ignore case. At least one row must
    // remain and at least one must have gone; the comparison after the resize then shows that the
    // table is filled from the filtered rows and not from the full list.
    QTRY_VERIFY(page->shown().size() >= 1);
    QVERIFY(page->shown().size() < all.size());
    stage_->resize(900);
    QTRY_VERIFY(page->list()->showsTable());
    QCOMPARE(page->list()->table()->rowCount(), page->shown().size());
}

// Follows one price change from the dialog to the list and then to the history page, in a single
// superadmin session. The history reads from the server, so finding the entry there shows that the
// change was stored and not just drawn on the list.
void TestMoneyPages::priceChangeReachesTheListAndTheLog()
{
    signIn("superadmin", "super123");
    auto *page = new ServicesAdminScreen;
    stage_ = std::make_unique<Stage>(1000, 800, page);
    QTRY_VERIFY(!page->shown().isEmpty());
    // Taken as a copy, because saving reloads the list and a reference into it would then point at
    // replaced data. The old price is still needed for the history line at the end.
    const PriceListRow target = page->shown().at(0);
    QTRY_VERIFY(page->list()->table()->row(0));
    click(page->list()->table()->row(0));
    QDialog *dialog = waitDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), target.name);
    QLineEdit *price = testenv::field(dialog, "Yangi narx (so'm)");
    // The field is filled with the plain form of the price, digits without grouping or currency,
    // so that it can be edited and sent back as it is. The list shows the same kind of figure
    // grouped: 987654 typed here appears there as "987 654 so'm".
    QCOMPARE(price->text(), fmtMoney(target.price, MoneyForm::Plain));
    price->setText("987654");
    // The spaces around the reason are there to be removed; the history entry is compared with the
    // trimmed text below.
    testenv::field(dialog, "Sabab (ixtiyoriy)")->setText("  Yangi uskuna  ");
    click(button(dialog, "Saqlash"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Narx yangilandi (tarixga yozildi)"));
    QTRY_VERIFY(labelShowing(page, "987 654 so'm"));
    // The save and the reload after it must be over before the stage is replaced, since the next
    // assignment destroys this page.
    QTRY_VERIFY(!page->busy());

    auto *log = new PriceHistoryScreen;
    stage_ = std::make_unique<Stage>(1000, 800, log);
    QTRY_VERIFY(!log->entries().isEmpty());
    const PriceChange &newest = log->entries().first();
    QCOMPARE(newest.service, target.name);
    QCOMPARE(newest.reason, QStringLiteral("Yangi uskuna"));
    QTRY_VERIFY(log->rows()->row(0));
    auto *row = qobject_cast<ListCard *>(log->rows()->row(0));
    QCOMPARE(row->title()->text(), target.name);
    // The line reads old price, arrow, new price, reason, time. Prices stand here without
    // grouping, unlike in the list. The time itself is not known to the test, so only the start is
    // compared.
    QVERIFY(row->subtitle()->text().startsWith(QStringLiteral("%1 → 987654 · Yangi uskuna · ").arg(fmtMoney(target.price, MoneyForm::Plain))));
    // A dot would come from the fraction of a second in the server's time stamp; the row has to
    // cut it off.
    QVERIFY(!row->subtitle()->text().contains('.'));
}

// Written to work whichever way the first service stands at the start: each expectation is the
// opposite of the state copied before the click. The row's flag, the switch and the struck-through
// name must all end up in agreement.
void TestMoneyPages::switchFollowsTheServer()
{
    signIn("admin", "admin123");
    auto *page = new ServicesAdminScreen;
    stage_ = std::make_unique<Stage>(1000, 800, page);
    QTRY_VERIFY(!page->shown().isEmpty());
    const PriceListRow target = page->shown().at(0);
    ToggleSwitch *on = nullptr;
    // The assignment sits inside the condition so that the lookup is repeated at each try until
    // the row has been built.
    QTRY_VERIFY((on = switchNamed(page, "Aktiv: " + target.name)));
    QCOMPARE(on->isChecked(), target.active);
    click(on);
    QTRY_COMPARE(page->shown().at(0).active, !target.active);
    // Looked up again because the reload may have replaced the widget that was clicked. The state
    // is read only once a switch has been found, so a moment without rows counts as not yet and
    // not as a crash.
    QTRY_VERIFY((on = switchNamed(page, "Aktiv: " + target.name)) && on->isChecked() == !target.active);
    // A successful switch is silent; the message bar is kept for refusals.
    QCOMPARE(currentSnack(page), QString());
    QLabel *name = labelShowing(page, target.name);
    QVERIFY(name);
    // The name is struck through exactly when the service was active before the click, since it is
    // inactive now.
    QCOMPARE(name->font().strikeOut(), target.active);
}

// Walks through the conditions of the confirm button and then adds a service for real. The button
// follows the fields as they are typed in: it needs a name that is more than spaces, and a price
// that is either empty or a number.
void TestMoneyPages::newServiceAndARefusedDuplicate()
{
    signIn("admin", "admin123");
    auto *page = new ServicesAdminScreen;
    stage_ = std::make_unique<Stage>(1000, 800, page);
    QTRY_VERIFY(!page->shown().isEmpty());
    const int before = int(page->shown().size());

    click(buttonNamed(page, "Yangi xizmat"));
    QDialog *dialog = waitDialog();
    QVERIFY(dialog);
    QAbstractButton *add = button(dialog, "Qo'shish");
    QVERIFY(!add->isEnabled()); // no name yet
    testenv::field(dialog, "Nomi")->setText("   ");
    QVERIFY(!add->isEnabled());
    testenv::field(dialog, "Nomi")->setText("  Kapa  ");
    QVERIFY(add->isEnabled()); // an empty price is 0
    testenv::field(dialog, "Narx (so'm)")->setText(".");
    // A lone dot is neither empty nor a number, so it blocks the button even though the name is
    // good.
    QVERIFY(!add->isEnabled());
    testenv::field(dialog, "Narx (so'm)")->setText("45000");
    click(add);
    QTRY_COMPARE(page->shown().size(), before + 1);
    bool found = false;
    // The name is stored without its spaces, and the category, which the test did not touch, comes
    // out as the dialog's default "Boshqa". A new service starts as active.
    for (const PriceListRow &s : page->shown())
        found = found || (s.name == "Kapa" && s.category == "Boshqa" && s.price == 45000 && s.active);
    QVERIFY(found);
    // The adding and its reload have to finish before the button is pressed for a second dialog.
    QTRY_VERIFY(!page->busy());

    // The same name again: the server's refusal in the message bar, nothing else changes.
    click(buttonNamed(page, "Yangi xizmat"));
    dialog = waitDialog();
    testenv::field(dialog, "Nomi")->setText("Kapa");
    click(button(dialog, "Qo'shish"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Bunday nomli xizmat bor"));
    // Still one more than at the start: the refused duplicate has added no row.
    QCOMPARE(page->shown().size(), before + 1);
}

// Each row gives the typed price, the reason, whether saving is allowed, and the exact bytes
// expected on the wire. The service in the test costs 150000. For rows that cannot be saved the
// body is left empty and is not looked at.
void TestMoneyPages::priceDialogBodies_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("canSave");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("fraction kept") << "1250.5" << "" << true << QByteArray(R"({"nomi":"Shablon","narx":1250.5,"sabab":""})");
    // The typed price equals the current one, and it is posted all the same. The price travels as
    // a JSON number, written with ".0" when whole, and the reason loses its spaces: " x " goes as
    // "x".
    QTest::newRow("same price still posts") << "150000" << " x " << true
                                            << QByteArray(R"({"nomi":"Shablon","narx":150000.0,"sabab":"x"})");
    // The three rows from here on cover the ways a price can be unusable: not a number, below
    // zero, and missing. An empty price blocks saving here, while in the dialog for a new service
    // it counts as 0.
    QTest::newRow("letters post nothing") << "ming" << "" << false << QByteArray();
    QTest::newRow("negative posts nothing") << "-100" << "" << false << QByteArray();
    QTest::newRow("empty posts nothing") << "" << "" << false << QByteArray();
}

// Runs once per row of the data table, each time with a new server, so the request counts start
// from zero.
void TestMoneyPages::priceDialogBodies()
{
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    QFETCH(bool, canSave);
    QFETCH(QByteArray, body);
    TestServer server;
    useTestServer(server);
    server.on("GET", "/admin/services", Reply::json(servicesAnswer({service("Shablon", 150000, true)})));
    server.on("POST", "/admin/services/price", Reply::json(QJsonObject{{"ok", true}}));
    auto *page = new ServicesAdminScreen;
    stage_ = std::make_unique<Stage>(1000, 800, page);
    QTRY_VERIFY(page->list()->table() && page->list()->table()->row(0));
    click(page->list()->table()->row(0));
    QDialog *dialog = waitDialog();
    QVERIFY(dialog);
    QCOMPARE(testenv::field(dialog, "Yangi narx (so'm)")->text(), QStringLiteral("150000"));
    testenv::field(dialog, "Yangi narx (so'm)")->setText(typed);
    testenv::field(dialog, "Sabab (ixtiyoriy)")->setText(reason);
    QAbstractButton *save = button(dialog, "Saqlash");
    QCOMPARE(save->isEnabled(), canSave);
    // The rows that may not be saved end here: the dialog is cancelled and no request and no
    // message may follow.
    if (!canSave) {
        click(button(dialog, "Bekor"));
        QTRY_VERIFY(!testenv::activeDialog());
        // A request would take a moment to arrive, so the count of 0 means something only after
        // this pause.
        QTest::qWait(20);
        QCOMPARE(server.count("POST", "/admin/services/price"), 0);
        QCOMPARE(currentSnack(page), QString());
        return;
    }
    click(save);
    QTRY_COMPARE(server.count("POST", "/admin/services/price"), 1);
    // Compared as bytes and not as parsed JSON, so the order of the keys and the way the number is
    // written are checked as well.
    QCOMPARE(server.requestsTo("POST", "/admin/services/price").first().body, body);
    // The first GET was the page opening, the second is the reload that follows a saved price.
    QTRY_COMPARE(server.count("GET", "/admin/services"), 2);
}

// Only a real JSON true counts as active. The four services carry true, null, the number 1 and no
// flag at all; the last three must show as off and struck through. The prices are odd too: one is
// sent as text and one is missing, which reads as 0.
void TestMoneyPages::inactiveOrOddServicesAreStruckThrough()
{
    TestServer server;
    useTestServer(server);
    server.on("GET", "/admin/services",
              Reply::json(servicesAnswer({service("Yoqilgan", 1000, true), service("Yo'q kalit", 2000, QJsonValue()),
                                          service("Birlik", "3000", 1), QJsonObject{{"nomi", "Bo'sh"}}})));
    auto *page = new ServicesAdminScreen;
    stage_ = std::make_unique<Stage>(1000, 800, page);
    QTRY_COMPARE(page->shown().size(), 4);
    QTRY_VERIFY(labelShowing(page, "Bo'sh"));
    QVERIFY(!labelShowing(page, "Yoqilgan")->font().strikeOut());
    // The name and its switch must tell the same story, so both are checked for each of the three.
    for (const char *name : {"Yo'q kalit", "Birlik", "Bo'sh"}) {
        QVERIFY2(labelShowing(page, name)->font().strikeOut(), name);
        QVERIFY(!switchNamed(page, QStringLiteral("Aktiv: ") + name)->isChecked());
    }
    QVERIFY(labelShowing(page, "3 000 so'm")); // a price sent as text
    QVERIFY(labelShowing(page, "0 so'm"));     // a missing price

    // The same in the cards.
    stage_->resize(480);
    QTRY_VERIFY(!page->list()->showsTable());
    // Row 1 is the second service of the answer, the one whose flag is null and whose price is
    // 2000.
    QTRY_VERIFY(page->list()->cards()->row(1));
    auto *card = qobject_cast<ListCard *>(page->list()->cards()->row(1));
    QVERIFY(card->title()->font().strikeOut());
    QCOMPARE(card->subtitle()->text(), QStringLiteral("2 000 so'm · Dizayn"));

    // A refused switch says the server's words; the switch stays as the server has it.
    server.on("POST", "/admin/services/toggle", Reply::json(404, QJsonObject{{"error", "Xizmat topilmadi"}}));
    click(switchNamed(page, "Aktiv: Yoqilgan"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Xizmat topilmadi"));
    // The request names the service and nothing else. The wanted state is not sent, so it is the
    // server that turns the flag over and the page takes the result from it.
    QCOMPARE(server.requestsTo("POST", "/admin/services/toggle").first().json(), (QJsonObject{{"nomi", "Yoqilgan"}}));
    QVERIFY(switchNamed(page, "Aktiv: Yoqilgan")->isChecked());
    QTRY_VERIFY(!page->busy());
}

// Takes one page through a server error, a hung request, a recovery, a hung change and an ended
// session, in that order. Each stage replaces the scripted answer before the click that uses it,
// as the page asks again at once.
void TestMoneyPages::servicesLoadFailures()
{
    TestServer server;
    useTestServer(server);
    server.on("GET", "/admin/services", Reply::json(500, QJsonObject{{"error", "Baza band"}}));
    auto *page = new ServicesAdminScreen;
    stage_ = std::make_unique<Stage>(1000, 800, page);
    QTRY_VERIFY(page->body()->failed());
    QVERIFY(showsText(page, "Baza band"));
    QVERIFY(buttonNamed(page, "Yangi xizmat")); // the add button in every state

    // No answer at all: said, and no spinner stays.
    server.on("GET", "/admin/services", Reply::hang());
    click(button(page, "Qayta urinish"));
    // A hung request ends by the client's own time limit, so this wait gets 10 seconds instead of
    // the usual 5.
    QTRY_VERIFY_WITH_TIMEOUT(showsText(page, "Aloqa xatosi"), 10000);

    server.on("GET", "/admin/services", Reply::json(servicesAnswer({service("A", 1, true)})));
    click(button(page, "Qayta urinish"));
    QTRY_COMPARE(page->shown().size(), 1);
    QVERIFY(!page->body()->failed());

    // A change without an answer says why in the message bar and frees the page.
    server.on("POST", "/admin/services/price", Reply::hang());
    QTRY_VERIFY(page->list()->table()->row(0));
    click(page->list()->table()->row(0));
    QDialog *dialog = waitDialog();
    // The dialog is confirmed as it opened. That is enough to send a request, because an unchanged
    // price is posted too.
    click(button(dialog, "Saqlash"));
    // Only the presence of a message is checked, not its words. The busy state has to be lifted
    // afterwards, or the page would stay blocked after a lost connection.
    QTRY_VERIFY_WITH_TIMEOUT(!currentSnack(page).isEmpty(), 20000);
    QTRY_VERIFY(!page->busy());

    // A 401 signs out.
    server.on("GET", "/admin/services", Reply::json(401, QJsonObject{{"error", "Sessiya tugagan"}}));
    // Both the toggle and the list answer 401, so it makes no difference for the outcome whether
    // the change or a reload meets the ended session first.
    server.on("POST", "/admin/services/toggle", Reply::json(401, QJsonObject{{"error", "Sessiya tugagan"}}));
    QTRY_VERIFY(switchNamed(page, "Aktiv: A"));
    click(switchNamed(page, "Aktiv: A"));
    // Here a 401 ends the session. The finance panel's actions treat it differently: there it is
    // shown as a message and the user stays signed in.
    QTRY_VERIFY(!Api::I().authed());
}

// Shows that thin data does not break the history: an entry without a reason, an entry that is an
// empty object, and an answer without the list itself.
void TestMoneyPages::priceHistoryRowsAndEmpty()
{
    TestServer server;
    useTestServer(server, "superadmin");
    server.on("GET", "/admin/price_history",
              Reply::json(QJsonObject{{"history", QJsonArray{QJsonObject{{"xizmat_nomi", "Shablon"}, {"eski_narx", 100000},
                                                                         {"yangi_narx", 120000}, {"sabab", ""},
                                                                         {"vaqt", "2026-02-03 04:05:06.789"}},
                                                             QJsonObject{}}}}));
    auto *log = new PriceHistoryScreen;
    stage_ = std::make_unique<Stage>(480, 800, log);
    // The empty object still counts as an entry, so the page shows two rows and drops nothing.
    QTRY_COMPARE(log->entries().size(), 2);
    QVERIFY(showsText(log, "Narx tarixi"));
    QTRY_VERIFY(log->rows()->row(0));
    auto *row = qobject_cast<ListCard *>(log->rows()->row(0));
    // The empty reason leaves its place between the two separators, hence the double space. The
    // time keeps its first 19 characters: "04:05:06.789" becomes "04:05:06".
    QCOMPARE(row->subtitle()->text(), QStringLiteral("100000 → 120000 ·  · 2026-02-03 04:05:06"));
    QVERIFY(!buttonNamed(log, "Yangilash")); // read once per opening

    server.on("GET", "/admin/price_history", Reply::json(QJsonObject{}));
    auto *empty = new PriceHistoryScreen;
    stage_ = std::make_unique<Stage>(480, 800, empty);
    QTRY_VERIFY(showsText(empty, "Hozircha yozuv yo'q"));
    // An answer without "history" is a good answer with no entries. It leads to the empty view,
    // not to the error view.
    QCOMPARE(empty->body()->view(), PageBody::View::Empty);
}

// Contrasts the two kinds of failure: when the server answers, its own words are shown; when the
// connection drops there are none, and the page gives a text of its own that starts with "Xatolik:
// ". A new screen is opened for the second case.
void TestMoneyPages::priceHistoryFailureInItsOwnWords()
{
    TestServer server;
    useTestServer(server, "superadmin");
    server.on("GET", "/admin/price_history", Reply::json(403, QJsonObject{{"error", "Faqat superadmin"}}));
    auto *log = new PriceHistoryScreen;
    stage_ = std::make_unique<Stage>(900, 800, log);
    QTRY_VERIFY(showsText(log, "Faqat superadmin"));

    server.on("GET", "/admin/price_history", Reply::drop());
    auto *dropped = new PriceHistoryScreen;
    stage_ = std::make_unique<Stage>(900, 800, dropped);
    QTRY_VERIFY_WITH_TIMEOUT(dropped->body()->failed(), 10000);
    QVERIFY(dropped->body()->errorText().startsWith("Xatolik: "));
}

// The page opens on the current month, and the chips change the period. Totals are compared with a
// direct read of the same period, so the test holds for whatever the demo data contains.
void TestMoneyPages::expensesPeriodsAndAnAddedExpense()
{
    signIn("admin", "admin123");
    const QJsonObject month = get("/admin/expenses?period=month");
    auto *page = new ExpensesScreen;
    stage_ = std::make_unique<Stage>(1000, 800, page);
    QTRY_VERIFY(page->body()->answered());
    QCOMPARE(page->period(), QStringLiteral("month"));
    QTRY_VERIFY(showsText(page, "Jami: " + Money::m(month.value("total").toDouble())));
    // The expenses page offers no year, unlike the reports page, whose "Yil" chip is used further
    // down.
    QVERIFY(button(page, "Bu oy") && button(page, "Hammasi") && button(page, "O'tgan oy"));
    QVERIFY(!button(page, "Yil"));

    click(button(page, "Hammasi"));
    QTRY_COMPARE(page->period(), QStringLiteral("all"));
    const QJsonObject all = get("/admin/expenses?period=all");
    // The period name changes at once with the click, while the figures arrive later; the total is
    // therefore waited for on its own.
    QTRY_COMPARE(page->data().total, all.value("total").toDouble());

    // The period's chip again reloads it.
    click(button(page, "Hammasi"));
    QTRY_VERIFY(page->body()->answered());

    // Read with "Hammasi" chosen, so the new expense is bound to fall into the period whatever its
    // date. The total must then rise by exactly the 125000 typed below.
    const double before = page->data().total;
    click(buttonNamed(page, "Harajat"));
    QDialog *dialog = waitDialog();
    QVERIFY(dialog);
    QAbstractButton *add = button(dialog, "Qo'shish");
    QVERIFY(!add->isEnabled());
    testenv::field(dialog, "Summa (so'm)")->setText("125000");
    testenv::field(dialog, "Izoh")->setText("Sinov harajati");
    click(button(dialog, "Karta"));
    click(add);
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Harajat qo'shildi"));
    QTRY_COMPARE(page->data().total, before + 125000);
    QTRY_VERIFY(showsText(page, "Sinov harajati"));
}

// Checks the exact bytes of the three dialogs of this page. The scripted list does not change when
// something is posted, so what counts here is the requests and messages, not new rows. There are
// two categories and one supplier, which lets a choice other than the first be told apart by its
// id.
void TestMoneyPages::expenseDialogBodies()
{
    TestServer server;
    useTestServer(server);
    const QJsonObject answer{{"total", 5000}, {"count", 1}, {"supplier_debt", 70000},
                             {"categories", QJsonArray{QJsonObject{{"id", 4}, {"nomi", "Ijara"}}, QJsonObject{{"id", 6}, {"nomi", "Material"}}}},
                             {"suppliers", QJsonArray{QJsonObject{{"id", 9}, {"nomi", "Dent Market"}}}},
                             {"expenses", QJsonArray{QJsonObject{{"id", 1}, {"category_nomi", "Ijara"}, {"summa", 5000}, {"sana", "2026-03-01T09:00:00"}}}}};
    server.on("GET", "/admin/expenses", Reply::json(answer));
    // The three posts share one plain "ok" answer; the last part of the test replaces it for one
    // of them with a refusal.
    for (const char *path : {"/admin/expenses", "/admin/expenses/recurring", "/admin/expenses/categories"})
        server.on("POST", path, Reply::json(QJsonObject{{"ok", true}}));
    auto *page = new ExpensesScreen;
    stage_ = std::make_unique<Stage>(480, 800, page);
    QTRY_VERIFY(page->body()->answered());
    QTRY_VERIFY(showsText(page, "1 ta yozuv · ta'minotchi qarzi: 70 000 so'm"));
    QVERIFY(showsText(page, "2026-03-01"));

    // No supplier chosen: "supplier_id" null.
    click(buttonNamed(page, "Harajat"));
    QDialog *dialog = waitDialog();
    testenv::field(dialog, "Summa (so'm)")->setText(" 5000 ");
    click(button(dialog, "Qo'shish"));
    QTRY_COMPARE(server.count("POST", "/admin/expenses"), 1);
    // The first category, id 4, is chosen from the start. The amount goes as the trimmed text of
    // the field, in quotes, and not as a number as the price of a service does. An unchosen
    // supplier is sent as null, not left out.
    QCOMPARE(server.requestsTo("POST", "/admin/expenses").last().body,
             QByteArray(R"({"category_id":4,"summa":"5000","to_lov_turi":"naqd","supplier_id":null,"izoh":""})"));
    QTRY_VERIFY(!page->busy());

    // A supplier and the second category chosen.
    click(buttonNamed(page, "Harajat"));
    dialog = waitDialog();
    testenv::dropDown(dialog, "Kategoriya")->setCurrentIndex(1);
    // Entry 0 of this list stands for no supplier, so index 1 is the first real one, with id 9.
    // The category list has no such entry: there index 1 is the second category, with id 6.
    testenv::dropDown(dialog, "Yetkazib beruvchi (ixtiyoriy)")->setCurrentIndex(1);
    testenv::field(dialog, "Summa (so'm)")->setText("12.5");
    click(button(dialog, "Qo'shish"));
    QTRY_COMPARE(server.count("POST", "/admin/expenses"), 2);
    QCOMPARE(server.requestsTo("POST", "/admin/expenses").last().body,
             QByteArray(R"({"category_id":6,"summa":"12.5","to_lov_turi":"naqd","supplier_id":9,"izoh":""})"));
    QTRY_VERIFY(!page->busy());

    // Recurring: a day that is not a whole number goes as 1.
    click(buttonNamed(page, "Takroriy"));
    dialog = waitDialog();
    QCOMPARE(testenv::field(dialog, "Oyning kuni (1-28)")->text(), QStringLiteral("1"));
    testenv::field(dialog, "Nomi (m: Ijara)")->setText(" Ijara ");
    testenv::field(dialog, "Summa")->setText("3000000");
    testenv::field(dialog, "Oyning kuni (1-28)")->setText("");
    click(button(dialog, "Qo'shish"));
    QTRY_COMPARE(server.count("POST", "/admin/expenses/recurring"), 1);
    // The day goes as a number and the amount as text. The day field was emptied, so the 1 in the
    // body is the fallback and not something that was typed.
    QCOMPARE(server.requestsTo("POST", "/admin/expenses/recurring").last().body,
             QByteArray(R"({"category_id":4,"summa":"3000000","nomi":"Ijara","kun":1})"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Takroriy harajat qo'shildi"));
    QTRY_VERIFY(!page->busy());

    // A category of spaces cannot be confirmed; a real one goes with its kind.
    click(buttonNamed(page, "Kategoriya"));
    dialog = waitDialog();
    testenv::field(dialog, "Nomi")->setText("   ");
    QVERIFY(!button(dialog, "Qo'shish")->isEnabled());
    testenv::field(dialog, "Nomi")->setText(" Gips ");
    // "Material" is the kind of the category, chosen with a button; it travels as "turi".
    click(button(dialog, "Material"));
    click(button(dialog, "Qo'shish"));
    QTRY_COMPARE(server.count("POST", "/admin/expenses/categories"), 1);
    QCOMPARE(server.requestsTo("POST", "/admin/expenses/categories").last().body,
             QByteArray(R"({"nomi":"Gips","turi":"material"})"));

    // A refused add keeps the page as it was and says the server's words.
    QTRY_VERIFY(!page->busy());
    server.on("POST", "/admin/expenses", Reply::json(400, QJsonObject{{"error", "Summa noto'g'ri"}}));
    // Taken once the page is idle, so that a reload still running from the step before is not
    // counted against the refusal.
    const int loads = server.count("GET", "/admin/expenses");
    click(buttonNamed(page, "Harajat"));
    dialog = waitDialog();
    testenv::field(dialog, "Summa (so'm)")->setText("1");
    click(button(dialog, "Qo'shish"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Summa noto'g'ri"));
    // Gives an unwanted reload time to reach the server; without the pause the equal count below
    // would prove little.
    QTest::qWait(30);
    QCOMPARE(server.count("GET", "/admin/expenses"), loads);
}

// With no categories an expense has nothing to be filed under, so both adding buttons stop before
// their dialogs. The answer has an empty "recurring" list and none of the other keys, which must
// read as zero and empty and not as a failure.
void TestMoneyPages::expensesWithoutCategoriesOrRecurring()
{
    TestServer server;
    useTestServer(server);
    server.on("GET", "/admin/expenses", Reply::json(QJsonObject{{"recurring", QJsonArray{}}}));
    auto *page = new ExpensesScreen;
    stage_ = std::make_unique<Stage>(1000, 800, page);
    QTRY_VERIFY(page->body()->answered());
    QTRY_VERIFY(showsText(page, "Bu davrda harajat yo'q"));
    QVERIFY(showsText(page, "Jami: 0 so'm"));
    // With no recurring expenses the whole section goes, its heading included.
    QVERIFY(!showsText(page, "TAKROR") && !showsText(page, "Takroriy (oylik)"));
    click(buttonNamed(page, "Harajat"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Avval kategoriya qo'shing"));
    QVERIFY(!testenv::activeDialog());
    // Longer than the 50 ms that a message lasts in this test program, so the first message is
    // gone before the second button is tried.
    QTest::qWait(80);
    click(buttonNamed(page, "Takroriy"));
    QTest::qWait(30);
    QVERIFY(!testenv::activeDialog());

    // A failed load shows its words in place of the list; the next load clears them.
    server.on("GET", "/admin/expenses", Reply::json(500, QJsonObject{{"error", "Baza band"}}));
    click(buttonNamed(page, "Yangilash"));
    QTRY_VERIFY(showsText(page, "Baza band"));
    // An empty object is a valid answer, so it is enough to take the page out of the failed state.
    server.on("GET", "/admin/expenses", Reply::json(QJsonObject{}));
    click(button(page, "Qayta urinish"));
    QTRY_VERIFY(!page->body()->failed());
}

// Covers the actions on single rows: deleting an expense, a refused switch and deleting a
// recurring expense. The scripted list stays the same throughout, so the rows do not vanish; the
// test looks at requests, messages and reloads.
void TestMoneyPages::expenseDeletesAndRefusals()
{
    TestServer server;
    useTestServer(server);
    server.on("GET", "/admin/expenses",
              Reply::json(QJsonObject{{"categories", QJsonArray{QJsonObject{{"id", 1}, {"nomi", "Ijara"}}}},
                                      {"recurring", QJsonArray{QJsonObject{{"id", 3}, {"nomi", "Ijara"}, {"summa", 100}, {"kun", 5}, {"aktiv", true}}}},
                                      {"expenses", QJsonArray{QJsonObject{{"id", 8}, {"category_nomi", "Svet"}, {"summa", 200}, {"sana", "2026-01-01"}}}}}));
    server.on("POST", "/admin/expenses/8/delete", Reply::json(QJsonObject{{"ok", true}}));
    server.on("POST", "/admin/expenses/recurring/3/toggle", Reply::json(400, QJsonObject{{"error", "Topilmadi"}}));
    server.on("POST", "/admin/expenses/recurring/3/delete", Reply::json(QJsonObject{{"ok", true}}));
    auto *page = new ExpensesScreen;
    stage_ = std::make_unique<Stage>(1000, 800, page);
    QTRY_VERIFY(page->body()->answered());
    QTRY_VERIFY(showsText(page, "Har oyning 5-kuni"));

    // The delete buttons are told apart by their accessible names. For an expense it holds
    // category and amount, for a recurring one just its name, as in the last step of this test.
    click(buttonNamed(page, "O'chirish: Svet · 200 so'm"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("O'chirildi"));
    // The id is part of the path, so the body is an empty object.
    QCOMPARE(server.requestsTo("POST", "/admin/expenses/8/delete").first().body, QByteArray("{}"));
    QTRY_VERIFY(!page->busy());

    ToggleSwitch *on = switchNamed(page, "Aktiv: Ijara");
    QVERIFY(on && on->isChecked());
    click(on);
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Topilmadi"));
    // The switch shows the server's state: after the refusal it is on again, and the row must not
    // keep the state that the click asked for.
    QVERIFY(switchNamed(page, "Aktiv: Ijara")->isChecked());
    QTRY_VERIFY(!page->busy());

    const int loads = server.count("GET", "/admin/expenses");
    click(buttonNamed(page, "O'chirish: Ijara"));
    QTRY_COMPARE(server.count("POST", "/admin/expenses/recurring/3/delete"), 1);
    // One load more than before the click. The count was taken with the page idle, so the extra
    // load belongs to this deletion.
    QTRY_COMPARE(server.count("GET", "/admin/expenses"), loads + 1);
}

// A payment to a supplier has to lower the debt in two places, on the suppliers page and in the
// expenses answer. The two figures are first checked to be equal, so the drop of 10000 can then be
// expected in both.
void TestMoneyPages::supplierPaymentLowersBothDebts()
{
    signIn("admin", "admin123");
    const QJsonObject before = get("/admin/suppliers");
    // Ends up as the last supplier in the list who is owed something. If the demo data had none,
    // the check after the loop would stop the test.
    QJsonObject owed;
    for (const QJsonValue &v : before.value("suppliers").toArray())
        if (v.toObject().value("balans").toDouble() > 0)
            owed = v.toObject();
    QVERIFY(!owed.isEmpty());
    const double expensesDebt = get("/admin/expenses?period=month").value("supplier_debt").toDouble();
    QCOMPARE(expensesDebt, before.value("total_debt").toDouble());

    auto *page = new SuppliersScreen;
    stage_ = std::make_unique<Stage>(1000, 800, page);
    QTRY_VERIFY(page->body()->answered());
    QTRY_VERIFY(showsText(page, "Jami qarz: " + Money::m(before.value("total_debt").toDouble())));
    const QString name = owed.value("nomi").toString();
    click(buttonNamed(page, "To'lov: " + name));
    QDialog *dialog = waitDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), name + " — to'lov");
    QVERIFY(showsText(dialog, "Qarz: " + Money::m(owed.value("balans").toDouble())));
    // No amount has been typed yet, so there is nothing to pay.
    QVERIFY(!button(dialog, "To'lash")->isEnabled());
    testenv::field(dialog, "Summa")->setText("10000");
    click(button(dialog, "Karta"));
    click(button(dialog, "To'lash"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("To'lov yozildi"));
    QTRY_COMPARE(page->data().totalDebt, before.value("total_debt").toDouble() - 10000);
    // Read straight from the server, so it shows what was booked and not what the suppliers page
    // worked out for itself.
    QCOMPARE(get("/admin/expenses?period=month").value("supplier_debt").toDouble(), expensesDebt - 10000);
}

// Three suppliers stand around zero: 0, -1 and 1. Debt is red only above zero; a settled or
// overpaid balance is green. The rest checks the bodies of the two dialogs and a refused payment.
void TestMoneyPages::supplierBadgesDialogsAndRefusals()
{
    TestServer server;
    useTestServer(server);
    server.on("GET", "/admin/suppliers",
              Reply::json(QJsonObject{{"total_debt", 1},
                                      {"suppliers", QJsonArray{QJsonObject{{"id", 1}, {"nomi", "Nol"}, {"balans", 0}},
                                                               QJsonObject{{"id", 2}, {"nomi", "Minus"}, {"balans", -1}},
                                                               QJsonObject{{"id", 3}, {"nomi", "Bir"}, {"balans", 1}, {"telefon", "+99890"}}}}}));
    server.on("POST", "/admin/suppliers", Reply::json(QJsonObject{{"ok", true}}));
    server.on("POST", "/admin/suppliers/3/pay", Reply::json(400, QJsonObject{{"error", "Summa qarzdan ko'p"}}));
    auto *page = new SuppliersScreen;
    stage_ = std::make_unique<Stage>(480, 800, page);
    QTRY_COMPARE(page->data().suppliers.size(), 3);
    QMap<QString, QColor> badges;
    QTRY_VERIFY(page->findChildren<SoftBadge *>().size() == 3);
    // Badges are filed under their text, which works because the three balances print differently;
    // the check on their number before the loop waits until they have all been built.
    for (SoftBadge *badge : page->findChildren<SoftBadge *>())
        badges.insert(badge->text(), badge->color());
    QCOMPARE(badges.value("0 so'm"), ::palette().success);
    QCOMPARE(badges.value("-1 so'm"), ::palette().success);
    QCOMPARE(badges.value("1 so'm"), ::palette().danger);

    // A name of spaces cannot be confirmed; an empty phone goes as an empty text.
    click(buttonNamed(page, "Yangi yetkazib beruvchi"));
    QDialog *dialog = waitDialog();
    testenv::field(dialog, "Nomi")->setText("   ");
    QVERIFY(!button(dialog, "Qo'shish")->isEnabled());
    testenv::field(dialog, "Nomi")->setText(" Dent ");
    click(button(dialog, "Qo'shish"));
    QTRY_COMPARE(server.count("POST", "/admin/suppliers"), 1);
    // The fields left alone go as empty texts, not as null and not left out. In the expense dialog
    // a missing supplier is null instead.
    QCOMPARE(server.requestsTo("POST", "/admin/suppliers").first().body, QByteArray(R"({"nomi":"Dent","telefon":"","izoh":""})"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Qo'shildi"));
    QTRY_VERIFY(!page->busy());

    // A refused payment: the server's words, and no reload.
    const int loads = server.count("GET", "/admin/suppliers");
    click(buttonNamed(page, "To'lov: Bir"));
    dialog = waitDialog();
    testenv::field(dialog, "Summa")->setText("5");
    click(button(dialog, "To'lash"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Summa qarzdan ko'p"));
    QCOMPARE(server.requestsTo("POST", "/admin/suppliers/3/pay").first().body, QByteArray(R"({"summa":"5","to_lov_turi":"naqd"})"));
    // Time for a stray reload to arrive. A refused payment has changed nothing, so the page has no
    // reason to ask again.
    QTest::qWait(30);
    QCOMPARE(server.count("GET", "/admin/suppliers"), loads);
}

// One long walk through the warehouse page with figures that build on each other: a purchase, a
// consumption and a new material. Expected numbers are the ones read at the start plus what each
// step adds, so the steps cannot be reordered freely.
void TestMoneyPages::inventoryAgainstTheLabServer()
{
    signIn("admin", "admin123");
    const QJsonObject before = get("/admin/inventory");
    const QJsonObject summary = before.value("summary").toObject();
    auto *page = new InventoryScreen;
    stage_ = std::make_unique<Stage>(1000, 800, page);
    QTRY_VERIFY(page->body()->answered());
    QVERIFY(showsText(page, "Ombor"));
    QTRY_VERIFY(showsText(page, QStringLiteral("%1 material · qiymat %2")
                                    .arg(summary.value("material_cnt").toInt())
                                    .arg(Money::m(summary.value("jami_qiymat").toDouble()))));
    QVERIFY(showsText(page, QStringLiteral("%1 ta kam qoldiq!").arg(summary.value("low_stock_cnt").toInt())));
    // The two materials that are already low in the demo data, in sorted order as lowMaterials()
    // returns them.
    QCOMPARE(lowMaterials(page), QStringList({"Fotopolimer smola (Surgical Guide)", "Metall vtulka 5.0 mm"}));
    QVERIFY(showsText(page, "Gips · qoldiq 15000 gr"));

    // A purchase, paid, with no supplier: the stock rises and the expense is booked.
    const double spent = get("/admin/expenses?period=month").value("total").toDouble();
    click(buttonNamed(page, "Kirim"));
    QDialog *dialog = waitDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Kirim (xarid)"));
    QCOMPARE(testenv::dropDown(dialog, "Yetkazib beruvchi (ixtiyoriy)")->currentText(), QStringLiteral("—"));
    QComboBox *chosen = testenv::dropDown(dialog, "Material");
    // The material is picked by its name, so its place in the list does not matter.
    chosen->setCurrentIndex(chosen->findText("Gips (IV klass)"));
    QAbstractButton *write = button(dialog, "Yozish");
    QVERIFY(!write->isEnabled());
    testenv::field(dialog, "Miqdor")->setText("1000");
    QVERIFY(!write->isEnabled()); // no price yet
    testenv::field(dialog, "Birlik narxi")->setText("0");
    // Zero is a number but not a price the dialog accepts. Quantity and price must both be above
    // zero before the button wakes up.
    QVERIFY(!write->isEnabled()); // nothing is free
    testenv::field(dialog, "Birlik narxi")->setText("60");
    QVERIFY(write->isEnabled());
    click(write);
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Kirim yozildi (harajat avtomatik)"));
    QTRY_VERIFY(showsText(page, "Gips · qoldiq 16000 gr"));
    // 1000 units at 60 each make 60 000, booked without a visit to the expenses page. The stock in
    // the list went from 15000 to 16000 in the same step.
    QCOMPARE(get("/admin/expenses?period=month").value("total").toDouble(), spent + 60000);
    QTRY_VERIFY(!page->busy());

    // Gloves used down to their warning: "KAM", and the server's count follows.
    click(buttonNamed(page, "Sarf: Nitril qo'lqop"));
    dialog = waitDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Nitril qo'lqop — sarf"));
    QVERIFY(showsText(dialog, "Qoldiq: 400 dona"));
    testenv::field(dialog, "Miqdor")->setText("300");
    click(button(dialog, "Sarf yozish"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Sarf yozildi"));
    // 400 less 300 leaves 100, which makes the gloves the third low material beside the two from
    // the demo data. The header line is the server's own count and must rise by one as well.
    QTRY_COMPARE(lowMaterials(page).size(), 3);
    QTRY_VERIFY(showsText(page, QStringLiteral("%1 ta kam qoldiq!").arg(summary.value("low_stock_cnt").toInt() + 1)));
    QTRY_VERIFY(!page->busy());

    // A new material, with the unit chosen and the defaults kept.
    click(buttonNamed(page, "Material"));
    dialog = waitDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Yangi material"));
    QCOMPARE(testenv::field(dialog, "Kategoriya")->text(), QStringLiteral("Boshqa"));
    QCOMPARE(testenv::field(dialog, "Min qoldiq (ogohlantirish)")->text(), QStringLiteral("0"));
    QCOMPARE(testenv::dropDown(dialog, "Birlik")->currentText(), QStringLiteral("dona"));
    QVERIFY(!button(dialog, "Qo'shish")->isEnabled());
    testenv::field(dialog, "Nomi")->setText(" Sim ");
    // The fourth unit of the list, which the new card at the end shows as "metr".
    testenv::dropDown(dialog, "Birlik")->setCurrentIndex(3);
    click(button(dialog, "Qo'shish"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Material qo'shildi"));
    // The count comes from the server's summary, so a rise by one means that the material was
    // stored and the page was loaded again.
    QTRY_COMPARE(page->data().materialCount, summary.value("material_cnt").toInteger() + 1);
    QTRY_VERIFY(showsText(page, "Boshqa · qoldiq 0 metr"));
}

// The first part pins down when a material is marked as low, the rest the exact bytes of the three
// dialogs. Six materials cover the limits of the rule, and their ids run in list order, so the
// entry at index 5 has id 6.
void TestMoneyPages::inventoryLowStockMarksAndDialogBodies()
{
    TestServer server;
    useTestServer(server);
    const QJsonArray materials{material(1, "Nol chegara", 0, 0), material(2, "Chegarasiz", 0, QJsonValue()),
                               material(3, "Matnli chegara", 0, "ko'p"), material(4, "Besh", 5, 5),
                               material(5, "Besh yarim", 5.5, 5), material(6, "Matnli qoldiq", "3", 4)};
    server.on("GET", "/admin/inventory",
              Reply::json(QJsonObject{{"materials", materials},
                                      {"summary", QJsonObject{{"material_cnt", 6}, {"jami_qiymat", 1500000}, {"low_stock_cnt", 0}}},
                                      {"suppliers", QJsonArray{QJsonObject{{"id", 9}, {"nomi", "Dent Market"}}}}}));
    for (const char *path : {"/admin/inventory/purchase", "/admin/inventory/consume", "/admin/inventory/materials"})
        server.on("POST", path, Reply::json(QJsonObject{{"ok", true}}));
    auto *page = new InventoryScreen;
    stage_ = std::make_unique<Stage>(480, 800, page);
    QTRY_COMPARE(page->data().materials.size(), 6);
    // Low means a minimum above zero and a stock at or below it. 5 of 5 is low and 5.5 of 5 is
    // not; the text "3" is read as a number and is below 4. A minimum of 0, null or plain words
    // marks nothing, even at a stock of 0.
    QCOMPARE(lowMaterials(page), QStringList({"Besh", "Matnli qoldiq"}));
    QTRY_VERIFY(showsText(page, "6 material · qiymat 1 500 000 so'm"));
    // The line in the header follows the server's count and not the badges: two cards are marked
    // here, yet with a count of 0 the line is left out.
    QVERIFY(!showsText(page, "0 ta kam qoldiq!")); // the server counts none

    // No supplier chosen: "supplier_id" null; the switch on: paid.
    click(buttonNamed(page, "Kirim"));
    QDialog *dialog = waitDialog();
    testenv::field(dialog, "Miqdor")->setText(" 2.5 ");
    testenv::field(dialog, "Birlik narxi")->setText("4000");
    click(button(dialog, "Yozish"));
    QTRY_COMPARE(server.count("POST", "/admin/inventory/purchase"), 1);
    // The first material is chosen from the start. Quantity and price travel as trimmed text, the
    // paid flag as a real JSON boolean.
    QCOMPARE(server.requestsTo("POST", "/admin/inventory/purchase").last().body,
             QByteArray(R"({"material_id":1,"miqdor":"2.5","birlik_narx":"4000","supplier_id":null,"is_paid":true})"));
    QTRY_VERIFY(!page->busy());

    // Another material from a supplier, not paid.
    click(buttonNamed(page, "Kirim"));
    dialog = waitDialog();
    testenv::dropDown(dialog, "Material")->setCurrentIndex(5);
    // Index 0 is the entry for no supplier, so index 1 is the one with id 9.
    testenv::dropDown(dialog, "Yetkazib beruvchi (ixtiyoriy)")->setCurrentIndex(1);
    ToggleSwitch *paid = switchNamed(dialog, "To'landi");
    QVERIFY(paid && paid->isChecked());
    QVERIFY(showsText(dialog, "O'chirsangiz — ta'minotchi qarziga"));
    // The purchase starts out as paid; turning the switch off is what puts it on the supplier's
    // account and sends "is_paid" as false.
    click(paid);
    QVERIFY(!paid->isChecked());
    testenv::field(dialog, "Miqdor")->setText("10");
    testenv::field(dialog, "Birlik narxi")->setText("15000");
    click(button(dialog, "Yozish"));
    QTRY_COMPARE(server.count("POST", "/admin/inventory/purchase"), 2);
    QCOMPARE(server.requestsTo("POST", "/admin/inventory/purchase").last().body,
             QByteArray(R"({"material_id":6,"miqdor":"10","birlik_narx":"15000","supplier_id":9,"is_paid":false})"));
    QTRY_VERIFY(!page->busy());

    // A consumption names the material of its row; a figure that is not positive posts nothing.
    click(buttonNamed(page, "Sarf: Matnli qoldiq"));
    dialog = waitDialog();
    QVERIFY(showsText(dialog, "Qoldiq: 3 dona"));
    // Tries emptiness, zero in two spellings, letters and a lone dot. The button has to stay off
    // for each; the valid 1 afterwards then shows that the dialog recovers.
    for (const char *refused : {"", "0", "abc", ".", "0.0"}) {
        testenv::field(dialog, "Miqdor")->setText(refused);
        QVERIFY2(!button(dialog, "Sarf yozish")->isEnabled(), refused);
    }
    testenv::field(dialog, "Miqdor")->setText("1");
    click(button(dialog, "Sarf yozish"));
    QTRY_COMPARE(server.count("POST", "/admin/inventory/consume"), 1);
    // No material is chosen in this dialog: the id comes from the row whose button was pressed.
    QCOMPARE(server.requestsTo("POST", "/admin/inventory/consume").last().body, QByteArray(R"({"material_id":6,"miqdor":"1"})"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Sarf yozildi"));
    QTRY_VERIFY(!page->busy());

    // A new material: an empty name cannot be confirmed; the fields go trimmed.
    click(buttonNamed(page, "Material"));
    dialog = waitDialog();
    testenv::field(dialog, "Nomi")->setText("   ");
    QVERIFY(!button(dialog, "Qo'shish")->isEnabled());
    testenv::field(dialog, "Nomi")->setText(" Gips ");
    // The second unit, which the body below shows as "gr".
    testenv::dropDown(dialog, "Birlik")->setCurrentIndex(1);
    testenv::field(dialog, "Kategoriya")->setText(" Gipslar ");
    testenv::field(dialog, "Min qoldiq (ogohlantirish)")->setText(" 500 ");
    click(button(dialog, "Qo'shish"));
    QTRY_COMPARE(server.count("POST", "/admin/inventory/materials"), 1);
    // The minimum goes as text like the other amounts, and each field is trimmed on its own.
    QCOMPARE(server.requestsTo("POST", "/admin/inventory/materials").last().body,
             QByteArray(R"({"nomi":"Gips","birlik":"gr","kategoriya":"Gipslar","min_qoldiq":"500"})"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Material qo'shildi"));

    // No material yet: the purchase asks for one first.
    QTRY_VERIFY(!page->busy());
    // The summary claims two low materials while the list is missing altogether. The header must
    // repeat the server's 2 even so, and the purchase button must ask for a material first.
    server.on("GET", "/admin/inventory", Reply::json(QJsonObject{{"summary", QJsonObject{{"low_stock_cnt", 2}}}}));
    click(buttonNamed(page, "Yangilash"));
    QTRY_VERIFY(showsText(page, "0 material · qiymat 0 so'm"));
    QVERIFY(showsText(page, "2 ta kam qoldiq!"));
    // Outlasts the 50 ms message of the step before, so the text compared next belongs to the
    // button pressed here.
    QTest::qWait(80);
    click(buttonNamed(page, "Kirim"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Avval material qo'shing"));
    QVERIFY(!testenv::activeDialog());
}

// Sorts failures by whether the server gave an answer. A refusal and a lost request both leave the
// loaded list alone and free the page. For the list itself an error answer replaces it, while a
// dropped connection brings back the last good one.
void TestMoneyPages::inventoryRefusalsAndLostConnections()
{
    TestServer server;
    useTestServer(server);
    server.on("GET", "/admin/inventory", Reply::json(QJsonObject{{"materials", QJsonArray{material(3, "Gips", 10, 0, "gr")}}}));
    server.on("POST", "/admin/inventory/consume", Reply::json(400, QJsonObject{{"error", "Omborda yetarli emas (qoldiq: 10 gr)"}}));
    server.on("POST", "/admin/inventory/purchase", Reply::drop());
    auto *page = new InventoryScreen;
    stage_ = std::make_unique<Stage>(1000, 800, page);
    QTRY_COMPARE(page->data().materials.size(), 1);
    QTRY_VERIFY(buttonNamed(page, "Sarf: Gips")); // its row shows on the next pass of the event loop

    // Refused: the server's words, and the page is not loaded again.
    const int loads = server.count("GET", "/admin/inventory");
    click(buttonNamed(page, "Sarf: Gips"));
    QDialog *dialog = waitDialog();
    testenv::field(dialog, "Miqdor")->setText("11");
    click(button(dialog, "Sarf yozish"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Omborda yetarli emas (qoldiq: 10 gr)"));
    QTRY_VERIFY(!page->busy());
    QTest::qWait(30);
    QCOMPARE(server.count("GET", "/admin/inventory"), loads);

    // No answer at all: the failure's own words, and the controls come back.
    QAbstractButton *purchase = buttonNamed(page, "Kirim");
    click(purchase);
    dialog = waitDialog();
    testenv::field(dialog, "Miqdor")->setText("1");
    testenv::field(dialog, "Birlik narxi")->setText("60");
    click(button(dialog, "Yozish"));
    QTRY_VERIFY_WITH_TIMEOUT(currentSnack(page).startsWith("Xatolik: "), 10000);
    QTRY_VERIFY(!page->busy());
    QVERIFY(purchase->isEnabled());
    // The purchase got no answer, and the page does not go looking for its outcome by loading the
    // list.
    QCOMPARE(server.count("GET", "/admin/inventory"), loads);

    // A failed load shows its words in place of the list; the next load clears them.
    server.on("GET", "/admin/inventory", Reply::json(500, QJsonObject{{"error", "Baza band"}}));
    click(buttonNamed(page, "Yangilash"));
    QTRY_VERIFY(showsText(page, "Baza band"));
    // No answer at all: the list kept from the last answer shows, marked as such.
    server.on("GET", "/admin/inventory", Reply::drop());
    click(button(page, "Qayta urinish"));
    QTRY_VERIFY_WITH_TIMEOUT(showsText(page, "Oflayn rejim: oxirgi yangilanish hozir"), 10000);
    QVERIFY(!page->body()->failed());
    // While the kept list is on show nothing can be booked, because its stock figures may be out
    // of date.
    QVERIFY(!buttonNamed(page, "Kirim")->isEnabled());
    server.on("GET", "/admin/inventory", Reply::json(QJsonObject{}));
    click(button(page, "Qayta urinish"));
    QTRY_VERIFY(!page->body()->failed());
}

// Opens a material from its row and comes back. The list sends the stock as text, the detail sends
// it as a number; both have to read as 800. The last part opens the screen directly for an id the
// server does not know.
void TestMoneyPages::materialDetailFromARow()
{
    TestServer server;
    useTestServer(server);
    server.on("GET", "/admin/inventory", Reply::json(QJsonObject{{"materials", QJsonArray{material(7, "Smola", "800", 1000, "ml")}}}));
    server.on("GET", "/admin/inventory/materials/7",
              Reply::json(QJsonObject{{"material", QJsonObject{{"qoldiq", 800}, {"birlik", "ml"}, {"qiymat", 640000}}},
                                      {"movements", QJsonArray{QJsonObject{{"turi", "sarf"}, {"miqdor", 200}, {"narx", 160000},
                                                                           {"sana", "2026-03-04 10:00:00.250"}, {"izoh", "Sarf: Admin"}},
                                                               QJsonObject{{"turi", "kirim"}, {"miqdor", "1000"}, {"narx", 800000},
                                                                           {"sana", "2026-03-01 09:00:00"}}}}}));
    auto *page = new InventoryScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_VERIFY(cardNamed(page, "Smola"));
    // 800 of a minimum of 1000, so the badge shows although the stock came as text.
    QCOMPARE(lowMaterials(page), QStringList({"Smola"}));
    const int loads = server.count("GET", "/admin/inventory");
    click(cardNamed(page, "Smola"));
    MaterialDetailScreen *detail = nullptr;
    // Searched under the navigator, because the detail is opened as a page of its own and not
    // inside the list page. The assignment in the condition repeats the search until it is there.
    QTRY_VERIFY((detail = stage_->nav()->findChild<MaterialDetailScreen *>()));
    QCOMPARE(detail->materialId(), 7);
    QCOMPARE(detail->materialName(), QStringLiteral("Smola"));
    QTRY_COMPARE(detail->data().movements.size(), 2);
    QVERIFY(showsText(detail, "Smola"));
    QTRY_VERIFY(showsText(detail, "Qoldiq: 800 ml · qiymat 640 000 so'm"));
    QVERIFY(showsText(detail, "sarf · 200 · 160 000 so'm"));
    // Time and note share a line. The time loses its fraction of a second, and where the note is
    // missing, as in the second movement, the line ends in the space before it.
    QVERIFY(showsText(detail, "2026-03-04 10:00:00 Sarf: Admin"));
    QVERIFY(showsText(detail, "kirim · 1000 · 800 000 so'm"));
    QVERIFY(showsText(detail, "2026-03-01 09:00:00 "));
    QVERIFY(!buttonNamed(detail, "Yangilash")); // read once per opening
    QCOMPARE(server.count("GET", "/admin/inventory/materials/7"), 1);

    // Back on the list: nothing is loaded again.
    closePage(detail);
    QTRY_VERIFY(!stage_->nav()->findChild<MaterialDetailScreen *>());
    // Leaves time for a reload that should not come. Looking at a material changes nothing, so the
    // list stays as it was loaded.
    QTest::qWait(30);
    QCOMPARE(server.count("GET", "/admin/inventory"), loads);

    // A material the server does not know: its words in place of the list.
    server.on("GET", "/admin/inventory/materials/8", Reply::json(404, QJsonObject{{"error", "Material topilmadi"}}));
    auto *missing = new MaterialDetailScreen(8, "Yo'q");
    stage_ = std::make_unique<Stage>(480, 800, missing);
    QTRY_VERIFY(showsText(missing, "Material topilmadi"));
}

// Carries one debt through three pages: a purchase on credit raises it by 10 × 15 000 = 150 000,
// the suppliers page and the expenses page both show the rise, and a payment of the same size
// brings both back to where they began.
void TestMoneyPages::purchaseOnCreditIsTheSuppliersDebtUntilPaid()
{
    signIn("admin", "admin123");
    const QString from = QStringLiteral("Implant Parts UZ");
    const double totalDebt = get("/admin/suppliers").value("total_debt").toDouble();
    const double expensesDebt = get("/admin/expenses?period=month").value("supplier_debt").toDouble();
    QCOMPARE(expensesDebt, totalDebt);

    // The purchase, on credit, through the warehouse page.
    auto *inventory = new InventoryScreen;
    stage_ = std::make_unique<Stage>(1000, 800, inventory);
    QTRY_VERIFY(inventory->body()->answered());
    click(buttonNamed(inventory, "Kirim"));
    QDialog *dialog = waitDialog();
    QComboBox *chosen = testenv::dropDown(dialog, "Material");
    chosen->setCurrentIndex(chosen->findText("Metall vtulka 5.0 mm"));
    QComboBox *supplier = testenv::dropDown(dialog, "Yetkazib beruvchi (ixtiyoriy)");
    supplier->setCurrentIndex(supplier->findText(from));
    // Index 0 would mean no supplier, and findText gives -1 for a name that is not there. In
    // either case the purchase would not land on this supplier and the figures below would fail
    // with no hint of the cause.
    QVERIFY(supplier->currentIndex() > 0);
    // Switches "paid" off; this is the step that turns the purchase into a debt.
    click(switchNamed(dialog, "To'landi"));
    testenv::field(dialog, "Miqdor")->setText("10");
    testenv::field(dialog, "Birlik narxi")->setText("15000");
    click(button(dialog, "Yozish"));
    QTRY_COMPARE(currentSnack(inventory), QStringLiteral("Kirim yozildi (harajat avtomatik)"));
    QTRY_VERIFY(!inventory->busy());

    // The suppliers page and the expenses page both owe 150 000 more.
    auto *suppliers = new SuppliersScreen;
    stage_ = std::make_unique<Stage>(1000, 800, suppliers);
    QTRY_VERIFY(suppliers->body()->answered());
    QCOMPARE(suppliers->data().totalDebt, totalDebt + 150000);
    QTRY_VERIFY(showsText(suppliers, "Jami qarz: " + Money::m(totalDebt + 150000)));
    auto *expenses = new ExpensesScreen;
    // The expenses page gets a stage of its own so that the suppliers page in stage_ stays open;
    // the payment is made there right afterwards.
    auto expensesStage = std::make_unique<Stage>(1000, 800, expenses);
    QTRY_VERIFY(expenses->body()->answered());
    QCOMPARE(expenses->data().supplierDebt, expensesDebt + 150000);
    QTRY_VERIFY(showsText(expenses, QStringLiteral("%1 ta yozuv · ta'minotchi qarzi: %2")
                                    .arg(expenses->data().count)
                                    .arg(Money::m(expensesDebt + 150000))));
    expensesStage.reset();

    // Paid on the suppliers page: both come back.
    click(buttonNamed(suppliers, "To'lov: " + from));
    dialog = waitDialog();
    testenv::field(dialog, "Summa")->setText("150000");
    click(button(dialog, "To'lash"));
    QTRY_COMPARE(currentSnack(suppliers), QStringLiteral("To'lov yozildi"));
    QTRY_COMPARE(suppliers->data().totalDebt, totalDebt);
    // A new page reads the figures as they stand after the payment; the earlier expenses page was
    // closed with its stage.
    auto *again = new ExpensesScreen;
    stage_ = std::make_unique<Stage>(1000, 800, again);
    QTRY_VERIFY(again->body()->answered());
    QCOMPARE(again->data().supplierDebt, expensesDebt);
    QTRY_VERIFY(showsText(again, QStringLiteral("%1 ta yozuv · ta'minotchi qarzi: %2").arg(again->data().count).arg(Money::m(expensesDebt))));
}

// Goes through the tiles of the hub one by one. The titles are matched against accessible names,
// so a renamed tile fails with its title in the output.
void TestMoneyPages::hubTilesOpenTheMoneyPages()
{
    signIn("superadmin", "super123");
    // Each title is paired with a small function, because findChild needs the screen's type when
    // the code is compiled and a plain list of titles could not carry it.
    const QList<std::pair<QString, std::function<bool(QWidget *)>>> tiles{
        {"Narxlar va xizmatlar", [](QWidget *nav) { return nav->findChild<ServicesAdminScreen *>() != nullptr; }},
        {"Narx tarixi", [](QWidget *nav) { return nav->findChild<PriceHistoryScreen *>() != nullptr; }},
        {"Harajatlar", [](QWidget *nav) { return nav->findChild<ExpensesScreen *>() != nullptr; }},
        {"Yetkazib beruvchilar", [](QWidget *nav) { return nav->findChild<SuppliersScreen *>() != nullptr; }},
        {"Ombor", [](QWidget *nav) { return nav->findChild<InventoryScreen *>() != nullptr; }},
        {"Moliya paneli", [](QWidget *nav) { return nav->findChild<FinanceAdminScreen *>() != nullptr; }},
        {"Hisobotlar", [](QWidget *nav) { return nav->findChild<ReportsScreen *>() != nullptr; }},
    };
    for (const auto &[title, opened] : tiles) {
        // A new hub for each tile, so that a screen opened in an earlier round cannot satisfy the
        // check of a later one.
        auto *hub = new ManageScreen;
        stage_ = std::make_unique<Stage>(900, 800, hub);
        QWidget *tile = nullptr;
        for (QWidget *w : hub->findChildren<QWidget *>())
            if (w->accessibleName() == title && w->isVisibleTo(hub))
                tile = w;
        QVERIFY2(tile, qPrintable(title));
        click(tile);
        QTRY_VERIFY2(opened(stage_->nav()), qPrintable(title));
    }
}

// Compares the tiles with the same answer read and decoded directly, first for the month the page
// opens on and then for all time.
void TestMoneyPages::financePanelShowsTheLabsFigures()
{
    signIn("admin", "admin123");
    const FinanceSummary month = decodeFinanceSummary(get("/admin/finance/summary?period=month"));
    auto *page = new FinanceAdminScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_VERIFY(page->data().has_value());
    QCOMPARE(page->period(), QStringLiteral("month"));
    QTRY_VERIFY(tileNamed(page, "Jami"));
    QCOMPARE(tileNamed(page, "Jami")->value()->text(), Money::m(month.cashTotal));
    QCOMPARE(tileNamed(page, "Naqd")->value()->text(), Money::m(month.cashInHand));
    QCOMPARE(tileNamed(page, "Kirim")->value()->text(), Money::m(month.moneyIn));
    QCOMPARE(tileNamed(page, "Owner olgan")->value()->text(), Money::m(month.ownerDraw));
    // A heading may be drawn in capitals or as written; either form is accepted.
    for (const char *title : {"Kassa (hozir)", "Pul oqimi (davr)", "Foyda-zarar (PnL)", "Harajat va olishlar", "So'nggi to'lovlar"})
        QVERIFY2(showsText(page, QString(title).toUpper()) || showsText(page, title), title);
    // An administrator records cash operations but never withdraws.
    QVERIFY(button(page, "PDF"));
    QVERIFY(buttonNamed(page, "Kassa amali"));
    QVERIFY(!buttonNamed(page, "Pul olish"));

    click(button(page, "Hammasi"));
    QCOMPARE(page->period(), QStringLiteral("all"));
    // The old figures go at the moment of the click, not when the answer arrives. The wait in the
    // next line can therefore only be ended by the new period's data.
    QVERIFY(!page->data().has_value());
    QTRY_VERIFY(page->data().has_value());
    const FinanceSummary all = decodeFinanceSummary(get("/admin/finance/summary?period=all"));
    QCOMPARE(page->data()->ownerDraw, all.ownerDraw);
    QCOMPARE(page->data()->withdrawals.size(), all.withdrawals.size());
    // Guards the line after it, which reads the first withdrawal.
    QVERIFY(!all.withdrawals.isEmpty());
    QTRY_VERIFY(showsText(page, Money::m(all.withdrawals.first().amount)));
}

// Two answers in a row put the figures on both sides of zero: first a net of 0 with a profit of
// -1, then a net of -1 with a profit of 0. Zero counts as good and is green; anything below is
// red. Because the two are swapped on the refresh, a tile that took its colour from the wrong
// figure would be found out.
void TestMoneyPages::financeColoursAndSections()
{
    TestServer server;
    useTestServer(server);
    server.onSequence("GET", "/admin/finance/summary",
                      {Reply::json(financeAnswer(0, -1, {})),
                       Reply::json(financeAnswer(-1, 0, QJsonArray{QJsonObject{{"summa", 200000}, {"usul", "karta"}, {"izoh", "ulush"}}}))});
    auto *page = new FinanceAdminScreen;
    stage_ = std::make_unique<Stage>(480, 800, page);
    QTRY_VERIFY(tileNamed(page, "Sof"));
    QCOMPARE(tileNamed(page, "Sof")->value()->currentColor(), ::palette().success);
    QCOMPARE(tileNamed(page, "Sof foyda")->value()->currentColor(), ::palette().danger);
    QCOMPARE(tileNamed(page, "Kirim")->value()->currentColor(), ::palette().success);
    QCOMPARE(tileNamed(page, "Chiqim")->value()->currentColor(), ::palette().danger);
    QCOMPARE(tileNamed(page, "Jami")->value()->currentColor(), ::palette().accent);
    QCOMPARE(tileNamed(page, "Naqd")->value()->text(), QStringLiteral("1 500 000 so'm"));
    // The scripted expense part has no owner's share, and the missing value is shown as zero.
    QCOMPARE(tileNamed(page, "Owner olgan")->value()->text(), QStringLiteral("0 so'm"));
    // A payment without its doctor.
    QVERIFY(showsText(page, "- · 5 so'm"));
    QVERIFY(showsText(page, "naqd · 2026-03-14 10:00"));
    // No withdrawals, no section. After the refresh there is one and the heading appears.
    QVERIFY(!showsText(page, "Owner olishlari") && !showsText(page, "OWNER OLISHLARI"));

    click(buttonNamed(page, "Yangilash"));
    QTRY_COMPARE(tileNamed(page, "Sof")->value()->currentColor(), ::palette().danger);
    QCOMPARE(tileNamed(page, "Sof foyda")->value()->currentColor(), ::palette().success);
    QVERIFY(showsText(page, "Owner olishlari") || showsText(page, "OWNER OLISHLARI"));
    QVERIFY(showsText(page, "200 000 so'm"));
    // The scripted withdrawal has no date, so the line ends after the last separator.
    QVERIFY(showsText(page, "karta · ulush · "));
}

// The dialog hides the choices that do not fit the kind of operation but remembers and sends all
// of them. Each body thus has the same six keys, whatever is visible.
void TestMoneyPages::kassaOpDialogSendsEveryChoice()
{
    TestServer server;
    useTestServer(server);
    server.on("GET", "/admin/finance/summary", Reply::json(financeAnswer(0, 0, {})));
    server.on("POST", "/admin/finance/kassa_op", Reply::json(QJsonObject{{"ok", true}}));
    auto *page = new FinanceAdminScreen;
    stage_ = std::make_unique<Stage>(480, 800, page);
    QTRY_VERIFY(page->data().has_value());

    // A transfer "Karta→Naqd": the hidden method and sign go as they stand.
    click(buttonNamed(page, "Kassa amali"));
    QDialog *dialog = waitDialog();
    QVERIFY(dialog);
    // The dialog opens on an adjustment: the sign buttons are there, the directions of a transfer
    // are not.
    QVERIFY(button(dialog, "+ Qo'shish") && !button(dialog, "Karta→Naqd"));
    click(button(dialog, "O'tkazma"));
    QVERIFY(!button(dialog, "+ Qo'shish") && !button(dialog, "Naqd"));
    click(button(dialog, "Karta→Naqd"));
    click(button(dialog, "Yozish"));
    QTRY_COMPARE(server.count("POST", "/admin/finance/kassa_op"), 1);
    // Method and sign go along with their starting values though a transfer hides them. The amount
    // was not filled in and travels as an empty text: this dialog leaves judging it to the server.
    QCOMPARE(server.requestsTo("POST", "/admin/finance/kassa_op").last().body,
             QByteArray(R"({"tur":"transfer","summa":"","usul":"naqd","yon":"plus","direction":"karta_naqd","izoh":""})"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Kassa amali yozildi"));
    QTRY_VERIFY(!page->busy());
    // One load for opening the page and one after the recorded operation.
    QCOMPARE(server.count("GET", "/admin/finance/summary"), 2);

    // Choices kept while hidden: back from a transfer, "Karta" and "minus" stand.
    click(buttonNamed(page, "Kassa amali"));
    dialog = waitDialog();
    click(button(dialog, "Karta"));
    click(button(dialog, "− Ayirish"));
    click(button(dialog, "O'tkazma"));
    // The opening balance needs a method but no sign, so "Karta" is back on show while the minus
    // stays hidden until the adjustment is chosen again.
    click(button(dialog, "Boshlang'ich"));
    QVERIFY(button(dialog, "Karta") && !button(dialog, "− Ayirish"));
    click(button(dialog, "Tuzatish"));
    QVERIFY(button(dialog, "− Ayirish"));
    testenv::field(dialog, "Summa (so'm)")->setText(" 5000 ");
    testenv::field(dialog, "Izoh")->setText(" kamomad ");
    click(button(dialog, "Yozish"));
    QTRY_COMPARE(server.count("POST", "/admin/finance/kassa_op"), 2);
    // The minus and the card survived two changes of kind. The direction is back at its starting
    // value, as this is a new dialog and not the one used for the transfer.
    QCOMPARE(server.requestsTo("POST", "/admin/finance/kassa_op").last().body,
             QByteArray(R"({"tur":"adjust","summa":"5000","usul":"karta","yon":"minus","direction":"naqd_karta","izoh":"kamomad"})"));
    QTRY_VERIFY(!page->busy());

    // "Bekor" sends nothing.
    click(buttonNamed(page, "Kassa amali"));
    dialog = waitDialog();
    click(button(dialog, "Bekor"));
    // Room for a request that must not come; the count stays at the two from before.
    QTest::qWait(20);
    QCOMPARE(server.count("POST", "/admin/finance/kassa_op"), 2);
}

// The counterpart of the administrator's view, where the withdrawal button is missing. Under the
// superadmin role it is there and its dialog sends amount, method and note.
void TestMoneyPages::withdrawalOnlyForSuperadmin()
{
    TestServer server;
    useTestServer(server, "superadmin");
    server.on("GET", "/admin/finance/summary", Reply::json(financeAnswer(0, 0, {})));
    server.on("POST", "/admin/finance/withdraw", Reply::json(QJsonObject{{"ok", true}}));
    auto *page = new FinanceAdminScreen;
    stage_ = std::make_unique<Stage>(480, 800, page);
    QTRY_VERIFY(page->data().has_value());
    QAbstractButton *draw = buttonNamed(page, "Pul olish");
    QAbstractButton *kassa = buttonNamed(page, "Kassa amali");
    QVERIFY(draw && kassa);
    // Positions are brought into the page's coordinates, as the buttons may sit in different
    // parents. At this narrow width the withdrawal has to stand above the cash operation.
    QVERIFY(draw->mapTo(page, QPoint()).y() < kassa->mapTo(page, QPoint()).y());

    click(draw);
    QDialog *dialog = waitDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Pul olish (owner)"));
    testenv::field(dialog, "Summa (so'm)")->setText(" 200000 ");
    testenv::field(dialog, "Izoh")->setText(" ulush ");
    click(button(dialog, "Karta"));
    click(button(dialog, "Yozish"));
    QTRY_COMPARE(server.count("POST", "/admin/finance/withdraw"), 1);
    QCOMPARE(server.requestsTo("POST", "/admin/finance/withdraw").first().body,
             QByteArray(R"({"summa":"200000","usul":"karta","izoh":"ulush"})"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Pul olish yozildi (kassadan chiqdi)"));
    // The second load is the refresh after the withdrawal, which has changed the cash figures.
    QTRY_COMPARE(server.count("GET", "/admin/finance/summary"), 2);
}

// Three failures one after another from the same button: a refusal, a 401 and a dropped
// connection. After each the page must be usable again, and the count of loads stays at 1 to the
// end.
void TestMoneyPages::financeActionFailures()
{
    TestServer server;
    useTestServer(server, "superadmin");
    server.on("GET", "/admin/finance/summary", Reply::json(financeAnswer(0, 0, {})));
    server.onSequence("POST", "/admin/finance/kassa_op",
                      {Reply::json(400, QJsonObject{{"error", "Summa kamida 1 so'm bo'lishi kerak"}}),
                       Reply::json(401, QJsonObject{{"error", "Sessiya tugagan"}}), Reply::drop()});
    auto *page = new FinanceAdminScreen;
    stage_ = std::make_unique<Stage>(480, 800, page);
    QTRY_VERIFY(page->data().has_value());
    // Confirms the dialog untouched. That is enough to reach the server, since the dialog sends an
    // empty amount too.
    const auto send = [&] {
        click(buttonNamed(page, "Kassa amali"));
        QDialog *dialog = waitDialog();
        click(button(dialog, "Yozish"));
    };
    // A refusal, 401 included, is the server's words; no reload, no sign-out.
    send();
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Summa kamida 1 so'm bo'lishi kerak"));
    QTRY_VERIFY(!page->busy());
    send();
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Sessiya tugagan"));
    QTRY_VERIFY(!page->busy());
    // The 401 is treated as any other refusal here: its words are shown and the session stays. On
    // the services page the same code signs the user out.
    QVERIFY(Api::I().authed());
    QCOMPARE(server.count("GET", "/admin/finance/summary"), 1);
    // No answer at all: the failure's words, and the buttons come back.
    send();
    QTRY_VERIFY(currentSnack(page).startsWith(QStringLiteral("Xatolik")));
    QTRY_VERIFY(!page->busy());
    QVERIFY(buttonNamed(page, "Kassa amali")->isEnabled());
    QCOMPARE(server.count("GET", "/admin/finance/summary"), 1);
}

// The first answer has no takings above zero, the second has a clear largest day. Together they
// fix how long the bars are, how odd days and missing figures are written, and that a refresh
// leaves nothing of the old answer behind.
void TestMoneyPages::reportsBarsTilesAndServices()
{
    TestServer server;
    useTestServer(server);
    const QJsonObject zero{{"summary", QJsonObject{{"total_jobs", 3}, {"total_revenue", 900000}, {"total_paid", 0}}},
                           {"daily", QJsonArray{QJsonObject{{"d", "2026-03-14"}, {"rev", 0}}, QJsonObject{{"d", "14.03"}, {"rev", -5}}}},
                           {"services", QJsonArray{QJsonObject{{"service_name", "Shablon"}, {"qty", 2}, {"total", 600000}},
                                                   QJsonObject{{"service_name", "Pechat"}}}}};
    const QJsonObject scaled{{"summary", QJsonObject{}},
                             {"daily", QJsonArray{QJsonObject{{"d", "2026-03-01"}, {"rev", 250000}},
                                                  QJsonObject{{"d", "2026-03-02"}, {"rev", 1000000}}}}};
    server.onSequence("GET", "/admin/reports", {Reply::json(zero), Reply::json(scaled)});
    auto *page = new ReportsScreen;
    stage_ = std::make_unique<Stage>(480, 800, page);
    QTRY_VERIFY(page->data().has_value());
    QTRY_VERIFY(tileNamed(page, "Ishlar"));
    QCOMPARE(tileNamed(page, "Ishlar")->value()->text(), QStringLiteral("3 ta"));
    QCOMPARE(tileNamed(page, "Daromad")->value()->text(), QStringLiteral("900 000 so'm"));
    // Revenue is 900 000 and nothing is paid, yet the debt shows 0 because the answer has no debt
    // figure. The page shows what the server states and does not work the debt out from the other
    // two.
    QCOMPARE(tileNamed(page, "Qarz")->value()->text(), QStringLiteral("0 so'm"));
    QCOMPARE(tileNamed(page, "To'langan")->value()->currentColor(), ::palette().success);
    QCOMPARE(tileNamed(page, "Qarz")->value()->currentColor(), ::palette().danger);
    QList<DayBar *> bars = page->findChildren<DayBar *>();
    QCOMPARE(bars.size(), 2);
    // With nothing above zero there is no largest day to measure against, and a day of 0 and a day
    // of -5 both get an empty bar.
    for (DayBar *bar : bars)
        QCOMPARE(bar->fill(), 0.0);
    // A full date is cut to month and day; a text in another form is shown as it came.
    QVERIFY(labelShowing(page, "03-14") && labelShowing(page, "14.03"));
    QVERIFY(labelShowing(page, "-5"));
    QVERIFY(showsText(page, "2 ta · 600 000 so'm") && showsText(page, "0 ta · 0 so'm"));
    QVERIFY(showsText(page, "Pechat"));

    click(buttonNamed(page, "Yangilash"));
    QTRY_COMPARE(page->findChildren<DayBar *>().size(), 2);
    // This is the wait that counts: the old answer had two bars as well, so their number alone
    // does not tell that the new one has arrived.
    QTRY_VERIFY(labelShowing(page, "1 000 000"));
    bars = page->findChildren<DayBar *>();
    // findChildren gives no promise about places on the screen, so the bars are put in order from
    // top to bottom before they are matched with the days.
    std::sort(bars.begin(), bars.end(), [page](DayBar *a, DayBar *b) { return a->mapTo(page, QPoint()).y() < b->mapTo(page, QPoint()).y(); });
    // The largest day fills its bar, and the others are measured against it: 250 000 of 1 000 000
    // is 0.25.
    QCOMPARE(bars.at(0)->fill(), 0.25);
    QCOMPARE(bars.at(1)->fill(), 1.0);
    // Every amount ends at the same edge.
    QLabel *small = labelShowing(page, "250 000");
    QLabel *large = labelShowing(page, "1 000 000");
    // The right edge of each label is its left edge plus its width, taken in the page's
    // coordinates, so amounts of different length must line up on the right.
    QCOMPARE(small->mapTo(page, QPoint(small->width(), 0)).x(), large->mapTo(page, QPoint(large->width(), 0)).x());
    QVERIFY(!showsText(page, "Shablon"));
}

// Pressing the chip of the period already on show must ask the server again. The second answer is
// held back, so the state in between can be looked at without racing against the reply.
void TestMoneyPages::periodChipReloadsEvenWhenChosen()
{
    TestServer server;
    useTestServer(server);
    auto gate = std::make_shared<ReplyGate>();
    server.on("GET", "/admin/reports", Reply::json(QJsonObject{{"summary", QJsonObject{{"total_jobs", 1}}}}));
    auto *page = new ReportsScreen;
    stage_ = std::make_unique<Stage>(480, 800, page);
    QTRY_VERIFY(page->data().has_value());
    QVERIFY(button(page, "Yil"));
    server.on("GET", "/admin/reports", Reply::json(QJsonObject{{"summary", QJsonObject{{"total_jobs", 2}}}}).heldBy(gate));
    click(button(page, "Bu oy"));
    // The spinner shows while the same period's figures come again.
    QVERIFY(!page->data().has_value());
    // The answer is still behind the gate here, so the loading view is certain to be the one on
    // show.
    QCOMPARE(page->body()->view(), PageBody::View::Loading);
    QTRY_COMPARE(server.count("GET", "/admin/reports"), 2);
    QCOMPARE(server.requestsTo("GET", "/admin/reports").last().query.toString(), QStringLiteral("period=month"));
    gate->release();
    // While the answer is on its way there is no data to read, so -1 stands in and the comparison
    // is tried again. The 2 can come from the second answer only.
    QTRY_COMPARE(page->data() ? page->data()->jobs : -1, 2);
    QCOMPARE(page->body()->view(), PageBody::View::Content);

    click(button(page, "Yil"));
    QTRY_COMPARE(server.requestsTo("GET", "/admin/reports").last().query.toString(), QStringLiteral("period=year"));
    QCOMPARE(page->period(), QStringLiteral("year"));
    QTRY_VERIFY(page->data().has_value());
    // The chips exclude each other: choosing the year has to release the month.
    QVERIFY(button(page, "Yil")->isChecked() && !button(page, "Bu oy")->isChecked());
}

// Two failures of different kinds and then a good answer, all through the same refresh button. The
// button has to stay available in the error view, and the old error text has to be gone once
// content is back.
void TestMoneyPages::reportsLoadFailureThenRetry()
{
    TestServer server;
    useTestServer(server);
    server.onSequence("GET", "/admin/reports", {Reply::json(500, QJsonObject{{"error", "Hisobot tayyor emas"}}), Reply::drop()});
    auto *page = new ReportsScreen;
    stage_ = std::make_unique<Stage>(480, 800, page);
    QTRY_COMPARE(page->body()->errorText(), QStringLiteral("Hisobot tayyor emas"));
    QCOMPARE(page->body()->view(), PageBody::View::Error);
    click(buttonNamed(page, "Yangilash"));
    // Waits for the second text to take the place of the first; on failure the text found is
    // printed.
    QTRY_VERIFY2(page->body()->errorText().startsWith(QStringLiteral("Xatolik")), qPrintable(page->body()->errorText()));
    server.on("GET", "/admin/reports", Reply::json(QJsonObject{{"summary", QJsonObject{{"total_jobs", 4}}}}));
    click(buttonNamed(page, "Yangilash"));
    QTRY_COMPARE(page->body()->view(), PageBody::View::Content);
    QVERIFY(page->body()->errorText().isEmpty());
    QCOMPARE(tileNamed(page, "Ishlar")->value()->text(), QStringLiteral("4 ta"));
}

// Saves the report through the page and reads the file back with pdftotext, so the check is on
// text that a reader can really extract. The expected figures are read from the lab server on
// their own. The second half skips the page and writes a made-up report directly.
void TestMoneyPages::reportPdfHoldsThePeriodsFigures()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    signIn("admin", "admin123");
    QTemporaryDir out;
    // Without an extension: the page has to add ".pdf" itself, as the message and the file opened
    // below both show.
    const QString path = out.filePath("hisobot");
    QString offered;
    // Takes the place of the system's file dialog, which a test could not operate. It notes the
    // name that was offered and answers at once with the path. It holds references to locals of
    // this test, so it has to be removed again before they go out of scope.
    setFileChooser([&](QWidget *, const FileChoiceRequest &request) {
        offered = request.saveName;
        return Task<QStringList>::resolved({path});
    });
    auto *page = new ReportsScreen;
    stage_ = std::make_unique<Stage>(700, 800, page);
    QTRY_VERIFY(page->data().has_value());
    click(button(page, "Hammasi"));
    // The click cleared the month's figures, so this waits for those of the whole time. Saving
    // before that would have nothing of the new period to write.
    QTRY_VERIFY(page->data().has_value());
    click(button(page, "PDF"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Saqlandi: hisobot.pdf"));
    setFileChooser({});
    QCOMPARE(offered, financeReportFileName("all", QDate::currentDate()));

    QProcess text;
    // The lone dash sends the text to standard output, and -layout keeps what stands on one line
    // of the page on one line of the text.
    text.start("pdftotext", {"-layout", path + ".pdf", "-"});
    QVERIFY(text.waitForFinished(10000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    const FinanceReport figures = figuresOf("all");
    QVERIFY2(pdf.contains(financeReportTitle("Hammasi")), qPrintable(pdf.left(400)));
    QVERIFY(pdf.contains(QDate::currentDate().toString("dd.MM.yyyy")));
    for (const QString &figure : {Money::m(figures.finance.cashTotal), Money::m(figures.finance.moneyIn),
                                  Money::m(figures.finance.profit), Money::m(figures.reports.paid),
                                  QStringLiteral("%1 ta").arg(figures.reports.jobs)})
        QVERIFY2(pdf.contains(figure), qPrintable(figure));
    QVERIFY(pdf.contains("Kunlik tushum") || pdf.contains("KUNLIK TUSHUM"));
    for (const DayTakings &day : figures.reports.daily)
        QVERIFY2(pdf.contains(dayLabel(day.day)) && pdf.contains(fmtMoney(day.takings)), qPrintable(day.day + " " + fmtMoney(day.takings) + "\n" + pdf));
    // Without this an empty list would let the loop below pass without checking anything.
    QVERIFY(!figures.reports.services.isEmpty());
    for (const ServiceTakings &service : figures.reports.services)
        QVERIFY2(pdf.contains(service.service) && pdf.contains(Money::m(service.total)), qPrintable(service.service));

    // Uzbek letters in every spelling come out as they went in, and a year of days
    // runs onto further pages.
    FinanceReport uzbek;
    uzbek.reports.services = {{.service = QStringLiteral("Oʻrta shablon"), .count = 2, .total = 600000},
                              {.service = QStringLiteral("G‘ilof o'rnatish"), .count = 1, .total = 1}};
    // Offsets 0 to 365 from 1 January 2025. Offset 364 is 31 December, looked for as "12-31", and
    // the last one is 1 January 2026 with 365 × 1000, looked for as "365 000". Finding both shows
    // that the table runs on to its end.
    for (int day = 0; day < 366; ++day)
        uzbek.reports.daily.append({.day = QDate(2025, 1, 1).addDays(day).toString(Qt::ISODate), .takings = day * 1000.0});
    const QString year = out.filePath("yil.pdf");
    // No value means success; a value holds the reason for the failure, as the last check of this
    // test expects.
    QCOMPARE(writeFinanceReport(year, uzbek, "Yil", QDate(2026, 1, 2)), std::nullopt);
    text.start("pdftotext", {year, "-"});
    QVERIFY(text.waitForFinished(10000));
    const QString yearText = QString::fromUtf8(text.readAllStandardOutput());
    for (const char *expected : {"Moliyaviy hisobot — Yil", "02.01.2026", "Oʻrta shablon", "G‘ilof o'rnatish", "2 ta", "12-31", "365 000"})
        QVERIFY2(yearText.contains(QString::fromUtf8(expected)), expected);
    // pdftotext closes each page with a form feed, so more than one of them means more than one
    // page.
    QVERIFY(yearText.count(QChar('\f')) > 1);
    // A folder that cannot be written says why.
    QVERIFY(writeFinanceReport(out.filePath("nowhere/x.pdf"), uzbek, "Yil", QDate(2026, 1, 2)).has_value());
}

// Books one payment, one card adjustment and one withdrawal and then checks that the finance
// summary, the reports and the doctor's own page tell the same story. All checks are on
// differences from before, so the demo data may change as long as the named doctor and job are in
// it.
void TestMoneyPages::paymentCashOpAndWithdrawalAgreeEverywhere()
{
    const QString doctor = QStringLiteral("998901112244");
    // The doctor's own finance page, as it decodes its answer.
    const auto doctorsView = [this, &doctor]() -> std::optional<FinanceAnswer> {
        if (!await(Api::I().login(doctor, "doctor123")).ok())
            return std::nullopt;
        auto *own = new FinanceScreen;
        stage_ = std::make_unique<Stage>(900, 800, own);
        QTest::qWaitFor([own] { return own->data().has_value(); }, 5000);
        std::optional<FinanceAnswer> answer = own->data();
        stage_.reset();
        return answer;
    };
    const std::optional<FinanceAnswer> doctorBefore = doctorsView();
    QVERIFY(doctorBefore);

    signIn("superadmin", "super123");
    const QStringList periods{"month", "all"};
    QMap<QString, FinanceReport> before;
    // Both periods are recorded before anything is booked, because the later checks need the
    // figures from before for each of them.
    for (const QString &p : periods)
        before.insert(p, figuresOf(p));

    // A doctor's payment on a ready, unpaid job.
    qint64 orderId = 0;
    // The order's id is not fixed in the test; it is found through the job number in the doctor's
    // list of debts. It stays 0 when the job is missing there, and the check below then stops the
    // test.
    for (const QJsonValue &job : get("/admin/doctors/" + doctor + "/debt_jobs").value("jobs").toArray())
        if (job.toObject().value("job_id").toString() == "Z-1014")
            orderId = job.toObject().value("order_id").toInteger();
    QVERIFY(orderId > 0);
    const double paid = 100000;
    QVERIFY(await(AdminApi::orderPayment(orderId, "naqd", paid)).ok());

    // A card adjustment and an owner's cash withdrawal through the finance panel.
    auto *page = new FinanceAdminScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_VERIFY(page->data().has_value());
    click(buttonNamed(page, "Kassa amali"));
    QDialog *dialog = waitDialog();
    // The dialog opens on an adjustment with a plus, so choosing the card is enough to add 70 000
    // to the card's side.
    click(button(dialog, "Karta"));
    testenv::field(dialog, "Summa (so'm)")->setText("70000");
    click(button(dialog, "Yozish"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Kassa amali yozildi"));
    QTRY_VERIFY(!page->busy());
    click(buttonNamed(page, "Pul olish"));
    dialog = waitDialog();
    testenv::field(dialog, "Summa (so'm)")->setText("30000");
    click(button(dialog, "Yozish"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Pul olish yozildi (kassadan chiqdi)"));
    QTRY_VERIFY(!page->busy());
    // Copied out before the stage goes, since the page owns the original. By now the page has
    // reloaded after the withdrawal.
    const FinanceSummary shown = *page->data();
    stage_.reset();

    for (const QString &p : periods) {
        const FinanceReport was = before.value(p);
        const FinanceReport now = figuresOf(p);
        // Cash rises by the payment and falls by the withdrawal: 100 000 - 30 000 = 70 000. The
        // adjustment touches the card alone and is checked on the next line.
        QCOMPARE(now.finance.cashInHand - was.finance.cashInHand, paid - 30000);
        QCOMPARE(now.finance.cashOnCard - was.finance.cashOnCard, 70000.0);
        QCOMPARE(now.finance.cashTotal, now.finance.cashInHand + now.finance.cashOnCard);
        // Money in counts the payment and the adjustment, 170 000 together. Money out is just the
        // withdrawal, which is also the whole change in the owner's share.
        QCOMPARE(now.finance.moneyIn - was.finance.moneyIn, paid + 70000);
        QCOMPARE(now.finance.moneyOut - was.finance.moneyOut, 30000.0);
        QCOMPARE(now.finance.ownerDraw - was.finance.ownerDraw, 30000.0);
        // The newest payment comes first. The adjustment was booked later but is not a payment, so
        // the doctor's 100 000 still leads the list.
        QCOMPARE(now.finance.payments.first().amount, paid);
        QCOMPARE(now.finance.payments.first().doctor, QStringLiteral("Dr. Malika Yusupova"));
        // The reports count what customers paid: the payment is in, the adjustment and the
        // withdrawal are not.
        QCOMPARE(now.reports.paid - was.reports.paid, paid);
        double daily = 0;
        for (const DayTakings &day : now.reports.daily)
            daily += day.takings;
        // The single days must add up to the period's total, so no payment may be lost or counted
        // twice between them.
        QCOMPARE(daily, now.reports.paid);
        // The period's revenue is one figure on both pages.
        QCOMPARE(now.reports.revenue, now.finance.revenue);
        // The panel was left on the month it opens with, so what it showed can be compared with
        // that period only.
        if (p == "month") {
            QCOMPARE(shown.cashTotal, now.finance.cashTotal);
            QCOMPARE(shown.ownerDraw, now.finance.ownerDraw);
        }
    }
    // Debt is compared over the whole time, where the paid job is included whatever its month.
    QCOMPARE(before.value("all").reports.debt - figuresOf("all").reports.debt, paid);

    const std::optional<FinanceAnswer> doctorAfter = doctorsView();
    QVERIFY(doctorAfter);
    // Seen from the doctor's side the payment lowers the debt by its full amount and adds one
    // entry, placed first, that names the job it was for.
    QCOMPARE(doctorBefore->debtTotal - doctorAfter->debtTotal, paid);
    QCOMPARE(doctorAfter->payments.size(), doctorBefore->payments.size() + 1);
    QCOMPARE(doctorAfter->payments.first().summa, paid);
    QCOMPARE(doctorAfter->payments.first().jobId, QStringLiteral("Z-1014"));
}

// Supplies main() with the application object that the widgets need. The class with Q_OBJECT is
// declared in a .cpp file, so its generated meta-object code has to be included here at the end,
// after the declaration.
QTEST_MAIN(TestMoneyPages)
#include "test_money_pages.moc"
