// Pictures of the program as a desktop shows it: the whole screen with the first
// window placed on it (signed out, then signed in on the dashboard, the sign-in card
// with a long error) and the About dialog. Not a test; built on demand:
//   cmake --build build/debug --target desktop_shots
//   xvfb-run -s "-screen 0 1366x768x24" build/debug/tests/shell/desktop_shots OUT_DIR 1366x768
//   QT_FONT_DPI=125 xvfb-run -s "-screen 0 1280x860x24" build/debug/tests/shell/desktop_shots OUT_DIR 1280x860

#include "api.h"
#include "screens/shell/about_dialog.h"
#include "screens/shell/login.h"
#include "screens/shell/shell.h"
#include "test_env.h"
#include "test_server.h"
#include "theme.h"
#include "widgets/navigator.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QSettings>

namespace {

void shootScreen(const QString &path)
{
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        qWarning("usage: desktop_shots OUT_DIR NAME");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    testenv::init();
    TestServer server;
    testenv::reset(&server);
    Api::I().setTimeScale(1);
    ZorvelApp::applyTheme();
    const QString longError = QStringLiteral("Bu foydalanuvchi vaqtincha bloklangan, chunki parol ketma-ket ko'p marta "
                                             "noto'g'ri kiritildi; bir soatdan keyin qayta urinib ko'ring.");
    server.on("POST", "/auth/login", Reply::json(401, {{"error", longError}}));
    {
        ZorvelApp root;
        root.show();
        (void)QTest::qWaitForWindowExposed(&root);
        shootScreen(QDir(out).filePath(name + "-signin.png"));
        auto *login = qobject_cast<LoginScreen *>(root.navigator()->top());
        testenv::button(login, "Kirish")->click();
        (void)QTest::qWaitFor([login] { return !login->errorText().isEmpty(); }, 5000);
        shootScreen(QDir(out).filePath(name + "-signin-error.png"));
    }
    testenv::signIn(server, QStringLiteral("admin"));
    QSettings().setValue(QStringLiteral("onboarding_v1_seen"), true);
    ZorvelApp root;
    root.show();
    (void)QTest::qWaitForWindowExposed(&root);
    QTest::qWait(800);
    shootScreen(QDir(out).filePath(name + "-shell.png"));
    showAbout(root.navigator()->top());
    shootScreen(QDir(out).filePath(name + "-about.png"));
    // The keyboard's place: Tab moves to the next button, which shows its ring, in both themes.
    if (QWidget *about = testenv::activeDialog()) {
        QTest::keyClick(about, Qt::Key_Tab);
        shootScreen(QDir(out).filePath(name + "-about-focus.png"));
        setThemeMode(ThemeMode::Dark);
        shootScreen(QDir(out).filePath(name + "-about-focus-dark.png"));
        setThemeMode(ThemeMode::Light);
    }
    qInfo("screen %dx%d available %dx%d, window %dx%d at %d,%d", QGuiApplication::primaryScreen()->geometry().width(),
          QGuiApplication::primaryScreen()->geometry().height(),
          QGuiApplication::primaryScreen()->availableGeometry().width(),
          QGuiApplication::primaryScreen()->availableGeometry().height(), root.width(), root.height(), root.x(),
          root.y());
    return 0;
}
