// The administration pages through their real widgets against the stand-in lab server:
// the doctors and a payment on a debt (which the doctor's finance and the dashboard then
// show), the users with their dialog, the settings, the workers, the hub and the
// technical order; failures without a server answer; CSV written through the dialog.

#include "api.h"
#include "fault_proxy.h"
#include "theme.h"
#include "widgets/ink_label.h"
#include "kit/page_body.h"
#include "kit/responsive_list.h"
#include "lab_server.h"
#include "orders_fixture.h"
#include "screens/admin/admin_doctors.h"
#include "screens/admin/admin_manage.h"
#include "screens/admin/admin_users_settings.h"
#include "screens/admin/admin_workers.h"
#include "screens/shell/pages.h"
#include "screens/orders/tech_order.h"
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
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace orderstest;
using testenv::await;
using testenv::button;
using testenv::buttonNamed;
using testenv::showsText;

namespace {

// Clicks and types through the pages, then checks both what they show and what the server holds.
// `init` starts a freshly seeded LabServer before each test and points the shared Api at it; the
// test signs in, puts a page into a Stage and polls with the QTRY macros, because pages load while
// the event loop runs. Tests that need a hanging, refused or counted request switch the Api to a
// scripted TestServer of their own. `cleanup` takes the widgets down before the server. The Api
// holds one session, so signing in again changes the user for everything that follows.
QJsonObject get(const QString &path)
{
    // `await` runs the request to its end. A failed one gives an empty object, so later lookups
    // read as 0, empty or missing and the comparison in the test fails there instead of crashing
    // here.
    auto outcome = await(Api::I().transport().get(path));
    return outcome.value.value_or(QJsonObject());
}

// The card (of a debt page, a user list, the hub) whose accessible name or title is `name`.
ListCard *cardNamed(QWidget *root, const QString &name)
{
    // `isVisibleTo` asks whether the card is hidden relative to `root`, so a card the page has
    // hidden is passed over even though the object still exists. Tests use the null result to
    // check that a card has gone.
    for (ListCard *card : root->findChildren<ListCard *>())
        if (card->isVisibleTo(root) && (card->accessibleName() == name || card->title()->text() == name))
            return card;
    return nullptr;
}

// Positions relative to the window can be compared between widgets with different parents. Both
// widgets must be in the same window for that.
QRect inWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// True when some pixel of the icon is (nearly) `colour`.
bool drawnIn(const QIcon &icon, const QColor &colour)
{
    const QImage image = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Mostly transparent pixels are skipped, since their colour comes from the soft edge
            // of a stroke. Each channel may be off by at most 7: for a red of 100, 107 matches and
            // 108 does not.
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && qAbs(c.red() - colour.red()) < 8 && qAbs(c.green() - colour.green()) < 8
                && qAbs(c.blue() - colour.blue()) < 8)
                return true;
        }
    return false;
}

// The mode is set to System so that the overridden platform brightness decides the palette; with a
// fixed light or dark mode `dark` would have no effect. Both are in place before the application
// applies the theme.
void applyTheme(bool dark)
{
    overridePlatformBrightness(dark);
    themeModeNotifier().setValue(ThemeMode::System);
    ZorvelApp::applyTheme();
}

} // namespace

// The fixture shared by the tests. Members are destroyed in reverse order, so the stage with its
// widgets goes first, then the server, and the folders only after the server that works in one of
// them.
class TestAdminPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void doctorsInBothModes();
    void doctorsSearchAndWidths();
    void paymentReachesFinanceAndDashboard();
    void jobWithoutOrderTakesNoPayment();
    void paymentDialogTakesOnlyAPositiveAmount_data();
    void paymentDialogTakesOnlyAPositiveAmount();
    void loadWithoutConnectionSaysSo();
    void doctorsCsvThroughTheSaveDialog();

    void usersByRole();
    void newWorkerThroughTheDialog();
    void editAndRefusedDuplicate();
    void switchingAUserOff();

    void settingsSaveAndApprovers();
    void saveBeforeTheFirstAnswerSendsNothing();
    void settingsSaveRetriedKeepsItsKey();
    void refusedApproverChangeKeepsTypedFields();
    void pageIconsFollowTheTheme();

    void workersTableAndCards();
    void hubTilesPerRoleAndWidth();
    void hubTilesOpenTheirPages();
    void hubHeadingStartsAtTheContentEdge();
    void techOrderCreated();

private:
    void signIn(const QString &user, const QString &password);
    QDialog *waitDialog();
    void startLab();

    // One folder serves the whole class. `startLab` seeds it again before each test, so a test may
    // change records but must not count on what an earlier one left.
    QTemporaryDir data_;
    QTemporaryDir files_;
    std::unique_ptr<LabServer> lab_;
    std::unique_ptr<Stage> stage_;
};

// Runs once, before the first `init`. Message bars last only 50 ms, which keeps the tests short
// but means a message has to be polled for at once after the click that causes it.
void TestAdminPages::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
    setSnackDuration(std::chrono::milliseconds(50));
}

// The reset comes first and the time scale after it; tests that reset again to use their own
// server set the scale again in the same order. The small scale is meant to let a hanging request
// run out within the limits used below.
void TestAdminPages::init()
{
    testenv::reset();
    Api::I().setTimeScale(0.05);
    startLab();
}

// Seeding comes before the start, and the address is read only once the server runs. A QVERIFY
// that fails here leaves just this helper, but Qt Test then skips the test function because `init`
// has failed.
void TestAdminPages::startLab()
{
    lab_ = std::make_unique<LabServer>(data_.path());
    lab_->seedDemo();
    QVERIFY(lab_->start());
    Api::I().setBaseUrl(lab_->baseUrl());
}

// The order matters: pages go first, while the server they talk to still exists; the short wait
// lets events they left behind run; only then does the server go. The file dialog is restored even
// for tests that did not replace it.
void TestAdminPages::cleanup()
{
    stage_.reset();
    testenv::restoreFileDialog();
    QTest::qWait(5);
    lab_.reset();
}

// A failing QVERIFY returns from this helper only. The calling test is marked as failed but
// carries on, so further failures after a refused sign-in usually follow from it.
void TestAdminPages::signIn(const QString &user, const QString &password)
{
    QVERIFY(await(Api::I().login(user, password)).ok());
}

// Polls for up to 3 seconds and returns null when no dialog appears, so a caller should check the
// result before using it. The outcome of `qWaitFor` can be ignored, because the pointer already
// tells it.
QDialog *TestAdminPages::waitDialog()
{
    QDialog *dialog = nullptr;
    QTest::qWaitFor([&] {
        dialog = qobject_cast<QDialog *>(testenv::activeDialog());
        return dialog != nullptr;
    }, 3000);
    return dialog;
}

void TestAdminPages::doctorsInBothModes()
{
    signIn("admin", "admin123");
    // The expected number comes from the server, so the test does not have to change with the
    // number of doctors in the demo data.
    const QJsonArray all = get("/admin/doctors").value("doctors").toArray();
    auto *plain = new DoctorsScreen(false);
    stage_ = std::make_unique<Stage>(1000, 800, plain);
    QTRY_COMPARE(plain->shown().size(), all.size());
    QVERIFY(showsText(plain, "Shifokorlar"));
    QVERIFY(plain->list()->showsTable());
    QCOMPARE(plain->list()->table()->columns().size(), 4);

    auto *pay = new DoctorsScreen(true);
    // The new stage is built first, then the assignment destroys the old one. `plain` belongs to
    // the old stage and must not be used from here on.
    stage_ = std::make_unique<Stage>(1000, 800, pay);
    QTRY_VERIFY(!pay->shown().isEmpty());
    QVERIFY(showsText(pay, "To'lov qabul"));
    // Strictly fewer, so the demo data has to contain at least one doctor without a debt.
    // Otherwise a page that filtered nothing would pass as well.
    QVERIFY(pay->shown().size() < all.size());
    for (const DoctorRow &d : pay->shown())
        QVERIFY(inDebt(d));
}

void TestAdminPages::doctorsSearchAndWidths()
{
    signIn("admin", "admin123");
    auto *page = new DoctorsScreen(false);
    // One pixel below the limit: at 599 the page shows cards, at 600 a table.
    stage_ = std::make_unique<Stage>(599, 800, page);
    QTRY_VERIFY(!page->shown().isEmpty());
    QVERIFY(!page->list()->showsTable());
    QLineEdit *search = testenv::field(page, "Qidirish: ism, telefon, klinika...");
    QVERIFY(search);
    // Blanks at the ends and capitals must not matter; the text still has to find Dr. Aziz Rahimov
    // alone.
    search->setText("  RAHIMOV ");
    QTRY_COMPARE(page->shown().size(), 1);
    QVERIFY(showsText(page, "1 ta"));
    QTRY_VERIFY(page->list()->cards()->row(0));
    stage_->resize(600);
    QTRY_VERIFY(page->list()->showsTable());
    // The filter must survive the change of layout: the table starts with the one matching row,
    // not with the full list.
    QCOMPARE(page->list()->table()->rowCount(), 1);
}

void TestAdminPages::paymentReachesFinanceAndDashboard()
{
    signIn("admin", "admin123");
    // Read before the payment, because the check at the end works with the difference and not with
    // a fixed total.
    const double dashboardBefore = get("/dashboard").value("total_debt").toDouble();
    auto *page = new DoctorsScreen(true);
    stage_ = std::make_unique<Stage>(1200, 800, page);
    QTRY_VERIFY(!page->shown().isEmpty());
    page->findChild<QLineEdit *>()->setText("998901112233");
    QTRY_COMPARE(page->shown().size(), 1);
    // A matching count does not yet mean that the row's widget exists, so the click waits for it.
    QTRY_VERIFY(page->list()->table()->row(0));
    click(page->list()->table()->row(0));
    DoctorDebtScreen *debt = nullptr;
    // The inner parentheses hold an assignment that is repeated on each try. The search starts at
    // the navigator, since the debt page is opened on top of the list and is not a child of it.
    QTRY_VERIFY((debt = stage_->nav()->findChild<DoctorDebtScreen *>()));
    QTRY_VERIFY(showsText(debt, "Umumiy qarz"));
    QVERIFY(showsText(debt, "Shundan eski (tizimsiz) qarz: 450 000 so'm"));

    // The first job tied to an order, and what it still owes.
    const QJsonArray jobs = get("/admin/doctors/998901112233/debt_jobs").value("jobs").toArray();
    QJsonObject job;
    // Jobs without an order take no payment, so the first one that has an order is chosen. Its
    // debt and its id come from the server's answer and not from fixed demo values.
    for (const QJsonValue &j : jobs)
        if (!j.toObject().value("order_id").isNull()) {
            job = j.toObject();
            break;
        }
    QVERIFY(!job.isEmpty());
    const double owed = job.value("qarz").toDouble();
    ListCard *card = cardNamed(debt, job.value("job_id").toString());
    QVERIFY(card);
    click(card);
    QDialog *dialog = waitDialog();
    QVERIFY(dialog);
    QLineEdit *amount = testenv::field(dialog, "Summa (so'm)");
    // The dialog opens with the full debt of the job, written without grouping blanks.
    QCOMPARE(amount->text(), QString::number(qint64(owed)));
    // Deliberately 20 000 too much. For a debt of 1 000 000 the field says 1 020 000; the server
    // takes 1 000 000 and the message must name the other 20 000 as not accepted.
    amount->setText(QString::number(qint64(owed) + 20000));
    click(button(dialog, "Karta"));
    click(button(dialog, "Qabul qilish"));
    // Waiting for the beginning is enough to know that the answer has come. The full comparison
    // that follows then shows the whole text if some part of it differs.
    QTRY_VERIFY_WITH_TIMEOUT(currentSnack(debt).startsWith("To'lov qabul qilindi: "), 5000);
    QCOMPARE(currentSnack(debt), QStringLiteral("To'lov qabul qilindi: %1. Ortiqcha 20 000 so'm qabul QILINMADI (qarzdan ko'p). "
                                                "Doktorga xabar yuborildi.").arg(Money::m(owed)));
    // The page shows the server's new state: that job is paid and gone.
    QTRY_VERIFY(!cardNamed(debt, job.value("job_id").toString()));

    // The administrator's dashboard and the doctor's own finance page agree.
    QCOMPARE(get("/dashboard").value("total_debt").toDouble(), dashboardBefore - owed);
    // Fetched while the administrator is still signed in: the next line replaces the session, and
    // after it the requests are made as the doctor.
    const double doctorDebt = get("/admin/doctors/998901112233/debt_jobs").value("total_debt").toDouble();
    signIn("998901112233", "doctor123");
    const QJsonObject finance = get("/finance");
    QCOMPARE(finance.value("debt").toObject().value("total").toDouble(), doctorDebt);
    bool listed = false;
    // The amount recorded must be the debt and not the larger amount typed. Whole sums of this
    // size are exact in a double, so `==` is sufficient.
    for (const QJsonValue &p : finance.value("payments").toArray())
        listed = listed || p.toObject().value("summa").toDouble() == owed;
    QVERIFY(listed);
}

void TestAdminPages::jobWithoutOrderTakesNoPayment()
{
    signIn("admin", "admin123");
    auto *debt = new DoctorDebtScreen("998901112233", "Dr. Aziz Rahimov");
    stage_ = std::make_unique<Stage>(900, 800, debt);
    QTRY_VERIFY(cardNamed(debt, "ESKI-017"));
    click(cardNamed(debt, "ESKI-017"));
    // Waiting for the message first proves that the click was handled; only then does the missing
    // dialog say anything.
    QTRY_COMPARE(currentSnack(debt), QStringLiteral("Bu ish buyurtmaga bog'lanmagan — to'lovni web-paneldan kiriting"));
    QVERIFY(!testenv::activeDialog());
}

void TestAdminPages::paymentDialogTakesOnlyAPositiveAmount_data()
{
    // "-" stands for leaving the field alone, because an empty text is a case of its own: it
    // clears the field and must switch the button off.
    QTest::addColumn<QString>("amount"); // "-": the prefilled debt as it is
    QTest::addColumn<bool>("takes");
    QTest::newRow("the debt") << "-" << true;
    // Blanks between digit groups are allowed, so "10 000" is read as 10000 and is exactly the
    // debt of the job.
    QTest::newRow("grouped") << "10 000" << true;
    QTest::newRow("letters") << "ming" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("negative") << "-5000" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "   " << false;
}

void TestAdminPages::paymentDialogTakesOnlyAPositiveAmount()
{
    // "Qabul qilish" stays off while the amount is not a positive number; Enter does
    // nothing then. Cancelling posts nothing and says nothing.
    QFETCH(QString, amount);
    QFETCH(bool, takes);
    TestServer server;
    // Points the Api at the scripted server, away from the LabServer that `init` started. The
    // scale and the sign-in belong to the earlier setup and are therefore done again.
    testenv::reset(&server);
    Api::I().setTimeScale(0.05);
    testenv::signIn(server, "admin");
    // One job tied to order 5. That number reappears in the path `/orders/5/payment`, whose
    // requests are counted at the end.
    server.on("GET", "/admin/doctors/99890/debt_jobs",
              Reply::json(QJsonObject{{"total_debt", 10000},
                                      {"jobs", QJsonArray{QJsonObject{{"job_id", "Z-1"}, {"order_id", 5}, {"qarz", 10000}}}}}));
    auto *debt = new DoctorDebtScreen("99890", "Doktor");
    stage_ = std::make_unique<Stage>(900, 800, debt);
    QTRY_VERIFY(cardNamed(debt, "Z-1"));
    QVERIFY(showsText(debt, "Qarzli ish") == false);
    click(cardNamed(debt, "Z-1"));
    QDialog *dialog = waitDialog();
    QVERIFY(dialog);
    QLineEdit *field = testenv::field(dialog, "Summa (so'm)");
    QCOMPARE(field->text(), QStringLiteral("10000"));
    if (amount != "-")
        field->setText(amount);
    QCOMPARE(button(dialog, "Qabul qilish")->isEnabled(), takes);
    if (!takes) {
        // Return could accept the dialog by a way other than the disabled button. The short wait
        // gives such a close time to happen before the same dialog is expected to be still open.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::qWait(20);
        QCOMPARE(testenv::activeDialog(), dialog);
    }
    click(button(dialog, "Bekor"));
    QTRY_VERIFY(!testenv::activeDialog());
    // That nothing was sent cannot be polled for, so the test waits a moment and then counts; a
    // late request would otherwise go unnoticed.
    QTest::qWait(20);
    QCOMPARE(server.count("POST", "/orders/5/payment"), 0);
    QCOMPARE(currentSnack(debt), QString());
}

void TestAdminPages::loadWithoutConnectionSaysSo()
{
    TestServer server;
    testenv::reset(&server);
    Api::I().setTimeScale(0.05);
    testenv::signIn(server, "admin");
    // The server takes the request and stays silent, so the page can only leave its loading state
    // when the Api gives up.
    server.on("GET", "/admin/doctors", Reply::hang());
    auto *page = new DoctorsScreen(false);
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_VERIFY_WITH_TIMEOUT(page->body()->failed(), 10000);
    QVERIFY(showsText(page, "Aloqa xatosi"));
    // The same route is given a real answer before the retry is clicked, so the second load
    // succeeds and the failed state must clear.
    server.on("GET", "/admin/doctors", Reply::json(QJsonObject{{"doctors", QJsonArray{QJsonObject{{"ism", "Aziz"}}}}}));
    QAbstractButton *retry = button(page, "Qayta urinish");
    QVERIFY(retry);
    click(retry);
    QTRY_COMPARE(page->shown().size(), 1);
    QVERIFY(!page->body()->failed());

    // A payment without an answer says why in the message bar; nothing spins for ever.
    server.on("GET", "/admin/doctors/1/debt_jobs",
              Reply::json(QJsonObject{{"jobs", QJsonArray{QJsonObject{{"job_id", "Z-2"}, {"order_id", 9}, {"qarz", 500}}}}}));
    // The debt page itself loads normally; only the payment is left without an answer. The page
    // must then report the timeout and stop being busy, so that the user can go on.
    server.on("POST", "/orders/9/payment", Reply::hang());
    auto *debt = new DoctorDebtScreen("1", "Aziz");
    stage_ = std::make_unique<Stage>(900, 800, debt);
    QTRY_VERIFY(cardNamed(debt, "Z-2"));
    click(cardNamed(debt, "Z-2"));
    QDialog *dialog = waitDialog();
    click(button(dialog, "Qabul qilish"));
    QTRY_VERIFY_WITH_TIMEOUT(!currentSnack(debt).isEmpty(), 20000);
    QVERIFY(currentSnack(debt).contains("vaqt"));
    QTRY_VERIFY(!debt->busy());
}

void TestAdminPages::doctorsCsvThroughTheSaveDialog()
{
    // A doctor whose texts need quoting.
    signIn("superadmin", "super123");
    // The record is built to need quoting: the name contains double quotes, and the clinic has a
    // semicolon and a line break inside the field.
    QVERIFY(await(Api::I().transport().post("/admin/users", JsonBody{{"role", "doctor"}, {"username", "998907770000"},
                                                                      {"password", "parol123"}, {"full_name", "G‘ulomov \"O‘tkir\""},
                                                                      {"telefon", "998907770000"}, {"klinika", "Lux; Smile\nFiliali"}}))
                .ok());
    auto *page = new DoctorsScreen(false);
    stage_ = std::make_unique<Stage>(1000, 800, page);
    QTRY_VERIFY(!page->shown().isEmpty());
    testenv::field(page, "Qidirish: ism, telefon, klinika...")->setText("g‘ulomov");
    QTRY_COMPARE(page->shown().size(), 1);
    // The name is given without an ending, and the file is then opened with ".csv" added:
    // supplying the ending is the page's part.
    const QString path = files_.filePath("shifokorlar");
    // The answer is prepared before the click, because the click is what asks for the file name.
    testenv::answerFileDialogWith({path});
    click(button(page, "CSV"));
    QTRY_VERIFY(currentSnack(page).startsWith("Saqlandi"));
    QFile file(path + ".csv");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte by byte: the UTF-8 mark comes first, rows end with CR LF, and quotes inside a
    // field are doubled. The line break within the clinic stays a lone LF, and fields with nothing
    // special, such as the telephone, stay unquoted.
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("Ism,Telefon,Klinika,Qarz\r\n"
                                                                          "\"G‘ulomov \"\"O‘tkir\"\"\",998907770000,\"Lux; Smile\nFiliali\",0\r\n")
                                                              .toUtf8());
}

void TestAdminPages::usersByRole()
{
    signIn("superadmin", "super123");
    auto *page = new UsersScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    const QJsonObject counts = get("/admin/users").value("counts").toObject();
    // The chip carries the number of workers in its label, so the label is built from the server's
    // count before it can be looked up.
    const QString workerChip = QStringLiteral("Ishchi (%1)").arg(counts.value("worker").toInt());
    QTRY_VERIFY(button(page, workerChip));
    QVERIFY(button(page, "Hammasi")->isChecked());
    click(button(page, workerChip));
    QTRY_COMPARE(page->roleFilter(), QStringLiteral("worker"));
    QTRY_COMPARE(page->rows()->count(), counts.value("worker").toInt());
    // The chip is looked up anew on each try, so the check holds even if the page replaces its
    // chips after the filter changes.
    QTRY_VERIFY(button(page, workerChip) && button(page, workerChip)->isChecked());
    QVERIFY(cardNamed(page, "Jasur Aliyev"));
    QVERIFY(!cardNamed(page, "Dr. Aziz Rahimov"));
}

void TestAdminPages::newWorkerThroughTheDialog()
{
    signIn("superadmin", "super123");
    auto *page = new UsersScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_VERIFY(page->rows()->count() > 0);
    click(buttonNamed(page, "Yangi foydalanuvchi"));
    QDialog *dialog = waitDialog();
    QVERIFY(dialog);
    QVERIFY(showsText(dialog, "Yangi foydalanuvchi"));
    // Typed while the role was "doctor", then hidden by the switch to "worker": still sent.
    testenv::field(dialog, "Klinika")->setText("Dental Lux");
    QComboBox *role = testenv::dropDown(dialog, "Rol");
    // Chosen by the value stored with the entry and not by its visible text or position, so the
    // test does not depend on wording or order.
    role->setCurrentIndex(role->findData("worker"));
    // Waits until the field is gone from view, which proves that the role change was applied
    // before the other fields are filled in.
    QTRY_VERIFY(!testenv::field(dialog, "Klinika"));
    // The blanks must be trimmed before sending: the sign-in below uses plain "bobur".
    testenv::field(dialog, "Username (doktor: telefon)")->setText(" bobur ");
    testenv::field(dialog, "Parol")->setText("bobur123");
    testenv::field(dialog, "To'liq ism")->setText("Bobur Karimov");
    testenv::field(dialog, "Telegram ID")->setText("700000099");
    testenv::field(dialog, "Oylik stavka")->setText("3000000");
    click(button(dialog, "Qo'shish"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Foydalanuvchi qo'shildi"));
    QTRY_VERIFY(cardNamed(page, "Bobur Karimov"));
    // Proves that the account works with the typed password. It also makes the worker the current
    // user, so the superadmin has to sign in again before the user list can be read.
    QVERIFY(!await(Api::I().login("bobur", "bobur123")).failure);
    signIn("superadmin", "super123");
    for (const QJsonValue &u : get("/admin/users?role=worker").value("users").toArray())
        if (u.toObject().value("username") == "bobur")
            QCOMPARE(u.toObject().value("klinika").toString(), QStringLiteral("Dental Lux"));
}

void TestAdminPages::editAndRefusedDuplicate()
{
    signIn("superadmin", "super123");
    auto *page = new UsersScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_VERIFY(cardNamed(page, "Jasur Aliyev"));
    // The button's accessible name carries the person's name, which picks out one row among many
    // equal edit buttons.
    click(buttonNamed(page, "Tahrirlash: Jasur Aliyev"));
    QDialog *dialog = waitDialog();
    QVERIFY(showsText(dialog, "Tahrirlash"));
    // An existing user's role cannot be changed here: the dialog for editing has no such
    // drop-down, unlike the one for a new user.
    QVERIFY(!testenv::dropDown(dialog, "Rol"));
    QCOMPARE(testenv::field(dialog, "Username")->text(), QStringLiteral("jasur"));
    // The password field starts empty, and an empty field means that the password is kept; the
    // sign-in after saving checks exactly that.
    QCOMPARE(testenv::field(dialog, "Yangi parol (bo'sh = o'zgarmaydi)")->text(), QString());
    testenv::field(dialog, "To'liq ism")->setText("Jasur Aliyev (dizayner)");
    click(button(dialog, "Saqlash"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Yangilandi"));
    QTRY_VERIFY(cardNamed(page, "Jasur Aliyev (dizayner)"));
    QVERIFY(!await(Api::I().login("jasur", "worker123")).failure); // the password stayed
    signIn("superadmin", "super123");

    // Another doctor's telephone: refused, the message in the bar, the record unchanged.
    click(buttonNamed(page, "Tahrirlash: Jasur Aliyev (dizayner)"));
    dialog = waitDialog();
    // This number already belongs to Dr. Aziz Rahimov, so the server has to refuse it. The last
    // check finds the worker's old number still on the page.
    testenv::field(dialog, "Telefon")->setText("998901112233");
    click(button(dialog, "Saqlash"));
    QTRY_VERIFY(currentSnack(page).contains("telefon"));
    QVERIFY(showsText(page, "998901234567"));
}

void TestAdminPages::switchingAUserOff()
{
    signIn("superadmin", "super123");
    auto *page = new UsersScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_VERIFY(cardNamed(page, "Jasur Aliyev"));
    ToggleSwitch *on = nullptr;
    for (ToggleSwitch *s : page->findChildren<ToggleSwitch *>())
        if (s->accessibleName() == "Faol: Jasur Aliyev")
            on = s;
    QVERIFY(on && on->isChecked());
    click(on);
    QTRY_VERIFY(cardNamed(page, "Jasur Aliyev"));
    // The list may build its row again after the change, so the switch is searched for on each try
    // and the pointer used for the click is not touched again.
    QTRY_VERIFY([&] {
        for (ToggleSwitch *s : page->findChildren<ToggleSwitch *>())
            if (s->accessibleName() == "Faol: Jasur Aliyev")
                return !s->isChecked();
        return false;
    }());
    // The password is right, so the refusal is about the account: 403 and not the answer to a
    // wrong password.
    QCOMPARE(await(Api::I().login("jasur", "worker123")).failure->status(), 403);
}

void TestAdminPages::settingsSaveAndApprovers()
{
    signIn("superadmin", "super123");
    auto *page = new SettingsAdminScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_VERIFY(page->fieldFor("weather_city"));
    // Runs over the page's own table of fields, so a setting added there is checked here without a
    // change to the test.
    for (const SettingField &f : settingFields())
        QTRY_VERIFY2(testenv::field(page, f.label), qPrintable(f.label));
    page->fieldFor("weather_city")->setText("  Samarqand ");
    click(button(page, "Saqlash"));
    // One setting changed, and the message must say one, although the form holds several fields.
    // The blanks typed around the city must not reach the server.
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Saqlandi (1 ta)"));
    // The button has to be usable again before the page is worked on further, which shows that the
    // save has ended.
    QTRY_VERIFY(button(page, "Saqlash") && button(page, "Saqlash")->isEnabled());
    QCOMPARE(get("/admin/settings").value("settings").toObject().value("weather_city").toString(), QStringLiteral("Samarqand"));

    // Add an approver by hand; the page reloads and shows the chip.
    const int before = int(get("/admin/settings").value("approvers").toArray().size());
    click(button(page, "Qo'shish"));
    QDialog *dialog = waitDialog();
    QVERIFY(showsText(dialog, "Tasdiqlovchi qo'shish"));
    // Only an id is typed, with blanks around it. The new approver then appears as "TG 777", a
    // name made from the trimmed id.
    testenv::field(dialog, "Yoki TG ID qo'lda")->setText(" 777 ");
    click(button(dialog, "Qo'shish"));
    // The request is part of the polled expression, so the server is asked afresh on each try
    // until the change has arrived.
    QTRY_COMPARE(get("/admin/settings").value("approvers").toArray().size(), before + 1);
    QTRY_VERIFY(buttonNamed(page, "Olib tashlash: TG 777"));
    click(buttonNamed(page, "Olib tashlash: TG 777"));
    QTRY_COMPARE(get("/admin/settings").value("approvers").toArray().size(), before);
}

void TestAdminPages::saveBeforeTheFirstAnswerSendsNothing()
{
    TestServer server;
    testenv::reset(&server);
    Api::I().setTimeScale(0.05);
    testenv::signIn(server, "superadmin");
    // The settings stay unanswered, so the form has no loaded values when the save is clicked.
    server.on("GET", "/admin/settings", Reply::hang());
    server.on("POST", "/admin/settings", Reply::json(QJsonObject{{"updated", 0}}));
    auto *page = new SettingsAdminScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_VERIFY(button(page, "Saqlash"));
    click(button(page, "Saqlash"));
    QTRY_COMPARE(server.count("POST", "/admin/settings"), 1);
    // The body must be an empty object. Sending the blank fields would overwrite the stored
    // settings with empty texts.
    QCOMPARE(server.requestsTo("POST", "/admin/settings").first().body, QByteArray("{}"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Saqlandi (0 ta)"));
}

void TestAdminPages::settingsSaveRetriedKeepsItsKey()
{
    // The answer to a save is lost after the server took it: the same save again is a
    // retry of that save and carries its key; a save after a success is a new one.
    TestServer server;
    testenv::reset(&server);
    Api::I().setTimeScale(0.05);
    testenv::signIn(server, "superadmin");
    server.on("GET", "/admin/settings", Reply::json(QJsonObject{{"settings", QJsonObject{{"system_name", "Zorvel"}}}}));
    server.on("POST", "/admin/settings", Reply::json(QJsonObject{{"updated", 1}}));
    // The proxy stands between the page and the server, so a request can arrive and be recorded
    // although its answer is lost. The sign-in above still went directly; from the next line on,
    // requests pass through the proxy.
    FaultProxy proxy(server.port());
    QVERIFY(Api::I().setBaseUrl(proxy.baseUrl()));
    auto *page = new SettingsAdminScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_VERIFY(page->fieldFor("system_name"));
    page->fieldFor("system_name")->setText("Zorvel Lab");

    proxy.cutBeforeAnswer(1);
    click(button(page, "Saqlash"));
    QTRY_VERIFY_WITH_TIMEOUT(!currentSnack(page).isEmpty(), 10000);
    QVERIFY(currentSnack(page) != QStringLiteral("Saqlandi (1 ta)"));
    QTRY_VERIFY(!page->saving() && button(page, "Saqlash")->isEnabled());
    // The server did receive the save, so the loss concerned only the answer. The next line checks
    // that the typed text is still there for the retry.
    QCOMPARE(server.count("POST", "/admin/settings"), 1);
    QCOMPARE(page->fieldFor("system_name")->text(), QStringLiteral("Zorvel Lab"));

    click(button(page, "Saqlash"));
    QTRY_COMPARE(server.count("POST", "/admin/settings"), 2);
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Saqlandi (1 ta)"));
    // The success must be fully finished before the third click, as that click has to count as a
    // new save and not fall into the one still running.
    QTRY_VERIFY(!page->saving());
    click(button(page, "Saqlash"));
    QTRY_COMPARE(server.count("POST", "/admin/settings"), 3);
    const QList<RecordedRequest> posts = server.requestsTo("POST", "/admin/settings");
    // The first key must not be empty: two missing headers would also be equal, and the comparison
    // below would prove nothing.
    QVERIFY(!posts.at(0).header("Idempotency-Key").isEmpty());
    QCOMPARE(posts.at(1).header("Idempotency-Key"), posts.at(0).header("Idempotency-Key"));
    // A retry under the same key has to carry the same content, otherwise one key would stand for
    // two different saves.
    QCOMPARE(posts.at(1).body, posts.at(0).body);
    QVERIFY(posts.at(2).header("Idempotency-Key") != posts.at(1).header("Idempotency-Key"));
}

void TestAdminPages::refusedApproverChangeKeepsTypedFields()
{
    TestServer server;
    testenv::reset(&server);
    Api::I().setTimeScale(0.05);
    testenv::signIn(server, "superadmin");
    server.on("GET", "/admin/settings",
              Reply::json(QJsonObject{{"settings", QJsonObject{{"system_name", "Zorvel"}}},
                                      {"approvers", QJsonArray{QJsonObject{{"id", 5}, {"name", "Aziz"}, {"role", ""}}}}}));
    server.on("POST", "/admin/settings", Reply::json(400, QJsonObject{{"error", "Ruxsat yo'q"}}));
    auto *page = new SettingsAdminScreen;
    // A narrow page, where the save button floats over the content and a message could land on top
    // of it.
    stage_ = std::make_unique<Stage>(480, 800, page);
    QTRY_VERIFY(buttonNamed(page, "Olib tashlash: Aziz"));
    // The pointer is kept on purpose. Comparing it at the end shows that the very same field is
    // still there, not a rebuilt one with the same text.
    QLineEdit *name = page->fieldFor("system_name");
    name->setText("Yangi nom");
    click(buttonNamed(page, "Olib tashlash: Aziz"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Ruxsat yo'q"));
    // The message stands above the floating "Saqlash", inside the page.
    QVERIFY(currentSnackBar(page));
    const QRect bar = inWindow(currentSnackBar(page));
    // Both rectangles are in window coordinates, so an overlap would be a real one on the screen.
    QVERIFY(!bar.intersects(inWindow(button(page, "Saqlash"))));
    QVERIFY(inWindow(page).contains(bar));
    // A reload would follow the refusal shortly; the wait gives it time to show up in the count,
    // which must stay at the first load.
    QTest::qWait(50);
    QCOMPARE(server.count("GET", "/admin/settings"), 1); // not loaded again
    QCOMPARE(page->fieldFor("system_name"), name);
    QCOMPARE(name->text(), QStringLiteral("Yangi nom"));
    QVERIFY(buttonNamed(page, "Olib tashlash: Aziz"));
}

void TestAdminPages::pageIconsFollowTheTheme()
{
    signIn("superadmin", "super123");
    auto *users = new UsersScreen;
    stage_ = std::make_unique<Stage>(900, 800, users);
    QTRY_VERIFY(users->rows()->count() > 0);
    auto *add = qobject_cast<QPushButton *>(buttonNamed(users, "Yangi foydalanuvchi"));
    // Buttons with a filled background draw their icon in the surface colour, the plain ones in
    // `iconInk`. The check looks for the palette colour in the icon's own pixels.
    QVERIFY(add && drawnIn(add->icon(), Palette::light().surface));
    QPushButton *csv = qobject_cast<QPushButton *>(button(users, "CSV"));
    QVERIFY(csv && drawnIn(csv->icon(), Palette::light().iconInk));
    auto *settings = new SettingsAdminScreen;
    // A second stage keeps both pages alive at once, so one change of theme has to reach the two
    // of them.
    Stage second(900, 800, settings);
    QTRY_VERIFY(settings->fieldFor("system_name"));
    // The approvers' section loads on its own and shows on a later pass of the event loop.
    QTRY_VERIFY(button(settings, "Qo'shish"));
    auto *save = qobject_cast<QPushButton *>(button(settings, "Saqlash"));
    auto *addApprover = qobject_cast<QPushButton *>(button(settings, "Qo'shish"));
    QVERIFY(save && drawnIn(save->icon(), Palette::light().surface));
    QVERIFY(addApprover && drawnIn(addApprover->icon(), Palette::light().iconInk));

    applyTheme(true);
    // The same button objects as before: icons that were painted once and kept would still show
    // the light colours and fail here.
    QVERIFY(drawnIn(add->icon(), Palette::dark().surface));
    QVERIFY(drawnIn(csv->icon(), Palette::dark().iconInk));
    QVERIFY(drawnIn(save->icon(), Palette::dark().surface));
    QVERIFY(drawnIn(addApprover->icon(), Palette::dark().iconInk));
    // The light ink must also be gone. This rules out that the two inks are so close that one icon
    // would match both.
    QVERIFY(!drawnIn(addApprover->icon(), Palette::light().iconInk));
    // The theme is shared by the whole program, so the light one is put back for the tests that
    // follow.
    applyTheme(false);
}

void TestAdminPages::workersTableAndCards()
{
    signIn("admin", "admin123");
    auto *page = new WorkersScreen;
    // The limit is the same as for the doctors: 600 gives the table, 599 the cards.
    stage_ = std::make_unique<Stage>(600, 800, page);
    QTRY_VERIFY(!page->shown().isEmpty());
    QVERIFY(page->list()->showsTable());
    QCOMPARE(page->list()->table()->columns().size(), 4);
    stage_->resize(599);
    QTRY_VERIFY(!page->list()->showsTable());
    testenv::field(page, "Qidirish: ism, telefon...")->setText("JASUR");
    QTRY_COMPARE(page->shown().size(), 1);
    QTRY_VERIFY(cardNamed(page, "Jasur Aliyev"));
    QVERIFY(showsText(page, "Balans"));
}

void TestAdminPages::hubTilesPerRoleAndWidth()
{
    signIn("admin", "admin123");
    auto *hub = new ManageScreen;
    stage_ = std::make_unique<Stage>(700, 800, hub);
    // Compared without waiting: sections and tiles depend on the signed-in role and are there as
    // soon as the hub is built. The width needs a layout pass and is therefore polled below.
    QCOMPARE(hub->sections().size(), 3);
    QCOMPARE(hub->tileCount(), 13);
    QTRY_VERIFY(hub->wide());
    QVERIFY(!showsText(hub, "Foydalanuvchilar"));
    // The hub changes its layout at 700, not at 600 like the lists.
    stage_->resize(699);
    QTRY_VERIFY(!hub->wide());

    signIn("superadmin", "super123");
    // The role has changed, so a new hub is built for it. The superadmin gets one more section and
    // three more tiles than the administrator.
    hub = new ManageScreen;
    stage_ = std::make_unique<Stage>(1000, 800, hub);
    QCOMPARE(hub->sections().size(), 4);
    QCOMPARE(hub->tileCount(), 16);
    QVERIFY(showsText(hub, "TIZIM (SUPERADMIN)"));
}

void TestAdminPages::hubTilesOpenTheirPages()
{
    signIn("superadmin", "super123");
    auto *hub = new ManageScreen;
    stage_ = std::make_unique<Stage>(900, 800, hub);
    // Clicks the first visible widget with that accessible name and reports whether there was one,
    // so a missing tile fails at the QVERIFY of the caller.
    const auto openTile = [&](const QString &title) {
        for (QWidget *w : hub->findChildren<QWidget *>())
            if (w->accessibleName() == title && w->isVisibleTo(hub)) {
                click(w);
                return true;
            }
        return false;
    };
    QVERIFY(openTile("To'lov qabul qilish"));
    DoctorsScreen *doctors = nullptr;
    QTRY_VERIFY((doctors = stage_->nav()->findChild<DoctorsScreen *>()));
    // The tile must open the doctors page in its payment mode; the plain list is the same class
    // and would satisfy the search alone.
    QVERIFY(doctors->paymentMode());
    closePage(doctors, QVariant());
    // Waits until the page is really gone, so the next tile is clicked on a hub with nothing above
    // it.
    QTRY_VERIFY(!stage_->nav()->findChild<DoctorsScreen *>());
    // A page that is not written yet says so.
    const auto unwritten = std::find_if(pageTable().begin(), pageTable().end(), [](const PageEntry &entry) {
        // Picks an entry without a page to make, outside any group, open to the superadmin and
        // other than the menu entry.
        return !entry.make && entry.group.isEmpty() && entry.heldBy("superadmin") && entry.id != PageId::Menu;
    });
    // Once such an entry no longer exists, the rest of the test has no subject and ends here
    // without failing.
    if (unwritten == pageTable().end())
        return;
    QVERIFY(openTile(unwritten->title));
    QTRY_VERIFY(stage_->nav()->findChild<NotReadyScreen *>());
}

void TestAdminPages::hubHeadingStartsAtTheContentEdge()
{
    signIn("superadmin", "super123");
    auto *hub = new ManageScreen;
    stage_ = std::make_unique<Stage>(1000, 800, hub);
    QTRY_VERIFY(hub->wide());
    QWidget *heading = nullptr;
    QWidget *firstCard = nullptr;
    // The page title is found by its text and the first tile by its accessible name; if either is
    // renamed, the check for both pointers below fails.
    for (InkLabel *label : hub->findChildren<InkLabel *>())
        if (label->text() == "Boshqaruv")
            heading = label;
    for (QWidget *w : hub->findChildren<QWidget *>())
        if (w->accessibleName() == "To'lov qabul qilish" && w->isVisibleTo(hub))
            firstCard = w;
    QVERIFY(heading && firstCard);
    // Polled, because both positions settle only after the layout has run. The left edges must
    // agree to the pixel.
    QTRY_COMPARE(inWindow(firstCard).left(), inWindow(heading).left());
}

void TestAdminPages::techOrderCreated()
{
    signIn("admin", "admin123");
    auto *page = new TechOrderScreen;
    // An empty page lies at the bottom, so the form can close itself after saving and leave the
    // navigator with something to show.
    stage_ = std::make_unique<Stage>(900, 800, new QWidget);
    stage_->nav()->push(page).then(stage_->nav(), [](const QVariant &) {}, [](const Failure &) {});
    // The form shows once its lists are there.
    QComboBox *doctor = nullptr;
    // The drop-down must hold more than one entry, because a single one could be just the empty
    // choice. The pointer is assigned on each try, as the form does not exist at first.
    QTRY_VERIFY((doctor = testenv::dropDown(page, "Doktor *")) && doctor->count() > 1);
    // Sent empty on purpose: the page must name the missing doctor and patient and stay open,
    // since the same form is filled in afterwards.
    click(button(page, "Yaratish"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Doktor va bemor majburiy"));
    doctor->setCurrentIndex(doctor->findData("998901112233"));
    testenv::field(page, "Bemor ismi *")->setText(" Karimova Dilnoza ");
    QComboBox *implant = testenv::dropDown(page, "Implant tizimi (ixtiyoriy)");
    QVERIFY(implant->count() > 1);
    implant->setCurrentIndex(1);
    // An hour and a minute below ten show whether both are padded with zeros: 9 and 7 must read
    // "09:07" on the button and in the stored order.
    page->setOperation(QDateTime(QDate::currentDate().addDays(3), QTime(9, 7)));
    QVERIFY(button(page, QStringLiteral("Operatsiya: %1 09:07").arg(QDate::currentDate().addDays(3).toString("dd.MM.yyyy"))));
    click(button(page, "Yaratish"));
    // The message is looked for at the navigator, because the form closes after a successful save
    // and could not show it any more.
    QTRY_VERIFY_WITH_TIMEOUT(currentSnack(stage_->nav()).contains(" yaratildi"), 5000);
    QTRY_VERIFY(!stage_->nav()->findChild<TechOrderScreen *>());
    const QJsonArray orders = get("/orders").value("orders").toArray();
    bool found = false;
    // Name and time must belong to the same order. The name is compared without the blanks typed
    // around it, and the time as part of the text, so more characters after the minutes do no
    // harm.
    for (const QJsonValue &o : orders)
        found = found || (o.toObject().value("patient_name") == "Karimova Dilnoza"
                          && o.toObject().value("operation_dt").toString().contains(
                              QDate::currentDate().addDays(3).toString("yyyy-MM-dd") + " 09:07"));
    QVERIFY(found);
}

// Creates a full QApplication, which the widgets in these tests need.
QTEST_MAIN(TestAdminPages)
#include "test_admin_pages.moc"
