// The new-order form driven through its widgets against the scriptable test server:
// catalogues, pickers, validation, uploads one by one, the exact order request, the
// answer and the message after closing, failures that keep the form, and the shell's
// "Yangi buyurtma" with the real form.

#include "api.h"
#include "form_host.h"
#include "screens/shell/login.h"
#include "screens/orders/new_order.h"
#include "screens/shell/shell.h"
#include "test_env.h"
#include "test_server.h"
#include "theme.h"
#include "widgets/modal_overlay.h"
#include "widgets/navigator.h"
#include "widgets/segmented.h"
#include "widgets/snack.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QTableView>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <memory>

using namespace std::chrono_literals;
using namespace formtest;
using testenv::button;
using testenv::buttonNamed;
using testenv::field;
using testenv::showsText;

namespace {

const QString kHashing = QStringLiteral("Fayl tekshirilmoqda (sha256)...");
// The status a file shows while its completion is being asked for; it stays there when the server
// refuses.
const QString kVerifying = QStringLiteral("Server tekshirmoqda...");

// Two implant systems against one kit, so that lists put into the wrong drop-down would show in
// the comparison.
QJsonObject catalogues()
{
    return {{"implant_systems", QJsonArray{QJsonObject{{"nomi", "Straumann"}}, QJsonObject{{"nomi", "Osstem"}}}},
            {"surgical_kits", QJsonArray{QJsonObject{{"nomi", "Nobel kit"}}}}};
}

// The prices cover a number, digits in a text and a text that is no number. Two of the three
// services are of category "Pechat", so the print list must leave out the first one.
QJsonObject serviceList()
{
    return {{"services", QJsonArray{
                             QJsonObject{{"id", 1}, {"nomi", "Shablon dizayn"}, {"narx", 900000}, {"kategoriya", "Loyiha"}},
                             QJsonObject{{"id", 2}, {"nomi", "SLA pechat"}, {"narx", "1500000"}, {"kategoriya", "Pechat"}},
                             QJsonObject{{"id", 3}, {"nomi", "Kelishilgan"}, {"narx", "kelishilgan"}, {"kategoriya", "Pechat"}},
                         }}};
}

// The server's side of the chunked upload: one upload per announced file, named after
// it; chunks are kept at the offset asked; completion can be refused per file.
struct UploadDesk {
    // Set back to 0 when a file is announced, so sending it a second time starts from nothing.
    QHash<QString, qint64> held; // upload id -> bytes held
    // Holds upload ids rather than file names, so entries go in through idFor.
    QSet<QString> refuseCompletion;
    QSet<QString> hangSecondChunk;

    // For example scan.zip gives up-scan.zip; the expected order bodies spell these ids out. Two
    // files of the same name share one id.
    static QString idFor(const QString &name) { return QStringLiteral("up-") + name; }

    // The handlers keep a pointer to this desk, so it has to stay at its address as long as the
    // server may call them. A file missing from `names` can be announced but has no route for its
    // chunks.
    void install(TestServer &server, const QStringList &names)
    {
        server.on("POST", "/files/init", [this](const RecordedRequest &r) {
            const QString id = idFor(r.json().value("name").toString());
            held[id] = 0;
            return Reply::json({{"upload_id", id}, {"received", 0}});
        });
        for (const QString &name : names) {
            const QString id = idFor(name);
            server.on("PUT", "/files/" + id + "/chunk", [this, id](const RecordedRequest &r) {
                if (hangSecondChunk.contains(id) && held.value(id) > 0)
                    return Reply::hang();
                // Taken from the offset instead of added up, so a chunk sent twice is not counted
                // twice: offset 0 with 3000 bytes gives 3000 each time.
                held[id] = r.query.queryItemValue("offset").toLongLong() + r.body.size();
                return Reply::json({{"received", held.value(id)}});
            });
            server.on("POST", "/files/" + id + "/complete", [this, id](const RecordedRequest &) {
                // The chunks have been accepted by then, so the refusal hits a file at its last
                // step; the text is what the form must show.
                if (refuseCompletion.contains(id))
                    return Reply::json(400, {{"error", "SHA-256 mos kelmadi"}});
                return Reply::json({{"ok", true}});
            });
        }
    }
};

} // namespace

// Each test, and each data row, gets its own server, upload desk, file directory and window: init
// sets the ordinary answers, the test may replace some, and openForm then builds the page. The
// helpers act on form_, so it must be set before they are called. A failed QVERIFY inside a helper
// returns from that helper alone; the test method itself runs on, already marked as failed.
class TestNewOrder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void cataloguesFillTheDropDownsOnce();
    void wrongTypedCataloguesNeverCrash_data();
    void wrongTypedCataloguesNeverCrash();
    void modeSwitchKeepsEverything();
    void validationStopsBeforeAnyRequest_data();
    void validationStopsBeforeAnyRequest();
    void fullOrderWithOnlyANameIsMinimal();
    void fullOrderWithEverything();
    void printOnlyOrderSendsServiceNotDesignChoices();
    void datePickerOffersTodayToSixtyDays();
    void datePickerMutesOtherMonthsDays();
    void cancelledPickersChangeNothing();
    void timeWithoutDateSendsNoOperationTime();
    void filesCanBeAddedTwiceAndRemoved();
    void fileDialogAnswersThroughTheTask_data();
    void fileDialogAnswersThroughTheTask();
    void whileSendingTheFormIsLocked();
    void secondOfThreeUploadsFailing();
    void refusedOrderKeepsTheForm_data();
    void refusedOrderKeepsTheForm();
    void oddOrderAnswerStillCloses();
    void rejectedSessionLeadsToSignIn();
    void shellOpensTheFormAndRebuildsAfterAnOrder();

private:
    // Waits for both catalogues to be listed, or (when they are not expected) for their answers.
    NewOrderScreen *openForm(bool listed = true);
    QString makeFile(const QString &name, qint64 size);
    void fillName(const QString &name);
    void pickDate(const QDate &date);
    void pickTime(const QTime &time);
    void send();
    QLabel *statusOf(const QString &name) const;
    int removeButtons() const;
    QString statusText(const QString &name) const;
    QByteArray orderBody() const;

    // A child of the test object, yet deleted in cleanup, so that no server lives on into the next
    // test.
    TestServer *server_ = nullptr;
    // The server's handlers point at this member; it is reassigned in place and never moved.
    UploadDesk desk_;
    std::unique_ptr<Host> host_;
    // Turns null by itself when the page is destroyed, which the shell test uses to see that the
    // form is gone.
    QPointer<NewOrderScreen> form_;
    // Chosen files are read from here during an upload, so it goes after the window.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestNewOrder::initTestCase()
{
    // Run once for all tests. The theme is applied as well, because the date picker test compares
    // day colours with the theme's palette.
    testenv::init();
    ZorvelApp::applyTheme();
}

// Sets the answers of an ordinary day. A test that needs another one calls on() for the same route
// before the form asks for it.
void TestNewOrder::init()
{
    server_ = new TestServer(this);
    signInAt(*server_, "doctor");
    server_->on("GET", "/catalogs", Reply::json(catalogues()));
    server_->on("GET", "/services", Reply::json(serviceList()));
    // The count of two files is fixed, whatever a test sends. That is how tests without a file see
    // whether the message repeats the server's number or counts for itself.
    server_->on("POST", "/orders", Reply::json({{"order_no", "Z-1001"}, {"attached_files", 2}}));
    // Emptied before the handlers are installed, so refusals set by an earlier test do not carry
    // over.
    desk_ = UploadDesk{};
    // Tests that upload have to keep to these four names.
    desk_.install(*server_, {"scan.zip", "jaw.PLY", "notes.txt", "guide.stl"});
    // Counts and sequences then begin with the form's own requests, whatever signing in has asked.
    server_->clearRequests();
    dir_ = std::make_unique<QTemporaryDir>();
}

// The order matters: the window goes first, while the server still runs, then the event loop gets
// a moment for answers on their way, and after that the server and the files go.
void TestNewOrder::cleanup()
{
    restoreFileDialog();
    host_.reset();
    QTest::qWait(5); // late answers land on nothing
    delete server_;
    server_ = nullptr;
    dir_.reset();
}

// Opens the form in a new window and waits until it can be used. Running out of time gives a
// warning rather than a failure; the test's own checks then fail on what is missing.
NewOrderScreen *TestNewOrder::openForm(bool listed)
{
    host_ = std::make_unique<Host>(1200);
    form_ = new NewOrderScreen;
    host_->open(form_);
    if (listed) {
        const bool loaded = QTest::qWaitFor([this] {
            // findChildren returns hidden widgets too, so a drop-down kept out of sight by the
            // current mode is waited for as well.
            const auto lists = form_->findChildren<QComboBox *>();
            return std::all_of(lists.begin(), lists.end(), [](QComboBox *c) { return c->count() > 0; });
        }, 5000);
        if (!loaded)
            qWarning("the catalogues were not listed");
    } else {
        // Lists that may rightly stay empty show no sign of being done, so this waits for the
        // request to arrive and then a little longer for its answer to be handled.
        if (!QTest::qWaitFor([this] { return server_->count("GET", "/services") == 1; }, 5000))
            qWarning("the services were not asked for");
        QTest::qWait(100);
    }
    return form_;
}

// Writes a pattern that depends on the position and the length of the name: for scan.zip, eight
// characters, the bytes begin 8, 39, 70. The file is closed on return, so its full size is on disk
// before the form looks at it.
QString TestNewOrder::makeFile(const QString &name, qint64 size)
{
    const QString path = dir_->filePath(name);
    QFile file(path);
    // Stops the whole run, since a file that was never written would otherwise surface later as a
    // puzzling upload failure.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("test: cannot write %s", qPrintable(path));
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + name.size()) & 0xff);
    file.write(bytes);
    return path;
}

// Types key by key, so the field changes as it does for a user. Clearing first makes a second call
// replace the name; an empty name just leaves the field empty.
void TestNewOrder::fillName(const QString &name)
{
    QLineEdit *patient = field(form_, "Bemor ismi *");
    QVERIFY(patient);
    patient->clear();
    QTest::keyClicks(patient, name);
}

// `date` must lie within the picker's range of today to 60 days ahead, or the calendar will not
// take it as given.
void TestNewOrder::pickDate(const QDate &date)
{
    // Found by accessible name, which stays the same when the caption turns into the chosen date,
    // so a date can be picked again.
    QAbstractButton *opener = buttonNamed(form_, "Operatsiya sanasi");
    QVERIFY(opener);
    QTest::mouseClick(opener, Qt::LeftButton);
    QWidget *dialog = nullptr;
    // The assignment is repeated on each try until a dialog is there; the inner parentheses show
    // that it is no mistyped comparison.
    QTRY_VERIFY((dialog = testenv::activeDialog()));
    auto *calendar = dialog->findChild<QCalendarWidget *>();
    QVERIFY(calendar);
    calendar->setSelectedDate(date);
    QVERIFY(press(dialog, "Tanlash"));
    // Without this wait the next picker could be handed the dialog that is still closing.
    QTRY_VERIFY(!testenv::activeDialog());
}

void TestNewOrder::pickTime(const QTime &time)
{
    // Looked up by caption, unlike the date button, so this works while no time is chosen:
    // afterwards the button shows the time instead.
    QVERIFY(press(form_, "Vaqti"));
    QWidget *dialog = nullptr;
    QTRY_VERIFY((dialog = testenv::activeDialog()));
    auto *clock = dialog->findChild<QTimeEdit *>();
    QVERIFY(clock);
    QCOMPARE(clock->time(), QTime(9, 0)); // always starts at 09:00
    clock->setTime(time);
    QVERIFY(press(dialog, "Tanlash"));
    QTRY_VERIFY(!testenv::activeDialog());
}

// Returns after the click; uploads and the order go on in the event loop, so callers wait for the
// outcome they expect.
void TestNewOrder::send()
{
    QVERIFY(press(form_, "Buyurtma yuborish"));
}

// Looks for the accessible name, for example "scan.zip holati". With two files of one name the
// first label found is taken; null when there is none.
QLabel *TestNewOrder::statusOf(const QString &name) const
{
    for (QLabel *label : form_->findChildren<QLabel *>()) {
        if (label->accessibleName() == name + " holati")
            return label;
    }
    return nullptr;
}

// A missing label and a hidden one give the same placeholder. isVisibleTo asks whether the label
// would show whenever the form does, so the window's own state plays no part.
QString TestNewOrder::statusText(const QString &name) const
{
    QLabel *label = statusOf(name);
    return label && label->isVisibleTo(form_) ? label->text() : QStringLiteral("(yashirin)");
}

// Stands for the number of files listed with a visible remove button, which also works when
// several files have the same name.
int TestNewOrder::removeButtons() const
{
    int count = 0;
    for (QAbstractButton *b : form_->findChildren<QAbstractButton *>())
        count += b->accessibleName() == "Olib tashlash" && b->isVisibleTo(form_);
    return count;
}

// The body of the latest order, empty when none was sent. It stays as raw bytes so that tests can
// check the order of the keys and the absence of unset ones.
QByteArray TestNewOrder::orderBody() const
{
    const auto posts = server_->requestsTo("POST", "/orders");
    return posts.isEmpty() ? QByteArray() : posts.last().body;
}

// --- Catalogues ------------------------------------------------------------------------

void TestNewOrder::cataloguesFillTheDropDownsOnce()
{
    openForm();
    QCOMPARE(entries(dropDown(form_, "Implant tizimi")), (QStringList{"Straumann", "Osstem"}));
    QCOMPARE(entries(dropDown(form_, "Xirurgik kit")), (QStringList{"Nobel kit"}));
    QCOMPARE(dropDown(form_, "Implant tizimi")->currentIndex(), -1); // nothing chosen at first
    QVERIFY(!dropDown(form_, "Pechat xizmati (narx)")); // full mode shows no print services

    QVERIFY(press(form_, "Faqat pechat"));
    QComboBox *print = dropDown(form_, "Pechat xizmati (narx)");
    QVERIFY(print);
    // The text "1500000" is read and grouped like a number, and the price that is no number
    // becomes 0. The service of category "Loyiha" is left out.
    QCOMPARE(entries(print), (QStringList{"SLA pechat — 1 500 000 so'm", "Kelishilgan — 0 so'm"}));
    QVERIFY(!dropDown(form_, "Implant tizimi"));

    QVERIFY(press(form_, "To'liq"));
    QVERIFY(press(form_, "Faqat pechat"));
    // A request made by mistake needs time to arrive before the counts can rule it out.
    QTest::qWait(20);
    QCOMPARE(server_->count("GET", "/catalogs"), 1);
    QCOMPARE(server_->count("GET", "/services"), 1);
}

// Each row gives both answers and the entries that should come of them; what cannot be read has to
// end as an empty list, not as an error.
void TestNewOrder::wrongTypedCataloguesNeverCrash_data()
{
    QTest::addColumn<Reply>("catalogs");
    QTest::addColumn<Reply>("services");
    QTest::addColumn<QStringList>("implants");
    QTest::addColumn<QStringList>("prints");

    const QStringList none;
    QTest::newRow("lists as texts")
        << Reply::json({{"implant_systems", "Straumann"}, {"surgical_kits", "x"}})
        << Reply::json({{"services", "SLA"}}) << none << none;
    QTest::newRow("nulls everywhere")
        << Reply::json({{"implant_systems", QJsonValue::Null}, {"surgical_kits", QJsonValue::Null}})
        << Reply::json({{"services", QJsonValue::Null}}) << none << none;
    // "Straumann" is well formed here and still expected nowhere, because the kits are missing
    // from the same answer.
    QTest::newRow("one catalogue missing leaves both empty")
        << Reply::json({{"implant_systems", QJsonArray{QJsonObject{{"nomi", "Straumann"}}}}})
        << Reply::json({}) << none << none;
    // The kits are an empty array, which counts as present, so the implants are read. Null, text
    // and number entries are skipped, while an object named 7 shows as "7". A service with null
    // name and price still makes an entry: empty name, price 0.
    QTest::newRow("entries of the wrong type")
        << Reply::json({{"implant_systems", QJsonArray{QJsonValue::Null, "Osstem", 5, QJsonObject{{"nomi", 7}}}},
                        {"surgical_kits", QJsonArray{}}})
        << Reply::json({{"services", QJsonArray{QJsonValue::Null, "Pechat", 3,
                                                QJsonObject{{"kategoriya", "Pechat"}, {"nomi", QJsonValue::Null},
                                                            {"narx", QJsonValue::Null}}}}})
        << QStringList{"7"} << QStringList{" — 0 so'm"};
    // The two requests do not depend on each other: a refused one must not keep the other from
    // being listed.
    QTest::newRow("catalogue refused, services still asked")
        << Reply::json(500, {{"error", "xato"}}) << Reply::json(serviceList()) << none
        << QStringList{"SLA pechat — 1 500 000 so'm", "Kelishilgan — 0 so'm"};
    QTest::newRow("answers that are not objects")
        << Reply::raw(200, "[1,2,3]", "application/json") << Reply::raw(200, "null", "application/json") << none
        << none;
    QTest::newRow("connection dropped") << Reply::drop() << Reply::drop() << none << none;
}

void TestNewOrder::wrongTypedCataloguesNeverCrash()
{
    QFETCH(Reply, catalogs);
    QFETCH(Reply, services);
    QFETCH(QStringList, implants);
    QFETCH(QStringList, prints);
    // Replaced before the page is built, since it asks for both lists by itself.
    server_->on("GET", "/catalogs", catalogs);
    server_->on("GET", "/services", services);
    // Not waiting for entries, as most rows leave some drop-down empty for good.
    openForm(false);
    QCOMPARE(entries(dropDown(form_, "Implant tizimi")), implants);
    QVERIFY(press(form_, "Faqat pechat"));
    QCOMPARE(entries(dropDown(form_, "Pechat xizmati (narx)")), prints);
    QCOMPARE(form_->errorText(), QString()); // no message for missing catalogues
}

void TestNewOrder::modeSwitchKeepsEverything()
{
    openForm();
    // Sets what the file dialog will answer, so it has to come before the press on "Tanlash" that
    // asks.
    answerFileDialogWith({makeFile("scan.zip", 100)});
    fillName("Ali");
    QVERIFY(choose(dropDown(form_, "Implant tizimi"), "Osstem"));
    QVERIFY(press(form_, "Tanlash"));
    QTRY_VERIFY(showsText(form_, "scan.zip (100 B)"));
    QVERIFY(showsText(form_, "Fayllar (DICOM zip, STL)"));
    QVERIFY(showsText(form_, "Loyihalash + pechat: biz loyihalab, so'ng chop etamiz."));

    QVERIFY(press(form_, "Faqat pechat"));
    QVERIFY(showsText(form_, "Tayyor STL fayl(lar) *"));
    QVERIFY(showsText(form_, "Tayyor STL loyihangizni yuklang — to'g'ridan pechatga ketadi (loyihalashsiz)."));
    QVERIFY(choose(dropDown(form_, "Pechat xizmati (narx)"), "SLA pechat — 1 500 000 so'm"));

    QVERIFY(press(form_, "To'liq"));
    QCOMPARE(field(form_, "Bemor ismi *")->text(), QStringLiteral("Ali"));
    QCOMPARE(dropDown(form_, "Implant tizimi")->currentText(), QStringLiteral("Osstem"));
    QVERIFY(showsText(form_, "scan.zip (100 B)"));
    // The form keeps the print service while in full mode, as the bare name without the price;
    // printOnly is what tells the modes apart.
    const NewOrderForm entered = form_->form();
    QCOMPARE(entered.printService, std::optional<QString>("SLA pechat"));
    QVERIFY(!entered.printOnly);
}

// --- Validation and the order request --------------------------------------------------

void TestNewOrder::validationStopsBeforeAnyRequest_data()
{
    // The rows also fix which error comes first. Spaces for a name, with neither file nor service,
    // give the name error; a good name with neither gives the file error; the service is asked for
    // last.
    QTest::addColumn<bool>("printOnly");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("error");
    QTest::newRow("no name") << false << "" << true << "Bemor ismini kiriting";
    QTest::newRow("name of spaces, print only") << true << "   " << false << "Bemor ismini kiriting";
    QTest::newRow("print only, neither file nor service") << true << "Ali" << false
                                                          << "Faqat-pechat uchun tayyor STL fayl kerak";
    QTest::newRow("print only, a file but no service") << true << "Ali" << true << "Pechat xizmatini tanlang";
}

void TestNewOrder::validationStopsBeforeAnyRequest()
{
    QFETCH(bool, printOnly);
    QFETCH(QString, name);
    QFETCH(bool, withFile);
    QFETCH(QString, error);
    openForm();
    if (printOnly)
        QVERIFY(press(form_, "Faqat pechat"));
    fillName(name);
    if (withFile) {
        // Any file satisfies print only: it need not be an STL.
        answerFileDialogWith({makeFile("notes.txt", 10)});
        QVERIFY(press(form_, "Tanlash"));
        QTRY_VERIFY(showsText(form_, "notes.txt"));
    }
    // Drops the catalogue requests, so that an empty record afterwards proves the press sent
    // nothing.
    server_->clearRequests();
    send();
    // Compared without waiting: the checks run within the click itself.
    QCOMPARE(form_->errorText(), error);
    QTest::qWait(20);
    QVERIFY(server_->requests().isEmpty());
    QVERIFY(!host_->closed());
}

void TestNewOrder::fullOrderWithOnlyANameIsMinimal()
{
    openForm();
    fillName("  Ali Valiyev ");
    send();
    QTRY_VERIFY(host_->closed());
    // Choices never made are left out of the request altogether, while upload_ids is sent even
    // when empty. The blanks around the name are gone.
    QCOMPARE(orderBody(), QByteArray(R"({"patient_name":"Ali Valiyev","upload_ids":[]})"));
    QCOMPARE(host_->answer(), QVariant(true));
    // Two files are named although none was sent: the message repeats attached_files from the
    // server's answer.
    QCOMPARE(host_->snackText(),
             QStringLiteral("Buyurtma yaratildi: Z-1001 (2 fayl). Loyihalash bo\u02BBlimiga yuborildi."));
    QCOMPARE(server_->count("POST", "/files/init"), 0);
}

void TestNewOrder::fullOrderWithEverything()
{
    openForm();
    // The sizes cover both ways of display: 1000 bytes stay in bytes, 2000 and 3000 are shown in
    // whole KB.
    const QStringList paths{makeFile("scan.zip", 3000), makeFile("jaw.PLY", 2000), makeFile("notes.txt", 1000)};
    answerFileDialogWith(paths);
    fillName("Ali Valiyev");
    QVERIFY(choose(dropDown(form_, "Implant tizimi"), "Straumann"));
    QVERIFY(choose(dropDown(form_, "Xirurgik kit"), "Nobel kit"));
    const QDate day = QDate::currentDate().addDays(3);
    pickDate(day);
    QVERIFY(button(form_, dateButtonText(day)));
    pickTime(QTime(14, 5));
    // Still found by its name after the caption has changed. Hour and minute are checked apart,
    // leaving the separator open but requiring the leading zero of 05.
    QVERIFY(!buttonNamed(form_, "Vaqti")->text().contains("Vaqti"));
    QVERIFY(buttonNamed(form_, "Vaqti")->text().contains("14"));
    QVERIFY(buttonNamed(form_, "Vaqti")->text().contains("05"));
    auto *note = form_->findChild<QPlainTextEdit *>();
    QVERIFY(note);
    QCOMPARE(note->accessibleName(), QStringLiteral("Izoh"));
    note->setPlainText("  chap tomon  ");
    QVERIFY(press(form_, "Tanlash"));
    QTRY_VERIFY(showsText(form_, "scan.zip (3 KB)"));
    QVERIFY(showsText(form_, "jaw.PLY (2 KB)"));
    QVERIFY(showsText(form_, "notes.txt (1000 B)"));

    send();
    QTRY_VERIFY(host_->closed());
    QCOMPARE(host_->answer(), QVariant(true));

    // One upload after the other, each with its kind and no order.
    const auto inits = server_->requestsTo("POST", "/files/init");
    QCOMPARE(inits.size(), 3);
    QStringList kinds;
    for (const RecordedRequest &r : inits) {
        kinds << r.json().value("kind").toString();
        // The order does not exist until all files are up, so an upload cannot name one; the order
        // lists the upload ids instead.
        QVERIFY(!r.json().contains("order_id"));
    }
    // The kind follows the file's extension without regard to case: jaw.PLY is sent as "stl", and
    // an unlisted extension as "other".
    QCOMPARE(kinds, (QStringList{"dicom", "stl", "other"}));
    // Chunk requests are skipped and just the start and end of each upload kept. Strict
    // alternation then shows that one file is finished before the next is announced.
    QStringList sequence;
    for (const RecordedRequest &r : server_->requests()) {
        // Splitting /files/up-scan.zip/complete at the slashes gives an empty part, "files", the
        // id and "complete", so part 2 is the id.
        if (r.path.startsWith("/files/") && r.path.endsWith("/complete"))
            sequence << r.path.section('/', 2, 2);
        if (r.path == "/files/init")
            sequence << "init";
    }
    QCOMPARE(sequence, (QStringList{"init", "up-scan.zip", "init", "up-jaw.PLY", "init", "up-notes.txt"}));

    // Compared byte for byte, which fixes the order of the keys too. Date and time travel as one
    // value, and the note loses the blanks around it.
    const QByteArray expected = QStringLiteral(R"({"patient_name":"Ali Valiyev","implant_system":"Straumann",)"
                                               R"("surgical_kit":"Nobel kit","operation_dt":"%1 14:05",)"
                                               R"("izoh":"chap tomon","upload_ids":["up-scan.zip","up-jaw.PLY",)"
                                               R"("up-notes.txt"]})")
                                    .arg(day.toString("yyyy-MM-dd"))
                                    .toUtf8();
    QCOMPARE(orderBody(), expected);
}

void TestNewOrder::printOnlyOrderSendsServiceNotDesignChoices()
{
    // Answers with one file to match what is sent, and with another number than the default.
    server_->on("POST", "/orders", Reply::json({{"order_no", "Z-1002"}, {"attached_files", 1}}));
    openForm();
    answerFileDialogWith({makeFile("guide.stl", 500)});
    fillName("Vali");
    QVERIFY(choose(dropDown(form_, "Implant tizimi"), "Straumann")); // chosen, then left behind
    const QDate day = QDate::currentDate().addDays(1);
    pickDate(day);
    QVERIFY(press(form_, "Faqat pechat"));
    QVERIFY(press(form_, "Tanlash"));
    QTRY_VERIFY(showsText(form_, "guide.stl"));
    QVERIFY(choose(dropDown(form_, "Pechat xizmati (narx)"), "SLA pechat — 1 500 000 so'm"));
    send();
    QTRY_VERIFY(host_->closed());
    // No time was picked, so the date goes out with 09:00. The date survives the change of mode,
    // but the implant system chosen in full mode must not be sent.
    const QByteArray expected = QStringLiteral(R"({"patient_name":"Vali","operation_dt":"%1 09:00",)"
                                               R"("upload_ids":["up-guide.stl"],"print_only":true,)"
                                               R"("service_name":"SLA pechat"})")
                                    .arg(day.toString("yyyy-MM-dd"))
                                    .toUtf8();
    QCOMPARE(orderBody(), expected);
    QCOMPARE(host_->snackText(), QStringLiteral("Buyurtma yaratildi: Z-1002 (1 fayl). Pechat bo\u02BBlimiga yuborildi."));
}

// --- Pickers ---------------------------------------------------------------------------

void TestNewOrder::datePickerOffersTodayToSixtyDays()
{
    openForm();
    QVERIFY(press(form_, "Operatsiya sanasi"));
    QWidget *dialog = nullptr;
    QTRY_VERIFY((dialog = testenv::activeDialog()));
    auto *calendar = dialog->findChild<QCalendarWidget *>();
    QVERIFY(calendar);
    const QDate today = QDate::currentDate();
    QCOMPARE(calendar->minimumDate(), today);
    QCOMPARE(calendar->maximumDate(), today.addDays(60));
    calendar->setSelectedDate(today.addDays(90)); // outside: the calendar keeps to its range
    QVERIFY(calendar->selectedDate() <= today.addDays(60));
    // Closes the dialog, so that the window is not torn down with a picker open.
    QVERIFY(press(dialog, "Bekor"));
}

// Days of the months before and after the page are drawn in the hint colour like the
// past days that cannot be picked; a click on one in range moves there and picks it.
void TestNewOrder::datePickerMutesOtherMonthsDays()
{
    openForm();
    QVERIFY(press(form_, "Operatsiya sanasi"));
    QWidget *dialog = nullptr;
    QTRY_VERIFY((dialog = testenv::activeDialog()));
    auto *calendar = dialog->findChild<QCalendarWidget *>();
    // The calendar draws its days in a table of its own, whose model gives both the number and the
    // colour of each cell.
    auto *days = calendar->findChild<QTableView *>();
    QVERIFY(days);
    QAbstractItemModel *model = days->model();
    const QDate today = QDate::currentDate();
    const QDate shown(calendar->yearShown(), calendar->monthShown(), 1);
    auto colourAt = [model](int row, int column) {
        return model->data(model->index(row, column), Qt::ForegroundRole).value<QColor>();
    };
    int others = 0;
    QModelIndex nextMonthDay;
    // Row 0 holds the weekday names; six weeks follow.
    for (int row = 1; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const int day = model->data(model->index(row, column), Qt::DisplayRole).toInt();
            // The first week can hold this month's days 1 to 7 at most, so a 30 in row 1 belongs
            // to the month before.
            const bool previous = row == 1 && day > 7;
            // If the 1st opens a week, row 1 is all previous month, row 2 holds 1 to 7 and row 3
            // holds 8 to 14. Row 4 thus starts at 15 at the lowest, and a smaller number there or
            // below is next month's.
            const bool next = row >= 4 && day < 15;
            if (previous || next) {
                ++others;
                QCOMPARE(colourAt(row, column), ::palette().hint);
                if (next && !nextMonthDay.isValid())
                    nextMonthDay = model->index(row, column);
            } else if (QDate(shown.year(), shown.month(), day) >= today) {
                // Days of the shown month that lie before today are passed over; the rest must
                // have the normal ink.
                QCOMPARE(colourAt(row, column), ::palette().ink);
            }
        }
    }
    // Six weeks are 42 cells and a month fills 31 at most, so at least 11 are left over.
    QVERIFY(others >= 6); // six weeks always show some
    QVERIFY(nextMonthDay.isValid());

    // The cell found first holds 1, which gives addDays(0) and so the first of the next month;
    // addMonths also carries December over into the next year.
    const QDate wanted = shown.addMonths(1).addDays(model->data(nextMonthDay, Qt::DisplayRole).toInt() - 1);
    // From any day of the shown month the first of the next is at most 31 days off, well within
    // the 60 allowed.
    QVERIFY(wanted <= calendar->maximumDate());
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(nextMonthDay).center());
    QTRY_COMPARE(calendar->selectedDate(), wanted);
    QCOMPARE(calendar->monthShown(), wanted.month());
    QVERIFY(press(dialog, "Bekor"));
}

void TestNewOrder::cancelledPickersChangeNothing()
{
    openForm();
    const QDate day = QDate::currentDate().addDays(2);
    pickDate(day);

    // The caption is the chosen date by now, so the button is pressed under that text.
    QVERIFY(press(form_, dateButtonText(day)));
    QWidget *dialog = nullptr;
    QTRY_VERIFY((dialog = testenv::activeDialog()));
    QCOMPARE(dialog->findChild<QCalendarWidget *>()->selectedDate(), day); // opens on the chosen day
    dialog->findChild<QCalendarWidget *>()->setSelectedDate(day.addDays(5));
    QVERIFY(press(dialog, "Bekor"));
    QTRY_VERIFY(!testenv::activeDialog());

    QVERIFY(press(form_, "Vaqti"));
    QTRY_VERIFY((dialog = testenv::activeDialog()));
    dialog->findChild<QTimeEdit *>()->setTime(QTime(16, 30));
    // Escape is tried on the time picker and "Bekor" on the date picker, covering both ways out.
    // The key goes straight to the dialog, so it does not depend on keyboard focus.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog, &escape);
    QTRY_VERIFY(!testenv::activeDialog());

    QVERIFY(button(form_, dateButtonText(day)));
    QVERIFY(button(form_, "Vaqti"));
    // The stored values are checked besides the captions, as a picker could change one without the
    // other.
    QCOMPARE(form_->form().date, std::optional<QDate>(day));
    QVERIFY(!form_->form().time);
}

void TestNewOrder::timeWithoutDateSendsNoOperationTime()
{
    openForm();
    fillName("Ali");
    pickTime(QTime(14, 5));
    send();
    QTRY_VERIFY(host_->closed());
    // A time without a day means nothing to the server, so operation_dt is left out whole; no day
    // is made up for it.
    QCOMPARE(orderBody(), QByteArray(R"({"patient_name":"Ali","upload_ids":[]})"));
}

// --- Files and sending -----------------------------------------------------------------

void TestNewOrder::filesCanBeAddedTwiceAndRemoved()
{
    openForm();
    const QString scan = makeFile("scan.zip", 100);
    answerFileDialogWith({scan});
    QVERIFY(press(form_, "Tanlash"));
    QTRY_VERIFY(showsText(form_, "scan.zip"));
    answerFileDialogWith({scan, makeFile("guide.stl", 50)});
    QVERIFY(press(form_, "Tanlash"));
    // One row from the first choice and two from the second: a path already listed is added again.
    QTRY_COMPARE(removeButtons(), 3);
    answerFileDialogWith({}); // a cancelled dialog adds nothing
    QVERIFY(press(form_, "Tanlash"));
    QTest::qWait(10);

    // Remove the first copy of scan.zip: the other copy and guide.stl stay.
    QAbstractButton *first = buttonNamed(form_, "Olib tashlash");
    QVERIFY(first);
    QTest::mouseClick(first, Qt::LeftButton);
    QTRY_COMPARE(removeButtons(), 2);
    QVERIFY(showsText(form_, "scan.zip (100 B)"));
    QVERIFY(showsText(form_, "guide.stl (50 B)"));

    fillName("Ali");
    send();
    QTRY_VERIFY(host_->closed());
    // The ids keep the order of the list after the removal, and the second copy of scan.zip is
    // sent once.
    QCOMPARE(QJsonDocument::fromJson(orderBody()).object().value("upload_ids").toArray(),
             (QJsonArray{"up-scan.zip", "up-guide.stl"}));
}

void TestNewOrder::fileDialogAnswersThroughTheTask_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("files chosen") << true;
    QTest::newRow("cancelled") << false;
}

void TestNewOrder::fileDialogAnswersThroughTheTask()
{
    QFETCH(bool, accept);
    // The real dialog, without a chooser in its place: it is opened and the call
    // returns at once; the choice arrives later through the task.
    restoreFileDialog();
    openForm();
    const QString scan = makeFile("scan.zip", 100);
    QVERIFY(press(form_, "Tanlash"));
    QFileDialog *dialog = nullptr;
    // The inner parentheses make the assignment happen before the visibility is asked of the
    // dialog just found.
    QTRY_VERIFY((dialog = form_->findChild<QFileDialog *>()) && dialog->isVisible());
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    QVERIFY(!showsText(form_, "scan.zip"));
    if (accept) {
        // The dialog has to stand in the file's directory before the file can be selected and
        // accepted.
        dialog->setDirectory(dir_->path());
        dialog->selectFile(scan);
        // accept() is protected in QFileDialog, so it is called by name; reject() below is public.
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY(showsText(form_, "scan.zip (100 B)"));
    } else {
        dialog->reject();
        QTest::qWait(20);
        QCOMPARE(removeButtons(), 0);
    }
    QTRY_VERIFY(!form_->findChild<QFileDialog *>()); // it deletes itself
}

void TestNewOrder::whileSendingTheFormIsLocked()
{
    // The order gets no answer, which keeps the form in its sending state while the checks run.
    server_->on("POST", "/orders", Reply::hang());
    openForm();
    answerFileDialogWith({makeFile("scan.zip", 100)});
    QVERIFY(press(form_, "Tanlash"));
    QTRY_VERIFY(showsText(form_, "scan.zip"));
    fillName("Ali");
    send();
    // The order goes out after the last upload, so by this point the file has reached its final
    // status.
    QTRY_COMPARE(server_->count("POST", "/orders"), 1);
    QVERIFY(form_->isSubmitting());
    QAbstractButton *sending = button(form_, "Yuborilmoqda...");
    QVERIFY(sending);
    QVERIFY(!sending->isEnabled());
    QVERIFY(!button(form_, "Tanlash")->isEnabled());
    QVERIFY(!buttonNamed(form_, "Olib tashlash"));
    QCOMPARE(statusText("scan.zip"), QStringLiteral("tayyor"));
    // A second press (Enter, a double click) sends nothing more.
    QMetaObject::invokeMethod(sending, "click");
    // Gives a second order time to arrive, since a count taken at once would prove nothing.
    QTest::qWait(20);
    QCOMPARE(server_->count("POST", "/orders"), 1);
    QCOMPARE(server_->count("POST", "/files/init"), 1);
}

void TestNewOrder::secondOfThreeUploadsFailing()
{
    // The chunks of jaw.PLY are still taken; its upload fails at the completion request.
    desk_.refuseCompletion.insert(UploadDesk::idFor("jaw.PLY"));
    openForm();
    answerFileDialogWith({makeFile("scan.zip", 3000), makeFile("jaw.PLY", 2000), makeFile("notes.txt", 1000)});
    fillName("Ali");
    QVERIFY(press(form_, "Tanlash"));
    QTRY_VERIFY(showsText(form_, "notes.txt"));
    QCOMPARE(statusText("scan.zip"), QStringLiteral("(yashirin)")); // "kutilmoqda" is not shown
    send();

    QTRY_COMPARE(form_->errorText(), QStringLiteral("SHA-256 mos kelmadi"));
    QCOMPARE(statusText("scan.zip"), QStringLiteral("tayyor"));
    QCOMPARE(statusText("jaw.PLY"), kVerifying); // its last status
    QCOMPARE(statusText("notes.txt"), QStringLiteral("(yashirin)"));
    QCOMPARE(server_->count("POST", "/orders"), 0);
    // scan.zip and jaw.PLY were announced; the failure stops the row before notes.txt.
    QCOMPARE(server_->count("POST", "/files/init"), 2);
    QVERIFY(!host_->closed());
    QVERIFY(!form_->isSubmitting());
    QVERIFY(button(form_, "Buyurtma yuborish")->isEnabled());
    QCOMPARE(field(form_, "Bemor ismi *")->text(), QStringLiteral("Ali"));

    // Sending again uploads every file from the first.
    desk_.refuseCompletion.clear();
    // Starts the counting anew, so the 3 below belongs to the second sending alone.
    server_->clearRequests();
    send();
    QTRY_VERIFY(host_->closed());
    QCOMPARE(server_->count("POST", "/files/init"), 3);
    QCOMPARE(QJsonDocument::fromJson(orderBody()).object().value("upload_ids").toArray(),
             (QJsonArray{"up-scan.zip", "up-jaw.PLY", "up-notes.txt"}));
}

void TestNewOrder::refusedOrderKeepsTheForm_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("error");
    QTest::newRow("refused with a message")
        << Reply::json(400, {{"error", "Bemor ismi juda uzun"}}) << "Bemor ismi juda uzun";
    QTest::newRow("refused without one") << Reply::json(500, {}) << "Xatolik (500)";
    // The words after the colon depend on the system, so the expected text is just the beginning;
    // its ending ": " makes the test ask for more to follow.
    QTest::newRow("connection dropped") << Reply::drop() << "Xatolik: ";
}

void TestNewOrder::refusedOrderKeepsTheForm()
{
    QFETCH(Reply, reply);
    QFETCH(QString, error);
    server_->on("POST", "/orders", reply);
    openForm();
    answerFileDialogWith({makeFile("scan.zip", 100)});
    QVERIFY(press(form_, "Tanlash"));
    QTRY_VERIFY(showsText(form_, "scan.zip"));
    fillName("Ali");
    QVERIFY(choose(dropDown(form_, "Xirurgik kit"), "Nobel kit"));
    send();
    QTRY_VERIFY(!form_->errorText().isEmpty());
    QVERIFY(form_->errorText().startsWith(error));
    if (error.endsWith(": "))
        QVERIFY(form_->errorText().size() > error.size()); // the failure's own words follow
    QVERIFY(showsText(form_, error));
    QVERIFY(!host_->closed());
    QCOMPARE(field(form_, "Bemor ismi *")->text(), QStringLiteral("Ali"));
    QCOMPARE(dropDown(form_, "Xirurgik kit")->currentText(), QStringLiteral("Nobel kit"));
    // The upload itself succeeded, so its status stays although the order was refused.
    QCOMPARE(statusText("scan.zip"), QStringLiteral("tayyor"));
    QVERIFY(button(form_, "Buyurtma yuborish")->isEnabled());
    QVERIFY(buttonNamed(form_, "Olib tashlash"));
}

void TestNewOrder::oddOrderAnswerStillCloses()
{
    // A null number is shown as empty text, which leaves two blanks in the message, and a count
    // that is no number becomes 0. The order was accepted, so the form closes all the same.
    server_->on("POST", "/orders", Reply::json({{"order_no", QJsonValue::Null}, {"attached_files", "x"}}));
    openForm();
    fillName("Ali");
    send();
    QTRY_VERIFY(host_->closed());
    QCOMPARE(host_->answer(), QVariant(true));
    QCOMPARE(host_->snackText(), QStringLiteral("Buyurtma yaratildi:  (0 fayl). Loyihalash bo\u02BBlimiga yuborildi."));
}

void TestNewOrder::rejectedSessionLeadsToSignIn()
{
    server_->on("POST", "/orders", Reply::json(401, {{"error", "Sessiya tugagan"}}));
    openForm();
    fillName("Ali");
    send();
    // Asked of the navigator and not of the form, as the sign-in page takes over the top of the
    // window.
    QTRY_VERIFY(qobject_cast<LoginScreen *>(host_->navigator()->top()));
    QVERIFY(!Api::I().authed());
}

// --- In the shell ----------------------------------------------------------------------

void TestNewOrder::shellOpensTheFormAndRebuildsAfterAnOrder()
{
    QSettings().setValue("onboarding_v1_seen", true);
    // Builds the whole program in place of the usual host window. It is local, so it is gone
    // before cleanup stops the server.
    auto app = std::make_unique<ZorvelApp>();
    app->resize(1280, 820);
    app->show();
    QApplication::setActiveWindow(app.get());
    auto *shell = qobject_cast<Shell *>(app->navigator()->top());
    QVERIFY(shell);
    QTRY_VERIFY(shell->isReady());
    QVERIFY(press(shell, "Ishlar"));
    // Remembered to tell later whether the page behind the form was built anew.
    const QString before = shell->currentPage()->property("pageKey").toString();

    QAbstractButton *create = button(shell, "Yangi buyurtma");
    QVERIFY(create);
    QTest::mouseClick(create, Qt::LeftButton);
    ModalOverlay *overlay = nullptr;
    QTRY_VERIFY((overlay = shell->findChild<ModalOverlay *>()));
    // Set by hand since openForm was not used; fillName and send then work on the form inside the
    // overlay.
    form_ = qobject_cast<NewOrderScreen *>(overlay->page());
    QVERIFY(form_);
    QCOMPARE(overlay->panel()->width(), 760);

    fillName("Ali");
    send();
    QTRY_COMPARE(currentSnack(app.get()),
                 QStringLiteral("Buyurtma yaratildi: Z-1001 (2 fayl). Loyihalash bo\u02BBlimiga yuborildi."));
    // A different key at the same index means that the page was rebuilt without moving the user to
    // another one.
    QTRY_VERIFY(shell->currentPage() && shell->currentPage()->property("pageKey").toString() != before);
    QCOMPARE(shell->index(), 1); // still on "Ishlar"
    // The pointer has cleared itself, so closing the overlay destroyed the form and did not merely
    // hide it.
    QVERIFY(!form_);
}

QTEST_MAIN(TestNewOrder)
#include "test_new_order.moc"
