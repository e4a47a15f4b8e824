/*
 * Drives the sign-in page against a local test server, from typed fields and clicks to the texts
 * shown, the requests recorded and the page that ends up on top. Before each test init starts a
 * server, resets the environment onto it and shows a new page in a Navigator; cleanup takes these
 * down again. A test scripts its replies first, then clicks, then waits with the QTRY macros,
 * because answers arrive through the event loop. Some tests delete the server or rebuild the
 * navigator midway, so both pointers have to stay either current or null.
 */
#include "api.h"
#include "screens/shell/login.h"
#include "screens/shell/shell.h"
#include "test_env.h"
#include "test_server.h"
#include "theme.h"
#include "widgets/navigator.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>

using namespace std::chrono_literals;
using testenv::button;
using testenv::field;

class TestLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init();
    void cleanup();

    void shortErrFitsOneLine_data();
    void shortErrFitsOneLine();
    void deviceTimeHasMicroseconds();

    void wrongPasswordShowsTheServersText();
    void unreachableServerNamesTheCheck();
    void malformedAnswerIsAConnectionProblem();
    void enterTwiceSendsOneSignIn();
    void loginIsTrimmedPasswordIsNot();
    void busyDisablesTheOtherActions();
    void successOpensTheShell();
    void closedPageIgnoresTheAnswer();

    void checkReportsEveryStep();
    void checkWithNoNetworkReportsThreeFailures();
    void staysLightInDarkMode();
    void errorBoxShowsItsWholeText_data();
    void errorBoxShowsItsWholeText();
    void reportHasNoCaretUntilClickedInto();

private:
    void showLogin();
    TestServer *server_ = nullptr;
    Navigator *nav_ = nullptr;
    // Guarded because the navigator disposes of the page when it is replaced. The pointer then
    // turns null by itself, which some tests use as proof that the page is gone.
    QPointer<LoginScreen> page_;
};

void TestLogin::init()
{
    server_ = new TestServer(this);
    testenv::reset(server_);
    // At this scale the 10 s limit of the connection check would shrink to 10 ms, so the tests
    // that run the check set a larger scale first.
    Api::I().setTimeScale(0.001);
    showLogin();
}

void TestLogin::cleanup()
{
    delete nav_;
    nav_ = nullptr;
    // A test that needs a dead server has already deleted it and set the pointer to null, and
    // deleting null does nothing.
    delete server_;
    server_ = nullptr;
    // A failed check returns from its test early, and some tests leave their dialog open on
    // purpose. One left over would be found by activeDialog in the next test.
    if (QWidget *dialog = testenv::activeDialog())
        delete dialog;
}

void TestLogin::showLogin()
{
    // Overwrites nav_ without deleting the old one, so a test that rebuilds the page deletes nav_
    // first. Rebuilding is how a test gets a page made under a changed theme or text scale.
    nav_ = new Navigator;
    nav_->resize(900, 700);
    page_ = new LoginScreen;
    nav_->replaceAll(page_);
    nav_->show();
}

void TestLogin::shortErrFitsOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString line = QString(59, 'a') + '\n';
    // Five lines of 59 letters and a break make 5 * 60 = 300 characters. The breaks at positions
    // 59 and 119 fall inside the first 160, so the expected text has spaces there.
    const QString long300 = (line + line + line + line + line).left(300);
    QString flat = long300;
    flat.replace('\n', ' ');
    QTest::newRow("300 chars, several lines") << long300 << flat.left(160) + QChar(0x2026);
    QTest::newRow("short with a break") << "Connection\nrefused" << "Connection refused";
    QTest::newRow("exactly 160") << QString(160, 'x') << QString(160, 'x');
    // One character over the limit: 160 are kept and the ellipsis is added on top, so the result
    // is again 161 long.
    QTest::newRow("161") << QString(161, 'x') << QString(160, 'x') + QChar(0x2026);
}

void TestLogin::shortErrFitsOneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(shortErr(text), expected);
}

void TestLogin::deviceTimeHasMicroseconds()
{
    const QDateTime t(QDate(2026, 3, 5), QTime(14, 5, 9));
    // QTime goes no finer than milliseconds, so the microseconds come as a separate number, padded
    // to six digits: 42 becomes 000042.
    QCOMPARE(deviceTimeText(t, 42), QStringLiteral("2026-03-05 14:05:09.000042"));
    QCOMPARE(deviceTimeText(t, 999999), QStringLiteral("2026-03-05 14:05:09.999999"));
}

void TestLogin::wrongPasswordShowsTheServersText()
{
    server_->on("POST", "/auth/login", Reply::json(401, {{"error", "Login yoki parol noto'g'ri"}}));
    field(page_, "Login (telefon)")->setText("998901112233");
    field(page_, "Parol")->setText("wrong");
    button(page_, "Kirish")->click();
    QTRY_COMPARE(page_->errorText(), QStringLiteral("Login yoki parol noto'g'ri"));
    QVERIFY(testenv::showsText(page_, "Login yoki parol noto'g'ri"));
    // A refusal leaves both fields as typed and the button enabled, so the user can correct one
    // character and try again.
    QCOMPARE(field(page_, "Login (telefon)")->text(), QStringLiteral("998901112233"));
    QCOMPARE(field(page_, "Parol")->text(), QStringLiteral("wrong"));
    QVERIFY(button(page_, "Kirish")->isEnabled());
    QVERIFY(!page_->isBusy());
}

void TestLogin::unreachableServerNamesTheCheck()
{
    // The address has to be copied while the server still exists. After the delete nothing listens
    // on that port and the connection fails.
    const QUrl url = server_->baseUrl();
    delete server_;
    server_ = nullptr;
    Api::I().setBaseUrl(url);
    button(page_, "Kirish")->click();
    QTRY_VERIFY(!page_->errorText().isEmpty());
    const QStringList lines = page_->errorText().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(QStringLiteral("Server bilan aloqa yo'q: ")));
    // The prefix alone is not enough: some reason has to follow it.
    QVERIFY(lines[0].size() > QStringLiteral("Server bilan aloqa yo'q: ").size());
    QCOMPARE(lines[1], QStringLiteral("\"Aloqa tekshiruvi\" tugmasini bosing."));
}

void TestLogin::malformedAnswerIsAConnectionProblem()
{
    // Readable JSON, but with no token in it. It has to be reported like a broken connection and
    // must not leave the Api signed in.
    server_->on("POST", "/auth/login", Reply::json({{"role", "doctor"}}));
    button(page_, "Kirish")->click();
    QTRY_VERIFY(page_->errorText().startsWith(QStringLiteral("Server bilan aloqa yo'q: ")));
    QVERIFY(!Api::I().authed());
}

void TestLogin::enterTwiceSendsOneSignIn()
{
    // The delay keeps the first request running while the second Return arrives.
    server_->on("POST", "/auth/login", Reply::json(401, {{"error", "x"}}).after(150ms));
    QLineEdit *password = field(page_, "Parol");
    password->setText("p");
    QTest::keyClick(password, Qt::Key_Return);
    QTest::keyClick(password, Qt::Key_Return);
    QTRY_COMPARE(page_->errorText(), QStringLiteral("x"));
    // A second request could still be on its way when the error appears, so it gets time to reach
    // the server before the count.
    QTest::qWait(50);
    QCOMPARE(server_->count("POST", "/auth/login"), 1);
}

void TestLogin::loginIsTrimmedPasswordIsNot()
{
    server_->on("POST", "/auth/login", Reply::json(401, {{"error", "x"}}));
    field(page_, "Login (telefon)")->setText("  998901112233 \t");
    // Spaces at the ends may belong to a password, so they have to reach the server, while those
    // around the login are cut.
    field(page_, "Parol")->setText(" secret ");
    button(page_, "Kirish")->click();
    // Waits for the request rather than the page, since taking element 0 below is valid only once
    // a request was recorded.
    QTRY_COMPARE(server_->count("POST", "/auth/login"), 1);
    const QJsonObject body = server_->requestsTo("POST", "/auth/login")[0].json();
    QCOMPARE(body.value("username").toString(), QStringLiteral("998901112233"));
    QCOMPARE(body.value("password").toString(), QStringLiteral(" secret "));
}

void TestLogin::busyDisablesTheOtherActions()
{
    server_->on("POST", "/auth/login", Reply::json(401, {{"error", "x"}}).after(200ms));
    button(page_, "Kirish")->click();
    // Checked with no wait after the click: the page has to be busy before control returns to the
    // event loop, or a second click could slip in.
    QVERIFY(page_->isBusy());
    QVERIFY(!button(page_, "Kirish")->isEnabled());
    QVERIFY(!button(page_, "Parolni unutdingizmi?")->isEnabled());
    QVERIFY(!button(page_, "Aloqa tekshiruvi")->isEnabled());
    QTRY_VERIFY(!page_->isBusy());
    QVERIFY(button(page_, "Parolni unutdingizmi?")->isEnabled());
}

void TestLogin::successOpensTheShell()
{
    server_->on("POST", "/auth/login", Reply::json({{"token", "t"}, {"role", "doctor"}, {"name", "Ali"}}));
    server_->on("GET", "/me", Reply::json({{"role", "doctor"}, {"name", "Ali"}}));
    button(page_, "Kirish")->click();
    QTRY_VERIFY(qobject_cast<Shell *>(nav_->top()));
    // The shell replaces the sign-in page instead of being pushed over it, so there is nothing to
    // go back to.
    QCOMPARE(nav_->depth(), 1);
    QTRY_VERIFY(page_.isNull()); // the sign-in page is gone for good
}

void TestLogin::closedPageIgnoresTheAnswer()
{
    // The delay makes sure the page is replaced before the answer comes.
    server_->on("POST", "/auth/login", Reply::json({{"token", "t"}, {"role", "doctor"}}).after(100ms));
    button(page_, "Kirish")->click();
    auto *other = new QWidget;
    nav_->replaceAll(other); // the page leaves while its request runs
    // The sign-in itself still completes and the session holds; only the page's own reaction,
    // opening the shell, has to be dropped.
    QTRY_VERIFY(Api::I().authed());
    QTest::qWait(50);
    QCOMPARE(nav_->top(), other);
    QVERIFY(page_.isNull());
}

void TestLogin::checkReportsEveryStep()
{
    Api::I().setTimeScale(0.2); // the check's 8 and 10 s become 1.6 and 2 s
    server_->on("GET", "/generate_204", Reply::raw(204, {}, {}));
    server_->on("GET", "/healthz", Reply::raw(200, "ok", "text/plain"));
    // The internet step is pointed at the test server too, so the test does not depend on a real
    // connection.
    QUrl internet = server_->siteUrl();
    internet.setPath("/generate_204");
    Api::I().setConnectivityUrl(internet);
    button(page_, "Aloqa tekshiruvi")->click();
    QVERIFY(page_->isBusy());
    QWidget *dialog = nullptr;
    // The macro evaluates this assignment again and again until it yields a dialog, so the pointer
    // is set once the wait ends. The inner parentheses mark the assignment as intended.
    QTRY_VERIFY((dialog = testenv::activeDialog()));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Aloqa tekshiruvi"));
    // A blank line separates the steps of the report, so each entry is one step: device time,
    // internet, DNS, server.
    const QStringList lines = dialog->findChild<QPlainTextEdit *>()->toPlainText().split("\n\n");
    QCOMPARE(lines.size(), 4);
    QVERIFY(QRegularExpression(R"(^Qurilma vaqti: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}$)").match(lines[0]).hasMatch());
    QCOMPARE(lines[1], QStringLiteral("Internet (google): OK (HTTP 204)"));
    QCOMPARE(lines[2], QStringLiteral("DNS 127.0.0.1: 127.0.0.1"));
    QCOMPARE(lines[3], QStringLiteral("Server: HTTP 200 ok"));
    QVERIFY(!page_->isBusy());
    // The fresh clients send no session header.
    for (const RecordedRequest &r : server_->requests())
        QVERIFY(!r.hasHeader("authorization"));
    QAbstractButton *close = button(dialog, "Yopish");
    QVERIFY(close);
    close->click();
    QTRY_VERIFY(!testenv::activeDialog());
}

void TestLogin::checkWithNoNetworkReportsThreeFailures()
{
    Api::I().setTimeScale(0.05);
    // Read before the server goes, so that the internet step meets a port on which nothing
    // listens.
    const quint16 closedPort = server_->port();
    delete server_;
    server_ = nullptr;
    Api::I().setConnectivityUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/generate_204").arg(closedPort)));
    // The .invalid domain is reserved and does not resolve, so the DNS step fails and the server
    // step with it.
    QVERIFY(Api::I().setBaseUrl(QUrl("https://no-such-host.invalid/api/v1")));
    button(page_, "Aloqa tekshiruvi")->click();
    QWidget *dialog = nullptr;
    // Failing name lookups may be slow on some machines, so this wait is longer than the 5 s QTRY
    // default.
    QTRY_VERIFY_WITH_TIMEOUT((dialog = testenv::activeDialog()), 10000);
    const QStringList lines = dialog->findChild<QPlainTextEdit *>()->toPlainText().split("\n\n");
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith("Qurilma vaqti: "));
    QVERIFY(lines[1].startsWith(QStringLiteral("Internet (google): XATO — ")));
    QVERIFY(lines[2].startsWith(QStringLiteral("DNS no-such-host.invalid: XATO — ")));
    QVERIFY(lines[3].startsWith(QStringLiteral("Server: XATO — ")));
}

void TestLogin::staysLightInDarkMode()
{
    overridePlatformBrightness(true);
    themeModeNotifier().setValue(ThemeMode::Dark);
    ZorvelApp::applyTheme();
    QVERIFY(paletteDark);
    // The page from init was built in the light theme. Only one built after the switch shows
    // whether dark mode leaks into it.
    delete nav_;
    showLogin();
    QApplication::processEvents();
    QLineEdit *login = field(page_, "Login (telefon)");
    const QImage shot = login->grab().toImage();
    // Painted pixels are compared, not palette entries, so a colour from any source would be
    // noticed.
    QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::white));
    const QImage kirish = button(page_, "Kirish")->grab().toImage();
    QCOMPARE(kirish.pixelColor(4, kirish.height() / 2), QColor(0xFF0B2E4A)); // light primary
    // The theme is shared by the whole process and outlasts the page, so it is put back here.
    themeModeNotifier().setValue(ThemeMode::System);
    overridePlatformBrightness(false);
    ZorvelApp::applyTheme();
}

void TestLogin::errorBoxShowsItsWholeText_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("serverDown");
    // Two widths, two scales and two causes give eight rows.
    for (const int width : {1280, 480}) {
        for (const double scale : {1.0, 1.3}) {
            QTest::addRow("server down, %d wide, scale %.1f", width, scale) << width << scale << true;
            QTest::addRow("switched-off account, %d wide, scale %.1f", width, scale) << width << scale << false;
        }
    }
}

// Every line of the error box stays in view: the hint line naming the check, and a
// refusal that wraps onto a second line.
void TestLogin::errorBoxShowsItsWholeText()
{
    QFETCH(int, width);
    QFETCH(double, scale);
    QFETCH(bool, serverDown);
    // Set before the page is rebuilt, so that its widgets are made at this scale.
    setTextScale(scale);
    delete nav_;
    showLogin();
    nav_->resize(width, 820);
    if (serverDown) {
        const QUrl url = server_->baseUrl();
        delete server_;
        server_ = nullptr;
        Api::I().setBaseUrl(url);
    } else {
        server_->on("POST", "/auth/login",
                    Reply::json(403, {{"error", "Hisobingiz o'chirilgan. Administratorga murojaat qiling."}}));
    }
    button(page_, "Kirish")->click();
    QTRY_VERIFY(!page_->errorText().isEmpty());
    QLabel *text = nullptr;
    for (QLabel *label : page_->findChildren<QLabel *>()) {
        // The label is found by its accessible name, as its text differs between the two causes.
        if (label->accessibleName() == "Xato")
            text = label;
    }
    QVERIFY(text);
    // A lower bound only: the unreachable server gives two lines split by a break, while the
    // refusal is one line that may wrap. The heightForWidth check covers the wrapping.
    const int lines = serverDown ? 2 : 1;
    const int lineHeight = QFontMetrics(text->font()).lineSpacing();
    // The layout settles only after the text was set, so the height is polled instead of read
    // once.
    QTRY_VERIFY2(text->height() >= text->heightForWidth(text->width()),
                 qPrintable(QStringLiteral("%1 high, the text needs %2").arg(text->height())
                                .arg(text->heightForWidth(text->width()))));
    QVERIFY(text->height() >= lines * lineHeight);
    // Nothing of it is clipped by the box, the box by the card, the card by the page.
    QWidget *box = text->parentWidget();
    QWidget *card = box->parentWidget();
    // A widget's geometry is given in its parent's coordinates, so each one is compared with the
    // rect of its direct parent.
    QVERIFY(box->rect().contains(text->geometry()));
    QVERIFY(card->rect().contains(box->geometry()));
    QVERIFY(page_->rect().contains(card->geometry()));
    // The button under the box is not covered by it.
    QVERIFY(button(page_, "Kirish")->geometry().top() >= box->geometry().bottom());
    setTextScale(1.0);
}

void TestLogin::reportHasNoCaretUntilClickedInto()
{
    Api::I().setTimeScale(0.2);
    server_->on("GET", "/generate_204", Reply::raw(204, {}, {}));
    server_->on("GET", "/healthz", Reply::raw(200, "ok", "text/plain"));
    QUrl internet = server_->siteUrl();
    internet.setPath("/generate_204");
    Api::I().setConnectivityUrl(internet);
    // A widget can hold the focus only in an active window, and the focus is what this test looks
    // at.
    QApplication::setActiveWindow(nav_);
    button(page_, "Aloqa tekshiruvi")->click();
    QWidget *dialog = nullptr;
    QTRY_VERIFY((dialog = testenv::activeDialog()));
    auto *report = dialog->findChild<QPlainTextEdit *>();
    QVERIFY(report);
    QAbstractButton *close = button(dialog, "Yopish");
    // With the focus on the button, the report shows no caret when the dialog opens.
    QTRY_VERIFY(close->hasFocus());
    QVERIFY(!report->hasFocus());
    // Still selectable: a click puts the caret in, and a drag selects for copying.
    QVERIFY(report->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The click goes to the viewport, because that is the child of a text edit that receives its
    // mouse events.
    QTest::mouseClick(report->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QTRY_VERIFY(report->hasFocus());
    close->click();
    QTRY_VERIFY(!testenv::activeDialog());
}

QTEST_MAIN(TestLogin)
#include "test_login.moc"
