// The 3D view and the preview around it, on a real (software) OpenGL context: what is
// drawn, how the camera moves it, the coarse copy of a large mesh while it moves, the
// facts above the view, a stopped read and a file that cannot be read.

#include "mesh/mesh_coarse.h"
#include "mesh_samples.h"
#include "test_env.h"
#include "theme.h"
#include "widgets/mesh_preview.h"
#include "widgets/mesh_view.h"
#include "zorvel_app.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using testenv::button;
using testenv::showsText;

namespace {

const float kLow[3] = {-10, -6, -4};
const float kHigh[3] = {10, 6, 4};

std::shared_ptr<const Mesh> shared(Mesh mesh)
{
    return std::make_shared<const Mesh>(std::move(mesh));
}

// Pixels of `image` that are not the page background.
int drawnPixels(const QImage &image)
{
    const QRgb background = palette().background.rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += (line[x] | 0xff000000) != (background | 0xff000000);
    }
    return count;
}

bool isBackground(const QImage &image, QPoint at)
{
    return (image.pixel(at) | 0xff000000) == (palette().background.rgb() | 0xff000000);
}

void press(QWidget *widget, Qt::MouseButton button, QPoint at)
{
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void moveHeld(QWidget *widget, Qt::MouseButton button, QPoint to)
{
    QMouseEvent event(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void release(QWidget *widget, Qt::MouseButton button, QPoint at)
{
    QMouseEvent event(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void drag(QWidget *widget, Qt::MouseButton button, QPoint from, QPoint to)
{
    press(widget, button, from);
    moveHeld(widget, button, to);
    release(widget, button, to);
}

void wheel(QWidget *widget, QPoint at, int angle)
{
    QWheelEvent event(at, widget->mapToGlobal(at), {}, QPoint(0, angle), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

// Draws a frame as it is now and tells how many triangles it drew.
qsizetype trianglesDrawn(MeshView &view)
{
    view.grabFramebuffer();
    return view.drawnTriangles();
}

// A mesh large enough for a coarse copy once the view's threshold is put below it.
constexpr qsizetype kCoarseAboveInTests = 10000;

std::shared_ptr<const Mesh> largeSphere(const std::uint8_t *colour = nullptr)
{
    return shared(meshsample::sphere(5, 240, 120, colour)); // 57,600 triangles
}

qsizetype coarseCount(const Mesh &mesh)
{
    return coarseMesh(mesh, MeshView::kCoarseTriangles).triangleCount();
}

// The mesh in the middle, lit, and the corners empty.
bool centredAndLit(const QImage &image)
{
    const QPoint middle = image.rect().center();
    const int w = image.width() - 3;
    const int h = image.height() - 3;
    return !isBackground(image, middle) && qGray(image.pixel(middle)) > 60 && isBackground(image, {2, 2})
           && isBackground(image, {w, 2}) && isBackground(image, {2, h}) && isBackground(image, {w, h});
}

} // namespace

class TestMeshView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void drawsTheMeshInTheMiddleAndNothingAround();
    void dragsTheWheelAndFitMoveThePicture();
    void smoothShadingAndVertexColours();
    void largeMeshFirstFrameIsCoarseThenWhole();
    void coarseWhileMovingThenWholeWhenStill();
    void previewGivesTheViewItsCoarseCopy();
    void previewShowsCountsAndSize();
    void stoppedReadShowsNoMesh();
    void unreadableFileSaysWhatAndWhere_data();
    void unreadableFileSaysWhatAndWhere();

private:
    QTemporaryDir dir_;
};

void TestMeshView::initTestCase()
{
    meshsample::keepSoftwareGlLoaded();
    testenv::init();
    ZorvelApp::applyTheme();
}

void TestMeshView::drawsTheMeshInTheMiddleAndNothingAround()
{
    MeshView view;
    view.resize(480, 320);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(drawnPixels(view.grabFramebuffer()) == 0); // nothing to show yet
    view.setMesh(shared(meshsample::box(kLow, kHigh)));
    const QImage image = view.grabFramebuffer();
    QVERIFY(!isBackground(image, {240, 160}));
    for (QPoint corner : {QPoint(2, 2), QPoint(477, 2), QPoint(2, 317), QPoint(477, 317)})
        QVERIFY(isBackground(image, corner));
    // Lit: the visible faces are not black.
    QVERIFY(qGray(image.pixel(240, 160)) > 60);
}

void TestMeshView::dragsTheWheelAndFitMoveThePicture()
{
    MeshView view;
    view.resize(480, 320);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setMesh(shared(meshsample::box(kLow, kHigh)));
    const QImage fitted = view.grabFramebuffer();
    const int fittedArea = drawnPixels(fitted);

    drag(&view, Qt::LeftButton, {200, 160}, {260, 170});
    const QImage turned = view.grabFramebuffer();
    QVERIFY(turned != fitted);

    // Toward the middle: larger; fit brings the turned picture back exactly.
    wheel(&view, {240, 160}, 240);
    const QImage closer = view.grabFramebuffer();
    QVERIFY(drawnPixels(closer) > drawnPixels(turned));
    view.fit();
    QCOMPARE(view.grabFramebuffer(), turned);

    // Toward a corner: the point under the cursor stays, so the mesh moves toward it.
    view.zoomAt(0.5f, QPointF(40, 40));
    const QImage cornerward = view.grabFramebuffer();
    QVERIFY(!isBackground(cornerward, {20, 20}) || drawnPixels(cornerward) > fittedArea);

    // A right drag pans: the middle empties when the mesh goes far enough aside.
    view.fit();
    drag(&view, Qt::RightButton, {240, 160}, {470, 160});
    const QImage panned = view.grabFramebuffer();
    QVERIFY(isBackground(panned, {100, 160}));
    QVERIFY(!isBackground(panned, {440, 160}));
}

void TestMeshView::smoothShadingAndVertexColours()
{
    MeshView view;
    view.resize(320, 320);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const std::uint8_t red[3] = {230, 20, 20};
    view.setMesh(shared(meshsample::sphere(5, 12, 8, red)));
    const QImage flat = view.grabFramebuffer();
    const QRgb middle = flat.pixel(160, 160);
    QVERIFY(qRed(middle) > 2 * qGreen(middle));
    QVERIFY(qRed(middle) > 2 * qBlue(middle));

    view.setShading(MeshView::Shading::Smooth);
    QTRY_VERIFY((view.grabFramebuffer(), view.smoothReady()));
    QVERIFY(view.grabFramebuffer() != flat); // a coarse sphere shows its facets only when flat
    view.setShading(MeshView::Shading::Flat);
    QCOMPARE(view.grabFramebuffer(), flat);
}

void TestMeshView::largeMeshFirstFrameIsCoarseThenWhole()
{
    MeshView view;
    view.setCoarseAbove(kCoarseAboveInTests);
    view.resize(320, 320);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QList<qsizetype> frames; // the triangles of each frame put on screen
    connect(&view, &QOpenGLWidget::frameSwapped, &view, [&] { frames << view.drawnTriangles(); });

    // The view makes the coarse copy itself; nothing is drawn until it is in.
    const auto mesh = largeSphere();
    view.setMesh(mesh);
    QTRY_VERIFY(frames.contains(mesh->triangleCount()));
    frames.removeAll(0);
    QCOMPARE(frames.first(), coarseCount(*mesh));
    QVERIFY(frames.first() < mesh->triangleCount() / 2);
    QCOMPARE(frames.at(1), mesh->triangleCount());

    // Given the copy, the very first frame is coarse and the next one whole.
    view.setMesh(mesh, MeshView::coarseFor(*mesh, kCoarseAboveInTests));
    QCOMPARE(trianglesDrawn(view), coarseCount(*mesh));
    QCOMPARE(trianglesDrawn(view), mesh->triangleCount());

    // A small mesh has no coarse copy, nor does one at the threshold.
    view.setMesh(shared(meshsample::sphere(5, 40, 20)));
    QCOMPARE(trianglesDrawn(view), 1600);
    QVERIFY(!MeshView::coarseFor(*mesh, mesh->triangleCount()));
    view.setMesh(nullptr);
    QCOMPARE(trianglesDrawn(view), 0);
}

void TestMeshView::coarseWhileMovingThenWholeWhenStill()
{
    MeshView view;
    view.setCoarseAbove(kCoarseAboveInTests);
    view.resize(320, 320);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const std::uint8_t red[3] = {230, 20, 20};
    const auto mesh = largeSphere(red);
    const qsizetype coarse = coarseCount(*mesh);
    const qsizetype whole = mesh->triangleCount();
    view.setMesh(mesh);
    QTRY_COMPARE(trianglesDrawn(view), whole);
    const QImage still = view.grabFramebuffer();

    // A button held, even without moving yet: coarse, in the same place, lit, in colour.
    view.setSettleDelay(1);
    press(&view, Qt::LeftButton, {160, 160});
    QCOMPARE(trianglesDrawn(view), coarse);
    const QImage held = view.grabFramebuffer();
    QVERIFY(centredAndLit(held));
    QVERIFY(qRed(held.pixel(160, 160)) > 2 * qGreen(held.pixel(160, 160)));
    QVERIFY(std::abs(drawnPixels(held) - drawnPixels(still)) < drawnPixels(still) / 50);

    // Smooth shading works on the coarse copy too: its facets go.
    view.setShading(MeshView::Shading::Smooth);
    QVERIFY(view.grabFramebuffer() != held);
    QCOMPARE(view.drawnTriangles(), coarse);
    view.setShading(MeshView::Shading::Flat);

    // Turning: still coarse, also past the settle delay while the button is down.
    moveHeld(&view, Qt::LeftButton, {200, 170});
    QTest::qWait(10);
    QCOMPARE(trianglesDrawn(view), coarse);
    QVERIFY(view.grabFramebuffer() != held);
    // Let go: the whole mesh once the camera has been still for the delay.
    view.setSettleDelay(60000);
    release(&view, Qt::LeftButton, {200, 170});
    QCOMPARE(trianglesDrawn(view), coarse);
    view.setSettleDelay(1);
    QTRY_COMPARE(trianglesDrawn(view), whole);

    // The wheel and a pan alike; "fit" is a jump, not a motion.
    wheel(&view, {160, 160}, 120);
    QCOMPARE(trianglesDrawn(view), coarse);
    QTRY_COMPARE(trianglesDrawn(view), whole);
    drag(&view, Qt::RightButton, {160, 160}, {170, 160});
    QCOMPARE(trianglesDrawn(view), coarse);
    QTRY_COMPARE(trianglesDrawn(view), whole);
    view.fit();
    QCOMPARE(trianglesDrawn(view), whole);
}

void TestMeshView::previewGivesTheViewItsCoarseCopy()
{
    const QString path = testenv::writeFile(dir_, "katta.stl", meshsample::binaryStl(meshsample::soupOf(*largeSphere())));
    MeshPreview preview;
    preview.view()->setCoarseAbove(kCoarseAboveInTests);
    preview.resize(800, 560);
    preview.show();
    QList<qsizetype> frames;
    connect(preview.view(), &QOpenGLWidget::frameSwapped, &preview, [&] { frames << preview.view()->drawnTriangles(); });
    preview.open(path);
    QTRY_COMPARE(preview.state(), MeshPreview::State::Shown);
    const Mesh &mesh = *preview.view()->mesh();
    QTRY_VERIFY(frames.contains(mesh.triangleCount()));
    frames.removeAll(0);
    QCOMPARE(frames.first(), coarseCount(mesh));
}

void TestMeshView::previewShowsCountsAndSize()
{
    const QString path = testenv::writeFile(dir_, "quti.stl", meshsample::binaryStl(meshsample::box(kLow, kHigh)));
    MeshPreview preview;
    preview.resize(800, 560);
    preview.show();
    QSignalSpy shown(&preview, &MeshPreview::shown);
    preview.open(path);
    QTRY_COMPARE(preview.state(), MeshPreview::State::Shown);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(preview.countsText(), QStringLiteral("12 uchburchak · 36 cho'qqi"));
    QCOMPARE(preview.sizeText(), QStringLiteral("20.0 × 12.0 × 8.0 mm"));
    QVERIFY(showsText(&preview, preview.countsText()));
    QVERIFY(showsText(&preview, preview.sizeText()));
    QVERIFY(preview.errorText().isEmpty());
    QVERIFY(!isBackground(preview.view()->grabFramebuffer(), preview.view()->rect().center()));

    // The shading choice and "Moslash" act on the view.
    QVERIFY(button(&preview, "Silliq"));
    button(&preview, "Silliq")->click();
    QCOMPARE(preview.view()->shading(), MeshView::Shading::Smooth);
    const QImage fitted = preview.view()->grabFramebuffer();
    preview.view()->zoomAt(0.5f, QPointF(10, 10));
    QVERIFY(preview.view()->grabFramebuffer() != fitted);
    button(&preview, "Moslash")->click();
    QTRY_VERIFY(preview.view()->smoothReady());
    button(&preview, "Tekis")->click();
    QCOMPARE(preview.view()->grabFramebuffer(), fitted);

    QCOMPARE(meshCountsText(meshsample::sphere(1, 1000, 1000)), QStringLiteral("2 000 000 uchburchak · 1 001 000 cho'qqi"));
}

void TestMeshView::stoppedReadShowsNoMesh()
{
    // A reader that goes on until it is told to stop.
    struct Seen {
        std::atomic<bool> stopped = false;
        std::atomic<int> reads = 0;
    };
    auto seen = std::make_shared<Seen>();
    const auto endless = [seen](const QString &, const MeshProgress &progress) -> MeshRead {
        ++seen->reads;
        while (progress(0.4))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seen->stopped = true;
        return MeshError{};
    };

    auto preview = std::make_unique<MeshPreview>();
    preview->resize(800, 560);
    preview->show();
    preview->setReader(endless);
    QSignalSpy cancelled(preview.get(), &MeshPreview::cancelled);
    preview->open("katta.stl");
    QVERIFY(showsText(preview.get(), "katta.stl"));
    auto *bar = preview->findChild<QProgressBar *>();
    QTRY_COMPARE(bar->value(), 400);
    button(preview.get(), "Bekor qilish")->click();
    QTRY_VERIFY(seen->stopped);
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(preview->state(), MeshPreview::State::Cancelled);
    QVERIFY(showsText(preview.get(), "O'qish bekor qilindi"));
    QVERIFY(preview->errorText().isEmpty());
    QVERIFY(!preview->view()->isVisible());
    QVERIFY(!preview->view()->mesh());

    // Closing the preview while it reads stops the read too.
    seen->stopped = false;
    preview->open("yana.stl");
    QTRY_COMPARE(seen->reads.load(), 2);
    preview.reset();
    QTRY_VERIFY(seen->stopped);
    QTest::qWait(20); // the dropped result comes to no one
}

void TestMeshView::unreadableFileSaysWhatAndWhere_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a mesh") << "buzilgan.stl" << QByteArray("bu model emas");
    QTest::newRow("cut short") << "kesilgan.stl"
                               << meshsample::binaryStl(meshsample::box(kLow, kHigh)).chopped(20);
    QTest::newRow("missing") << "yoq.stl" << QByteArray();
}

void TestMeshView::unreadableFileSaysWhatAndWhere()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = bytes.isEmpty() ? dir_.filePath(name) : testenv::writeFile(dir_, name, bytes);
    MeshPreview preview;
    preview.resize(800, 560);
    preview.show();
    preview.open(path);
    QTRY_COMPARE(preview.state(), MeshPreview::State::Failed);
    QVERIFY(preview.errorText().contains(QDir::toNativeSeparators(path)));
    QVERIFY(preview.errorText().size() > QDir::toNativeSeparators(path).size() + 4); // and why
    QVERIFY(showsText(&preview, preview.errorText()));
    QVERIFY(!preview.view()->isVisible());
}

QTEST_MAIN(TestMeshView)
#include "test_mesh_view.moc"
