/*
 * Starts the whole program through startZorvel with different things stored beforehand, and checks
 * the page, theme and session it comes up with. A test prepares the stored state first and calls
 * start afterwards, since start-up is what reads it. The Api, the theme setting and QSettings are
 * shared by the whole process, so init resets them or gives them a known value.
 */
#include "api.h"
#include "screens/shell/login.h"
#include "core/secret_store.h"
#include "widgets/snack.h"
#include "screens/shell/shell.h"
#include "test_env.h"
#include "test_server.h"
#include "theme.h"
#include "widgets/navigator.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QPointer>
#include <QSettings>

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { testenv::init(); }
    void init();
    void cleanup();

    void nothingStoredStartsSignedOutInSystemMode();
    void storedTokenStartsInTheShellWithoutAsking();
    void storedDarkModeIsUsed();
    void noCredentialStoreKeepsTheSessionForThisRunAndSaysSo();

private:
    ZorvelApp *start();
    TestServer *server_ = nullptr;
    QPointer<ZorvelApp> root_;
};

void TestStartup::init()
{
    server_ = new TestServer(this);
    testenv::reset(server_);
    // Differs from the System mode that the first test expects, so that mode has to come from the
    // start itself and not from a leftover.
    themeModeNotifier().setValue(ThemeMode::Light);
}

void TestStartup::cleanup()
{
    // The guarded pointer turns null by itself; the plain server pointer has to be cleared by
    // hand.
    delete root_;
    delete server_;
    server_ = nullptr;
}

ZorvelApp *TestStartup::start()
{
    const auto started = testenv::await(startZorvel());
    // A failed start gives null, which the QVERIFY(root_) in each test catches.
    return started.value ? *started.value : nullptr;
}

void TestStartup::nothingStoredStartsSignedOutInSystemMode()
{
    root_ = start();
    QVERIFY(root_);
    QCOMPARE(themeModeNotifier().value(), ThemeMode::System);
    QVERIFY(qobject_cast<LoginScreen *>(root_->navigator()->top()));
    QCOMPARE(root_->windowTitle(), QStringLiteral("Zorvel"));
}

void TestStartup::storedTokenStartsInTheShellWithoutAsking()
{
    server_->on("POST", "/auth/login", Reply::json({{"token", "stored"}, {"role", "worker"}, {"name", "Vali"}}));
    // A real sign-in leaves the stored session that the following start has to find.
    QVERIFY(testenv::await(Api::I().login("u", "p")).ok());
    // Drops the sign-in request, so that the wait below sees only what comes after the start.
    server_->clearRequests();
    // The shell checks the session itself, once it is shown: no request comes before the window.
    bool windowShownFirst = true;
    connect(server_, &TestServer::requestReceived, this, [&windowShownFirst] {
        const auto windows = QApplication::topLevelWidgets();
        // The &= makes one early request enough to fail the test, even if later ones come with the
        // window visible. As the flag starts out true, it proves something only once a request has
        // arrived.
        windowShownFirst &= std::any_of(windows.begin(), windows.end(), [](QWidget *w) {
            return qobject_cast<ZorvelApp *>(w) && w->isVisible();
        });
    });
    root_ = start();
    QVERIFY(root_);
    QVERIFY(qobject_cast<Shell *>(root_->navigator()->top()));
    QTRY_VERIFY(!server_->requests().isEmpty());
    QVERIFY(windowShownFirst);
}

void TestStartup::storedDarkModeIsUsed()
{
    QSettings().setValue("theme_mode", "dark");
    root_ = start();
    QVERIFY(root_);
    QCOMPARE(themeModeNotifier().value(), ThemeMode::Dark);
    QVERIFY(paletteDark);
    QSettings().setValue("theme_mode", "light");
    themeModeNotifier().setValue(ThemeMode::Light);
    QTRY_VERIFY(!paletteDark); // the root rebuilds the theme at once
}

void TestStartup::noCredentialStoreKeepsTheSessionForThisRunAndSaysSo()
{
    // No session bus: the OS credential store cannot be reached.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    auto *keychain = new KeychainSecretStore(QStringLiteral("ZorvelTests"));
    keychain->setJobTimeout(std::chrono::milliseconds(2000));
    // Has to come before start, so that start-up already works with the unreachable store.
    Api::I().setSecretStore(keychain);
    root_ = start();
    QVERIFY(root_);

    // Signing in still works: the token lives in memory, never in the settings file,
    // and the window says once that the session lasts for this run only.
    server_->on("POST", "/auth/login", Reply::json({{"token", "mem"}, {"role", "doctor"}}));
    QVERIFY(testenv::await(Api::I().login("u", "p")).ok());
    QVERIFY(!keychain->isPersistent());
    QTRY_COMPARE(currentSnack(root_),
                 QStringLiteral("Tizimda parollar ombori topilmadi: kirish faqat dastur yopilguncha saqlanadi."));
    QCOMPARE(Api::I().token().value_or(QString()), QStringLiteral("mem"));
    QVERIFY(!QSettings().contains("token"));
    // Nothing claims a stored session for the next start.
    QVERIFY(!QSettings().value("session_stored").toBool());
    // Puts a store in memory back, so that nothing later in this run turns to the keychain.
    Api::I().setSecretStore(new MemorySecretStore);
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"

