/*
 * Tests the order page in two layers against a local TestServer. The first tests pass JSON
 * straight to the decoding and text functions; the rest drive an OrderScreen through its buttons
 * and judge it by visible text, snack messages and the requests the server recorded. Most page
 * tests load a first detail with open(), then register the replies for what comes next, click, and
 * wait with QTRY macros. Those replies must be registered before the click, because a reload picks
 * up whatever the route holds at that moment. init() and cleanup() give each test row its own
 * server and page, while the download folder is shared by the whole run.
 */
#include "api.h"
#include "orders_fixture.h"
#include "screens/orders/order.h"
#include "screens/shell/unfinished_transfers.h"
#include "test_env.h"
#include "test_server.h"
#include "widgets/file_choice.h"
#include "widgets/snack.h"
#include "widgets/soft_badge.h"
#include "widgets/spinner.h"
#include "zorvel_app.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using namespace orderstest;
using testenv::button;
using testenv::buttonNamed;
using testenv::setFilePicker;
using testenv::showsText;
using testenv::writeFile;

namespace {

// The number must match the OrderScreen(7) the tests create. How often this path was asked for is
// how the tests tell a reload from no reload: 1 is the first load, 2 means the page loaded again.
const QString kDetail = QStringLiteral("/orders/7");

// An order with every info row filled in. Tests that need a gap take a copy and remove or
// overwrite a single field.
QJsonObject orderFields()
{
    return {{"order_no", "Z-1007"},       {"patient_name", "Umarova Zarina"}, {"status", "pechatda"},
            {"service_name", "Xirurgik shablon"}, {"price", 350000},        {"implant_system", "Straumann"},
            {"surgical_kit", "Kit A"},     {"operation_dt", "2026-03-05 14:05"}, {"izoh", "Pastki jag'"}};
}

// An empty actions object leaves the key out altogether, so detailWith({}) means "no actions
// sent", while detailWith(flags({})) sends every flag as false. The page has to cope with both.
QJsonObject detailWith(const QJsonObject &actions, const QJsonArray &files = {}, const QJsonArray &tgFiles = {})
{
    QJsonObject detail{{"order", orderFields()}, {"files", files}, {"tg_files", tgFiles}};
    if (!actions.isEmpty())
        detail.insert("actions", actions);
    return detail;
}

// Starts with every known flag false, then switches on the named ones; the order matters because
// insert() replaces the earlier value. flags({"mine_print"}) gives a full set in which mine_print
// alone is true. The two mine flags are added by hand since they belong to no action in the table.
QJsonObject flags(std::initializer_list<const char *> on)
{
    QJsonObject actions;
    for (const OrderAction &action : orderActions())
        actions.insert(action.flag, false);
    actions.insert("mine_design", false);
    actions.insert("mine_print", false);
    for (const char *flag : on)
        actions.insert(QString::fromLatin1(flag), true);
    return actions;
}

// The uploader's role is fixed to doctor, which is why the expected subtitles end in "· doctor".
QJsonObject fileEntry(const QString &id, const QString &name, qint64 size, const QString &kind = "dicom")
{
    return {{"id", id}, {"orig_name", name}, {"size_bytes", size}, {"kind", kind}, {"uploaded_role", "doctor"}};
}

// Gathers the labels of the visible action buttons in the order the page holds them, so comparing
// the list checks the order too. Other buttons, such as "Fayl yuklash", are filtered out by
// comparing with the action table.
QStringList actionLabels(QWidget *page)
{
    QStringList labels;
    QStringList all;
    for (const OrderAction &action : orderActions())
        all << action.label;
    for (QPushButton *b : page->findChildren<QPushButton *>()) {
        if (b->isVisibleTo(page) && all.contains(b->text()))
            labels << b->text();
    }
    return labels;
}

} // namespace

// Lets a Reply be stored in a QVariant, which the QTest data columns and QFETCH need. It has to
// stand outside the anonymous namespace and before the first use.
Q_DECLARE_METATYPE(Reply)

class TestOrderPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void unfinishedUploadNamesItsOrderByNumber_data();
    void unfinishedUploadNamesItsOrderByNumber();

    // The rules, called directly.
    void allowedActionsByFlags_data();
    void allowedActionsByFlags();
    void telegramNote_data();
    void telegramNote();
    void priceText_data();
    void priceText();
    void infoRowsLeaveOutEmpty();
    void wageMessage_data();
    void wageMessage();
    void fileTexts();
    void attachKind();

    // The page through its widgets.
    void titleWhileLoading();
    void threeCards();
    void actionsCardByFlags_data();
    void actionsCardByFlags();
    void loadFailures_data();
    void loadFailures();
    void wrongTypesDoNotCrash();
    void actionSucceeds();
    void actionWaitsForTheNewestDetail();
    void actionRefusedShowsMessageAndReloads_data();
    void actionRefusedShowsMessageAndReloads();
    void actionNetworkFailureDoesNotReload();
    void designPdfSendsTheFile();
    void cancelledOrUnreadableFileSendsNothing();
    void printPhotoWage_data();
    void printPhotoWage();
    void proposalsPushedAndReloadOnTrue_data();
    void proposalsPushedAndReloadOnTrue();
    void attachFileByRole_data();
    void attachFileByRole();
    void attachFileFails();
    void downloadsEachWithItsProgress();
    void downloadOutcomes_data();
    void downloadOutcomes();
    void transfersOutliveThePage();

private:
    OrderScreen *open(const QJsonObject &detail, int width = 900);

    // Made in init() and deleted in cleanup(), so no route or request count passes from one row to
    // the next.
    TestServer *server_ = nullptr;
    std::unique_ptr<Stage> stage_;
    // Points at the page under test, which sits on the stage's navigation stack. It must be
    // cleared whenever the page goes away before the test ends.
    OrderScreen *page_ = nullptr;
    // Lives as long as the test object, so files saved by one test are still there for the next.
    // Tests that check whether a file exists therefore need names no other test downloads:
    // "skan.zip" must stay unsaved for downloadOutcomes().
    QTemporaryDir downloads_;
};

void TestOrderPage::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
}

// Runs before every test function and every data row. The server has to exist first, since both
// the reset and the sign-in are given it. Tests start as a worker unless they sign in again.
void TestOrderPage::init()
{
    server_ = new TestServer(this);
    testenv::reset(server_);
    Api::I().setTimeScale(0.05); // a GET gets 3 s: a sanitizer build on a busy machine needs more than 600 ms at times
    Api::I().setDownloadFolder(downloads_.path());
    testenv::signIn(*server_, "worker");
}

// The list first knows just the order id; the number comes from a separate request. Each row is
// one way that request can end, with the line the user should then see.
void TestOrderPage::unfinishedUploadNamesItsOrderByNumber_data()
{
    QTest::addColumn<Reply>("detail");
    QTest::addColumn<QString>("shown");
    QTest::newRow("number given") << Reply::json({{"order", QJsonObject{{"order_no", "Z-1025"}}}})
                                  << "Yuklash · Buyurtma Z-1025 · 2 KB";
    // Without the number the id the upload was kept with stays.
    QTest::newRow("order gone") << Reply::json(404, {{"error", "Topilmadi"}}) << "Yuklash · Buyurtma #25 · 2 KB";
    // A successful answer without a number is treated like a failed one: the text keeps "#25".
    QTest::newRow("no number") << Reply::json({{"order", QJsonObject{}}}) << "Yuklash · Buyurtma #25 · 2 KB";
}

// Writes a journal entry by hand, as if an upload had been cut short earlier, then opens the list
// of unfinished transfers and checks how the entry is named.
void TestOrderPage::unfinishedUploadNamesItsOrderByNumber()
{
    QFETCH(Reply, detail);
    QFETCH(QString, shown);
    QTemporaryDir journal;
    // Must come before put(), so that the entry lands in this test's own folder.
    Api::I().setTransferFolder(journal.path());
    UploadEntry entry;
    entry.key = TransferJournal::newUploadKey();
    // The entry is kept under the account that init() signed in.
    entry.owner = Api::I().transferOwner();
    entry.path = downloads_.filePath("skan.zip");
    // 2048 / 1024 = 2, hence the "2 KB" in the expected texts.
    entry.size = 2048;
    entry.modifiedMs = 1;
    // 64 hex digits, the length of a SHA-256 written as text.
    entry.sha256 = QString(64, QLatin1Char('a'));
    entry.uploadId = QStringLiteral("u25");
    entry.orderId = 25;
    entry.kind = QStringLiteral("doktor_fayl");
    Api::I().transferJournal().put(entry);
    server_->on("GET", "/orders/25", detail);

    UnfinishedTransfersScreen list;
    list.QWidget::show(); // the screen has a show() of its own, for one row
    QTRY_COMPARE(server_->count("GET", "/orders/25"), 1);
    QTRY_VERIFY(showsText(&list, shown));
    // In the failure rows the expected text may already stand there before the answer has been
    // handled. Looking again a little later shows that the answer did not change it.
    QTest::qWait(20);
    QVERIFY(showsText(&list, shown));
    // The removal is written to disk in the background, so the test waits for it before the
    // temporary folder is deleted at the end of the function.
    Api::I().cancelUnfinished(entry.key);
    QVERIFY(testenv::await(Api::I().transferJournal().written()).ok());
}

// The order matters. The stage goes first, taking the page with it while the server still exists.
// The picker and the factory are reset because the tests' lambdas capture local variables by
// reference, and those are gone once the test function returns. The short wait runs the event loop
// once more before the server is deleted.
void TestOrderPage::cleanup()
{
    stage_.reset();
    page_ = nullptr;
    setFilePicker({});
    setProposalScreenFactory({});
    QTest::qWait(5);
    delete server_;
    server_ = nullptr;
}

// Loads order 7 with the given detail and returns once the spinner is hidden, so callers can look
// at the cards at once. The plain QWidget is the bottom page of the stack, which puts the order
// page at depth 2.
OrderScreen *TestOrderPage::open(const QJsonObject &detail, int width)
{
    server_->on("GET", kDetail, Reply::json(detail));
    stage_ = std::make_unique<Stage>(width, 800, new QWidget);
    page_ = new OrderScreen(7);
    stage_->nav()->push(page_);
    // QTRY_VERIFY returns without a value when it fails, which would not compile in a function
    // that returns a pointer, hence the lambda. A timeout is recorded as a failure but leaves just
    // the lambda, so open() still returns the page.
    [&] { QTRY_VERIFY(!page_->findChild<Spinner *>()->isVisible()); }();
    return page_;
}

// --- Rules ------------------------------------------------------------------------------

void TestOrderPage::allowedActionsByFlags_data()
{
    // A flag counts only when it is the JSON value true. The text "true" and the number 1 both
    // leave the action out.
    QTest::addColumn<QJsonObject>("actions");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("none") << QJsonObject{} << QStringList{};
    QTest::newRow("the text true") << QJsonObject{{"can_take_design", "true"}} << QStringList{};
    QTest::newRow("the number 1") << QJsonObject{{"can_take_print", 1}} << QStringList{};
    QTest::newRow("false") << QJsonObject{{"can_take_print", false}} << QStringList{};
    // Written in the other order by the server, shown in the table's.
    QTest::newRow("two, table order")
        << QJsonObject{{"can_send_print_photo", true}, {"can_take_design", true}}
        << QStringList{"Loyihalashni qabul qilish", "Pechat rasmini yuborish"};
    // Built from the action table itself, so the expected labels follow when an action is added;
    // the count in the row's name does not.
    QJsonObject all;
    QStringList labels;
    for (const OrderAction &action : orderActions()) {
        all.insert(action.flag, true);
        labels << action.label;
    }
    QTest::newRow("all nine") << all << labels;
}

// Decodes and filters in one go, as a list comparison: a right set of actions in the wrong order
// fails as well.
void TestOrderPage::allowedActionsByFlags()
{
    QFETCH(QJsonObject, actions);
    QFETCH(QStringList, labels);
    QStringList shown;
    for (const OrderAction &action : allowedActions(decodeOrderFlags(actions)))
        shown << action.label;
    QCOMPARE(shown, labels);
}

// The note needs two things at once: the job is mine and no action is allowed. With mine_print and
// can_finish_print both true there is a button to press, so the note stays away.
void TestOrderPage::telegramNote_data()
{
    QTest::addColumn<QJsonObject>("actions");
    QTest::addColumn<bool>("note");
    QTest::newRow("mine print, nothing allowed") << flags({"mine_print"}) << true;
    QTest::newRow("mine design, nothing allowed") << flags({"mine_design"}) << true;
    QTest::newRow("mine but a button too") << flags({"mine_print", "can_finish_print"}) << false;
    QTest::newRow("not mine") << flags({}) << false;
    QTest::newRow("mine as text") << QJsonObject{{"mine_print", "true"}} << false;
}

void TestOrderPage::telegramNote()
{
    QFETCH(QJsonObject, actions);
    QFETCH(bool, note);
    QCOMPARE(showsTelegramNote(decodeOrderFlags(actions)), note);
}

// Zero is a real price and gives a text, while null and a missing value give an empty one. A half
// is rounded up: 1234.5 becomes 1235. A price sent as text is accepted, unlike the wage in
// wageMessage_data().
void TestOrderPage::priceText_data()
{
    QTest::addColumn<QJsonValue>("price");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << QJsonValue(0) << "0 so'm";
    QTest::newRow("no grouping") << QJsonValue(350000) << "350000 so'm";
    QTest::newRow("rounded") << QJsonValue(1234.5) << "1235 so'm";
    QTest::newRow("as text") << QJsonValue("350000") << "350000 so'm";
    QTest::newRow("null hides") << QJsonValue(QJsonValue::Null) << "";
    // Putting an undefined value into a QJsonObject leaves the key out, so this row really tests
    // an order without a price.
    QTest::newRow("missing hides") << QJsonValue(QJsonValue::Undefined) << "";
}

void TestOrderPage::priceText()
{
    QFETCH(QJsonValue, price);
    QFETCH(QString, text);
    QCOMPARE(orderPriceText(decodeOrderInfo(QJsonObject{{"price", price}}).price), text);
}

// Covers the three ways a field can be empty: price is missing, surgical_kit is an empty text and
// izoh is null. Of the six rows three remain, in their usual order.
void TestOrderPage::infoRowsLeaveOutEmpty()
{
    QJsonObject order = orderFields();
    order.remove("price");
    order.insert("surgical_kit", "");
    order.insert("izoh", QJsonValue::Null);
    QList<QPair<QString, QString>> rows = orderInfoRows(decodeOrderInfo(order));
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(rows, (QList<QPair<QString, QString>>{{"Xizmat", "Xirurgik shablon"},
                                                    {"Implant tizimi", "Straumann"},
                                                    {"Operatsiya", "2026-03-05 14:05"}}));
    // With a price of 0 the row comes back in its own place, index 1, between the service and the
    // implant system.
    order.insert("price", 0);
    QCOMPARE(orderInfoRows(decodeOrderInfo(order)).at(1), (QPair<QString, QString>{"Narx", "0 so'm"}));
}

// Only a number above zero gives a message. It is rounded to whole so'm, so 12499.6 reads 12500,
// and a wage sent as text is ignored rather than converted.
void TestOrderPage::wageMessage_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("text");
    QTest::newRow("wage") << QJsonObject{{"wage", 25000}} << "Pechat haqi 25000 so'm balansingizga qo'shildi";
    QTest::newRow("rounded") << QJsonObject{{"wage", 12499.6}} << "Pechat haqi 12500 so'm balansingizga qo'shildi";
    QTest::newRow("none") << QJsonObject{} << "";
    QTest::newRow("zero") << QJsonObject{{"wage", 0}} << "";
    QTest::newRow("negative") << QJsonObject{{"wage", -5}} << "";
    QTest::newRow("text is not a number") << QJsonObject{{"wage", "25000"}} << "";
}

// An empty text means there is nothing to announce; printPhotoWage() checks that the page then
// goes straight to the next message.
void TestOrderPage::wageMessage()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, text);
    QCOMPARE(printWageMessage(decodePrintPhotoAnswer(answer)), text);
}

void TestOrderPage::fileTexts()
{
    const auto subtitle = [](const QJsonObject &file) { return orderFileSubtitle(decodeOrderFile(file)); };
    // 1572864 / 1024 / 1024 = 1.5, hence "1.5 MB".
    QCOMPARE(subtitle(fileEntry("f1", "KT.zip", 1572864)), QStringLiteral("1.5 MB · dicom · doctor"));
    // An empty file object still gives all three parts: the size falls back to 0 B and the
    // separators stay around the blank kind and role.
    QCOMPARE(subtitle(QJsonObject{}), QStringLiteral("0 B ·  · "));
    // Sizes no file has are not converted as they stand (undefined beyond the integer range).
    QCOMPARE(subtitle(QJsonObject{{"size_bytes", 1e20}}), QStringLiteral("0 B ·  · "));
    QCOMPARE(subtitle(QJsonObject{{"size_bytes", -5}}), QStringLiteral("0 B ·  · "));
    // A size sent as text is converted: "2048" is read as 2048 bytes.
    QCOMPARE(subtitle(QJsonObject{{"size_bytes", "2048"}}), QStringLiteral("2 KB ·  · "));
    // The title is the file name, or the kind when there is no name.
    QCOMPARE(telegramFileTitle({.fileName = "skan.zip", .kind = "dicom"}), QStringLiteral("skan.zip"));
    QCOMPARE(telegramFileTitle(decodeTelegramFile(QJsonObject{{"kind", "dicom"}})), QStringLiteral("dicom"));
}

// The worker's files get a kind of their own, and the other two roles share one.
// attachFileByRole() checks that the same values reach the server.
void TestOrderPage::attachKind()
{
    QCOMPARE(attachKindFor("worker"), QStringLiteral("natija"));
    QCOMPARE(attachKindFor("doctor"), QStringLiteral("doktor_fayl"));
    QCOMPARE(attachKindFor("admin"), QStringLiteral("doktor_fayl"));
}

// --- The page -----------------------------------------------------------------------------

void TestOrderPage::titleWhileLoading()
{
    // The answer is held back for 150 ms so that the loading state can be seen. open() is no use
    // here, because it returns only after the spinner has gone.
    server_->on("GET", kDetail, Reply::json(detailWith({})).after(150ms));
    stage_ = std::make_unique<Stage>(900, 800, new QWidget);
    page_ = new OrderScreen(7);
    stage_->nav()->push(page_);
    QCOMPARE(page_->title(), QStringLiteral("Buyurtma"));
    QVERIFY(showsText(page_, "Buyurtma"));
    QVERIFY(page_->findChild<Spinner *>()->isVisible());
    QTRY_COMPARE(page_->title(), QStringLiteral("Z-1007"));
    QVERIFY(showsText(page_, "Z-1007"));
}

// One detail that fills all three cards: a file kept by the server, a Telegram file with a name
// and one with nothing but a kind.
void TestOrderPage::threeCards()
{
    open(detailWith(flags({"can_take_print"}), {fileEntry("f1", "KT_Umarova.zip", 1572864)},
                    {QJsonObject{{"file_name", "skan.stl"}, {"kind", "stl"}}, QJsonObject{{"kind", "dicom"}}}));
    QVERIFY(showsText(page_, "Z-1007 — Umarova Zarina"));
    // The badge shows a display text, not the raw status "pechatda" from the order.
    QCOMPARE(page_->findChild<StatusBadge *>()->text(), QStringLiteral("Pechatda"));
    for (const char *text : {"Xizmat", "Xirurgik shablon", "Narx", "350000 so'm", "Implant tizimi", "Straumann", "Kit",
                             "Kit A", "Operatsiya", "2026-03-05 14:05", "Izoh", "Pastki jag'"})
        QVERIFY2(showsText(page_, text), text);
    QVERIFY(showsText(page_, "Amallar"));
    QCOMPARE(actionLabels(page_), QStringList{"Pechatni qabul qilish"});
    QVERIFY(showsText(page_, "Fayllar"));
    QVERIFY(button(page_, "Fayl yuklash"));
    QVERIFY(!showsText(page_, "Hozircha fayl yo'q"));
    QVERIFY(showsText(page_, "KT_Umarova.zip"));
    QVERIFY(showsText(page_, "1.5 MB · dicom · doctor"));
    QVERIFY(showsText(page_, "skan.stl"));
    QVERIFY(showsText(page_, "Telegram orqali yuborilgan · stl"));
    QVERIFY(showsText(page_, "Telegram orqali yuborilgan · dicom"));
    // One download button: the Telegram files have none.
    int downloadButtons = 0;
    for (QAbstractButton *b : page_->findChildren<QAbstractButton *>())
        downloadButtons += b->isVisibleTo(page_) && b->accessibleName() == "Yuklab olish";
    QCOMPARE(downloadButtons, 1);

    // A price of 0 is still a price; none at all hides the line.
    QJsonObject free = detailWith({});
    QJsonObject order = orderFields();
    order.insert("price", 0);
    free.insert("order", order);
    // The first page has its detail already, so the new reply is seen only by a page that loads
    // from now on. That is why a second screen is pushed on top.
    server_->on("GET", kDetail, Reply::json(free));
    auto *second = new OrderScreen(7);
    stage_->nav()->push(second);
    QTRY_VERIFY(showsText(second, "0 so'm"));
    QVERIFY(showsText(second, "Narx"));
}

// The card is expected when there is a button or the note to put in it; with neither, the whole
// card is gone. Whether the flags are absent, false or of the wrong type makes no difference to
// that.
void TestOrderPage::actionsCardByFlags_data()
{
    QTest::addColumn<QJsonObject>("detail");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("card");
    QTest::addColumn<bool>("note");
    QTest::newRow("no actions key") << detailWith({}) << QStringList{} << false << false;
    // Written out by hand, since detailWith() can only take an object for the actions.
    QTest::newRow("actions not an object") << QJsonObject{{"order", orderFields()}, {"actions", "hammasi"}}
                                           << QStringList{} << false << false;
    QTest::newRow("all false, print mine") << detailWith(flags({"mine_print"})) << QStringList{} << true << true;
    QTest::newRow("all false, not mine") << detailWith(flags({})) << QStringList{} << false << false;
    QTest::newRow("text and number flags")
        << detailWith(QJsonObject{{"can_take_design", "true"}, {"can_start_print", 1}, {"mine_print", false}})
        << QStringList{} << false << false;
    QTest::newRow("two in table order")
        << detailWith(QJsonObject{{"can_finish_print", true}, {"can_take_design", true}})
        << QStringList{"Loyihalashni qabul qilish", "Tugatdim (pechat)"} << true << false;
}

// Checks the buttons, the card's heading and the note separately, so a card that is shown empty
// would fail too.
void TestOrderPage::actionsCardByFlags()
{
    QFETCH(QJsonObject, detail);
    QFETCH(QStringList, buttons);
    QFETCH(bool, card);
    QFETCH(bool, note);
    open(detail);
    QCOMPARE(actionLabels(page_), buttons);
    QCOMPARE(showsText(page_, "Amallar"), card);
    QCOMPARE(showsText(page_, "Bu ish sizda. Yakunlash (Tugatdim) va taklif/PDF bosqichlari hozircha Telegram botda "
                              "bajariladi."),
             note);
    if (buttons.contains("Tugatdim (pechat)"))
        QCOMPARE(button(page_, "Tugatdim (pechat)")->property("variant").toString(), QStringLiteral("success"));
}

// A refusal shows the server's own error text. A dropped connection has no such text, so the page
// shows a fixed one.
void TestOrderPage::loadFailures_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("text");
    QTest::newRow("not found") << Reply::json(404, {{"error", "Buyurtma topilmadi"}}) << "Buyurtma topilmadi";
    QTest::newRow("401 is only a message") << Reply::json(401, {{"error", "Sessiya tugagan"}}) << "Sessiya tugagan";
    QTest::newRow("dropped") << Reply::drop() << "Aloqa xatosi";
}

// Builds the stage itself because open() would register a good detail. After a failed load the
// page stays open with its general title, and the session stays signed in even on a 401.
void TestOrderPage::loadFailures()
{
    QFETCH(Reply, reply);
    QFETCH(QString, text);
    server_->on("GET", kDetail, reply);
    stage_ = std::make_unique<Stage>(900, 800, new QWidget);
    page_ = new OrderScreen(7);
    stage_->nav()->push(page_);
    QTRY_VERIFY(showsText(page_, text));
    QVERIFY(!button(page_, "Qayta urinish")); // the user closes the page
    QVERIFY(!showsText(page_, "Fayllar"));
    QCOMPARE(page_->title(), QStringLiteral("Buyurtma"));
    QVERIFY(Api::I().authed());
    QCOMPARE(stage_->nav()->top(), page_);
}

// Loads three pages on one stack, each with a different kind of malformed detail. Bad values are
// expected to be dropped one by one while the usable parts still show.
void TestOrderPage::wrongTypesDoNotCrash()
{
    // Every top-level value has the wrong type here. The title falls back to the general one, the
    // two file lists count as empty and the actions card is left out.
    open(QJsonObject{{"order", "Z-1007"}, {"files", "yo'q"}, {"tg_files", QJsonValue::Null}, {"actions", QJsonArray{}}});
    QCOMPARE(page_->title(), QStringLiteral("Buyurtma"));
    QVERIFY(showsText(page_, "Hozircha fayl yo'q"));
    QVERIFY(!showsText(page_, "Amallar"));

    // The types are wrong one level deeper. The number 1007 is still usable as a title, the null
    // price hides its row, and of the three file entries only the object is kept.
    server_->on("GET", kDetail,
                Reply::json({{"order", QJsonObject{{"order_no", 1007}, {"price", QJsonValue::Null}, {"status", 5}}},
                             {"files", QJsonArray{"f1", QJsonValue::Null, QJsonObject{{"orig_name", "id yo'q.zip"}}}},
                             {"tg_files", QJsonArray{7}}}));
    stage_->nav()->push(new OrderScreen(7));
    auto *second = qobject_cast<OrderScreen *>(stage_->nav()->top());
    QTRY_COMPARE(second->title(), QStringLiteral("1007"));
    QVERIFY(!showsText(second, "Narx"));
    QVERIFY(showsText(second, "id yo'q.zip"));
    QAbstractButton *download = buttonNamed(second, "Yuklab olish");
    QVERIFY(download && !download->isEnabled()); // a file without an id cannot be asked for
    QVERIFY(!showsText(second, "Hozircha fayl yo'q"));

    // Lists holding nothing that is a file show the empty text, not an empty card.
    server_->on("GET", kDetail, Reply::json({{"order", orderFields()}, {"files", QJsonArray{"f1", 3}},
                                             {"tg_files", QJsonArray{QJsonValue::Null}}}));
    stage_->nav()->push(new OrderScreen(7));
    auto *third = qobject_cast<OrderScreen *>(stage_->nav()->top());
    // The heading is waited for first, as it shows that the detail has arrived and the cards have
    // been built.
    QTRY_VERIFY(showsText(third, "Fayllar"));
    QVERIFY(showsText(third, "Hozircha fayl yo'q"));
}

// The full path of an action: the click locks the buttons, the request is sent, the message
// appears, the detail is loaded again and the new buttons take over. The 100 ms delay leaves time
// to see the locked state.
void TestOrderPage::actionSucceeds()
{
    open(detailWith(flags({"mine_print", "can_start_print"})));
    server_->on("POST", "/orders/7/start_print", Reply::json({{"ok", true}}).after(100ms));
    server_->on("GET", kDetail, Reply::json(detailWith(flags({"mine_print", "can_finish_print"}))));
    click(button(page_, "Pechatni boshladim"));
    QVERIFY(page_->isActing());
    QVERIFY(!button(page_, "Pechatni boshladim")->isEnabled());
    QTRY_COMPARE(server_->count("POST", "/orders/7/start_print"), 1);
    const RecordedRequest sent = server_->requestsTo("POST", "/orders/7/start_print").first();
    // An action without data of its own still sends an empty JSON object as its body.
    QCOMPARE(sent.body, QByteArray("{}"));
    QTRY_COMPARE(currentSnack(page_), QStringLiteral("Pechat boshlandi — vaqt hisobi ketdi"));
    QTRY_VERIFY(!page_->isActing());
    // No waiting is needed here: the page counts as acting until the reloaded detail is in, so the
    // second request and the new buttons must be there already.
    QCOMPARE(server_->count("GET", kDetail), 2);
    QCOMPARE(actionLabels(page_), QStringList{"Tugatdim (pechat)"});
    QVERIFY(button(page_, "Tugatdim (pechat)")->isEnabled());
}

void TestOrderPage::actionWaitsForTheNewestDetail()
{
    // An upload that ends while an action runs reloads the page too. The action's own
    // reload then answers with a detail that is already out of date; the buttons must
    // wait for the newest one.
    Api::I().setTimeScale(0.1); // the held answer must not time out first
    QTemporaryDir dir;
    const QString path = writeFile(dir, "natija.stl", QByteArray(1000, 's'));
    // Attaching a file asks without a filter, so the path is handed out for that request alone;
    // any other picker request gets an empty path.
    setFilePicker([&](const QString &filter) { return filter.isEmpty() ? path : QString(); });
    open(detailWith(flags({"mine_print", "can_start_print"})));
    // The upload ends only once the action's reload is asked for; that reload answers
    // only when the test says so, and the upload's reload never does.
    auto uploadEnd = std::make_shared<ReplyGate>();
    auto actionReload = std::make_shared<ReplyGate>();
    // The server reports 1000 bytes as received, which is the size of the file, so the upload goes
    // straight to its complete request.
    server_->on("POST", "/files/init", Reply::json({{"upload_id", "u1"}, {"received", 1000}}));
    server_->on("POST", "/files/u1/complete", Reply::json({{"ok", true}}).heldBy(uploadEnd));
    server_->on("POST", "/orders/7/start_print", Reply::json({{"ok", true}}));
    // Counts the loads after the one made by open(). The first is the action's reload: it lets the
    // upload finish and is itself held. The second is the upload's reload, which hangs. Together
    // with the first load that makes the 3 requests waited for below.
    int reloads = 0;
    server_->on("GET", kDetail, [&](const RecordedRequest &) {
        if (++reloads > 1)
            return Reply::hang();
        uploadEnd->release();
        return Reply::json(detailWith(flags({"mine_print", "can_finish_print"}))).heldBy(actionReload);
    });
    click(button(page_, "Fayl yuklash"));
    QTRY_COMPARE(server_->count("POST", "/files/init"), 1);
    click(button(page_, "Pechatni boshladim"));
    // The action's reload, then the upload's: the upload ends only once the first is in.
    QTRY_COMPARE(server_->count("GET", kDetail), 3);
    actionReload->release();
    QTest::qWait(200); // the older answer comes and goes
    // The released answer allows can_finish_print instead of can_start_print. The old button still
    // being there, and disabled, shows that this answer was not applied.
    QVERIFY(page_->isActing());
    QVERIFY(!button(page_, "Pechatni boshladim")->isEnabled());
}

void TestOrderPage::actionRefusedShowsMessageAndReloads_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("taken") << 409 << "Bu ish allaqachon olingan";
    // A refusal like any other here: the page does not sign out.
    QTest::newRow("401") << 401 << "Sessiya tugagan";
}

// A refusal means the page's view of the order is out of date, so besides showing the server's
// message it loads the detail again. Here the new detail allows nothing and the button disappears.
void TestOrderPage::actionRefusedShowsMessageAndReloads()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    open(detailWith(flags({"can_take_design"})));
    server_->on("POST", "/orders/7/take_design", Reply::json(status, {{"error", message}}));
    server_->on("GET", kDetail, Reply::json(detailWith(flags({}))));
    click(button(page_, "Loyihalashni qabul qilish"));
    QTRY_COMPARE(currentSnack(page_), message);
    QTRY_COMPARE(server_->count("GET", kDetail), 2);
    QTRY_VERIFY(actionLabels(page_).isEmpty()); // the buttons follow the server's state
    QTRY_VERIFY(!page_->isActing());
    QVERIFY(Api::I().authed());
    QCOMPARE(stage_->nav()->top(), page_);
}

// Without an answer from the server there is no reload: the request count stays at 1. The button
// is enabled again so that the user can retry.
void TestOrderPage::actionNetworkFailureDoesNotReload()
{
    open(detailWith(flags({"can_finish_design"})));
    server_->on("POST", "/orders/7/design_finish", Reply::drop());
    click(button(page_, "Tugatdim (loyihalash)"));
    QTRY_VERIFY(currentSnack(page_).startsWith("Xatolik: "));
    QTRY_VERIFY(!page_->isActing());
    QVERIFY(button(page_, "Tugatdim (loyihalash)")->isEnabled());
    QCOMPARE(server_->count("GET", kDetail), 1);
}

// The PDF travels as the raw request body, with its name in the query string. A successful send
// reloads the detail.
void TestOrderPage::designPdfSendsTheFile()
{
    QTemporaryDir dir;
    const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(200000, 'p');
    // The space and the "#" are there on purpose. An unescaped "#" would start the URL's fragment
    // and cut the name short, so getting the full name back proves it was encoded.
    const QString path = writeFile(dir, "Umarova loyiha #2.pdf", pdf);
    QString askedFilter;
    setFilePicker([&](const QString &filter) {
        askedFilter = filter;
        return path;
    });
    open(detailWith(flags({"can_send_pdf", "can_add_proposals"})));
    server_->on("POST", "/orders/7/design_pdf", Reply::json({{"ok", true}}));
    click(button(page_, "Loyiha PDF yuborish"));
    QTRY_COMPARE(server_->count("POST", "/orders/7/design_pdf"), 1);
    const RecordedRequest sent = server_->requestsTo("POST", "/orders/7/design_pdf").first();
    QCOMPARE(askedFilter, QStringLiteral("PDF (*.pdf)"));
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/pdf"));
    QCOMPARE(sent.query.queryItemValue("name", QUrl::FullyDecoded), QStringLiteral("Umarova loyiha #2.pdf"));
    QCOMPARE(sent.body, pdf);
    QTRY_COMPARE(currentSnack(page_),
                 QStringLiteral("PDF ichki tekshiruvga yuborildi — admin ko'rib chiqqach doktorga boradi"));
    QTRY_COMPARE(server_->count("GET", kDetail), 2);
}

// An empty path from the picker stands for a cancelled dialog and leaves no trace. A path that
// cannot be opened gives an error message, but no request either.
void TestOrderPage::cancelledOrUnreadableFileSendsNothing()
{
    QString chosen;
    // The lambda reads the variable at each call, so assigning to it further down changes what the
    // next click gets.
    setFilePicker([&](const QString &) { return chosen; });
    open(detailWith(flags({"can_send_pdf", "can_send_print_photo"})));
    click(button(page_, "Loyiha PDF yuborish")); // cancelled
    click(button(page_, "Pechat rasmini yuborish"));
    // There is nothing to wait for when nothing should happen, so a fixed pause gives an unwanted
    // request time to show up.
    QTest::qWait(50);
    QVERIFY(!page_->isActing());
    chosen = QStringLiteral("/yoq/papka/rasm.jpg");
    click(button(page_, "Pechat rasmini yuborish"));
    QTRY_VERIFY(currentSnack(page_).startsWith("Xatolik: "));
    QTRY_VERIFY(!page_->isActing());
    QCOMPARE(server_->count("POST", "/orders/7/design_pdf"), 0);
    QCOMPARE(server_->count("POST", "/orders/7/print_photo"), 0);
    QCOMPARE(server_->count("GET", kDetail), 1);
}

// With a positive wage two messages are expected, the wage first; without one, or with 0, only the
// confirmation.
void TestOrderPage::printPhotoWage_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QStringList>("messages");
    const QString taken = QStringLiteral("Rasm qabul qilindi — ish jo'natish bo'limiga topshirildi");
    QTest::newRow("wage first") << QJsonObject{{"wage", 25000}}
                                << QStringList{"Pechat haqi 25000 so'm balansingizga qo'shildi", taken};
    QTest::newRow("no wage") << QJsonObject{{"ok", true}} << QStringList{taken};
    QTest::newRow("wage 0") << QJsonObject{{"wage", 0}} << QStringList{taken};
}

// Sends a picture and then follows the snacks as they replace each other, since a single check
// would catch just one of them.
void TestOrderPage::printPhotoWage()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QStringList, messages);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "shablon.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, 'i'));
    setFilePicker([&](const QString &) { return path; });
    open(detailWith(flags({"mine_print", "can_send_print_photo"})));
    server_->on("POST", "/orders/7/print_photo", Reply::json(answer));
    click(button(page_, "Pechat rasmini yuborish"));
    QTRY_COMPARE(server_->count("POST", "/orders/7/print_photo"), 1);
    const RecordedRequest sent = server_->requestsTo("POST", "/orders/7/print_photo").first();
    QCOMPARE(sent.header("Content-Type"), QByteArray("image/jpeg")); // whatever the picture's own format
    // 8 bytes of PNG signature plus 5000 of filler: the picture is sent unchanged.
    QCOMPARE(sent.body.size(), 5008);
    QStringList seen;
    // The macro calls the lambda again and again. Each call notes the current message if it
    // differs from the last one noted, and the wait ends when the expected number has been seen
    // and the snack is empty. One message too many makes the sizes differ, and the wait runs out.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QString now = currentSnack(page_);
            if (!now.isEmpty() && (seen.isEmpty() || seen.last() != now))
                seen << now;
            return seen.size() == messages.size() && currentSnack(page_).isEmpty();
        }(),
        5000);
    QCOMPARE(seen, messages);
}

// The loads include the first one made by open(), so 2 means the page was loaded again and 1 means
// it was left alone.
void TestOrderPage::proposalsPushedAndReloadOnTrue_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<int>("loads");
    QTest::newRow("sent") << QVariant(true) << 2;
    QTest::newRow("closed without sending") << QVariant() << 1;
    QTest::newRow("false") << QVariant(false) << 1;
    // A QVariant holding 1 would convert to true, so this row makes sure the page asks for a real
    // bool.
    QTest::newRow("not a flag") << QVariant(1) << 1;
}

// A plain widget takes the place of the proposal screen, as the test needs nothing more than a
// page that closes with an answer. The id passed to the factory must be the order's own.
void TestOrderPage::proposalsPushedAndReloadOnTrue()
{
    QFETCH(QVariant, answer);
    QFETCH(int, loads);
    int askedFor = 0;
    setProposalScreenFactory([&](int orderId) {
        askedFor = orderId;
        return new QWidget;
    });
    open(detailWith(flags({"can_add_proposals", "can_send_pdf"})));
    click(button(page_, "Doktorga taklif kiritish"));
    QCOMPARE(askedFor, 7);
    // The bottom page, the order page and the proposal page make 3.
    QCOMPARE(stage_->nav()->depth(), 3); // pushed on the stack, not beside
    QVERIFY(!page_->isActing());
    closePage(stage_->nav()->top(), answer);
    // The count is 1 from the start, so in the rows expecting 1 the next line would pass at once.
    // The pause gives a wrong reload time to arrive first.
    QTest::qWait(50);
    QTRY_COMPARE(server_->count("GET", kDetail), loads);
    QCOMPARE(stage_->nav()->top(), page_);
}

void TestOrderPage::attachFileByRole_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("kind");
    QTest::newRow("worker") << "worker" << "natija";
    QTest::newRow("doctor") << "doctor" << "doktor_fayl";
    QTest::newRow("admin") << "admin" << "doktor_fayl";
}

void TestOrderPage::attachFileByRole()
{
    QFETCH(QString, role);
    QFETCH(QString, kind);
    // Replaces the worker sign-in made by init(). It comes before the page is opened, so the page
    // works under this role from its first load.
    testenv::signIn(*server_, role);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "natija.stl", QByteArray(1000, 's'));
    setFilePicker([&](const QString &filter) { return filter.isEmpty() ? path : QString(); });
    open(detailWith({}));
    // The server already holds it all: announce, then finish.
    server_->on("POST", "/files/init", Reply::json({{"upload_id", "u1"}, {"received", 1000}}).after(100ms));
    server_->on("POST", "/files/u1/complete", Reply::json({{"ok", true}}));
    // The reload after the upload finds the new file in the detail, which is how its name gets
    // into the list.
    server_->on("GET", kDetail, Reply::json(detailWith({}, {fileEntry("u1", "natija.stl", 1000, kind)})));
    click(button(page_, "Fayl yuklash"));
    QTRY_VERIFY(page_->uploadState().busy);
    QVERIFY(!button(page_, "Fayl yuklash")->isEnabled());
    QVERIFY(page_->findChild<QProgressBar *>()->isVisible());
    QTRY_COMPARE(server_->count("POST", "/files/init"), 1);
    // The announcement ties the file to its order and carries the kind that depends on the role.
    const QJsonObject announce = server_->requestsTo("POST", "/files/init").first().json();
    QCOMPARE(announce.value("kind").toString(), kind);
    QCOMPARE(announce.value("order_id").toInt(), 7);
    QTRY_COMPARE(currentSnack(page_), QStringLiteral("Fayl yuklandi va buyurtmaga biriktirildi"));
    QVERIFY(!page_->uploadState().busy);
    QTRY_VERIFY(showsText(page_, "natija.stl"));
    QVERIFY(button(page_, "Fayl yuklash")->isEnabled());
    QCOMPARE(server_->count("POST", "/files/u1/complete"), 1);
}

// A refused announcement ends the upload: the message puts a prefix before the server's text, the
// button works again and the detail is not loaded anew.
void TestOrderPage::attachFileFails()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "katta.zip", QByteArray(100, 'z'));
    setFilePicker([&](const QString &) { return path; });
    open(detailWith({}));
    server_->on("POST", "/files/init", Reply::json(413, {{"error", "Fayl juda katta"}}));
    click(button(page_, "Fayl yuklash"));
    QTRY_COMPARE(currentSnack(page_), QStringLiteral("Yuklash xatosi: Fayl juda katta"));
    QVERIFY(!page_->uploadState().busy);
    QVERIFY(button(page_, "Fayl yuklash")->isEnabled());
    QCOMPARE(server_->count("GET", kDetail), 1);
}

// Two downloads run side by side. The second one clicked is answered after 60 ms and the first
// after 200 ms, so they end in the opposite order and any state shared between the rows would
// show.
void TestOrderPage::downloadsEachWithItsProgress()
{
    open(detailWith({}, {fileEntry("f1", "KT.zip", 4000), fileEntry("f2", "model.stl", 3000)}));
    server_->on("GET", "/files/f1/download",
                Reply::raw(200, QByteArray(4000, 'k'), "application/zip").after(200ms));
    server_->on("GET", "/files/f2/download", Reply::raw(200, QByteArray(3000, 'm'), "model/stl").after(60ms));
    // The buttons are collected before the clicks and kept by pointer, in the order of the files.
    // They are hidden during a download rather than deleted, so the pointers can be checked again
    // later.
    const QList<QAbstractButton *> buttons = [&] {
        QList<QAbstractButton *> list;
        for (QAbstractButton *b : page_->findChildren<QAbstractButton *>())
            if (b->accessibleName() == "Yuklab olish")
                list << b;
        return list;
    }();
    QCOMPARE(buttons.size(), 2);
    click(buttons[0]);
    click(buttons[1]);
    QVERIFY(page_->downloadState("f1").busy);
    QVERIFY(page_->downloadState("f2").busy);
    QVERIFY(!buttons[0]->isVisible() && !buttons[1]->isVisible());
    int bars = 0;
    // Hidden bars and bars of another width are left out, so the count covers the ones in the file
    // rows.
    for (QProgressBar *bar : page_->findChildren<QProgressBar *>())
        bars += bar->isVisible() && bar->width() == 120;
    QCOMPARE(bars, 2);
    // The quicker file ends first; the other keeps its own bar.
    QTRY_VERIFY(!page_->downloadState("f2").busy);
    QVERIFY(page_->downloadState("f1").busy);
    QVERIFY(buttons[1]->isVisible());
    // 3000 / 1024 is about 2.9 and is shown as 3 KB. The label keeps its last value after the
    // download has ended.
    QCOMPARE(page_->downloadState("f2").label, QStringLiteral("3 KB / 3 KB"));
    QTRY_VERIFY(!page_->downloadState("f1").busy);
    QVERIFY(QFile::exists(downloads_.filePath("KT.zip")));
    QVERIFY(QFile::exists(downloads_.filePath("model.stl")));
    QCOMPARE(QFileInfo(downloads_.filePath("KT.zip")).size(), 4000);
}

// The server may answer a download with JSON instead of the file, saying that it went out through
// Telegram. The note is shown when there is one, otherwise a fixed text.
void TestOrderPage::downloadOutcomes_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("sent to Telegram") << Reply::json({{"sent_to_telegram", true}, {"note", "Botga yuborildi"}})
                                      << "Botga yuborildi";
    QTest::newRow("Telegram without note") << Reply::json({{"sent_to_telegram", true}})
                                           << "Fayl Telegram botingizga yuborildi";
    QTest::newRow("refused") << Reply::json(404, {{"error", "Fayl topilmadi"}}) << "Xato: Fayl topilmadi";
}

// Whatever the outcome, the button returns and nothing is saved: neither the JSON answer nor the
// error may end up on disk under the file's name.
void TestOrderPage::downloadOutcomes()
{
    QFETCH(Reply, reply);
    QFETCH(QString, message);
    open(detailWith({}, {fileEntry("f9", "skan.zip", 10)}));
    server_->on("GET", "/files/f9/download", reply);
    click(buttonNamed(page_, "Yuklab olish"));
    QTRY_COMPARE(currentSnack(page_), message);
    QVERIFY(!page_->downloadState("f9").busy);
    QVERIFY(buttonNamed(page_, "Yuklab olish"));
    QVERIFY(!QFile::exists(downloads_.filePath("skan.zip")));
}

// Starts a download and an upload, closes the page while both are running and expects both to
// finish without it.
void TestOrderPage::transfersOutliveThePage()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "natija.stl", QByteArray(500, 's'));
    setFilePicker([&](const QString &) { return path; });
    open(detailWith({}, {fileEntry("f3", "kech.zip", 2000)}));
    server_->on("GET", "/files/f3/download", Reply::raw(200, QByteArray(2000, 'q'), "application/zip").after(150ms));
    server_->on("POST", "/files/init", Reply::json({{"upload_id", "u2"}, {"received", 500}}).after(150ms));
    server_->on("POST", "/files/u2/complete", Reply::json({{"ok", true}}));
    click(buttonNamed(page_, "Yuklab olish"));
    click(button(page_, "Fayl yuklash"));
    QTRY_VERIFY(page_->uploadState().busy && page_->downloadState("f3").busy);
    closePage(page_);
    // A QPointer turns null by itself when the page is destroyed, which is what the wait below
    // looks for. The member is cleared so that nothing uses the dead page afterwards.
    QPointer<OrderScreen> gone = page_;
    page_ = nullptr;
    QTRY_VERIFY(!gone);
    // Both go on to their end; nothing comes back to the page.
    QTRY_VERIFY(QFile::exists(downloads_.filePath("kech.zip")));
    QTRY_COMPARE(server_->count("POST", "/files/u2/complete"), 1);
    QTest::qWait(50);
    // A finished upload normally reloads the detail. The count staying at 1 shows that this does
    // not happen once the page is gone.
    QCOMPARE(server_->count("GET", kDetail), 1);
}

// Supplies main() with a QApplication. The .moc include that follows is needed because a class
// with Q_OBJECT is defined in a .cpp file, and it must come after that class.
QTEST_MAIN(TestOrderPage)
#include "test_order_page.moc"
