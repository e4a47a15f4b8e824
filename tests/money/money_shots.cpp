// Pictures of the money and stock pages for a look by eye, in both themes, wide and
// narrow, from the stand-in lab server's demo data.
// Not a test; built on demand: cmake --build build/debug --target money_shots, then
//   QT_QPA_PLATFORM=offscreen build/debug/tests/money/money_shots OUT_DIR

#include "shots.h"
#include "api.h"
#include "lab_server.h"
#include "orders_fixture.h"
#include "screens/money/admin_expenses.h"
#include "screens/money/admin_inventory.h"
#include "screens/money/admin_finance.h"
#include "screens/money/admin_reports.h"
#include "screens/money/admin_services.h"
#include "screens/money/admin_suppliers.h"
#include "test_env.h"
#include "theme.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace orderstest;

namespace {

using shots::saveDialog;
using shots::setDark;

// Page pictures all go through here, so they share the same last argument to shots::save; dialogs
// are saved by saveDialog instead.
void save(QWidget *widget, const QString &dir, const QString &name)
{
    shots::save(widget, dir, name, 120);
}




// Builds a new page by `make`, puts it on a stage of the given size, saves it, and then lets
// `then` work on the live page. The stage is local, so `then` must finish its work before it
// returns; for the same reason the callers' lambdas may capture by reference.
void shoot(const QString &out, const QString &name, int width, int height, const std::function<QWidget *()> &make,
           const std::function<void(QWidget *, Stage &)> &then = {})
{
    QWidget *page = make();
    Stage stage(width, height, page);
    // A fixed wait that keeps the event loop running, so the server's answers can arrive and be
    // laid out. Nothing checks that the page is complete, so a slower page would be pictured as it
    // stands.
    QTest::qWait(600);
    // Saved before `then` runs, so the dialogs it opens do not get into the page's picture.
    save(stage.nav(), out, name);
    if (then)
        then(page, stage);
}

} // namespace

// Takes the output folder as the first argument, or "shots" under the working directory. One
// server with one set of demo data serves both themes. Returns 1 if the server does not start or a
// sign-in fails; pictures saved by then stay.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    testenv::init();
    Api::I().setTimeScale(1.0);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);
    // Declared before the server, so the folder outlives it and is removed last.
    QTemporaryDir data;
    LabServer lab(data.path());
    lab.seedDemo();
    if (!lab.start())
        return 1;

    // Each pass asks for 16 page pictures, eight pages at two widths, and 9 dialog pictures. The
    // theme ends every name, as in "services_wide_light", so the dark pass does not overwrite the
    // light one.
    for (const bool dark : {false, true}) {
        const QString t = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The theme is set before any page of this pass is built, and the address before the
        // sign-in that needs it.
        setDark(dark);
        testenv::reset();
        Api::I().setBaseUrl(lab.baseUrl());
        if (!testenv::await(Api::I().login(QStringLiteral("superadmin"), QStringLiteral("super123"))).ok())
            return 1;
        shoot(out, "services_wide_" + t, 1280, 760, [] { return new ServicesAdminScreen; }, [&](QWidget *page, Stage &) {
            // A missing button skips only the click; saveDialog is called either way. The other
            // dialog steps below work alike.
            if (QAbstractButton *add = testenv::buttonNamed(page, QStringLiteral("Yangi xizmat")))
                click(add);
            saveDialog(out, "service_add_dialog_" + t);
        });
        // The narrow pictures pass no `then`, so dialogs are pictured from the wide pages only.
        shoot(out, "services_narrow_" + t, 480, 800, [] { return new ServicesAdminScreen; });
        shoot(out, "price_history_wide_" + t, 1280, 700, [] { return new PriceHistoryScreen; });
        shoot(out, "expenses_wide_" + t, 1280, 860, [] { return new ExpensesScreen; }, [&](QWidget *page, Stage &) {
            if (QAbstractButton *add = testenv::buttonNamed(page, QStringLiteral("Harajat")))
                click(add);
            saveDialog(out, "expense_add_dialog_" + t);
        });
        shoot(out, "expenses_narrow_" + t, 480, 860, [] { return new ExpensesScreen; });
        shoot(out, "suppliers_wide_" + t, 1280, 700, [] { return new SuppliersScreen; }, [&](QWidget *page, Stage &) {
            if (QAbstractButton *pay = testenv::buttonNamed(page, QStringLiteral("To'lov")))
                click(pay);
            saveDialog(out, "supplier_pay_dialog_" + t);
        });
        shoot(out, "suppliers_narrow_" + t, 480, 760, [] { return new SuppliersScreen; });
        shoot(out, "price_history_narrow_" + t, 480, 700, [] { return new PriceHistoryScreen; });
        // Three dialogs are taken in turn from one page, so each click goes to the page as the
        // step before left it.
        shoot(out, "inventory_wide_" + t, 1280, 760, [] { return new InventoryScreen; }, [&](QWidget *page, Stage &) {
            if (QAbstractButton *buy = testenv::buttonNamed(page, QStringLiteral("Kirim")))
                click(buy);
            saveDialog(out, "inventory_purchase_dialog_" + t);
            // The label holds a material's name, so this picture depends on the demo data having
            // that material.
            if (QAbstractButton *use = testenv::buttonNamed(page, QStringLiteral("Sarf: Nitril qo'lqop")))
                click(use);
            saveDialog(out, "inventory_consume_dialog_" + t);
            if (QAbstractButton *add = testenv::buttonNamed(page, QStringLiteral("Material")))
                click(add);
            saveDialog(out, "inventory_material_dialog_" + t);
        });
        shoot(out, "inventory_narrow_" + t, 480, 800, [] { return new InventoryScreen; });
        // The id and the name are written out, not queried as the order id is in the mesh
        // pictures, so they have to agree with what seedDemo stores.
        shoot(out, "material_detail_wide_" + t, 1280, 700, [] { return new MaterialDetailScreen(1, QStringLiteral("Fotopolimer smola (Surgical Guide)")); });
        shoot(out, "material_detail_narrow_" + t, 480, 700, [] { return new MaterialDetailScreen(1, QStringLiteral("Fotopolimer smola (Surgical Guide)")); });
        shoot(out, "finance_wide_" + t, 1280, 900, [] { return new FinanceAdminScreen; }, [&](QWidget *page, Stage &) {
            if (QAbstractButton *kassa = testenv::buttonNamed(page, QStringLiteral("Kassa amali")))
                click(kassa);
            saveDialog(out, "kassa_op_dialog_" + t);
            // The same dialog is asked for a second time, now to be pictured after a switch to
            // "O'tkazma".
            if (QAbstractButton *kassa = testenv::buttonNamed(page, QStringLiteral("Kassa amali")))
                click(kassa);
            // The dialog is looked up right after this, so the event loop first gets time to bring
            // it up.
            QTest::qWait(120);
            // The switch is searched for in the dialog, not in the page; without a dialog the
            // click is skipped.
            if (QWidget *dialog = testenv::activeDialog())
                if (QAbstractButton *transfer = testenv::button(dialog, QStringLiteral("O'tkazma")))
                    click(transfer);
            saveDialog(out, "kassa_op_transfer_dialog_" + t);
            if (QAbstractButton *draw = testenv::buttonNamed(page, QStringLiteral("Pul olish")))
                click(draw);
            saveDialog(out, "withdraw_dialog_" + t);
        });
        shoot(out, "finance_narrow_" + t, 480, 900, [] { return new FinanceAdminScreen; });
        shoot(out, "reports_wide_" + t, 1280, 900, [] { return new ReportsScreen; });
        shoot(out, "reports_narrow_" + t, 480, 900, [] { return new ReportsScreen; });
    }
    return 0;
}
