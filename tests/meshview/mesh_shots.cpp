// Pictures of the 3D preview for a look by eye, in both themes: the demo order's files
// with their "Ko'rish", and the demo scan opened from there (flat and smooth).
// Not a test; built on demand: cmake --build build/debug --target mesh_shots, then
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb build/debug/tests/meshview/mesh_shots OUT_DIR

#include "api.h"
#include "lab_server.h"
#include "orders_fixture.h"
#include "screens/orders/mesh_page.h"
#include "screens/orders/order.h"
#include "shots.h"
#include "test_env.h"
#include "widgets/mesh_preview.h"
#include "widgets/mesh_view.h"
#include "zorvel_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace orderstest;

namespace {

void shootOrderModel(const QString &out, const QString &theme, int orderId)
{
    auto *page = new OrderScreen(orderId);
    Stage stage(1280, 820, page);
    QAbstractButton *view = nullptr;
    if (!QTest::qWaitFor([&] { return (view = testenv::buttonNamed(page, "Ko'rish: tish_skaner.stl")) != nullptr; }, 10000))
        qFatal("no Ko'rish");
    shots::save(stage.window(), out, "mesh_order_files_" + theme);
    click(view);
    MeshPage *viewer = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        viewer = stage.window()->findChild<MeshPage *>();
        return viewer && viewer->preview()->state() == MeshPreview::State::Shown;
    }, 10000);
    if (!shown)
        qFatal("no preview");
    shots::save(stage.window(), out, "mesh_preview_flat_" + theme);
    testenv::button(viewer, "Silliq")->click();
    if (!QTest::qWaitFor([&] { viewer->preview()->view()->update(); return viewer->preview()->view()->smoothReady(); }, 10000))
        qFatal("no smooth shading");
    viewer->preview()->view()->orbit(-30, 25);
    shots::save(stage.window(), out, "mesh_preview_smooth_" + theme);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    testenv::init();
    Api::I().setTimeScale(1.0);
    QTemporaryDir data;
    QTemporaryDir files;
    LabServer lab(data.path());
    lab.seedDemo();
    if (!lab.start())
        qFatal("lab server did not start");
    const int orderId = lab.queryValue("SELECT order_id FROM files WHERE orig_name = 'tish_skaner.stl'").toInt();
    for (bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        testenv::reset();
        shots::setDark(dark);
        Api::I().setBaseUrl(lab.baseUrl());
        Api::I().setDownloadFolder(files.path());
        if (!testenv::await(Api::I().login("admin", "admin123")).ok())
            qFatal("no sign-in");
        shootOrderModel(out, theme, orderId);
    }
    return 0;
}
