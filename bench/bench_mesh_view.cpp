// The 3D view with a large mesh made in memory: the time from setMesh to the first
// frame on screen, then frames per second while the mesh turns without pause. Once for
// an indexed mesh (as PLY and OBJ give) and once for a triangle soup (as STL gives).
// Usage: bench_mesh_view [triangles] [orbit seconds]

#include "theme.h"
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

// Runs the event loop until the view has put a frame on screen.
void waitForFrame(MeshView &view)
{
    QEventLoop loop;
    QObject::connect(&view, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
    loop.exec();
}

void measure(MeshView &view, const char *name, Mesh mesh, int orbitSeconds)
{
    const qint64 triangles = mesh.triangleCount();
    auto shared = std::make_shared<const Mesh>(std::move(mesh));
    QElapsedTimer clock;
    clock.start();
    view.setMesh(shared);
    waitForFrame(view);
    const double firstFrame = double(clock.nsecsElapsed()) / 1e6;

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
    std::printf("mesh_view %-7s %lld triangles: first frame %.0f ms, orbit %.1f fps (%d frames in %.1f s)\n", name,
                static_cast<long long>(triangles), firstFrame, frames / seconds, frames, seconds);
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
