/*
 * Drives the password reset page from the sign-in screen through a scripted server: ask for a code
 * by phone number, then send the code with a new password. Each test, and each data row, gets a
 * fresh server and navigator. Replies are registered on the server before the click that triggers
 * the request, and the page is then judged by its step, its texts and the requests the server
 * recorded. Step 0 asks for the phone, step 1 for the code and password. Answers arrive through
 * the event loop, so the tests poll for the first visible effect before checking the rest.
 */
#include "api.h"
#include "screens/shell/login.h"
#include "screens/shell/reset_password.h"
#include "test_env.h"
#include "test_server.h"
#include "widgets/busy_button.h"
#include "widgets/navigator.h"
#include "widgets/snack.h"
#include "theme.h"
#include "zorvel_app.h"

#include <QLabel>
#include <QLineEdit>

using namespace std::chrono_literals;
using testenv::button;
using testenv::field;
using testenv::showsText;

namespace {
// These labels are the keys by which field() finds inputs, so they must match the page's wording
// exactly.
const QString kPhone = QStringLiteral("Telefon (login)");
const QString kCode = QStringLiteral("Telegram kodi (6 raqam)");
const QString kPassword = QStringLiteral("Yangi parol (kamida 6 belgi)");
// Expected for a dropped connection at either step, and for any failed code request, even one
// where the server gave its own error text.
const QString kNoConnection = QStringLiteral("Server bilan aloqa yo'q");
const QString kNeedBoth = QStringLiteral("Kod va yangi parol (kamida 6 belgi) kerak");
} // namespace

class TestResetPassword : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void openedFromSignInWithTheLogin_data();
    void openedFromSignInWithTheLogin();
    void blankPhoneSendsNothing_data();
    void blankPhoneSendsNothing();
    void codeRequestMessage_data();
    void codeRequestMessage();
    void codeRequestFailureReadsNoConnection_data();
    void codeRequestFailureReadsNoConnection();
    void busyWhileRequesting();
    void confirmNeedsCodeAndSixCharacters_data();
    void confirmNeedsCodeAndSixCharacters();
    void wrongCodeKeepsStepAndPassword();
    void confirmWithoutConnection();
    void resendReplacesMessage();
    void successReturnsToSignIn();
    void closedWhileWaiting();
    void textsReadableInBothThemes_data();
    void textsReadableInBothThemes();

private:
    void open(const QString &login);
    void toStepOne();
    // Looked up afresh on each call and null whenever another screen is on top, for instance after
    // going back or after a successful reset.
    ResetPasswordScreen *page() const { return qobject_cast<ResetPasswordScreen *>(nav_->top()); }
    void click(const QString &text);

    // Both live for one test: init() makes them and cleanup() deletes them.
    TestServer *server_ = nullptr;
    Navigator *nav_ = nullptr;
};

void TestResetPassword::initTestCase()
{
    testenv::init();
}

// Qt Test runs this before every test function and every data row. The server must exist before
// testenv::reset() receives it, and both come before the sign-in screen that the navigator starts
// with.
void TestResetPassword::init()
{
    server_ = new TestServer(this);
    testenv::reset(server_);
    Api::I().setTimeScale(0.01);
    nav_ = new Navigator;
    nav_->resize(900, 760);
    nav_->replaceAll(new LoginScreen);
    static_cast<QWidget *>(nav_)->show();
}

// The screens go first, so none of them outlives the server it was talking to. Deleting the server
// here also detaches it from its parent, the test object, which will not delete it again.
void TestResetPassword::cleanup()
{
    delete nav_;
    nav_ = nullptr;
    delete server_;
    server_ = nullptr;
}

void TestResetPassword::click(const QString &text)
{
    QAbstractButton *b = button(nav_->top(), text);
    QVERIFY2(b, qPrintable("no button " + text));
    QTest::mouseClick(b, Qt::LeftButton);
}

// Takes the user's route: the login typed at sign-in is what the reset page starts from. Depth 2
// means the sign-in screen is still underneath, ready for going back.
void TestResetPassword::open(const QString &login)
{
    field(nav_->top(), "Login (telefon)")->setText(login);
    click("Parolni unutdingizmi?");
    QVERIFY(page());
    QCOMPARE(nav_->depth(), 2);
}

// Leaves the page on step 1 with phone 998901234567, the message "Kod yuborildi" showing and one
// request_reset already recorded. Tests that count those requests must include this one.
void TestResetPassword::toStepOne()
{
    server_->on("POST", "/auth/request_reset", Reply::json({{"message", "Kod yuborildi"}}));
    open("998901234567");
    click("Kod yuborish");
    QTRY_COMPARE(page()->step(), 1);
}

void TestResetPassword::openedFromSignInWithTheLogin_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("phone");
    QTest::newRow("trimmed") << "  998901234567 " << "998901234567";
    // Three spaces trim to nothing, so the phone field starts empty.
    QTest::newRow("none") << "   " << "";
}

void TestResetPassword::openedFromSignInWithTheLogin()
{
    QFETCH(QString, login);
    QFETCH(QString, phone);
    open(login);
    QVERIFY(showsText(page(), "Parolni tiklash"));
    QVERIFY(showsText(page(), "Telefon raqamingizni kiriting — Telegram botga 6 xonali tiklash kodi yuboriladi."));
    QCOMPARE(field(page(), kPhone)->text(), phone);
    // The code input must not be findable until a code has been requested.
    QVERIFY(!field(page(), kCode));
    // Back at any time returns to sign-in.
    QTest::mouseClick(testenv::buttonNamed(page(), "Orqaga"), Qt::LeftButton);
    QVERIFY(qobject_cast<LoginScreen *>(nav_->top()));
}

void TestResetPassword::blankPhoneSendsNothing_data()
{
    QTest::addColumn<QString>("phone");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
}

void TestResetPassword::blankPhoneSendsNothing()
{
    QFETCH(QString, phone);
    open("");
    field(page(), kPhone)->setText(phone);
    click("Kod yuborish");
    // Compared without polling: the refusal has to appear during the click itself.
    QCOMPARE(page()->errorText(), QStringLiteral("Telefon raqamini kiriting"));
    // Gives a request sent by mistake time to reach the server; checking for zero at once could
    // pass too early.
    QTest::qWait(20);
    QCOMPARE(server_->requests().size(), 0);
    QCOMPARE(page()->step(), 0);
}

void TestResetPassword::codeRequestMessage_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("server's message") << QJsonObject{{"message", "Kod Telegram'ga yuborildi"}}
                                      << "Kod Telegram'ga yuborildi";
    QTest::newRow("no message") << QJsonObject{} << "Agar akkaunt bo'lsa, Telegram'ga kod yuborildi.";
    // An explicit null must read the same as a missing key, falling back to the page's own
    // sentence.
    QTest::newRow("null message") << QJsonObject{{"message", QJsonValue::Null}}
                                  << "Agar akkaunt bo'lsa, Telegram'ga kod yuborildi.";
}

void TestResetPassword::codeRequestMessage()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, message);
    server_->on("POST", "/auth/request_reset", Reply::json(answer));
    open(" 998901234567 ");
    // Opening the page already trims the login, so the spaces are put back here to prove that
    // sending trims too.
    field(page(), kPhone)->setText("  998901234567  ");
    click("Kod yuborish");
    QTRY_COMPARE(page()->step(), 1);
    QVERIFY(showsText(page(), message));
    QVERIFY(field(page(), kCode));
    QVERIFY(field(page(), kPassword));
    QVERIFY(button(page(), "Parolni yangilash"));
    QVERIFY(button(page(), "Kodni qayta yuborish"));
    const RecordedRequest request = server_->requestsTo("POST", "/auth/request_reset").value(0);
    // Compared byte for byte, so an extra key or any added whitespace in the JSON fails.
    QCOMPARE(request.body, QByteArray("{\"phone\":\"998901234567\"}"));
    QVERIFY(!request.hasHeader("authorization")); // signed out
}

void TestResetPassword::codeRequestFailureReadsNoConnection_data()
{
    QTest::addColumn<Reply>("reply");
    // The server's own words are deliberately absent from the expected text: at this step a 404
    // reads the same as a lost connection. The confirm step differs and shows the server's error.
    QTest::newRow("server's refusal") << Reply::json(404, {{"error", "Bunday foydalanuvchi yo'q"}});
    QTest::newRow("server error") << Reply::json(500, {});
    QTest::newRow("connection dropped") << Reply::drop();
}

void TestResetPassword::codeRequestFailureReadsNoConnection()
{
    QFETCH(Reply, reply);
    server_->on("POST", "/auth/request_reset", reply);
    open("998901234567");
    click("Kod yuborish");
    QTRY_COMPARE(page()->errorText(), kNoConnection);
    QCOMPARE(page()->step(), 0);
    QVERIFY(!page()->isBusy());
    QCOMPARE(field(page(), kPhone)->text(), QStringLiteral("998901234567"));
}

void TestResetPassword::busyWhileRequesting()
{
    // The 150 ms delay holds the request open long enough to observe the busy state and press
    // Enter during it.
    server_->on("POST", "/auth/request_reset", Reply::json({}).after(150ms));
    open("998901234567");
    // This pointer is used again after the page reaches step 1, so the button has to survive the
    // change of step.
    auto *main = qobject_cast<BusyButton *>(button(page(), "Kod yuborish"));
    QVERIFY(main);
    QTest::mouseClick(main, Qt::LeftButton);
    QVERIFY(main->isBusy());
    QVERIFY(!main->isEnabled());
    // Enter in the field while busy sends nothing more.
    QTest::keyClick(field(page(), kPhone), Qt::Key_Return);
    QTRY_COMPARE(page()->step(), 1);
    // One request in all: the click's. A second would mean Enter got through while busy.
    QCOMPARE(server_->count("POST", "/auth/request_reset"), 1);
    QVERIFY(!main->isBusy());

    server_->on("POST", "/auth/request_reset", Reply::json({}).after(150ms));
    click("Kodni qayta yuborish");
    QVERIFY(!button(page(), "Kodni qayta yuborish")->isEnabled());
    QTRY_VERIFY(button(page(), "Kodni qayta yuborish")->isEnabled());
}

void TestResetPassword::confirmNeedsCodeAndSixCharacters_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sent");
    QTest::newRow("five characters") << "123456" << "12345" << false;
    QTest::newRow("six characters") << "123456" << "123456" << true;
    QTest::newRow("blank code") << "   " << "longpassword" << false;
    // The code is trimmed to 123456, but the password is not: " abcd " is four letters plus two
    // spaces, which makes six characters, and it is sent with its spaces.
    QTest::newRow("spaces around the password count") << " 123456 " << " abcd " << true;
}

void TestResetPassword::confirmNeedsCodeAndSixCharacters()
{
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(bool, sent);
    toStepOne();
    // A refusal is enough here, since the test looks at the request and not at what follows; it
    // also keeps the page from returning to sign-in.
    server_->on("POST", "/auth/confirm_reset", Reply::json(400, {{"error", "x"}}));
    field(page(), kCode)->setText(code);
    field(page(), kPassword)->setText(password);
    click("Parolni yangilash");
    if (!sent) {
        QCOMPARE(page()->errorText(), kNeedBoth);
        QTest::qWait(20);
        QCOMPARE(server_->count("POST", "/auth/confirm_reset"), 0);
        return;
    }
    QTRY_COMPARE(server_->count("POST", "/auth/confirm_reset"), 1);
    const QByteArray body = server_->requestsTo("POST", "/auth/confirm_reset").value(0).body;
    // The key order matters because the bodies are compared as text. QJsonObject would write its
    // keys sorted, with code first, whereas phone is expected first.
    const QString expected = QStringLiteral("{\"phone\":\"998901234567\",\"code\":\"%1\",\"new_password\":\"%2\"}")
                                 .arg(code.trimmed(), password);
    QCOMPARE(QString::fromUtf8(body), expected);
}

void TestResetPassword::wrongCodeKeepsStepAndPassword()
{
    toStepOne();
    server_->on("POST", "/auth/confirm_reset", Reply::json(400, {{"error", "Kod noto'g'ri yoki eskirgan"}}));
    field(page(), kCode)->setText("000000");
    field(page(), kPassword)->setText("yangiparol");
    click("Parolni yangilash");
    QTRY_COMPARE(page()->errorText(), QStringLiteral("Kod noto'g'ri yoki eskirgan"));
    QCOMPARE(page()->step(), 1);
    // A mistyped code should not cost the user the password already entered, which also stays
    // masked.
    QCOMPARE(field(page(), kPassword)->text(), QStringLiteral("yangiparol"));
    QCOMPARE(field(page(), kPassword)->echoMode(), QLineEdit::Password);
    QVERIFY(!page()->isBusy());
}

void TestResetPassword::confirmWithoutConnection()
{
    toStepOne();
    server_->on("POST", "/auth/confirm_reset", Reply::drop());
    field(page(), kCode)->setText("123456");
    field(page(), kPassword)->setText("yangiparol");
    click("Parolni yangilash");
    QTRY_COMPARE(page()->errorText(), kNoConnection);
    QCOMPARE(page()->step(), 1);
}

void TestResetPassword::resendReplacesMessage()
{
    toStepOne();
    QVERIFY(showsText(page(), "Kod yuborildi"));
    server_->on("POST", "/auth/request_reset", Reply::json({{"message", "Yangi kod yuborildi"}}));
    click("Kodni qayta yuborish");
    QTRY_VERIFY(showsText(page(), "Yangi kod yuborildi"));
    QCOMPARE(page()->step(), 1);
    // One request from toStepOne() and one from the resend.
    QCOMPARE(server_->count("POST", "/auth/request_reset"), 2);
}

void TestResetPassword::successReturnsToSignIn()
{
    toStepOne();
    server_->on("POST", "/auth/confirm_reset", Reply::json({{"ok", true}}));
    field(page(), kCode)->setText("123456");
    field(page(), kPassword)->setText("yangiparol");
    click("Parolni yangilash");
    // From here page() is null, so the remaining checks go through nav_->top(). Depth 1 shows that
    // the reset page was removed and not covered by a second sign-in screen.
    QTRY_VERIFY(qobject_cast<LoginScreen *>(nav_->top()));
    QCOMPARE(nav_->depth(), 1);
    QCOMPARE(currentSnack(nav_), QStringLiteral("Parol yangilandi. Endi kiring."));
    // Nothing is filled in and no sign-in is made.
    QCOMPARE(field(nav_->top(), "Parol")->text(), QString());
    QCOMPARE(server_->count("POST", "/auth/login"), 0);
    QVERIFY(!Api::I().authed());
}

void TestResetPassword::closedWhileWaiting()
{
    // The delay lets the page be closed while its request is still unanswered.
    server_->on("POST", "/auth/request_reset", Reply::json({}).after(80ms));
    open("998901234567");
    // QPointer turns null when the page is destroyed, which is how the test sees that it was
    // really deleted and not just hidden.
    QPointer<ResetPasswordScreen> closing = page();
    click("Kod yuborish");
    QTest::mouseClick(testenv::buttonNamed(page(), "Orqaga"), Qt::LeftButton);
    QTRY_VERIFY(!closing);
    QTRY_COMPARE(server_->count("POST", "/auth/request_reset"), 1);
    // Longer than the 80 ms delay, so the answer comes due after the page is gone; it must neither
    // crash nor change the screen.
    QTest::qWait(150); // the answer comes to nothing
    QVERIFY(qobject_cast<LoginScreen *>(nav_->top()));
}

void TestResetPassword::textsReadableInBothThemes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The error line and the code message in the theme's red and green, which read at
// 4.5:1 or more on the page's background in either theme.
void TestResetPassword::textsReadableInBothThemes()
{
    QFETCH(bool, dark);
    // The mode is set first because applyTheme() follows it, and the reset page is then opened
    // under the chosen theme.
    themeModeNotifier().setValue(dark ? ThemeMode::Dark : ThemeMode::Light);
    ZorvelApp::applyTheme();
    const Palette &p = dark ? Palette::dark() : Palette::light();
    toStepOne();
    click("Parolni yangilash"); // nothing typed: the error line
    QTRY_VERIFY(!page()->errorText().isEmpty());
    const QList<QLabel *> labels = page()->findChildren<QLabel *>();
    // Both start as invalid colours, so a label that is not found fails the comparison below.
    QColor error;
    QColor message;
    for (QLabel *label : labels) {
        // Qt may apply style and palette changes as late as polishing, so the colour is read after
        // forcing it.
        label->ensurePolished();
        // The labels are told apart by accessible name, which does not depend on the message
        // shown.
        if (label->accessibleName() == "Xato")
            error = label->palette().color(QPalette::WindowText);
        else if (label->accessibleName() == "Xabar")
            message = label->palette().color(QPalette::WindowText);
    }
    QCOMPARE(error, p.danger);
    QCOMPARE(message, p.success);
    QVERIFY(contrastRatio(error, p.background) >= 4.5);
    QVERIFY(contrastRatio(message, p.background) >= 4.5);
    // The mode is shared by the whole process and init() does not set it, so it is put back for
    // the tests that follow.
    themeModeNotifier().setValue(ThemeMode::System);
    ZorvelApp::applyTheme();
}

QTEST_MAIN(TestResetPassword)
#include "test_reset_password.moc"
