// The program as a desktop program: where its window goes and what it remembers, one
// running program per user, its version and About dialog, its log, and the shell and
// sign-in page at the sizes small and scaled screens give.

#include "api.h"
#include "core/app_log.h"
#include "core/app_version.h"
#include "core/single_instance.h"
#include "core/window_place.h"
#include "screens/shell/about_dialog.h"
#include "screens/shell/login.h"
#include "screens/shell/menu_screen.h"
#include "screens/shell/pages.h"
#include "screens/shell/shell.h"
#include "screens/shell/shell_nav.h"
#include "test_env.h"
#include "test_server.h"
#include "widgets/navigator.h"
#include "widgets/search_row.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QRegularExpression>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using testenv::await;
using testenv::button;
using testenv::buttonNamed;
using testenv::showsText;

namespace {

// A socket file as a crashed program leaves it: bound once, nobody listening.
bool leaveStaleSocket(const QString &path)
{
    // Binding a Unix socket creates its file, and closing the descriptor does not remove it. The
    // file left behind has no listener, so a connection to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // sun_path must also hold the ending zero, hence >= and not >. A path exactly as long as the
    // array is refused, not cut short, since a cut path would bind a different file.
    if (size_t(name.size()) >= sizeof(address.sun_path)) {
        ::close(fd);
        return false;
    }
    // The braces above zeroed the whole structure, so the byte after the copied name is already
    // the terminator.
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    // Both are needed: the tests want the leftover file itself on disk, not just a bind that
    // succeeded.
    return bound && QFile::exists(path);
}

// A file that cannot be opened reads as empty text. A check that something is absent therefore
// means little alone; pair it with one that finds expected text, or that the file exists.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. init() and cleanup() run around every row, so each row gets its own
// server, folder and, where it calls startShell(), window.
class TestDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstWindowFitsTheScreen_data();
    void firstWindowFitsTheScreen();
    void rememberedWindowKeptOnScreen_data();
    void rememberedWindowKeptOnScreen();
    void windowRemembersItsPlace();

    void secondStartRaisesTheFirst();
    void staleSocketDoesNotBlockStart();

    void versionShownInMenuAndAbout();
    void aboutFromSidebarFooterCopies();

    void logRotatesBySize();
    void logScrubsSecrets_data();
    void logScrubsSecrets();
    void logAfterSignInResetAndUploadHoldsNoSecret();

    void wideningFromMenuOpensFirstPage_data();
    void wideningFromMenuOpensFirstPage();

    void signInCardKeepsItsWidthForLongError();
    void connectionReportCopiesTextAndLogPath();

    void iconOnlyButtonsAreNamed_data();
    void iconOnlyButtonsAreNamed();
    void reloadAndSearchKeys_data();
    void reloadAndSearchKeys();

private:
    // Signs in as `role` and leaves app_ shown and active at `width` by 800, with the shell
    // loaded. The width decides the layout under test, such as 600 for the bottom tabs and 1200
    // for the sidebar.
    void startShell(const QString &role, int width);
    // Null without a window, and also while the navigator's top page is something other than the
    // shell. It is looked up on each call, so no pointer to a replaced shell is kept.
    Shell *shell() const { return app_ ? qobject_cast<Shell *>(app_->navigator()->top()) : nullptr; }

    TestServer *server_ = nullptr;
    // Stays null in tests that build their own windows; cleanup() deletes it either way, as
    // deleting null does nothing.
    ZorvelApp *app_ = nullptr;
    // Holds what a test writes to disk: the log, the instance socket and the file to upload. It
    // goes away with its content after each row.
    QTemporaryDir *dir_ = nullptr;
};

void TestDesktop::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
}

void TestDesktop::init()
{
    // The parent is only a backstop: cleanup() deletes the server after each row, so routes and
    // recorded requests do not carry over.
    server_ = new TestServer(this);
    testenv::reset(server_);
    Api::I().setTimeScale(0.01);
    dir_ = new QTemporaryDir;
    QVERIFY(dir_->isValid());
}

void TestDesktop::cleanup()
{
    // The window goes first, while the server it talks to still exists. The folder goes last,
    // after the log inside it has been closed.
    delete app_;
    app_ = nullptr;
    // An empty factory takes back the page that reloadAndSearchKeys() installs. The setting is
    // global and would otherwise reach the tests after it.
    setPageFactory(PageId::Dashboard, {});
    AppLog::close();
    AppLog::setConsole(false);
    // Lets the event loop run what closing the window left queued before the server is deleted.
    QTest::qWait(5);
    delete server_;
    server_ = nullptr;
    delete dir_;
    dir_ = nullptr;
}

void TestDesktop::startShell(const QString &role, int width)
{
    testenv::signIn(*server_, role);
    // Marks the onboarding sheet as already seen. It has to be stored before the window is built,
    // or the sheet could cover the shell and take the focus.
    QSettings().setValue(QStringLiteral("onboarding_v1_seen"), true);
    app_ = new ZorvelApp;
    app_->resize(width, 800);
    app_->show();
    // Focus checks and key presses need an active window; a widget in an inactive one does not
    // report hasFocus().
    QApplication::setActiveWindow(app_);
    QVERIFY(QTest::qWaitForWindowExposed(app_));
    QVERIFY(shell());
    // The shell can be on screen before its start-up loading is done, so tests begin only when it
    // reports ready.
    QTRY_VERIFY(shell()->isReady());
}

// --- Where the window goes ------------------------------------------------------

void TestDesktop::firstWindowFitsTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("window");
    // The size made for is 1280x820, cut to the space there is and centred in the rest: x is (1366
    // - 1280) / 2 = 43, and the height falls to 768, which leaves y at 0.
    QTest::newRow("1366x768: as wide as made for, as high as there is")
        << QRect(0, 0, 1366, 768) << QRect(43, 0, 1280, 768);
    // The offset of the area counts as well: y starts at 27, below the panel, and the height is
    // the remaining 741.
    QTest::newRow("1366x768 under a 27 px panel") << QRect(0, 27, 1366, 741) << QRect(43, 27, 1280, 741);
    // Here only the height has room to spare: y is (860 - 820) / 2 = 20.
    QTest::newRow("1280x860 at 100 %") << QRect(0, 0, 1280, 860) << QRect(0, 20, 1280, 820);
    // 130 %: the same screen gives 985x662 device-independent pixels.
    QTest::newRow("1280x860 at 130 %") << QRect(0, 0, 985, 662) << QRect(0, 0, 985, 662);
    QTest::newRow("1920x1080: the size made for, centred") << QRect(0, 0, 1920, 1080) << QRect(320, 130, 1280, 820);
    // Centring is relative to the screen's own left edge: 1920 + 43 = 1963.
    QTest::newRow("a second screen to the right") << QRect(1920, 0, 1366, 768) << QRect(1963, 0, 1280, 768);
}

void TestDesktop::firstWindowFitsTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(QRect, window);
    const QRect placed = firstWindowGeometry(available);
    QCOMPARE(placed, window);
    // Holds for every row, whatever its expected numbers: no part of the first window lies outside
    // the usable area.
    QVERIFY(available.contains(placed));
}

void TestDesktop::rememberedWindowKeptOnScreen_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<QRect>("kept");
    // The height of 738 is the usable area, less than the full 768, so a kept window also stays
    // clear of panels.
    const QRect laptop(0, 0, 1366, 738);
    const QRect monitor(1366, 0, 1920, 1050);
    QTest::newRow("inside: as it was") << QRect(100, 50, 900, 600) << QList<QRect>{laptop} << QRect(100, 50, 900, 600);
    QTest::newRow("larger than the screen now: cut to it")
        << QRect(0, 0, 1900, 1000) << QList<QRect>{laptop} << QRect(0, 0, 1366, 738);
    // The height is cut from 800 to 738, then the window moves left until its right edge meets the
    // screen's: 1366 - 1200 = 166. The width fits and is kept.
    QTest::newRow("on a monitor that is gone: onto the first screen")
        << QRect(1500, 100, 1200, 800) << QList<QRect>{laptop} << QRect(166, 0, 1200, 738);
    // The same saved place as the row above, but now an area contains it, so it must come back
    // untouched.
    QTest::newRow("on the second monitor: stays there")
        << QRect(1500, 100, 1200, 800) << QList<QRect>{laptop, monitor} << QRect(1500, 100, 1200, 800);
    // The size fits, so only the position changes: 738 - 600 = 138 is the lowest top edge that
    // keeps the bottom on screen.
    QTest::newRow("half off the bottom: moved up") << QRect(200, 500, 800, 600) << QList<QRect>{laptop}
                                                 << QRect(200, 138, 800, 600);
}

void TestDesktop::rememberedWindowKeptOnScreen()
{
    QFETCH(QRect, saved);
    QFETCH(QList<QRect>, areas);
    QFETCH(QRect, kept);
    QCOMPARE(keptOnScreen(saved, areas), kept);
}

void TestDesktop::windowRemembersItsPlace()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    {
        ZorvelApp first;
        // With no place stored yet, a new window has to use the first-run rule.
        QCOMPARE(first.geometry(), firstWindowGeometry(available));
        QVERIFY(!first.restoredMaximized());
        // The place must itself fit the screen the test runs on, or the next window would be moved
        // or cut. From the area's corner it needs 510 by 600 pixels.
        first.setGeometry(QRect(available.topLeft() + QPoint(10, 20), QSize(500, 580)));
        // Stores the place explicitly, so the test does not depend on how the window is closed.
        // The next window reads it while being built.
        first.savePlacement();
    }
    ZorvelApp second;
    QCOMPARE(second.geometry(), QRect(available.topLeft() + QPoint(10, 20), QSize(500, 580)));
    QVERIFY(!second.restoredMaximized());

    // A place remembered on a larger screen, or on one that is gone, comes back inside this one.
    QSettings().setValue(QStringLiteral("window_geometry"), QRect(5000, 4000, 3000, 2000));
    // Written by hand, so these two keys are fixed by the test: renaming them in the program means
    // changing them here, and places users have stored would be lost.
    QSettings().setValue(QStringLiteral("window_maximized"), true);
    ZorvelApp third;
    QVERIFY(available.contains(third.geometry()));
    QVERIFY(third.restoredMaximized());
}

// --- One program per user ---------------------------------------------------------

void TestDesktop::secondStartRaisesTheFirst()
{
    // A socket in the test's own folder keeps it apart from a copy of the program that is really
    // running for this user.
    const QString name = dir_->filePath(QStringLiteral("zorvel.socket"));
    SingleInstance first(name);
    // The result has two levels: ok() says the claim could be settled, and the value says who owns
    // the name. Being second is a normal answer of false, not an error.
    auto claimed = await(first.claim());
    QVERIFY(claimed.ok());
    QVERIFY(*claimed.value);
    QVERIFY(first.isListening());
    // The spy must be in place before the second claim, since that claim is what makes the first
    // instance emit the signal.
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    SingleInstance second(name);
    auto again = await(second.claim());
    QVERIFY(again.ok());
    QVERIFY(!*again.value); // the second start ends ...
    QVERIFY(!second.isListening());
    QTRY_COMPARE(raised.size(), 1); // ... and the first raises its window

    // The program's window comes to the front when asked.
    ZorvelApp root;
    root.show();
    // Minimised first, so that the check after the third start can pass only if the window was
    // really brought back.
    root.showMinimized();
    QObject::connect(&first, &SingleInstance::raiseRequested, &root, &ZorvelApp::bringToFront);
    // A new claimant is needed because the raise request is sent by a start that finds the name
    // taken.
    SingleInstance third(name);
    QVERIFY(!*await(third.claim()).value);
    QTRY_VERIFY(!root.isMinimized());
    QVERIFY(root.isVisible());
}

void TestDesktop::staleSocketDoesNotBlockStart()
{
    const QString name = dir_->filePath(QStringLiteral("zorvel.socket"));
    // The path now exists with nobody behind it. Taking the file's mere existence as a running
    // program would keep every later start out after a crash.
    QVERIFY(leaveStaleSocket(name));
    SingleInstance first(name);
    auto claimed = await(first.claim());
    QVERIFY(claimed.ok());
    QVERIFY(*claimed.value);
    QVERIFY(first.isListening());
    // And it answers the next start.
    SingleInstance second(name);
    // Proves that the first instance listens at this very path, not merely that it got past the
    // old file.
    QVERIFY(!*await(second.claim()).value);
}

// --- Version and About --------------------------------------------------------------

void TestDesktop::versionShownInMenuAndAbout()
{
    // The expected version comes in as a macro from the build, so the test holds no number that
    // must be raised with each release.
    QCOMPARE(appVersion(), QStringLiteral(ZORVEL_TEST_VERSION));
    // Opened before the dialog is built, so that there is a log path for it to show.
    QVERIFY(AppLog::open(dir_->path()));
    startShell("worker", 600);
    QAbstractButton *menuTab = nullptr;
    for (TabButton *tab : shell()->findChildren<TabButton *>()) {
        // The shell may hold tabs of layouts that are not showing, so the text alone is not
        // enough; isVisibleTo() picks the tab the user can see.
        if (tab->text() == "Menyu" && tab->isVisibleTo(shell()))
            menuTab = tab;
    }
    QVERIFY(menuTab);
    menuTab->click();
    auto *menu = qobject_cast<MenuScreen *>(shell()->currentPage());
    QVERIFY(menu);
    QVERIFY(showsText(menu, "Zorvel platforma · v" + appVersion()));
    QAbstractButton *about = button(menu, "Dastur haqida");
    QVERIFY(about);
    about->click();
    QWidget *dialog = nullptr;
    // The assignment sits inside the polled condition, so each try asks again and the last answer
    // stays in `dialog`. The click has already returned by then, so the dialog must open without
    // blocking its caller.
    QTRY_VERIFY((dialog = testenv::activeDialog()));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Dastur haqida"));
    QVERIFY(showsText(dialog, "Versiya: " + appVersion()));
    QVERIFY(showsText(dialog, "Server: " + Api::I().baseUrl().toString()));
    QVERIFY(showsText(dialog, "Qt: " + QString::fromLatin1(qVersion())));
    QVERIFY(showsText(dialog, "Jurnal fayli: " + AppLog::filePath()));
    QAbstractButton *close = button(dialog, "Yopish");
    // The focus starts on the closing button, so Enter or Space cannot set off something else.
    // Waiting for it also ensures the dialog is ready for the Escape key.
    QTRY_VERIFY(close->hasFocus());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!testenv::activeDialog());
}

void TestDesktop::aboutFromSidebarFooterCopies()
{
    startShell("doctor", 1200);
    QVERIFY(showsText(shell(), "Zorvel platforma · v" + appVersion()));
    QAbstractButton *about = buttonNamed(shell(), "Dastur haqida");
    QVERIFY(about);
    // The button shows only an icon, so what a screen reader says must match what the mouse user
    // reads.
    QCOMPARE(about->toolTip(), about->accessibleName());
    about->click();
    QWidget *dialog = nullptr;
    QTRY_VERIFY((dialog = testenv::activeDialog()));
    // Cleared first, so the text compared below can only have come from the click.
    QGuiApplication::clipboard()->clear();
    button(dialog, "Nusxa olish")->click();
    QVERIFY(dialog->isVisible()); // copying keeps the dialog open
    QCOMPARE(QGuiApplication::clipboard()->text(), aboutText());
    QVERIFY(aboutText().contains("Versiya: " + appVersion()));
    QVERIFY(showsText(dialog, "Nusxa olindi"));
    button(dialog, "Yopish")->click();
    QTRY_VERIFY(!testenv::activeDialog());
}

// --- The log ------------------------------------------------------------------------

void TestDesktop::logRotatesBySize()
{
    // The limits are small on purpose: 2048 bytes a file and three files, counting the one being
    // written.
    QVERIFY(AppLog::open(dir_->path(), 2048, 3));
    const QString path = AppLog::filePath();
    // The texts alone come to 9690 bytes, while three files hold at most 6144. However short the
    // log's own prefix is, the earliest lines must be dropped.
    for (int i = 0; i < 200; ++i)
        AppLog::write("app", QStringLiteral("line %1 ").arg(i) + QString(40, QLatin1Char('x')));
    QVERIFY(QFileInfo(path).size() <= 2048);
    QVERIFY(QFile::exists(path + ".1"));
    QVERIFY(QFile::exists(path + ".2"));
    QVERIFY(!QFile::exists(path + ".3")); // three files in all
    QVERIFY(QFileInfo(path + ".1").size() <= 2048);
    // Writing always goes to the file without a suffix, so the newest line is there; a higher
    // suffix means older lines.
    QVERIFY(readAll(path).contains("line 199 "));
    QVERIFY(!readAll(path + ".2").contains("line 0 ")); // the oldest went
}

void TestDesktop::logScrubsSecrets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("secret");
    // The rows cover the shapes a secret takes in a message: a header, a query, JSON, and a key
    // followed by an equals sign or a colon.
    QTest::newRow("bearer header") << "Authorization: Bearer tok-abc123" << "tok-abc123";
    QTest::newRow("query") << "GET /orders?token=tok-q1 200" << "tok-q1";
    QTest::newRow("json password") << R"({"password": "hunter2"})" << "hunter2";
    QTest::newRow("reset code") << "code=482913 rejected" << "482913";
    // This value has a colon of its own, the same sign that parts it from its key.
    QTest::newRow("bot token") << "bot_token: 12345:AAE-bot" << "12345:AAE-bot";
}

void TestDesktop::logScrubsSecrets()
{
    QFETCH(QString, text);
    QFETCH(QString, secret);
    QVERIFY(!AppLog::scrub(text).contains(secret));
}

void TestDesktop::logAfterSignInResetAndUploadHoldsNoSecret()
{
    QVERIFY(AppLog::open(dir_->path()));
    const QString token = QStringLiteral("tok-Zq81secret");
    const QString password = QStringLiteral("Parol#2718");
    const QString code = QStringLiteral("731904");
    server_->on("POST", "/auth/login", Reply::json({{"token", token}, {"role", "doctor"}, {"name", "Ali"}}));
    server_->on("POST", "/auth/request_reset", Reply::json({{"ok", true}}));
    // The server's refusal repeats the code, so a log that copied error texts would leak it even
    // if request bodies were left out.
    server_->on("POST", "/auth/confirm_reset", Reply::json(400, {{"error", "Kod noto'g'ri: " + code}}));
    QVERIFY(await(Api::I().login("998901234567", password)).ok());
    QVERIFY(await(Api::I().requestReset("998901234567")).ok());
    // This one has to fail: it is the refused reply that puts the error text in the way of the
    // log.
    QVERIFY(!await(Api::I().confirmReset("998901234567", code, password)).ok());

    // The handlers below keep a reference to this buffer, so the upload must be finished before
    // the test returns, which the last await ensures.
    QByteArray held;
    server_->on("POST", "/files/init", [](const RecordedRequest &) {
        return Reply::json({{"upload_id", "up-1"}, {"received", 0}});
    });
    // Chunks are appended as they arrive and the reply gives the total so far. The handler looks
    // at no offset, so it relies on chunks coming in order and once each.
    server_->on("PUT", "/files/up-1/chunk", [&held](const RecordedRequest &r) {
        held += r.body;
        return Reply::json({{"received", qint64(held.size())}});
    });
    // Reports the same count as the chunk replies, so an upload that asks where it stands goes on
    // from the right byte.
    server_->on("GET", "/files/up-1/status", [&held](const RecordedRequest &) {
        return Reply::json({{"received", qint64(held.size())}});
    });
    server_->on("POST", "/files/up-1/complete", Reply::json({{"ok", true}}));
    const QString file = testenv::writeFile(*dir_, "scan.zip", testenv::varyingBytes(100000));
    QObject context;
    QVERIFY(await(Api::I().uploadFile(file, "dicom", &context, {}, {})).ok());

    const QString log = readAll(AppLog::filePath());
    // These lines must be found first: an empty log would pass every check below that a secret is
    // absent.
    QVERIFY2(log.contains(QRegularExpression("http POST /api/v1/auth/login 200 \\d+ ms")), qPrintable(log));
    QVERIFY(log.contains("http POST /api/v1/auth/confirm_reset 400"));
    QVERIFY(log.contains("upload start: dicom, 100000 bytes"));
    QVERIFY(log.contains("upload done: dicom, 100000 bytes, upload up-1"));
    // The messages name only the kind of secret, so a failing check does not print the value
    // itself.
    QVERIFY2(!log.contains(token), "the token");
    QVERIFY2(!log.contains(password), "the password");
    QVERIFY2(!log.contains(code), "the reset code");
}

// --- The shell across layouts ---------------------------------------------------------

void TestDesktop::wideningFromMenuOpensFirstPage_data()
{
    QTest::addColumn<QString>("role");
    QTest::newRow("worker") << "worker";
    QTest::newRow("doctor") << "doctor";
    QTest::newRow("admin") << "admin";
}

void TestDesktop::wideningFromMenuOpensFirstPage()
{
    QFETCH(QString, role);
    // At 600 wide the shell has bottom tabs with a Menu tab, which has no counterpart in the
    // sidebar. Widening therefore has to choose another page.
    startShell(role, 600);
    QAbstractButton *menuTab = nullptr;
    for (TabButton *tab : shell()->findChildren<TabButton *>()) {
        if (tab->text() == "Menyu" && tab->isVisibleTo(shell()))
            menuTab = tab;
    }
    QVERIFY(menuTab);
    menuTab->click();
    QVERIFY(qobject_cast<MenuScreen *>(shell()->currentPage()));
    // Requests made during start-up are dropped, so the count below covers only what the resize
    // causes.
    server_->clearRequests();

    app_->resize(1200, 800);
    QCOMPARE(shell()->currentLayout(), Shell::Layout::Wide);
    QCOMPARE(shell()->index(), 0);
    NavItem *first = shell()->findChild<Sidebar *>()->item("Bosh sahifa");
    QVERIFY(first && first->isSelected());
    QVERIFY(!shell()->findChild<Sidebar *>()->item("Bildirishnomalar")->isSelected());
    // Gives a wrongly started request time to reach the server; counting at once would give zero
    // in either case.
    QTest::qWait(20);
    QCOMPARE(server_->count("GET", "/notifications"), 0); // nothing was opened, or marked read

    // Any other tab keeps its position, as before.
    app_->resize(600, 800);
    // Looked up afresh, because the change of layout may have replaced the tab buttons.
    for (TabButton *tab : shell()->findChildren<TabButton *>()) {
        if (tab->text() == "Ishlar" && tab->isVisibleTo(shell()))
            tab->click();
    }
    app_->resize(1200, 800);
    QVERIFY(shell()->findChild<Sidebar *>()->item("Ishlar")->isSelected());
}

// --- The sign-in card -------------------------------------------------------------------

void TestDesktop::signInCardKeepsItsWidthForLongError()
{
    const QString longError = QStringLiteral("Bu foydalanuvchi vaqtincha bloklangan, chunki parol ketma-ket "
                                             "ko'p marta noto'g'ri kiritildi; bir soatdan keyin qayta urinib ko'ring "
                                             "yoki administratorga murojaat qiling.");
    // The card shows the server's own words, so the length of this text is what tests the layout.
    server_->on("POST", "/auth/login", Reply::json(401, {{"error", longError}}));
    Navigator nav;
    auto *page = new LoginScreen;
    nav.replaceAll(page);
    nav.resize(1280, 820);
    nav.show();
    QVERIFY(QTest::qWaitForWindowExposed(&nav));
    auto *card = page->findChild<QFrame *>("loginCard");
    QVERIFY(card);
    // Waits for the first layout, so that the height taken next is the settled height without an
    // error.
    QTRY_COMPARE(card->width(), 400);
    const int before = card->height();

    button(page, "Kirish")->click();
    QTRY_COMPARE(page->errorText(), longError);
    // The text can be set before the layout has made room for it, so the sizes are read a little
    // later.
    QTest::qWait(10);
    QCOMPARE(card->width(), 400); // the error wraps inside the card
    // The extra room must go downwards: the card grows by more than 40 pixels while its width
    // stays at 400.
    QVERIFY(card->height() > before + 40);
    QLabel *error = nullptr;
    for (QLabel *label : card->findChildren<QLabel *>()) {
        if (label->text() == longError)
            error = label;
    }
    QVERIFY(error);
    QVERIFY(error->height() >= 2 * error->fontMetrics().height()); // wrapped, whole

    // On a narrow window the card takes what there is.
    nav.resize(360, 700);
    // At 360 wide at most 312 pixels are left for the card, so its usual 400 has to give way.
    QTRY_VERIFY(card->width() <= 360 - 48);
}

void TestDesktop::connectionReportCopiesTextAndLogPath()
{
    QVERIFY(AppLog::open(dir_->path()));
    // The test server also stands in for the internet probe, so the result does not depend on the
    // machine's network.
    server_->on("GET", "/generate_204", Reply::raw(204, {}, {}));
    server_->on("GET", "/healthz", Reply::raw(200, "ok", "text/plain"));
    QUrl internet = server_->siteUrl();
    internet.setPath("/generate_204");
    Api::I().setConnectivityUrl(internet);
    Api::I().setTimeScale(0.2);
    Navigator nav;
    auto *page = new LoginScreen;
    nav.replaceAll(page);
    nav.resize(900, 700);
    nav.show();
    QApplication::setActiveWindow(&nav);
    button(page, "Aloqa tekshiruvi")->click();
    QWidget *dialog = nullptr;
    // The report opens only after the checks have answered, so it gets longer than the usual wait.
    QTRY_VERIFY_WITH_TIMEOUT((dialog = testenv::activeDialog()), 10000);
    const QString report = dialog->findChild<QPlainTextEdit *>()->toPlainText();
    QVERIFY(report.contains("Server: HTTP 200 ok"));
    QVERIFY(showsText(dialog, "Jurnal fayli: " + AppLog::filePath()));
    QTRY_VERIFY(button(dialog, "Yopish")->hasFocus());
    QGuiApplication::clipboard()->clear();
    button(dialog, "Nusxa olish")->click();
    // The copy is the report, an empty line and the log's path, so one paste holds both the
    // findings and where to look further.
    QCOMPARE(QGuiApplication::clipboard()->text(), report + "\n\nJurnal fayli: " + AppLog::filePath());
    QVERIFY(dialog->isVisible());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!testenv::activeDialog());
}

// --- Keyboard and screen readers ---------------------------------------------------------

void TestDesktop::iconOnlyButtonsAreNamed_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("sidebar") << 1200;
    QTest::newRow("rail") << 800;
}

void TestDesktop::iconOnlyButtonsAreNamed()
{
    QFETCH(int, width);
    startShell("admin", width);
    // Gathered over all pages and checked at the end, so one run lists every button that lacks a
    // name.
    QStringList unnamed;
    for (const QString &title : shell()->entryTitles()) {
        QAbstractButton *entry = nullptr;
        // Which kind of entry exists depends on the width: a visible sidebar is asked first, and
        // otherwise the first visible tab with that title is used.
        if (Sidebar *sidebar = shell()->findChild<Sidebar *>(); sidebar && sidebar->isVisibleTo(shell()))
            entry = sidebar->item(title);
        for (TabButton *tab : shell()->findChildren<TabButton *>()) {
            if (!entry && tab->text() == title && tab->isVisibleTo(shell()))
                entry = tab;
        }
        QVERIFY2(entry, qPrintable(title));
        entry->click();
        QTest::qWait(30); // the page builds and its first load settles
        // Every control Tab reaches: one that shows no text is named by its tooltip.
        QWidget *w = app_;
        // The focus chain is a ring through the whole window, so the walk ends when it is back at
        // app_. It also passes hidden widgets and ones Tab skips, which the filter leaves out.
        // `continue` in a do-while still tests the condition, so the walk cannot miss its end.
        do {
            w = w->nextInFocusChain();
            auto *b = qobject_cast<QAbstractButton *>(w);
            if (!b || !b->isVisibleTo(app_) || !(b->focusPolicy() & Qt::TabFocus) || !b->text().isEmpty())
                continue;
            // A name is required, and a tooltip must equal it if there is one. A named button
            // without a tooltip passes.
            if (b->accessibleName().isEmpty() || (!b->toolTip().isEmpty() && b->accessibleName() != b->toolTip()))
                unnamed << QStringLiteral("%1: %2 \"%3\"").arg(title, QString::fromLatin1(b->metaObject()->className()),
                                                                b->toolTip());
        } while (w != app_);
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("; ")));
}

void TestDesktop::reloadAndSearchKeys_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("sidebar") << 1200;
    QTest::newRow("bottom bar") << 600;
}

void TestDesktop::reloadAndSearchKeys()
{
    QFETCH(int, width);
    // Set before startShell(), since the shell builds the dashboard as it starts. The button
    // stands ahead of the search row, so focus in the field must come from the search key and not
    // from being first.
    setPageFactory(PageId::Dashboard, [] {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->addWidget(new QPushButton("Bir"));
        column->addWidget(new SearchRow("Qidirish", 0, [](const QString &) {}));
        return page;
    });
    startShell("doctor", width);
    // A QPointer turns null when its widget is deleted, so it shows that the old page is gone and
    // not just hidden.
    QPointer<QWidget> before = shell()->currentPage();
    QVERIFY(before);
    QTest::keyClick(shell(), Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(!before); // the page was built anew, so it loads again
    QVERIFY(shell()->currentPage());
    QCOMPARE(shell()->index(), 0);

    QTest::keyClick(shell(), Qt::Key_F, Qt::ControlModifier);
    // Fetched after the reload, as the search row of the first page was deleted with it.
    SearchRow *row = shell()->currentPage()->findChild<SearchRow *>();
    QTRY_VERIFY(row->field()->hasFocus());
}

// Supplies main() with a QApplication and runs the slots. The moc file is included after it
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
