// Pictures of the shop's pages for a look by eye: each tab for a doctor and for an
// administrator, the product dialog and the two administration pages, in both themes,
// from the stand-in lab server's demo data.
// Not a test; built on demand: cmake --build build/debug --target shop_shots, then
//   QT_QPA_PLATFORM=offscreen build/debug/tests/shop/shop_shots OUT_DIR
// The superadmin's settings page holds the shop bot's token: it shows masked, and the
// program writes nothing of it anywhere but the pictures.

#include "shots.h"
#include "api.h"
#include "lab_server.h"
#include "orders_fixture.h"
#include "screens/shop/shop.h"
#include "screens/shop/shop_admin.h"
#include "test_env.h"
#include "theme.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace orderstest;

namespace {

using shots::saveDialog;
using shots::setDark;

void save(QWidget *widget, const QString &dir, const QString &name)
{
    shots::save(widget, dir, name, 150);
}




bool signIn(const QString &user, const QString &password)
{
    return testenv::await(Api::I().login(user, password)).ok();
}

// Each tab of the shop, the catalogue with something in the cart.
void shootShop(const QString &out, const QString &who, const QString &t, int width)
{
    auto *page = new ShopScreen;
    Stage stage(width, 760, page);
    QTest::qWait(800);
    for (const QString &name : {QStringLiteral("Ortodontik mum"), QStringLiteral("Xirurgik sverlo Ø2.0")})
        if (QAbstractButton *plus = testenv::buttonNamed(page, QStringLiteral("Qo'shish: ") + name))
            click(plus);
    save(stage.nav(), out, QStringLiteral("shop_%1_catalog_%2").arg(who, t));
    page->tabs()->setCurrentIndex(1);
    save(stage.nav(), out, QStringLiteral("shop_%1_orders_%2").arg(who, t));
    if (page->tabs()->count() > 2) {
        page->tabs()->setCurrentIndex(2);
        save(stage.nav(), out, QStringLiteral("shop_%1_manage_%2").arg(who, t));
        if (QAbstractButton *edit = testenv::buttonNamed(page, QStringLiteral("Tahrirlash: Pilot freza to'plami")))
            click(edit);
        saveDialog(out, QStringLiteral("shop_product_dialog_%1").arg(t));
    }
}

void shootPage(const QString &out, const QString &name, QWidget *page)
{
    Stage stage(900, 760, page);
    QTest::qWait(600);
    save(stage.nav(), out, name);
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
    lab.seedDemo();
    if (!lab.start())
        return 1;

    for (const bool dark : {false, true}) {
        const QString t = dark ? QStringLiteral("dark") : QStringLiteral("light");
        setDark(dark);
        testenv::reset();
        Api::I().setBaseUrl(lab.baseUrl());
        if (!signIn(QStringLiteral("998901112233"), QStringLiteral("doctor123")))
            return 1;
        shootShop(out, QStringLiteral("doctor"), t, 520);
        if (!signIn(QStringLiteral("superadmin"), QStringLiteral("super123")))
            return 1;
        shootShop(out, QStringLiteral("admin"), t, 900);
        shootPage(out, "shop_orders_admin_" + t, new ShopOrdersAdminScreen);
        shootPage(out, "shop_settings_superadmin_" + t, new ShopSettingsScreen);
    }
    return 0;
}
