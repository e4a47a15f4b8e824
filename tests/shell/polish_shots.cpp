// Pictures of the sign-in page, the password reset, message bars beside panels and
// sheets, a drop-down list and the connection report, for a look by eye in both
// themes. Not a test; built on demand: cmake --build build/debug --target polish_shots,
// then QT_QPA_PLATFORM=offscreen build/debug/tests/shell/polish_shots OUT_DIR

#include "shots.h"
#include "api.h"
#include "screens/shell/login.h"
#include "screens/shell/onboarding.h"
#include "screens/shell/reset_password.h"
#include "test_env.h"
#include "test_server.h"
#include "theme.h"
#include "widgets/form_parts.h"
#include "widgets/navigator.h"
#include "widgets/side_sheet.h"
#include "widgets/snack.h"
#include "zorvel_app.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QSettings>
#include <QVBoxLayout>

namespace {

using shots::saveDialog;
using shots::setDark;

void save(QWidget *widget, const QString &dir, const QString &name)
{
    shots::save(widget, dir, name, 120);
}



// The sign-in page with the server down, at `width` × `height`.
void shootSignIn(const QString &out, int width, double scale, int height = 820)
{
    setTextScale(scale);
    QUrl url;
    {
        TestServer gone; // a port where nothing answers any more
        url = gone.baseUrl();
    }
    Api::I().setBaseUrl(url);
    Navigator nav;
    nav.resize(width, height);
    auto *page = new LoginScreen;
    nav.replaceAll(page);
    nav.show();
    testenv::button(page, "Kirish")->click();
    if (!QTest::qWaitFor([page] { return !page->errorText().isEmpty(); }, 5000))
        qWarning("no error shown");
    save(&nav, out, QStringLiteral("signin_down_%1x%2_x%3").arg(width).arg(height).arg(scale));
    setTextScale(1.0);
}

void shootReset(const QString &out, const QString &theme)
{
    Navigator nav;
    nav.resize(900, 700);
    nav.replaceAll(new ResetPasswordScreen(std::nullopt));
    nav.show();
    testenv::button(nav.top(), "Kod yuborish")->click();
    save(&nav, out, QStringLiteral("reset_error_%1").arg(theme));
}

// A first sign-in: the credential store's message and the onboarding sheet.
void shootSheetAndMessage(const QString &out, const QString &theme)
{
    QSettings().remove(QStringLiteral("onboarding_v1_seen"));
    Navigator nav;
    nav.resize(1280, 820);
    auto *base = new QWidget;
    base->setObjectName(QStringLiteral("page"));
    base->setAttribute(Qt::WA_StyledBackground);
    nav.replaceAll(base);
    nav.show();
    snack(base, QStringLiteral("Tizimda parollar ombori topilmadi: kirish faqat dastur yopilguncha saqlanadi."));
    maybeShowOnboarding(base);
    QTest::qWait(400);
    save(&nav, out, QStringLiteral("sheet_message_%1").arg(theme));
}

// A side panel with the focus, and a message of the page in it.
void shootPanelMessage(const QString &out, const QString &theme)
{
    Navigator nav;
    nav.resize(1280, 820);
    auto *base = new QWidget;
    base->setObjectName(QStringLiteral("page"));
    base->setAttribute(Qt::WA_StyledBackground);
    nav.replaceAll(base);
    nav.show();
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addWidget(new QLabel(QStringLiteral("Buyurtma ZR-2026-0142"), page));
    column->addStretch(1);
    openDetail(base, page, 720);
    QTest::qWait(400);
    snack(page, QStringLiteral("Dizayn olindi"));
    save(&nav, out, QStringLiteral("panel_message_%1").arg(theme));
}

void shootDropDown(const QString &out, const QString &theme, int items)
{
    QWidget window;
    window.setObjectName(QStringLiteral("page"));
    window.setAttribute(Qt::WA_StyledBackground);
    window.resize(480, 520);
    auto *column = new QVBoxLayout(&window);
    QComboBox *combo = newDropDown(QStringLiteral("Pechat xizmati (narx)"), &window);
    for (int i = 0; i < items; ++i)
        combo->addItem(QStringLiteral("Pechat xizmati %1 — %2 so'm").arg(i + 1).arg((i + 1) * 50000));
    column->addWidget(combo);
    column->addStretch(1);
    window.show();
    QTest::qWait(50);
    combo->showPopup();
    QTest::qWait(150);
    // The popup is a window of its own: drawn onto the page where it stands.
    QPixmap shot = window.grab();
    QPainter painter(&shot);
    QWidget *popup = combo->view()->window();
    painter.drawPixmap(window.mapFromGlobal(popup->geometry().topLeft()), popup->grab());
    painter.end();
    shot.save(QDir(out).filePath(QStringLiteral("dropdown_%1_%2.png").arg(items).arg(theme)));
    combo->hidePopup();
}

void shootReport(const QString &out)
{
    TestServer server;
    server.on("GET", "/generate_204", Reply::raw(204, {}, {}));
    server.on("GET", "/healthz", Reply::raw(200, "ok", "text/plain"));
    Api::I().setBaseUrl(server.baseUrl());
    QUrl internet = server.siteUrl();
    internet.setPath(QStringLiteral("/generate_204"));
    Api::I().setConnectivityUrl(internet);
    Navigator nav;
    nav.resize(900, 700);
    auto *page = new LoginScreen;
    nav.replaceAll(page);
    nav.show();
    QApplication::setActiveWindow(&nav);
    testenv::button(page, "Aloqa tekshiruvi")->click();
    if (!QTest::qWaitFor([] { return testenv::activeDialog() != nullptr; }, 5000))
        qWarning("no report");
    if (QWidget *dialog = testenv::activeDialog()) {
        QTest::qWait(300);
        save(dialog, out, QStringLiteral("connection_report"));
        delete dialog;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    testenv::init();
    Api::I().setTimeScale(0.05);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);
    setSnackDuration(std::chrono::milliseconds(5000));
    setDark(false);
    for (const int width : {1280, 480}) {
        for (const double scale : {1.0, 1.3})
            shootSignIn(out, width, scale);
    }
    // A low window at a large text scale: the card scrolls instead of losing its last line.
    shootSignIn(out, 1280, 1.3, 600);
    shootReport(out);
    for (const bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        setDark(dark);
        testenv::reset();
        shootReset(out, theme);
        shootSheetAndMessage(out, theme);
        shootPanelMessage(out, theme);
        shootDropDown(out, theme, 3);
        shootDropDown(out, theme, 30);
    }
    return 0;
}
