/*
 * Builds test meshes by arithmetic, so tests know their triangle counts, sizes and colours
 * beforehand. Boxes come out as loose triangles and spheres as shared vertices with indices; both
 * take their bounds from the finished positions. An indexed mesh has to go through the soup step
 * before it is written as STL, because the writer reads nine floats per triangle straight from the
 * positions.
 */
#include "mesh_samples.h"

#include <QDataStream>
#include <QIODevice>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace meshsample {

namespace {

// Starts from the first vertex, not from zero, so a mesh away from the origin gets true bounds;
// needs at least one vertex.
void bound(Mesh &mesh)
{
    for (int k = 0; k < 3; ++k) {
        mesh.min[k] = mesh.max[k] = mesh.positions[k];
    }
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        mesh.min[i % 3] = std::min(mesh.min[i % 3], mesh.positions[i]);
        mesh.max[i % 3] = std::max(mesh.max[i % 3], mesh.positions[i]);
    }
}

} // namespace

Mesh box(const float low[3], const float high[3])
{
    // Bits 0, 1 and 2 choose high x, y and z: corner 5 is high x, low y, high z.
    const auto corner = [&](int bits) {
        return std::array<float, 3>{bits & 1 ? high[0] : low[0], bits & 2 ? high[1] : low[1], bits & 4 ? high[2] : low[2]};
    };
    // Two triangles per face, by the corners' bit patterns.
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    Mesh mesh;
    for (const auto &f : faces) {
        for (int c : {f[0], f[1], f[2], f[0], f[2], f[3]}) {
            const auto p = corner(c);
            mesh.positions.insert(mesh.positions.end(), p.begin(), p.end());
        }
    }
    bound(mesh);
    return mesh;
}

// Stacks `along` + 1 rings of `around` vertices, both at least 1. A pole is a whole ring at one
// point, so one triangle of each cell touching it has no area.
Mesh sphere(float radius, int around, int along, const std::uint8_t *colour)
{
    Mesh mesh;
    for (int j = 0; j <= along; ++j) {
        const double t = std::numbers::pi * j / along;
        for (int i = 0; i < around; ++i) {
            const double a = 2 * std::numbers::pi * i / around;
            mesh.positions.push_back(float(radius * std::sin(t) * std::cos(a)));
            mesh.positions.push_back(float(radius * std::sin(t) * std::sin(a)));
            mesh.positions.push_back(float(radius * std::cos(t)));
            if (colour)
                mesh.colors.insert(mesh.colors.end(), colour, colour + 3);
        }
    }
    // The column wraps, so the last cell of a ring closes on column 0 without doubled vertices.
    const auto at = [around](int i, int j) { return std::uint32_t(j * around + i % around); };
    for (int j = 0; j < along; ++j) {
        for (int i = 0; i < around; ++i) {
            for (std::uint32_t v : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                mesh.indices.push_back(v);
        }
    }
    bound(mesh);
    return mesh;
}

Mesh soupOf(const Mesh &indexed)
{
    Mesh soup;
    const bool coloured = indexed.colors.size() == indexed.positions.size();
    for (std::uint32_t v : indexed.indices) {
        soup.positions.insert(soup.positions.end(), &indexed.positions[3 * v], &indexed.positions[3 * v] + 3);
        if (coloured)
            soup.colors.insert(soup.colors.end(), &indexed.colors[3 * v], &indexed.colors[3 * v] + 3);
    }
    // Bounds are copied, so a vertex that no index uses still counts in them.
    std::copy(std::begin(indexed.min), std::end(indexed.min), soup.min);
    std::copy(std::begin(indexed.max), std::end(indexed.max), soup.max);
    return soup;
}

QByteArray binaryStl(const Mesh &soup)
{
    QByteArray bytes(80, ' ');
    // Append keeps the 80-byte header and writes behind it; with 50 bytes a triangle, a box takes
    // 84 + 600 = 684 bytes.
    QDataStream out(&bytes, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    // Without this QDataStream would write each float as eight bytes.
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out << quint32(soup.triangleCount());
    for (qsizetype t = 0; t < soup.triangleCount(); ++t) {
        out << 0.0f << 0.0f << 0.0f;
        for (int k = 0; k < 9; ++k)
            out << soup.positions[std::size_t(t * 9 + k)];
        out << quint16(0);
    }
    return bytes;
}

void keepSoftwareGlLoaded()
{
    for (const char *path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib64/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
        // The handle is never closed; the first path that loads ends the search, and if none does
        // the call has no effect.
        if (dlopen(path, RTLD_LAZY | RTLD_NODELETE))
            return;
    }
}

} // namespace meshsample
