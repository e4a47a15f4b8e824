// Pictures of the administration pages for a look by eye, in both themes, wide and
// narrow: the hub, the doctors with a debt page and its payment dialog, the workers,
// the users with the user dialog, the settings and the technical order, all from the
// stand-in lab server's demo data.
// Not a test; built on demand: cmake --build build/debug --target admin_shots, then
//   QT_QPA_PLATFORM=offscreen build/debug/tests/admin/admin_shots OUT_DIR

#include "shots.h"
#include "api.h"
#include "lab_server.h"
#include "orders_fixture.h"
#include "screens/admin/admin_doctors.h"
#include "screens/admin/admin_manage.h"
#include "screens/admin/admin_users_settings.h"
#include "screens/admin/admin_workers.h"
#include "screens/orders/tech_order.h"
#include "test_env.h"
#include "theme.h"
#include "widgets/list_card.h"
#include "widgets/side_sheet.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace orderstest;

namespace {

using shots::saveDialog;
using shots::setDark;

void save(QWidget *widget, const QString &dir, const QString &name)
{
    shots::save(widget, dir, name, 120);
}




// The page alone at a width, after it has had time to load.
void shoot(const QString &out, const QString &name, int width, int height, const std::function<QWidget *()> &make,
           const std::function<void(QWidget *, Stage &)> &then = {})
{
    QWidget *page = make();
    Stage stage(width, height, page);
    QTest::qWait(600);
    save(stage.nav(), out, name);
    if (then)
        then(page, stage);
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
        if (!testenv::await(Api::I().login(QStringLiteral("superadmin"), QStringLiteral("super123"))).ok())
            return 1;
        shoot(out, "hub_wide_" + t, 1280, 860, [] { return new ManageScreen; });
        shoot(out, "hub_narrow_" + t, 480, 860, [] { return new ManageScreen; });
        shoot(out, "doctors_table_" + t, 1280, 760, [] { return new DoctorsScreen(false); });
        shoot(out, "doctors_pay_cards_" + t, 480, 760, [] { return new DoctorsScreen(true); });
        shoot(out, "debt_" + t, 1280, 820, [] { return new QWidget; }, [&](QWidget *host, Stage &stage) {
            auto *debt = new DoctorDebtScreen(QStringLiteral("998901112233"), QStringLiteral("Dr. Aziz Rahimov"));
            openDetail(host, debt, 680).then(host, [](const QVariant &) {}, [](const Failure &) {});
            QTest::qWait(900);
            save(stage.nav(), out, "debt_" + t);
            for (ListCard *card : debt->findChildren<ListCard *>())
                if (card->accessibleName() != QLatin1String("ESKI-017")) {
                    click(card);
                    break;
                }
            saveDialog(out, "payment_dialog_" + t);
        });
        shoot(out, "debt_narrow_" + t, 480, 820, [] {
            return new DoctorDebtScreen(QStringLiteral("998901112233"), QStringLiteral("Dr. Aziz Rahimov"));
        });
        shoot(out, "workers_table_" + t, 1280, 600, [] { return new WorkersScreen; }, [&](QWidget *page, Stage &stage) {
            // The search field focused: the table under it stays where it was.
            if (auto *field = page->findChild<QLineEdit *>()) {
                stage.nav()->activateWindow();
                field->setFocus();
            }
            save(stage.nav(), out, "workers_table_focus_" + t);
        });
        shoot(out, "workers_cards_" + t, 480, 700, [] { return new WorkersScreen; });
        shoot(out, "users_" + t, 1280, 820, [] { return new UsersScreen; }, [&](QWidget *page, Stage &) {
            if (QAbstractButton *add = testenv::buttonNamed(page, QStringLiteral("Yangi foydalanuvchi")))
                click(add);
            saveDialog(out, "user_dialog_" + t);
            for (QAbstractButton *edit : page->findChildren<QAbstractButton *>())
                if (edit->accessibleName().startsWith(QLatin1String("Tahrirlash: "))) {
                    click(edit);
                    break;
                }
            saveDialog(out, "user_edit_dialog_" + t);
        });
        shoot(out, "users_narrow_" + t, 480, 760, [] { return new UsersScreen; });
        shoot(out, "settings_" + t, 1280, 1000, [] { return new SettingsAdminScreen; }, [&](QWidget *page, Stage &) {
            if (QAbstractButton *add = testenv::button(page, QStringLiteral("Qo'shish")))
                click(add);
            saveDialog(out, "approver_dialog_" + t);
        });
        shoot(out, "settings_narrow_" + t, 480, 800, [] { return new SettingsAdminScreen; }, [&](QWidget *page, Stage &stage) {
            // A message after a save: where it stands against the floating button.
            if (QAbstractButton *saveButton = testenv::button(page, QStringLiteral("Saqlash")))
                click(saveButton);
            QTest::qWait(400);
            save(stage.nav(), out, "settings_narrow_message_" + t);
        });
        shoot(out, "tech_order_" + t, 900, 760, [] { return new TechOrderScreen; });
        shoot(out, "tech_order_narrow_" + t, 420, 760, [] { return new TechOrderScreen; });
    }
    return 0;
}
