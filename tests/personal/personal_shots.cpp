// Pictures of the personal pages for a look by eye, in both themes, wide and narrow,
// from the stand-in lab server's demo data: the home page and the money page of a
// doctor, a worker and an administrator, and the notifications, security and profile
// pages. Not a test; built on demand: cmake --build build/debug --target personal_shots,
// then QT_QPA_PLATFORM=offscreen build/debug/tests/personal/personal_shots OUT_DIR

#include "shots.h"
#include "api.h"
#include "lab_server.h"
#include "orders_fixture.h"
#include "screens/personal/dashboard_screen.h"
#include "screens/personal/finance_screen.h"
#include "screens/personal/notifications_screen.h"
#include "screens/personal/profile_edit.h"
#include "screens/personal/settings.h"
#include "test_env.h"
#include "theme.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace orderstest;

namespace {

using shots::setDark;



template <class Page>
void shoot(const QString &out, const QString &name, int width, int height = 900)
{
    auto *page = new Page;
    Stage stage(width, height, page);
    QTest::qWait(1200); // the answer, then the pictures and emoji
    stage.nav()->grab().save(QDir(out).filePath(name + QStringLiteral(".png")));
}

// A page made in the light theme, then switched to the dark one while it stays open.
template <class Page>
void shootSwitched(const QString &out, const QString &name, int width, int height = 1000)
{
    setDark(false);
    auto *page = new Page;
    Stage stage(width, height, page);
    QTest::qWait(1200);
    setDark(true);
    QTest::qWait(300);
    stage.nav()->grab().save(QDir(out).filePath(name + QStringLiteral(".png")));
}

bool signIn(const QString &user, const QString &password)
{
    testenv::reset();
    return testenv::await(Api::I().login(user, password)).ok() && testenv::await(Api::I().refreshMe()).ok();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    testenv::init();
    Api::I().setTimeScale(1.0);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);
    QTemporaryDir data;
    LabServer lab(data.path());
    if (!lab.start())
        return 1;
    const std::pair<const char *, const char *> roles[] = {
        {"998901112233", "doctor"}, {"jasur", "worker"}, {"admin", "admin"}};
    for (const bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        setDark(dark);
        lab.seedDemo(); // the notifications page marks everything read
        for (const auto &[user, role] : roles) {
            testenv::reset();
            Api::I().setBaseUrl(lab.baseUrl());
            const QString password = QLatin1String(role) == QLatin1String("doctor") ? QStringLiteral("doctor123")
                                   : QLatin1String(role) == QLatin1String("worker") ? QStringLiteral("worker123")
                                                                                    : QStringLiteral("admin123");
            if (!signIn(QString::fromLatin1(user), password))
                return 1;
            // A short window: the money page's tables keep their rows and the page scrolls.
            shoot<FinanceScreen>(out, QStringLiteral("finance_%1_600_%2").arg(QLatin1String(role), theme), 1280, 600);
            if (dark && QLatin1String(role) == QLatin1String("doctor")) {
                shootSwitched<SettingsScreen>(out, QStringLiteral("settings_switched_to_dark"), 1280);
                shootSwitched<ProfileEditScreen>(out, QStringLiteral("profile_switched_to_dark"), 1280);
            }
            for (const auto &[width, size] : {std::pair{1280, "wide"}, std::pair{480, "narrow"}}) {
                const QString suffix = QStringLiteral("%1_%2_%3").arg(QLatin1String(role), QLatin1String(size), theme);
                shoot<DashboardScreen>(out, QStringLiteral("dashboard_") + suffix, width, 1000);
                shoot<FinanceScreen>(out, QStringLiteral("finance_") + suffix, width, 1000);
                if (QLatin1String(role) == QLatin1String("doctor")) {
                    shoot<NotificationsScreen>(out, QStringLiteral("notifications_") + suffix, width);
                    shoot<SettingsScreen>(out, QStringLiteral("settings_") + suffix, width, 1000);
                    shoot<ProfileEditScreen>(out, QStringLiteral("profile_") + suffix, width);
                }
            }
        }
    }
    return 0;
}
