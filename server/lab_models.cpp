// The demo's 3D files, made from formulas so that no model file is kept in the sources.

#include "lab.h"

#include <QDataStream>
#include <QIODevice>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace lab {

namespace {

using Point = std::array<float, 3>;

// A closed surface over a grid of `around` × `along` cells: `at(u, v)` with u going
// round (0..1, wrapping) and v from one pole (0) to the other (1).
struct Grid {
    int around;
    int along;
    std::vector<Point> points;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

template <class At>
Grid grid(int around, int along, At at)
{
    Grid g{around, along, {}, {}};
    for (int j = 0; j <= along; ++j) {
        for (int i = 0; i < around; ++i)
            g.points.push_back(at(double(i) / around, double(j) / along));
    }
    const auto index = [around](int i, int j) { return std::uint32_t(j * around + i % around); };
    for (int j = 0; j < along; ++j) {
        for (int i = 0; i < around; ++i) {
            g.triangles.push_back({index(i, j), index(i + 1, j), index(i + 1, j + 1)});
            g.triangles.push_back({index(i, j), index(i + 1, j + 1), index(i, j + 1)});
        }
    }
    return g;
}

double smoothstep(double a, double b, double x)
{
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

} // namespace

QByteArray toothStl()
{
    // A squashed ellipsoid with four cusps on the crown and a narrower root.
    const Grid tooth = grid(80, 32, [](double u, double v) -> Point {
        const double a = 2 * M_PI * u;
        const double t = M_PI * v;
        const double crown = std::max(0.0, -std::cos(t));
        const double waist = 0.62 + 0.38 * smoothstep(0.15, 0.55, 1 - v);
        const double bulge = 1 + 0.06 * std::cos(4 * a);
        const double x = 5.2 * std::sin(t) * std::cos(a) * waist * bulge;
        const double y = 4.6 * std::sin(t) * std::sin(a) * waist * bulge;
        const double z = 4.5 * -std::cos(t) + 1.1 * crown * std::pow(std::sin(t), 2) * std::cos(2 * a) * std::cos(2 * a);
        return {float(x), float(y), float(z + 4.5)};
    });
    QByteArray bytes = QByteArray("Zorvel demo: tish skaneri").leftJustified(80, ' ', true);
    QDataStream out(&bytes, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out << quint32(tooth.triangles.size());
    for (const auto &t : tooth.triangles) {
        out << 0.0f << 0.0f << 0.0f; // readers work the normal out themselves
        for (std::uint32_t i : t)
            out << tooth.points[i][0] << tooth.points[i][1] << tooth.points[i][2];
        out << quint16(0);
    }
    return bytes;
}

QByteArray archPly()
{
    // A tube bent to a U (the gum), with the teeth as bumps along its top.
    constexpr int kTeeth = 14;
    const auto bumps = [](double s) { return std::pow(std::abs(std::sin(M_PI * kTeeth * s)), 0.6); };
    const Grid arch = grid(24, 160, [&](double u, double s) -> Point {
        const double bend = M_PI * (s - 0.5) * 1.1; // along the arch, -99° .. 99°
        const double cx = 22 * std::sin(bend);
        const double cy = 26 * std::cos(bend) - 10;
        const double a = 2 * M_PI * u;
        const double up = std::max(0.0, std::sin(a));
        const double r = 4.5 + 4.5 * up * up * bumps(s) * smoothstep(0.0, 0.04, s) * smoothstep(0.0, 0.04, 1 - s);
        const double across = 4.5 * std::cos(a);
        const double height = r * std::sin(a);
        return {float(cx + across * std::sin(bend)), float(cy + across * std::cos(bend)), float(height + 5)};
    });
    QByteArray text = QStringLiteral("ply\nformat ascii 1.0\ncomment Zorvel demo: jag' modeli\nelement vertex %1\n"
                                     "property float x\nproperty float y\nproperty float z\n"
                                     "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                                     "element face %2\nproperty list uchar int vertex_indices\nend_header\n")
                          .arg(arch.points.size())
                          .arg(arch.triangles.size())
                          .toLatin1();
    for (const Point &p : arch.points) {
        // Gum pink below, tooth white above.
        const bool tooth = p[2] > 9.8f;
        text += QByteArray::number(p[0], 'f', 3) + ' ' + QByteArray::number(p[1], 'f', 3) + ' ' + QByteArray::number(p[2], 'f', 3)
                + (tooth ? " 240 236 225\n" : " 214 132 140\n");
    }
    for (const auto &t : arch.triangles)
        text += "3 " + QByteArray::number(t[0]) + ' ' + QByteArray::number(t[1]) + ' ' + QByteArray::number(t[2]) + '\n';
    return text;
}

} // namespace lab
