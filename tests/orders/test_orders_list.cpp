/*
 * Tests the orders list on two levels: the functions that read, filter and word order rows are
 * called directly, and the OrdersTab page is driven through its widgets against a TestServer.
 * Before each test a new server is made and a user signed in; the test then sets the GET /orders
 * answer, builds the page in a Stage and waits for the result through the event loop. The answer
 * has to be set before the page is built, and the page has to go before the server does. Many page
 * tests also count GET /orders requests, which tells a local change from a reload.
 */
#include "api.h"
#include "orders_fixture.h"
#include "screens/orders/home.h"
#include "screens/shell/login.h"
#include "screens/orders/order.h"
#include "screens/shell/pages.h"
#include "test_env.h"
#include "theme.h"
#include "test_server.h"
#include "widgets/desk_table.h"
#include "widgets/modal_overlay.h"
#include "widgets/snack.h"
#include "widgets/soft_badge.h"
#include "widgets/spinner.h"
#include "widgets/virtual_list.h"
#include "zorvel_app.h"

#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

using namespace std::chrono_literals;
using namespace orderstest;
using testenv::button;
using testenv::buttonNamed;
using testenv::field;
using testenv::showsText;

namespace {

// field() is given this text to find the search box. Several tests take a null result as "the
// toolbar is hidden", so a wording that differs from the page's would let those checks pass
// without testing anything.
const QString kSearch = QStringLiteral("Qidirish: №, bemor, xizmat...");

// Five orders of every kind the list meets: plain ones, an unknown status, one whose
// implant system is searched although never shown.
QJsonArray fiveOrders()
{
    // The filter tests name these orders by position from 0, so {1, 4} means Z-1002 and Z-1005,
    // the two with "pechatda". Adding, moving or rewording an order changes the expected positions
    // and the "5 ta", "3 ta" and "2 ta" counts.
    return {summary(1, "Z-1001", "Aliyev Sherzod", "Xirurgik shablon", "yangi", "Straumann", "2026-03-05 14:05"),
            summary(2, "Z-1002", "Karimova Nodira", "Pechat: model", "pechatda", "Osstem"),
            summary(3, "Z-1003", "Toshmatov Bobur", "", "tayyor", "Nobel Biocare", "2026-03-09 09:00"),
            summary(4, "Z-1004", "Valiyeva Aziza", "Xirurgik shablon", "arxivda", "Straumann"),
            summary(5, "Z-1005", "Rashidov Ali", "Xirurgik shablon", "pechatda", "MIS")};
}

// Returns one text per row for the given column. A row with too few labels is skipped, so the
// result can be shorter than `rows`.
QStringList visibleTexts(const QList<QWidget *> &rows, int column)
{
    QStringList texts;
    for (QWidget *row : rows) {
        // Direct children only: a label nested inside another child widget would otherwise shift
        // the column numbers.
        const QList<QLabel *> labels = row->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        if (column < labels.size())
            texts << labels[column]->text();
    }
    return texts;
}

// A press, moves down to `toY` and a release on `widget`, delivered as the window would.
void drag(QWidget *widget, int fromY, int toY)
{
    // sendEvent() delivers at once and straight to `widget`, so the whole gesture has been handled
    // when drag() returns. The widget must therefore stay alive until the release.
    auto send = [widget](QEvent::Type type, int y, Qt::MouseButtons buttons) {
        const QPointF at(40, y);
        // A move is caused by no button, so its own button is NoButton and the held one is given
        // in `buttons`. The release is the reverse: it names the left button, while `buttons` is
        // already empty.
        QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, fromY, Qt::LeftButton);
    // The first move stays on the press point, then each goes 15 further: 10 to 50 sends 10, 25
    // and 40. This only works downwards; with toY above fromY the loop sends nothing.
    for (int y = fromY; y <= toY; y += 15)
        send(QEvent::MouseMove, y, Qt::LeftButton);
    // The steps may stop short of the end, as at 190 for a drag from 10 to 200, so the last move
    // goes to toY exactly.
    send(QEvent::MouseMove, toY, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, toY, Qt::NoButton);
}

} // namespace

// Makes Reply a metatype, so that failures_data() can use it as a column and QFETCH can read it
// back.
Q_DECLARE_METATYPE(Reply)

class TestOrdersList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each data row too, not just each function, so
    // every row gets its own server and page.
    void init();
    void cleanup();

    // The rules, called directly.
    void rowsReadTextForms_data();
    // Runs once for each row added by the slot of the same name ending in _data. Qt Test pairs
    // them by that name, so both must be renamed together.
    void rowsReadTextForms();
    void rowsOfWrongTypes();
    void filters_data();
    void filters();
    void narrowedFilterMatchesFullFilter();
    void cardTexts_data();
    void cardTexts();
    void cardSubtitleFitsNarrowCards_data();
    void cardSubtitleFitsNarrowCards();

    // The page through its widgets.
    void spinnerThenTable();
    void widthPicksLayout_data();
    void widthPicksLayout();
    void emptyListWithoutToolbar();
    void filtersMatchingNothing_data();
    void filtersMatchingNothing();
    void searchTrimsAndIgnoresCase();
    void statusDropDown();
    void failures_data();
    void failures();
    void retryLoadsAgain();
    void unauthorizedSignsOut();
    void openAndCloseReloadsWithoutSpinner();
    void failedReloadHidesRows();
    void narrowLayoutPushesOrderPage();
    void orderWithoutWholeIdCannotBeOpened_data();
    void orderWithoutWholeIdCannotBeOpened();
    void pullToRefreshByWheelAndDrag();
    void refreshButtonOnCards();
    void longListBuildsOnlyVisibleRows();
    void reloadOfLongListKeepsFilters();
    void lateAnswerAfterPageIsGone();
    void shellShowsTheList();

private:
    // For tests that need a loaded page. A test whose load fails, is delayed or is repeated builds
    // the page itself, because start() waits for rows or the empty message.
    OrdersTab *start(const QJsonArray &orders, int width = 1000);
    void serve(const QJsonArray &orders);

    TestServer *server_ = nullptr;
    // Holds the page under test; resetting it is how cleanup() gets rid of that page.
    std::unique_ptr<Stage> stage_;
    // Not owned here: the page is handed to the Stage. It stays null in the tests that keep their
    // own pointer because the page is removed midway.
    OrdersTab *tab_ = nullptr;
};

void TestOrdersList::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
}

void TestOrdersList::init()
{
    // The exact request counts in the tests rely on a server that has seen no earlier test's
    // requests.
    server_ = new TestServer(this);
    testenv::reset(server_);
    // The time-out row of failures() depends on this: its request is never answered, yet the error
    // has to appear within 5 seconds.
    Api::I().setTimeScale(0.01);
    testenv::signIn(*server_, "doctor");
    // Opening an order requests it by id, so the tests that do so get a valid, empty answer. GET
    // /orders has no such default and is set by each test that loads the list.
    server_->on("GET", "/orders/{id}", Reply::json({}));
}

void TestOrdersList::cleanup()
{
    // The page goes first, while the server still exists. The pointer to it is cleared next, and
    // the event loop then runs briefly before the server is deleted.
    stage_.reset();
    tab_ = nullptr;
    QTest::qWait(5); // late replies land on nothing
    delete server_;
    server_ = nullptr;
}

// Can be called again while a page is open; the new list is then what the next reload receives.
void TestOrdersList::serve(const QJsonArray &orders)
{
    server_->on("GET", "/orders", Reply::json(ordersAnswer(orders)));
}

OrdersTab *TestOrdersList::start(const QJsonArray &orders, int width)
{
    serve(orders);
    tab_ = new OrdersTab;
    stage_ = std::make_unique<Stage>(width, 800, tab_);
    // QTRY_VERIFY leaves its function with a bare `return` on failure, which a function returning
    // a pointer can't contain, hence the lambda. After a failed wait start() still returns the
    // page and the test goes on, already marked as failed.
    [&] { QTRY_VERIFY(!tab_->orders().isEmpty() || showsText(tab_, "Hozircha buyurtma yo'q")); }();
    return tab_;
}

// --- Rules ------------------------------------------------------------------------------

void TestOrdersList::rowsReadTextForms_data()
{
    // Unusable fields never reject an order: text falls back to "" and the id to no value. Such a
    // row is still listed but can't be opened, as orderWithoutWholeIdCannotBeOpened() checks.
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<QStringList>("texts"); // order no, patient, service, operation, status
    QTest::addColumn<bool>("hasId");
    QTest::newRow("plain") << summary(7, "Z-7", "Ali", "Shablon", "yangi", "", "2026-03-05 14:05")
                           << QStringList{"Z-7", "Ali", "Shablon", "2026-03-05 14:05", "yangi"} << true;
    // The fields this object leaves out, service and operation time, read as "", the same as a
    // null does in the next row.
    QTest::newRow("numbers as their plain text")
        << QJsonObject{{"id", 8}, {"order_no", 1001}, {"patient_name", 12.5}, {"status", 3}}
        << QStringList{"1001", "12.5", "", "", "3"} << true;
    QTest::newRow("null everywhere")
        << QJsonObject{{"id", QJsonValue::Null}, {"order_no", QJsonValue::Null}, {"patient_name", QJsonValue::Null},
                       {"service_name", QJsonValue::Null}, {"operation_dt", QJsonValue::Null},
                       {"status", QJsonValue::Null}, {"implant_system", QJsonValue::Null}}
        << QStringList{"", "", "", "", ""} << false;
    // The leniency goes one way: a number is accepted as text, but text is not accepted as an id.
    QTest::newRow("id as text") << QJsonObject{{"id", "9"}} << QStringList{"", "", "", "", ""} << false;
    QTest::newRow("id with a fraction") << QJsonObject{{"id", 9.5}} << QStringList{"", "", "", "", ""} << false;
    // 5e12 is a whole number but above 2147483647, so it must give no id rather than a wrapped
    // one.
    QTest::newRow("id beyond an int") << QJsonObject{{"id", 5e12}} << QStringList{"", "", "", "", ""} << false;
}

void TestOrdersList::rowsReadTextForms()
{
    QFETCH(QJsonObject, order);
    QFETCH(QStringList, texts);
    QFETCH(bool, hasId);
    const OrderRow row = orderRowOf(order);
    // The extra parentheses keep the commas in the braces from being taken as separate macro
    // arguments.
    QCOMPARE((QStringList{row.orderNo, row.patient, row.service, row.operation, row.status}), texts);
    QCOMPARE(row.id.has_value(), hasId);
}

void TestOrdersList::rowsOfWrongTypes()
{
    // Entries that are not objects carry no order; the rest keep the server's order.
    const QJsonArray mixed{"Z-1", QJsonValue::Null, 5, summary(2, "Z-2", "Ali"), QJsonArray{1}, summary(3, "Z-3", "Vali")};
    // Two of the six entries are objects. Row positions count only those, so the entry at 5 in the
    // array becomes row 1.
    const QList<OrderRow> rows = orderRowsOf(mixed);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].orderNo, QStringLiteral("Z-2"));
    QCOMPARE(rows[1].orderNo, QStringLiteral("Z-3"));
    QVERIFY(orderRowsOf(QJsonArray{}).isEmpty());
}

void TestOrdersList::filters_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("status");
    // Positions in fiveOrders(), in list order; QCOMPARE also fails if the right positions come
    // back in another order.
    QTest::addColumn<QList<int>>("passed");
    QTest::newRow("nothing asked") << "" << "" << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("spaces only") << "   " << "" << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("trimmed, any case") << "  SHERZOD  " << "" << QList<int>{0};
    // Found in "Aliyev", in the middle of "Valiyeva" and in "Ali", so a match needn't start a
    // word.
    QTest::newRow("inside names") << "ali" << "" << QList<int>{0, 3, 4};
    QTest::newRow("order number") << "z-1003" << "" << QList<int>{2};
    QTest::newRow("service") << "pechat:" << "" << QList<int>{1};
    QTest::newRow("implant system, never shown") << "nobel" << "" << QList<int>{2};
    QTest::newRow("status alone") << "" << "pechatda" << QList<int>{1, 4};
    QTest::newRow("status and search") << "rashid" << "pechatda" << QList<int>{4};
    // Unlike the search text, the status is compared with its case, and it is the code that
    // counts, not the label shown on the badge.
    QTest::newRow("status is exact") << "" << "Pechatda" << QList<int>{};
    QTest::newRow("unknown status, under its own code") << "" << "arxivda" << QList<int>{3};
    QTest::newRow("operation time is not searched") << "2026" << "" << QList<int>{};
    QTest::newRow("status is not searched") << "tayyor" << "" << QList<int>{};
    // Z-1001 has patient "Aliyev Sherzod" and service "Xirurgik shablon". Joined with nothing
    // between them, the two would contain this text and match wrongly.
    QTest::newRow("across two fields finds nothing") << "sherzodxirurgik" << "" << QList<int>{};
    // The gap must not be trimmed away either: that would leave an empty search, which passes all
    // five orders.
    QTest::newRow("the field gap itself") << QString(kOrderFieldGap) << "" << QList<int>{};
    QTest::newRow("no match") << "qwerty" << "" << QList<int>{};
}

void TestOrdersList::filters()
{
    QFETCH(QString, search);
    QFETCH(QString, status);
    QFETCH(QList<int>, passed);
    QCOMPARE(filterOrders(orderRowsOf(fiveOrders()), search, status), passed);
}

void TestOrdersList::narrowedFilterMatchesFullFilter()
{
    // Typing on narrows what passed the shorter query; it must find exactly what a
    // filter from scratch finds.
    const QList<OrderRow> rows = orderRowsOf(fiveOrders());
    // Starts with all five, since each order has an "a" somewhere. "al" and "ali" leave {0, 3, 4}
    // and "aliy" leaves {0, 3}, as "Rashidov Ali" drops out.
    QList<int> passed = filterOrders(rows, "a", "");
    for (const QString query : {"al", "ali", "aliy"}) {
        // Looks only at the positions that passed before, which is valid because each query begins
        // with the previous one. A position dropped by mistake could never come back, so the
        // comparison is made after every step.
        passed = filterOrders(rows, passed, query, "");
        QCOMPARE(passed, filterOrders(rows, query, ""));
    }
}

void TestOrdersList::cardTexts_data()
{
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("both") << summary(1, "Z-1", "Ali", "Shablon", "yangi", "", "2026-03-05 14:05") << "Z-1 — Ali"
                          << "Shablon  ·  Operatsiya: 2026-03-05 14:05";
    // An empty part takes its separator with it, so no " · " is left hanging.
    QTest::newRow("service only") << summary(1, "Z-1", "Ali", "Shablon") << "Z-1 — Ali" << "Shablon";
    QTest::newRow("operation only") << summary(1, "Z-1", "Ali", "", "yangi", "", "2026-03-05 14:05") << "Z-1 — Ali"
                                    << "Operatsiya: 2026-03-05 14:05";
    // The title differs from the subtitle here: its dash stays even with nothing on either side.
    QTest::newRow("neither") << QJsonObject{{"id", 1}} << " — " << "";
}

void TestOrdersList::cardSubtitleFitsNarrowCards_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("expected"); // "" when the whole is cut to fit
    const QString service = "Xirurgik shablon (to'liq)";
    QTest::newRow("wide: whole") << 1000 << service << service + "  ·  Operatsiya: 2026-12-25 11:00";
    // -1 stands for a width worked out in the test, one pixel less than the whole line needs. The
    // first thing to give way is the year: 2026-12-25 becomes 25.12, and the service stays whole.
    QTest::newRow("narrower: short time") << -1 << service << service + "  ·  Operatsiya: 25.12 11:00";
    QTest::newRow("narrow: service cut, time kept") << 200 << service << "";
    // With no service to shorten, only the beginning of the time is checked at this width.
    QTest::newRow("no service") << 120 << "" << "";
}

// At 480 wide a card's second line has about 300 pixels: the operation time is never
// the part that is cut.
void TestOrdersList::cardSubtitleFitsNarrowCards()
{
    QFETCH(int, width);
    QFETCH(QString, service);
    QFETCH(QString, expected);
    // Widths are measured in the theme's font instead of being fixed, so the one-pixel case holds
    // whatever font is installed.
    const QFontMetrics metrics(themeFont(TypeScale::secondary));
    const OrderRow row = orderRowOf(summary(1, "Z-1", "Ali", service, "yangi", "", "2026-12-25 11:00"));
    if (width < 0) // just too narrow for the whole line
        width = metrics.horizontalAdvance(orderCardSubtitle(row)) - 1;
    const QString shown = orderCardSubtitle(row, metrics, width);
    // Holds for every row, whichever shortening was used.
    QVERIFY(metrics.horizontalAdvance(shown) <= width);
    if (!expected.isEmpty())
        QCOMPARE(shown, expected);
    else if (!service.isEmpty())
        QVERIFY2(shown.endsWith("  ·  Operatsiya: 25.12 11:00"), qPrintable(shown));
    else
        QVERIFY2(shown.startsWith("Operatsiya: 25.12"), qPrintable(shown));
}

void TestOrdersList::cardTexts()
{
    QFETCH(QJsonObject, order);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    const OrderRow row = orderRowOf(order);
    QCOMPARE(orderCardTitle(row), title);
    QCOMPARE(orderCardSubtitle(row), subtitle);
}

// --- The page -----------------------------------------------------------------------------

void TestOrdersList::spinnerThenTable()
{
    // The delay leaves time to see the page while it is still loading; start() would return only
    // after that.
    server_->on("GET", "/orders", Reply::json(ordersAnswer(fiveOrders())).after(150ms));
    tab_ = new OrdersTab;
    stage_ = std::make_unique<Stage>(1000, 800, tab_);
    Spinner *spinner = tab_->findChild<Spinner *>();
    QVERIFY(spinner && spinner->isVisible());
    QVERIFY(!field(tab_, kSearch));
    // The table may not exist before the first answer, so the pointer is checked before its
    // visibility.
    QTRY_VERIFY(tab_->ordersTable() && tab_->ordersTable()->isVisible());
    // The same spinner object is checked again: it is hidden after loading, not deleted.
    QVERIFY(!spinner->isVisible());
    QVERIFY(showsText(tab_, "5 ta"));
    const QList<QWidget *> rows = tab_->ordersTable()->builtRows();
    QCOMPARE(visibleTexts(rows, 0), (QStringList{"Z-1001", "Z-1002", "Z-1003", "Z-1004", "Z-1005"}));
    QCOMPARE(visibleTexts(rows, 1).first(), QStringLiteral("Aliyev Sherzod"));
    QCOMPARE(visibleTexts(rows, 3).first(), QStringLiteral("2026-03-05 14:05"));
    // The unknown status shows its own code.
    QCOMPARE(rows[3]->findChild<StatusBadge *>()->text(), QStringLiteral("arxivda"));
    // A known status shows its label, "Pechatda" for the code "pechatda".
    QCOMPARE(rows[1]->findChild<StatusBadge *>()->text(), QStringLiteral("Pechatda"));
    QStringList headings;
    for (const DeskCol &column : tab_->ordersTable()->columns())
        headings << column.label;
    QCOMPARE(headings, (QStringList{"BUYURTMA", "BEMOR", "XIZMAT", "OPERATSIYA", "HOLAT"}));
    QCOMPARE(server_->count("GET", "/orders"), 1);
}

void TestOrdersList::widthPicksLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("table");
    QTest::newRow("760: table") << 760 << true;
    QTest::newRow("759: cards") << 759 << false;
}

void TestOrdersList::widthPicksLayout()
{
    QFETCH(int, width);
    QFETCH(bool, table);
    start(fiveOrders(), width);
    // The limit is tested to the pixel, so the page must get the full width of the Stage, with no
    // margins taken off.
    QCOMPARE(tab_->width(), width);
    QTRY_COMPARE(tab_->showsTable(), table);
    // The layout not in use may be hidden or not built at all; both count as not visible.
    QCOMPARE(tab_->ordersTable() && tab_->ordersTable()->isVisible(), table);
    QCOMPARE(tab_->cardList() && tab_->cardList()->isVisible(), !table);
    if (!table) {
        QWidget *card = tab_->cardList()->row(0);
        QVERIFY(card);
        QVERIFY(showsText(card, "Z-1001 — Aliyev Sherzod"));
        QVERIFY(showsText(card, "Xirurgik shablon  ·  Operatsiya: 2026-03-05 14:05"));
        QCOMPARE(card->findChild<StatusBadge *>()->text(), QStringLiteral("Yangi"));
    }
    // Crossing the line switches at once, the filters kept.
    field(tab_, kSearch)->setText("ali");
    // Goes one step over the limit in the other direction, so the two data rows cover both ways of
    // switching.
    stage_->resize(table ? 759 : 760);
    QTRY_COMPARE(tab_->showsTable(), !table);
    QVERIFY(showsText(tab_, "3 ta"));
    // Cards are counted by their built widgets, which works because three cards fit on the screen.
    // The table's rowCount() covers rows that aren't built as well.
    const int shown = table ? int(tab_->cardList()->builtRows().size()) : tab_->ordersTable()->rowCount();
    QCOMPARE(shown, 3);
}

void TestOrdersList::emptyListWithoutToolbar()
{
    start({}, 1000);
    QVERIFY(showsText(tab_, "Hozircha buyurtma yo'q"));
    QVERIFY(!field(tab_, kSearch));
    // The drop-down exists but is hidden; isVisibleTo() asks about it relative to the page,
    // whether or not the window itself is showing.
    QVERIFY(!tab_->findChild<QComboBox *>()->isVisibleTo(tab_));
    // The count belongs to the toolbar. A list with no orders hides it, while filters that match
    // nothing do show "0 ta".
    QVERIFY(!showsText(tab_, "0 ta"));
    QVERIFY(!buttonNamed(tab_, "Ro'yxatni yangilash"));
}

void TestOrdersList::filtersMatchingNothing_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("table") << 1000;
    QTest::newRow("cards") << 600;
}

void TestOrdersList::filtersMatchingNothing()
{
    QFETCH(int, width);
    start(fiveOrders(), width);
    field(tab_, kSearch)->setText("qwerty");
    // Checked without waiting: filtering finishes inside setText(), with no request and no timer.
    QVERIFY(showsText(tab_, "Mos buyurtma topilmadi"));
    QVERIFY(showsText(tab_, "0 ta"));
    // Without the search box there would be no way to undo a search that finds nothing.
    QVERIFY(field(tab_, kSearch)); // the toolbar stays
    QVERIFY(!showsText(tab_, "Ma'lumot yo'q"));
    if (width < OrdersTab::kTableFrom) {
        QVERIFY(!tab_->cardList()->isVisible()); // nothing to pull
        QVERIFY(!buttonNamed(tab_, "Ro'yxatni yangilash"));
    }
    field(tab_, kSearch)->clear();
    QVERIFY(!showsText(tab_, "Mos buyurtma topilmadi"));
    QVERIFY(showsText(tab_, "5 ta"));
}

void TestOrdersList::searchTrimsAndIgnoresCase()
{
    start(fiveOrders(), 1000);
    QLineEdit *search = field(tab_, kSearch);
    // Typed key by key, so the list is filtered again after every letter, including the leading
    // spaces that must count as nothing.
    QTest::keyClicks(search, "  TOSHMATOV ");
    QVERIFY(showsText(tab_, "1 ta"));
    QCOMPARE(visibleTexts(tab_->ordersTable()->builtRows(), 0), QStringList{"Z-1003"});
    // This text doesn't extend the previous one, so all orders must be searched again. Narrowing
    // the last result, which held only Z-1003, would find nothing.
    search->setText("osstem"); // the implant system, never shown
    QCOMPARE(visibleTexts(tab_->ordersTable()->builtRows(), 0), QStringList{"Z-1002"});
    QCOMPARE(server_->count("GET", "/orders"), 1); // all narrowing is local
}

void TestOrdersList::statusDropDown()
{
    start(fiveOrders(), 1000);
    auto *box = tab_->findChild<QComboBox *>();
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    // "Barcha holat" has to stay first, as the code below uses index 0 for "no status filter". The
    // code "arxivda" gets no entry of its own.
    QCOMPARE(items, (QStringList{"Barcha holat", "Yangi", "Ko'rilmoqda", "Tasdiqlandi", "Rad etilgan", "Bekor",
                                 "Loyihalashda", "Pechat navbatida", "Pechatda", "Jo'natish jarayonida", "Tayyor"}));
    box->setCurrentIndex(box->findText("Pechatda"));
    QVERIFY(showsText(tab_, "2 ta"));
    QCOMPARE(visibleTexts(tab_->ordersTable()->builtRows(), 0), (QStringList{"Z-1002", "Z-1005"}));
    // The order with an unknown status shows only under "Barcha holat".
    for (int i = 1; i < box->count(); ++i) {
        box->setCurrentIndex(i);
        QVERIFY(!visibleTexts(tab_->ordersTable()->builtRows(), 0).contains("Z-1004"));
    }
    box->setCurrentIndex(0);
    QVERIFY(showsText(tab_, "5 ta"));
    QVERIFY(visibleTexts(tab_->ordersTable()->builtRows(), 0).contains("Z-1004"));
}

void TestOrdersList::failures_data()
{
    // Errors with a status code show the server's text or, without one, the code. Lost connections
    // and 200 answers without a usable list share one general message.
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("text");
    QTest::newRow("server message") << Reply::json(500, {{"error", "Baza band"}}) << "Baza band";
    QTest::newRow("refusal without message") << Reply::json(403, {}) << "Xatolik (403)";
    QTest::newRow("dropped connection") << Reply::drop() << "Aloqa xatosi. Qayta urining.";
    QTest::newRow("time-out") << Reply::hang() << "Aloqa xatosi. Qayta urining.";
    // A missing list is an error, not an empty one; otherwise the user would be told that there
    // are no orders.
    QTest::newRow("orders missing") << Reply::json({{"items", QJsonArray{}}}) << "Aloqa xatosi. Qayta urining.";
    QTest::newRow("orders null") << Reply::json({{"orders", QJsonValue::Null}}) << "Aloqa xatosi. Qayta urining.";
    QTest::newRow("orders a text") << Reply::json({{"orders", "Z-1001"}}) << "Aloqa xatosi. Qayta urining.";
    QTest::newRow("not JSON") << Reply::raw(200, "<html>", "text/html") << "Aloqa xatosi. Qayta urining.";
}

void TestOrdersList::failures()
{
    QFETCH(Reply, reply);
    QFETCH(QString, text);
    server_->on("GET", "/orders", reply);
    tab_ = new OrdersTab;
    stage_ = std::make_unique<Stage>(1000, 800, tab_);
    QTRY_VERIFY_WITH_TIMEOUT(showsText(tab_, text), 5000);
    QVERIFY(button(tab_, "Qayta urinish"));
    QVERIFY(!field(tab_, kSearch));
    // None of these failures ends the session; unauthorizedSignsOut() covers the 401 that does.
    QVERIFY(Api::I().authed());
}

void TestOrdersList::retryLoadsAgain()
{
    // The first request fails and the second succeeds, so the rows can only come from the retry.
    server_->onSequence("GET", "/orders",
                        {Reply::json(500, {{"error", "Baza band"}}), Reply::json(ordersAnswer(fiveOrders()))});
    tab_ = new OrdersTab;
    stage_ = std::make_unique<Stage>(1000, 800, tab_);
    QTRY_VERIFY(button(tab_, "Qayta urinish"));
    click(button(tab_, "Qayta urinish"));
    QTRY_VERIFY(showsText(tab_, "5 ta"));
    QVERIFY(!showsText(tab_, "Baza band"));
    // One click sends exactly one more request.
    QCOMPARE(server_->count("GET", "/orders"), 2);
}

void TestOrdersList::unauthorizedSignsOut()
{
    server_->on("GET", "/orders", Reply::json(401, {{"error", "Sessiya tugagan"}}));
    // The page is deleted during the test, and a QPointer turns null when that happens where a
    // plain pointer would dangle.
    QPointer<OrdersTab> tab = new OrdersTab;
    stage_ = std::make_unique<Stage>(1000, 800, tab);
    QTRY_VERIFY(qobject_cast<LoginScreen *>(stage_->nav()->top()));
    QVERIFY(!Api::I().authed());
    // The login screen replaces the whole stack, so there is no way back to the orders.
    QCOMPARE(stage_->nav()->depth(), 1);
    // Waits because the page may be deleted only some time after the login screen appears.
    QTRY_VERIFY(!tab);
}

void TestOrdersList::openAndCloseReloadsWithoutSpinner()
{
    start(fiveOrders(), 1200);
    // Row 2 counts from 0 and is Z-1003, whose id is 3.
    click(tab_->ordersTable()->row(2));
    auto *page = stage_->nav()->findChild<OrderScreen *>();
    QVERIFY(page);
    QCOMPARE(page->orderId(), 3);
    QCOMPARE(stage_->nav()->depth(), 1); // a side panel, not a pushed page
    QVERIFY(stage_->nav()->findChild<ModalOverlay *>());
    QTRY_COMPARE(server_->count("GET", "/orders/3"), 1);

    QJsonArray changed = fiveOrders();
    changed[2] = summary(3, "Z-1003", "Toshmatov Bobur", "", "chiqarishda");
    // The delay keeps the second answer away long enough to check what shows in the meantime.
    server_->on("GET", "/orders", Reply::json(ordersAnswer(changed)).after(150ms));
    // An empty result still causes a reload, so the list doesn't depend on the order page to
    // report a change.
    closePage(page, QVariant());
    QTRY_COMPARE(server_->count("GET", "/orders"), 2);
    // While the answer is on its way the old rows stay, with no spinner.
    QVERIFY(!tab_->findChild<Spinner *>()->isVisible());
    QCOMPARE(tab_->ordersTable()->row(2)->findChild<StatusBadge *>()->text(), QStringLiteral("Tayyor"));
    // The row is looked up anew at each try, as the reload may replace its widgets.
    QTRY_COMPARE(tab_->ordersTable()->row(2)->findChild<StatusBadge *>()->text(), QStringLiteral("Jo'natish jarayonida"));
}

void TestOrdersList::failedReloadHidesRows()
{
    start(fiveOrders(), 1200);
    click(tab_->ordersTable()->row(0));
    auto *page = stage_->nav()->findChild<OrderScreen *>();
    QVERIFY(page);
    // Set only once the list has loaded, so it is the reload that fails, with rows already on
    // screen.
    server_->on("GET", "/orders", Reply::json(500, {{"error", "Baza band"}}));
    closePage(page, true);
    QTRY_VERIFY(showsText(tab_, "Baza band"));
    // Old rows stay while a reload is running, but not after it fails; the error and the retry
    // button take their place.
    QVERIFY(!tab_->ordersTable()->isVisible());
    QVERIFY(!field(tab_, kSearch));
    QVERIFY(button(tab_, "Qayta urinish"));
}

void TestOrdersList::narrowLayoutPushesOrderPage()
{
    start(fiveOrders(), 700);
    // With the search on, card 0 is the fifth order. Opening id 5 below shows that a click goes
    // through the filtered positions and not straight into the full list.
    field(tab_, kSearch)->setText("rashidov");
    QWidget *card = tab_->cardList()->row(0);
    QVERIFY(card);
    click(card);
    auto *page = qobject_cast<OrderScreen *>(stage_->nav()->top());
    QVERIFY(page); // pushed as a full page below 1080
    QCOMPARE(page->orderId(), 5);
    QCOMPARE(stage_->nav()->depth(), 2);
    closePage(page, QVariant());
    QTRY_COMPARE(server_->count("GET", "/orders"), 2);
    QTRY_VERIFY(showsText(tab_, "1 ta")); // the search survives the reload
}

void TestOrdersList::orderWithoutWholeIdCannotBeOpened_data()
{
    QTest::addColumn<QJsonValue>("id");
    // Undefined marks the case where the key is left out altogether, which differs from a key
    // holding null.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    QTest::newRow("text") << QJsonValue("12");
    QTest::newRow("fraction") << QJsonValue(1.5);
}

void TestOrdersList::orderWithoutWholeIdCannotBeOpened()
{
    QFETCH(QJsonValue, id);
    QJsonObject order = summary(0, "Z-9", "Nomsiz");
    order.remove("id");
    if (!id.isUndefined())
        order.insert("id", id);
    start({order}, 1200);
    click(tab_->ordersTable()->row(0));
    // Gives an order page that opens late the time to appear before its absence is checked.
    QTest::qWait(20);
    QVERIFY(!stage_->nav()->findChild<OrderScreen *>());
    QCOMPARE(stage_->nav()->depth(), 1);
    QCOMPARE(currentSnack(tab_), QStringLiteral("Bu buyurtmani ochib bo'lmaydi"));
    QCOMPARE(server_->count("GET", "/orders"), 1);
}

void TestOrdersList::pullToRefreshByWheelAndDrag()
{
    start(fiveOrders(), 600);
    VirtualList *list = tab_->cardList();
    QVERIFY(list && list->isVisible());
    // The delay makes the refreshing state last long enough to be seen by the checks below.
    server_->on("GET", "/orders", Reply::json(ordersAnswer(fiveOrders())).after(100ms));

    // Turning the wheel up at the top pulls; stopping past the mark refreshes.
    const QPointF at(list->viewport()->width() / 2.0, 40);
    // 120 is one notch of an ordinary wheel, so this is five notches upwards.
    for (int i = 0; i < 5; ++i) {
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
    }
    QVERIFY(list->pullDistance() >= VirtualList::kPullMark);
    // A wheel has no release event to end the pull, so the refresh starts some time after the last
    // notch and must be waited for.
    QTRY_VERIFY(list->isRefreshing());
    QTRY_COMPARE(server_->count("GET", "/orders"), 2);
    QTRY_VERIFY(!list->isRefreshing());

    // Dragging a card down pulls too, and letting go does not open the card.
    drag(list->row(0), 10, 200);
    QTRY_COMPARE(server_->count("GET", "/orders"), 3);
    QCOMPARE(stage_->nav()->depth(), 1); // no order page
    QTRY_VERIFY(!list->isRefreshing());

    // A short pull goes back without a refresh.
    QTRY_COMPARE(list->pullDistance(), 0.0);
    // Only 40 pixels of travel, against 190 in the drag that did refresh.
    drag(list->row(0), 10, 50);
    QTRY_COMPARE(list->pullDistance(), 0.0);
    // A refresh sent by mistake could arrive late, so the count is read only after this pause.
    QTest::qWait(150);
    QCOMPARE(server_->count("GET", "/orders"), 3);
}

void TestOrdersList::refreshButtonOnCards()
{
    start(fiveOrders(), 600);
    QAbstractButton *refresh = buttonNamed(tab_, "Ro'yxatni yangilash");
    QVERIFY(refresh);
    server_->on("GET", "/orders", Reply::json(ordersAnswer(fiveOrders())).after(100ms));
    click(refresh);
    // True as soon as the click returns, well before the delayed answer.
    QVERIFY(tab_->cardList()->isRefreshing());
    QTRY_COMPARE(server_->count("GET", "/orders"), 2);
    QTRY_VERIFY(!tab_->cardList()->isRefreshing());
    stage_->resize(1000); // the table has no such button
    QVERIFY(!buttonNamed(tab_, "Ro'yxatni yangilash"));
}

void TestOrdersList::longListBuildsOnlyVisibleRows()
{
    QJsonArray many;
    // i % 10 goes through the ten statuses in turn.
    for (int i = 1; i <= 20000; ++i)
        many.append(summary(i, QStringLiteral("Z-%1").arg(i), QStringLiteral("Bemor %1").arg(i), "Shablon",
                            orderStatuses().at(i % 10)));
    many.insert(3, QJsonValue("not an order")); // left out, the count and the rows still agree
    start(many, 1000);
    // The first screenful shows at once; the other rows are made off the event loop.
    QVERIFY(showsText(tab_, "20000 ta"));
    QVERIFY(tab_->ordersTable()->builtRows().size() < 60);
    QScrollBar *bar = tab_->ordersTable()->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // The last of 20000 orders is row 19999: the entry that is not an order takes up no row.
    QVERIFY(tab_->ordersTable()->row(19999));
    QCOMPARE(visibleTexts({tab_->ordersTable()->row(19999)}, 0), QStringList{"Z-20000"});
    // The limit still holds at the far end, so rows that scroll out of view are not kept as
    // widgets.
    QVERIFY(tab_->ordersTable()->builtRows().size() < 60);

    stage_->resize(600);
    QTRY_VERIFY(tab_->cardList() && tab_->cardList()->isVisible());
    QVERIFY(tab_->cardList()->builtRows().size() < 40);
    field(tab_, kSearch)->setText("bemor 1999");
    // The remaining rows are still being made, and a filter can only find those that exist, so the
    // exact count is checked after they are complete.
    QTRY_VERIFY(tab_->rowsComplete());
    QTRY_COMPARE(tab_->filtered().size(), 11); // 1999 and 19990…19999
    QVERIFY(showsText(tab_, "11 ta"));
    QVERIFY(showsText(tab_->cardList()->row(0), "Z-1999 — Bemor 1999"));
}

void TestOrdersList::reloadOfLongListKeepsFilters()
{
    QJsonArray many;
    for (int i = 1; i <= 300; ++i)
        many.append(summary(i, QStringLiteral("Z-%1").arg(i), QStringLiteral("Bemor %1").arg(i), "Shablon", "yangi"));
    start(many, 600);
    QTRY_VERIFY(tab_->rowsComplete());
    field(tab_, kSearch)->setText("bemor 25");
    QVERIFY(showsText(tab_, "11 ta")); // 25 and 250…259
    // Index 24 holds "Bemor 25", the first match, so the new status will show on card 0.
    many[24] = summary(25, "Z-25", "Bemor 25", "Shablon", "tayyor");
    // Index 250 holds "Bemor 251", which also matches, so the count goes from 11 to 10.
    many.removeAt(250);
    serve(many);
    click(buttonNamed(tab_, "Ro'yxatni yangilash"));
    QTRY_COMPARE(server_->count("GET", "/orders"), 2);
    QTRY_VERIFY(showsText(tab_, "10 ta"));
    QTRY_VERIFY(tab_->rowsComplete());
    // Card 0 is still "Bemor 25", now with its new status: the search was kept and the rows behind
    // it were replaced.
    QCOMPARE(tab_->cardList()->row(0)->findChild<StatusBadge *>()->text(), QStringLiteral("Tayyor"));
}

void TestOrdersList::lateAnswerAfterPageIsGone()
{
    server_->on("GET", "/orders", Reply::json(ordersAnswer(fiveOrders())).after(80ms));
    auto *tab = new OrdersTab;
    stage_ = std::make_unique<Stage>(1000, 800, tab);
    // Removes the page before its answer is due at 80 ms.
    stage_->nav()->replaceAll(new QWidget);
    // Makes sure that the request really went out; without one no late answer would come and the
    // test would prove nothing.
    QTRY_COMPARE(server_->count("GET", "/orders"), 1);
    QTest::qWait(150); // the answer comes to a page that is gone
    QVERIFY(Api::I().authed());
}

void TestOrdersList::shellShowsTheList()
{
    // Built without a parent or a Stage, so the test owns the page and frees it before cleanup()
    // deletes the server.
    std::unique_ptr<QWidget> page(buildPage(PageId::Orders));
    QVERIFY(qobject_cast<OrdersTab *>(page.get()));
}

// Creates the QApplication that widgets need and runs the slots. The .moc file is included below
// because a class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(TestOrdersList)
#include "test_orders_list.moc"
