// The 3D view with a large mesh made in memory: the time its coarse copy takes to make;
// the time from setMesh to the first frame on screen (the coarse copy), when the view
// makes the copy itself and when it is given one (as the preview gives it, made right
// after the read), and to the first frame of the whole mesh; then frames per second
// while the mesh turns without pause (the coarse copy), and how long after the last turn
// the whole mesh is back. Once for an indexed mesh (as PLY and OBJ give) and once for a
// triangle soup (as STL gives).
// Usage: bench_mesh_view [triangles] [orbit seconds]

#include "theme.h"
#include "mesh/mesh_coarse.h"
#include "widgets/mesh_view.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// A bumpy closed surface of about `triangles` triangles, indexed.
Mesh bumpySphere(qint64 triangles)
{
    const int along = std::max(2, int(std::sqrt(double(triangles) / 4)));
    const int around = int(triangles / (2 * along));
    Mesh mesh;
    mesh.positions.reserve(std::size_t(around) * (along + 1) * 3);
    for (int j = 0; j <= along; ++j) {
        const double t = std::numbers::pi * j / along;
        for (int i = 0; i < around; ++i) {
            const double a = 2 * std::numbers::pi * i / around;
            const double r = 10 * (1 + 0.05 * std::sin(9 * a) * std::sin(7 * t));
            mesh.positions.push_back(float(r * std::sin(t) * std::cos(a)));
            mesh.positions.push_back(float(r * std::sin(t) * std::sin(a) * 0.8));
            mesh.positions.push_back(float(r * std::cos(t) * 0.7));
        }
    }
    mesh.indices.reserve(std::size_t(around) * along * 6);
    const auto at = [around](int i, int j) { return std::uint32_t(j * around + i % around); };
    for (int j = 0; j < along; ++j) {
        for (int i = 0; i < around; ++i) {
            for (std::uint32_t v : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                mesh.indices.push_back(v);
        }
    }
    for (int k = 0; k < 3; ++k) {
        mesh.min[k] = 1e30f;
        mesh.max[k] = -1e30f;
    }
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        mesh.min[i % 3] = std::min(mesh.min[i % 3], mesh.positions[i]);
        mesh.max[i % 3] = std::max(mesh.max[i % 3], mesh.positions[i]);
    }
    return mesh;
}

// The same triangles, every one with vertices of its own.
Mesh soupOf(const Mesh &indexed)
{
    Mesh soup;
    soup.positions.reserve(indexed.indices.size() * 3);
    for (std::uint32_t v : indexed.indices)
        soup.positions.insert(soup.positions.end(), &indexed.positions[3 * v], &indexed.positions[3 * v] + 3);
    std::copy(std::begin(indexed.min), std::end(indexed.min), soup.min);
    std::copy(std::begin(indexed.max), std::end(indexed.max), soup.max);
    return soup;
}

// Runs the event loop until the view has put a frame on screen that drew `triangles`
// (any number when negative).
void waitForFrame(MeshView &view, qsizetype triangles = -1)
{
    QEventLoop loop;
    QObject::connect(&view, &QOpenGLWidget::frameSwapped, &loop, [&] {
        if (triangles < 0 || view.drawnTriangles() == triangles)
            loop.quit();
    });
    loop.exec();
}

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

void measure(MeshView &view, const char *name, Mesh mesh, int orbitSeconds)
{
    const qint64 triangles = mesh.triangleCount();
    auto shared = std::make_shared<const Mesh>(std::move(mesh));
    QElapsedTimer clock;
    clock.start();
    const auto coarse = MeshView::coarseFor(*shared);
    const double coarseMs = msSince(clock);
    const qsizetype coarseTriangles = coarse ? coarse->mesh.triangleCount() : triangles; // none for a small mesh

    // Given the copy first, as the preview does; then the view making it.
    view.setMesh(nullptr);
    waitForFrame(view);
    clock.restart();
    view.setMesh(shared, coarse);
    waitForFrame(view, coarseTriangles);
    const double givenFirst = msSince(clock);
    waitForFrame(view, triangles);
    view.setMesh(nullptr);
    waitForFrame(view);
    clock.restart();
    view.setMesh(shared);
    waitForFrame(view, coarseTriangles);
    const double firstFrame = msSince(clock);
    waitForFrame(view, triangles);
    const double wholeFrame = msSince(clock);

    int frames = 0;
    QEventLoop loop;
    const auto next = QObject::connect(&view, &QOpenGLWidget::frameSwapped, &view, [&] {
        ++frames;
        view.orbit(2, 0.5f);
    });
    QTimer::singleShot(orbitSeconds * 1000, &loop, &QEventLoop::quit);
    clock.restart();
    view.orbit(2, 0.5f);
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(next);
    const qsizetype drawnMoving = view.drawnTriangles();
    clock.restart();
    waitForFrame(view, triangles);
    const double wholeAgain = msSince(clock);
    std::printf("mesh_view %-7s %lld triangles: coarse copy %lld triangles made in %.0f ms\n"
                "  first frame (coarse) %.0f ms (%.0f ms given the copy), whole mesh shown at %.0f ms\n"
                "  orbit %.1f fps drawing %lld triangles (%d frames in %.1f s), whole again %.0f ms after the last turn\n",
                name, static_cast<long long>(triangles), static_cast<long long>(coarseTriangles), coarseMs, firstFrame, givenFirst,
                wholeFrame, frames / seconds, static_cast<long long>(drawnMoving), frames, seconds, wholeAgain);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ZorvelApp::applyTheme();
    const qint64 triangles = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const int orbitSeconds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;

    MeshView view;
    view.resize(1024, 700);
    view.show();
    waitForFrame(view); // the context and the program are made before the clock runs
    auto *gl = view.context()->functions();
    std::printf("renderer: %s\n", reinterpret_cast<const char *>(gl->glGetString(GL_RENDERER)));

    const Mesh indexed = bumpySphere(triangles);
    measure(view, "indexed", indexed, orbitSeconds);
    measure(view, "soup", soupOf(indexed), orbitSeconds);
    return 0;
}
