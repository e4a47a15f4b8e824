// Pictures of the orders list and the order page for a look by eye, in both themes:
// the list from the stand-in lab server's demo data as a table and as cards, and a
// worker's order page with its actions and two transfers under way.
// Not a test; built on demand: cmake --build build/debug --target orders_shots, then
//   QT_QPA_PLATFORM=offscreen build/debug/tests/orders/orders_shots OUT_DIR

#include "shots.h"
#include "api.h"
#include "lab_server.h"
#include "orders_fixture.h"
#include "screens/orders/approvals.h"
#include "screens/orders/home.h"
#include "screens/orders/pdf_page.h"
#include "screens/orders/order.h"
#include "screens/orders/tech_order.h"
#include "screens/shell/shell.h"
#include "test_env.h"
#include "test_server.h"
#include "theme.h"
#include "widgets/desk_table.h"
#include "widgets/navigator.h"
#include "widgets/side_sheet.h"
#include "zorvel_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace orderstest;

namespace {

using shots::saveDialog;
using shots::setDark;

// Passes the same last argument, 80, for each picture, so the callers give only the widget, the
// folder and the file name.
void save(QWidget *widget, const QString &dir, const QString &name)
{
    shots::save(widget, dir, name, 80);
}



// Needs a signed-in session and the lab's address in Api, because the tab loads its own orders.
// The name and the theme are joined: "orders_cards" in the dark round gives "orders_cards_dark".
// An empty status leaves the filter as it opens. If no order arrives within 10 seconds the picture
// is taken all the same.
void shootList(const QString &out, const QString &theme, int width, const QString &name, const QString &status = {})
{
    auto *tab = new OrdersTab;
    Stage stage(width, 820, tab);
    QTest::qWaitFor([tab] { return !tab->orders().isEmpty(); }, 10000);
    if (!status.isEmpty()) {
        QComboBox *box = testenv::dropDown(tab, QStringLiteral("Holat"));
        if (box)
            box->setCurrentIndex(box->findText(status));
    }
    save(stage.nav(), out, QStringLiteral("%1_%2").arg(name, theme));
}

// The technical order filled in, and its time picker.
void shootTechOrder(const QString &out, const QString &theme, int width)
{
    // The page is pushed onto a stage whose first page is an empty widget, so it appears as a page
    // opened from another one. Its result and failure do not matter here, hence the two empty
    // handlers.
    auto *page = new TechOrderScreen;
    Stage stage(width, 820, new QWidget);
    stage.nav()->push(page).then(stage.nav(), [](const QVariant &) {}, [](const Failure &) {});
    QTest::qWaitFor([page] {
        QComboBox *doctor = testenv::dropDown(page, QStringLiteral("Doktor *"));
        // The doctors come from the server after the page opens. More than one entry is needed
        // because index 1 is chosen below, and the box is looked up afresh on each try as it may
        // not exist yet.
        return doctor && doctor->isVisible() && doctor->count() > 1;
    }, 10000);
    QComboBox *doctor = testenv::dropDown(page, QStringLiteral("Doktor *"));
    doctor->setCurrentIndex(1);
    testenv::field(page, QStringLiteral("Bemor ismi *"))->setText(QStringLiteral("Karimova Dilnoza"));
    // This date is repeated in the label of the button clicked below ("Operatsiya: 24.12.2026
    // 09:30"), so the two have to change together.
    page->setOperation(QDateTime(QDate(2026, 12, 24), QTime(9, 30)));
    save(stage.nav(), out, QStringLiteral("tech_order_%1_%2").arg(theme).arg(width));
    // The narrow run ends with the form. The picker pictures carry only the theme in their names,
    // so a second width would write over the first.
    if (width < 1000)
        return;
    // The date picker, then the time picker after "Tanlash".
    QTest::mouseClick(testenv::button(page, QStringLiteral("Operatsiya: 24.12.2026 09:30")), Qt::LeftButton);
    QDialog *dialog = nullptr;
    // The lambda fills the outer pointer while it polls; if no dialog shows within 3 seconds the
    // pointer stays null and the function ends without picker pictures.
    QTest::qWaitFor([&] {
        for (QDialog *d : stage.window()->findChildren<QDialog *>()) {
            if (d->isVisible())
                dialog = d;
        }
        return dialog != nullptr;
    }, 3000);
    if (!dialog)
        return;
    save(dialog, out, QStringLiteral("tech_date_picker_%1").arg(theme));
    QTest::mouseClick(testenv::button(dialog, QStringLiteral("Tanlash")), Qt::LeftButton);
    QDialog *clock = nullptr;
    QTest::qWaitFor([&] {
        for (QDialog *d : stage.window()->findChildren<QDialog *>()) {
            // The first dialog may still be found while it closes, so it is ruled out by its
            // address. The pointer is only compared here, not followed.
            if (d->isVisible() && d != dialog)
                clock = d;
        }
        return clock != nullptr;
    }, 3000);
    if (clock) {
        save(clock, out, QStringLiteral("tech_time_picker_%1").arg(theme));
        clock->reject();
    }
}

// A worker's order whose scan is coming down and whose result is going up, both held
// half-way by the scripted server.
void shootOrderPage(const QString &out, const QString &theme, const QTemporaryDir &files, bool switchAfter = false,
                    int width = 1280)
{
    // This server lives only for the call. Before the next sign-in main resets the environment and
    // gives Api the lab's address again.
    TestServer server;
    testenv::reset(&server);
    testenv::signIn(server, QStringLiteral("worker"));
    // Each known action starts as false, so the page gets an answer for every flag in
    // orderActions(). The inserts after the loop replace the value of a flag that is already
    // there, and so decide which actions the worker sees.
    QJsonObject actions;
    for (const OrderAction &action : orderActions())
        actions.insert(action.flag, false);
    actions.insert("mine_design", true);
    actions.insert("mine_print", false);
    actions.insert("can_add_proposals", true);
    actions.insert("can_send_pdf", true);
    const QJsonObject order{{"order_no", "ZR-2026-0142"}, {"patient_name", "Umarova Zarina"},
                            {"status", "loyihalashda"}, {"service_name", "Xirurgik shablon (to'liq)"},
                            {"price", 1800000}, {"implant_system", "Straumann BLT"},
                            {"surgical_kit", "Straumann Guided Surgery Kit"}, {"operation_dt", "2026-12-21 10:30"},
                            {"izoh", "Pastki jag', 36 va 46 tishlar o'rniga ikkita implant"},
                            {"doctor_name", "Dr. Karimov Aziz"}};
    // The sizes are whole mebibytes: 734003200 is 700 MiB and 48234496 is 46 MiB. The id "f1" has
    // to match the download route scripted below.
    const QJsonArray stored{
        QJsonObject{{"id", "f1"}, {"orig_name", "kt_arxiv_pastki_jag.zip"}, {"size_bytes", 734003200},
                    {"kind", "dicom"}, {"uploaded_role", "doctor"}},
        QJsonObject{{"id", "f2"}, {"orig_name", "pastki_jag_skan.stl"}, {"size_bytes", 48234496},
                    {"kind", "stl"}, {"uploaded_role", "doctor"}}};
    const QJsonArray inBot{QJsonObject{{"file_name", "rentgen.jpg"}, {"kind", "rasm"}}};
    server.on("GET", "/orders/142", Reply::json({{"order", order}, {"files", stored}, {"tg_files", inBot}, {"actions", actions}}));
    // The answer never completes, so the download is still running when the picture is taken.
    server.on("GET", "/files/f1/download", Reply::hang());
    server.on("POST", "/files/init", Reply::json({{"upload_id", "u1"}, {"received", 0}}));
    // Only the first chunk is accepted. It comes with offset 0 and is answered with its own
    // length; the client then sends the next one from that offset, which is above 0, and that
    // request hangs. The upload therefore stops part of the way, at the same place on each run.
    server.on("PUT", "/files/u1/chunk", [](const RecordedRequest &r) {
        if (r.query.queryItemValue("offset").toLongLong() > 0)
            return Reply::hang();
        return Reply::json({{"received", r.body.size()}});
    });

    // 20 * 1024 * 1024 is 20971520 bytes. The file has to be larger than one chunk, or the first
    // PUT would complete the upload and leave no progress to show.
    const QString result = testenv::writeFile(files, "natija_v2.stl", QByteArray(20 * 1024 * 1024, 's'));
    // The upload button gets this path instead of opening a dialog. The replacement is undone at
    // the end of the function, so a return added in between would have to undo it too.
    testenv::answerFileDialogWith({result});

    auto *list = new QWidget;
    Stage stage(width, 900, list);
    // The id selects the scripted route: 142 asks for /orders/142.
    auto *page = new OrderScreen(142);
    openDetail(list, page, 720).then(list, [](const QVariant &) {}, [](const Failure &) {});
    QTest::qWaitFor([page] { return testenv::showsText(page, "Fayllar"); }, 5000);
    if (QAbstractButton *download = testenv::buttonNamed(page, "Yuklab olish"))
        QTest::mouseClick(download, Qt::LeftButton);
    if (QAbstractButton *upload = testenv::button(page, "Fayl yuklash"))
        QTest::mouseClick(upload, Qt::LeftButton);
    // Neither transfer will end, so there is no final state to wait for. The fixed pause gives
    // both requests time to get as far as the server lets them.
    QTest::qWait(1500);
    // Only the narrow run gets a suffix: at 480 in the dark theme the name is
    // "order_worker_dark_480", at 1280 it is "order_worker_dark".
    save(stage.nav(), out, QStringLiteral("order_worker_%1%2").arg(theme, width < 1000 ? "_480" : ""));
    if (switchAfter) {
        // The same page after a switch to the dark theme: its icons follow.
        setDark(true);
        save(stage.nav(), out, QStringLiteral("order_worker_switched_to_dark"));
    }
    testenv::restoreFileDialog();
}

// A doctor's orders in the narrow layout, with the floating new-order button.
void shootDoctorShell(const QString &out, const QString &theme)
{
    QSettings().setValue(QStringLiteral("onboarding_v1_seen"), true); // the list, not the introduction
    auto *shell = new Shell;
    Stage stage(480, 820, shell);
    QTest::qWaitFor([shell] { return shell->isReady(); }, 10000);
    for (QAbstractButton *tab : shell->findChildren<QAbstractButton *>()) {
        // The visibility test keeps the click off an entry with the same text that is not on
        // screen.
        if (tab->isVisible() && tab->text() == QStringLiteral("Ishlar"))
            QTest::mouseClick(tab, Qt::LeftButton);
    }
    QTest::qWait(600);
    save(stage.nav(), out, QStringLiteral("doctor_orders_narrow_%1").arg(theme));
}

// The lab gone: a worker's shell with the orders list, and then one order, read from
// what was kept on the visit before.
void shootOffline(const QString &out, const QString &theme)
{
    // A lab of its own, because it is taken down half-way while main's lab has to serve the next
    // round. The folder is declared before the server, so it is removed after it.
    QTemporaryDir data;
    auto lab = std::make_unique<LabServer>(data.path());
    if (!lab->start())
        return;
    testenv::reset();
    Api::I().setBaseUrl(lab->baseUrl());
    // Signing in, reading the user and opening the kept answers run in this order, each only if
    // the one before succeeded. A failure leaves without pictures.
    if (!testenv::await(Api::I().login(QStringLiteral("jasur"), QStringLiteral("worker123"))).ok()
        || !testenv::await(Api::I().refreshMe()).ok() || !testenv::await(Api::I().keptReady()).ok())
        return;
    // Opens the first order of a tab and returns its page, or null if no row came up within 10
    // seconds. It waits for the built row as well as for the data, since the row is what gets
    // clicked. The page is looked up from the window, not from the tab. It is returned even if
    // "Fayllar" has not appeared after 5 seconds.
    auto openFirst = [](OrdersTab *tab) -> OrderScreen * {
        if (!QTest::qWaitFor([tab] { return !tab->orders().isEmpty() && tab->ordersTable()->row(0); }, 10000))
            return nullptr;
        click(tab->ordersTable()->row(0));
        auto *page = tab->window()->findChild<OrderScreen *>();
        if (page)
            QTest::qWaitFor([page] { return testenv::showsText(page, "Fayllar"); }, 5000);
        return page;
    };
    // Goes from a fresh shell to its orders tab as a user would, by clicking the visible "Ishlar"
    // entry. The result is null if no tab appears within 5 seconds.
    auto openOrders = [](Shell *shell) -> OrdersTab * {
        QTest::qWaitFor([shell] { return shell->isReady(); }, 10000);
        QTest::qWait(300); // the home page's own answer
        for (QAbstractButton *entry : shell->findChildren<QAbstractButton *>())
            if (entry->isVisible() && entry->text() == QStringLiteral("Ishlar"))
                QTest::mouseClick(entry, Qt::LeftButton);
        QTest::qWaitFor([shell] { return shell->findChild<OrdersTab *>() != nullptr; }, 5000);
        return shell->findChild<OrdersTab *>();
    };
    QSettings().setValue(QStringLiteral("onboarding_v1_seen"), true);
    // The visit before: the home page, the orders and the first order, each kept.
    {
        // The braces end this stage before the lab goes away, so the first window takes no part in
        // the offline visit.
        auto *shell = new Shell;
        Stage stage(1280, 820, shell);
        if (OrdersTab *tab = openOrders(shell))
            openFirst(tab);
    }
    // The kept answers are flushed before the server is taken down. The second shell has nothing
    // else to read from, so it must not depend on a write that is still pending.
    testenv::await(Api::I().answerKeeper().flushed());
    // Api keeps the address of the lab that is now gone, so requests from here on find no server.
    // That is the state to be pictured.
    lab.reset();

    auto *shell = new Shell;
    Stage stage(1280, 820, shell);
    OrdersTab *tab = openOrders(shell);
    if (!tab)
        return;
    // Offline mode, last update just now. The same text is awaited on the list and on the order
    // page.
    const char *bar = "Oflayn rejim: oxirgi yangilanish hozir";
    // Both conditions count: the bar tells that the page knows it is offline, and the rows tell
    // that the kept answer has been read.
    QTest::qWaitFor([tab, bar] { return testenv::showsText(tab, bar) && !tab->orders().isEmpty(); }, 10000);
    QTest::qWait(300);
    save(stage.nav(), out, QStringLiteral("offline_orders_%1").arg(theme));
    if (OrderScreen *page = openFirst(tab)) {
        QTest::qWaitFor([page, bar] { return testenv::showsText(page, bar); }, 5000);
        QTest::qWait(400);
        save(stage.nav(), out, QStringLiteral("offline_order_%1").arg(theme));
    }
}

} // namespace

// The reviewers' page, and its first design in the PDF viewer beside it.
void shootApprovals(const QString &out, const QString &theme, int width)
{
    auto *page = new ApprovalsScreen;
    Stage stage(width, 820, page);
    QTest::qWaitFor([page] { return !page->approvals().isEmpty(); }, 10000);
    // The width comes before the theme here, as in "approvals_480_dark"; the technical order's
    // names have them the other way round.
    save(stage.nav(), out, QStringLiteral("approvals_%1_%2").arg(width).arg(theme));
    // Of the two widths main uses, 1280 goes on to the viewer and 480 stops here. An empty list
    // stops too, since the first approval is needed to name the button.
    if (width < 1080 || page->approvals().isEmpty())
        return;
    if (QAbstractButton *pdf = testenv::buttonNamed(page, QStringLiteral("PDF: ") + page->approvals().first().orderNo))
        click(pdf);
    QTest::qWaitFor([&] { return stage.nav()->window()->findChild<PdfPage *>() != nullptr; }, 10000);
    // Finding the page only tells that it exists; the pause gives it time to draw before the
    // picture.
    QTest::qWait(400);
    save(stage.nav(), out, QStringLiteral("approvals_pdf_%1").arg(theme));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    testenv::init();
    Api::I().setTimeScale(1.0);
    // Without an argument the pictures go to "shots" under the current directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);
    QTemporaryDir data;
    QTemporaryDir files;
    LabServer lab(data.path());
    if (!lab.start())
        return 1;

    // Each round signs in as worker, doctor and admin in turn. Before each sign-in the environment
    // is reset first and the lab's address set after it, so a new step for another user needs the
    // same order. A failed sign-in ends the program with 1, so a missing set of pictures does not
    // pass for success.
    for (const bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        setDark(dark);
        testenv::reset();
        Api::I().setBaseUrl(lab.baseUrl());
        if (!testenv::await(Api::I().login(QStringLiteral("jasur"), QStringLiteral("worker123"))).ok())
            return 1;
        shootList(out, theme, 1280, QStringLiteral("orders_table"));
        shootList(out, theme, 420, QStringLiteral("orders_cards"));
        shootList(out, theme, 480, QStringLiteral("orders_cards_480_filtered"), QStringLiteral("Jo'natish jarayonida"));
        shootOrderPage(out, theme, files, !dark);
        shootOrderPage(out, theme, files, false, 480);
        // The light round's wide order page ends with setDark(true), so the round's own theme is
        // set again before the doctor's pictures.
        setDark(dark);
        testenv::reset();
        Api::I().setBaseUrl(lab.baseUrl());
        if (!testenv::await(Api::I().login(QStringLiteral("998901112233"), QStringLiteral("doctor123"))).ok())
            return 1;
        shootDoctorShell(out, theme);
        setDark(dark);
        testenv::reset();
        Api::I().setBaseUrl(lab.baseUrl());
        if (!testenv::await(Api::I().login(QStringLiteral("admin"), QStringLiteral("admin123"))).ok())
            return 1;
        shootTechOrder(out, theme, 1280);
        shootTechOrder(out, theme, 480);
        shootApprovals(out, theme, 1280);
        shootApprovals(out, theme, 480);
        setDark(dark);
        // Last in the round because it leaves Api with the address of a server that no longer
        // exists. The next round begins by resetting and setting main's lab again.
        shootOffline(out, theme);
    }
    return 0;
}
