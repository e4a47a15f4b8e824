// Pictures of the new-order form and the proposals page for a look by eye, in both
// themes: the form in both modes with files uploading, the proposals page with drafts.
// Not a test; built on demand: cmake --build build/debug --target neworder_shots, then
//   QT_QPA_PLATFORM=offscreen build/debug/tests/neworder/neworder_shots OUT_DIR

#include "shots.h"
#include "api.h"
#include "form_host.h"
#include "screens/orders/new_order.h"
#include "screens/orders/proposals.h"
#include "test_env.h"
#include "test_server.h"
#include "theme.h"
#include "widgets/navigator.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QTimeEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace formtest;

namespace {

using shots::saveDialog;
using shots::setDark;

void save(QWidget *widget, const QString &dir, const QString &name)
{
    shots::save(widget, dir, name, 50);
}

// The content is one repeated letter, since name and size are what the form shows. Opening for
// writing empties an existing file, so a later round can ask for the same name again; the file is
// closed as the function returns, before the form reads it.
QString makeFile(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(size, 'z'));
    return path;
}

void serve(TestServer &server)
{
    server.on("GET", "/catalogs",
              Reply::json({{"implant_systems", QJsonArray{QJsonObject{{"nomi", "Straumann BLT"}}}},
                           {"surgical_kits", QJsonArray{QJsonObject{{"nomi", "Straumann Guided Surgery Kit"}}}}}));
    server.on("GET", "/services",
              Reply::json({{"services", QJsonArray{
                  QJsonObject{{"id", 1}, {"nomi", "Xirurgik shablon (to'liq)"}, {"narx", 1800000}, {"kategoriya", "Loyiha"}},
                  QJsonObject{{"id", 2}, {"nomi", "SLA pechat — juda uzun nomli xizmat, bir qatorga sig'maydi"},
                              {"narx", "1500000"}, {"kategoriya", "Pechat"}},
                  QJsonObject{{"id", 3}, {"nomi", "Pin to'plami"}, {"narx", 250000}, {"kategoriya", "Material"}}}}}));
    // The first file goes through; the second stops after its first chunk.
    server.on("POST", "/files/init", [](const RecordedRequest &r) {
        // The id is built from the announced name: guide.stl becomes up-guide.stl, which is the
        // path the routes below answer on.
        return Reply::json({{"upload_id", "up-" + r.json().value("name").toString()}, {"received", 0}});
    });
    // photo.jpg and notes.txt get no chunk route: they are chosen after a file whose upload is
    // left hanging, and files go up one at a time.
    for (const QString name : {"ct_scan.zip", "upper_jaw.stl", "guide.stl"}) {
        server.on("PUT", "/files/up-" + name + "/chunk", [](const RecordedRequest &r) {
            // A chunk at a later offset gets no answer, which holds the progress still long enough
            // to be pictured.
            if (r.query.queryItemValue("offset").toLongLong() > 0)
                return Reply::hang();
            return Reply::json({{"received", r.query.queryItemValue("offset").toLongLong() + r.body.size()}});
        });
        server.on("POST", "/files/up-" + name + "/complete", Reply::json({{"ok", true}}));
    }
}



// Fills a form, pictures it, presses send and pictures it again with the uploads under way. The
// host is local, so the unfinished sending ends with it; `files` has to outlive the call because
// the form reads the chosen files while uploading.
void shootForm(const QString &out, const QString &theme, bool printOnly, const QTemporaryDir &files, int width = 1280)
{
    Host host(width, 1180);
    auto *form = new NewOrderScreen;
    host.open(form);
    QTest::qWait(300);
    if (printOnly)
        press(form, "Faqat pechat");
    testenv::field(form, "Bemor ismi *")->setText("Sardor Karimov");
    if (printOnly) {
        // Print mode lists just the services of category "Pechat", so row 0 is the long-named one
        // with id 2.
        dropDown(form, "Pechat xizmati (narx)")->setCurrentIndex(0);
        answerFileDialogWith({makeFile(files, "guide.stl", 9 * 1024 * 1024), makeFile(files, "notes.txt", 1200)});
    } else {
        dropDown(form, "Implant tizimi")->setCurrentIndex(0);
        dropDown(form, "Xirurgik kit")->setCurrentIndex(0);
        form->findChild<QPlainTextEdit *>()->setPlainText("Chap yuqori jag', 2 ta implant");
        answerFileDialogWith({makeFile(files, "ct_scan.zip", 700 * 1024), makeFile(files, "upper_jaw.stl", 12 * 1024 * 1024),
                              makeFile(files, "photo.jpg", 350 * 1024)});
    }
    // "Tanlash" is the caption of the file button here and of the accept button in both pickers;
    // the root passed to press decides which one is meant.
    press(form, "Tanlash");
    QTest::qWait(50);
    if (!printOnly) {
        // The two pickers, then their choices on the buttons.
        QTest::mouseClick(testenv::buttonNamed(form, "Operatsiya sanasi"), Qt::LeftButton);
        QTest::qWait(100);
        QWidget *dialog = testenv::activeDialog();
        dialog->findChild<QCalendarWidget *>()->setSelectedDate(QDate::currentDate().addDays(4));
        save(dialog, out, QStringLiteral("date_picker_%1").arg(theme));
        press(dialog, "Tanlash");
        QTest::qWait(100);
        QTest::mouseClick(testenv::buttonNamed(form, "Vaqti"), Qt::LeftButton);
        QTest::qWait(100);
        dialog = testenv::activeDialog();
        // Pictured before a time is set, so it shows the starting time, while the date picker
        // above is pictured with its choice made.
        save(dialog, out, QStringLiteral("time_picker_%1").arg(theme));
        dialog->findChild<QTimeEdit *>()->setTime(QTime(14, 5));
        press(dialog, "Tanlash");
        QTest::qWait(100);
    }
    // Gives names such as new_order_full_dark_filled or new_order_print_light_filled_narrow. The
    // suffix for widths below 1080 keeps the narrow pictures from replacing the wide ones of the
    // same mode and theme.
    save(host.window(), out, QStringLiteral("new_order_%1_%2_filled%3").arg(printOnly ? "print" : "full", theme, width < 1080 ? "_narrow" : ""));
    press(form, "Buyurtma yuborish");
    QTest::qWait(1500);
    save(host.window(), out, QStringLiteral("new_order_%1_%2_uploading%3").arg(printOnly ? "print" : "full", theme, width < 1080 ? "_narrow" : ""));
    restoreFileDialog();
}

void shootProposals(const QString &out, const QString &theme)
{
    Host host(900);
    auto *page = new ProposalScreen(42);
    host.open(page);
    // add works on this drop-down, so nothing may be entered before it is there.
    QTest::qWaitFor([page] { return dropDown(page, "Xizmat") != nullptr; }, 5000);
    // `service` is a row counted from 0, not the server's id. The counts go into the fields in the
    // order of partKinds() and may be fewer than the kinds, but not more; an empty list leaves
    // those fields untouched.
    auto add = [page](int service, const QStringList &counts, const QString &note) {
        dropDown(page, "Xizmat")->setCurrentIndex(service);
        for (int i = 0; i < counts.size(); ++i)
            testenv::field(page, partKinds().at(i))->setText(counts.at(i));
        testenv::field(page, "Izoh (ixtiyoriy)")->setText(note);
        press(page, "Variant qo'shish");
    };
    add(0, {"4", "4", "4", "1", "1"}, "Asosiy variant");
    add(1, {"2", "0", "0", "0", "0"}, "");
    add(2, {}, "");
    testenv::field(page, "pin")->setText("3");
    press(page, "Variant qo'shish"); // no service: the error shows
    save(host.window(), out, QStringLiteral("proposals_%1").arg(theme));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without an argument the pictures land in the current directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    testenv::init();
    // Real time, unlike the tests: at their 0.01 time-outs run a hundred times faster, and the
    // hanging upload could give up before its picture is taken.
    Api::I().setTimeScale(1.0);
    TestServer server;
    testenv::reset(&server);
    testenv::signIn(server, "doctor");
    serve(server);
    QTemporaryDir files;
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? "dark" : "light";
        shootForm(out, theme, false, files);
        shootForm(out, theme, true, files);
        shootProposals(out, theme);
        shootForm(out, theme, false, files, 480);
    }
    // The loop ends in the dark theme, while the last picture is named and meant as light.
    setDark(false);
    shootForm(out, "light", true, files, 420); // a pushed page on a narrow window
    return 0;
}
