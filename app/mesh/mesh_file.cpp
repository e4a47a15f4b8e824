/*
 * Reads a binary STL file into a triangle soup: positions and bounds are filled, while indices and
 * colours stay empty. The header's triangle count is checked against the file's size before any
 * memory is reserved for it, then the records are read block by block, with the progress callback
 * asked after each.
 */
#include "mesh/mesh_file.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr qint64 kHeader = 80 + 4;
// One triangle: 12 bytes that are skipped, 36 of vertex floats and 2 at the end.
constexpr qint64 kFacet = 50;

} // namespace

MeshRead readMeshFile(const QString &path, const MeshProgress &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return MeshError{QStringLiteral("Faylni ochib bo'lmadi")};
    const qint64 size = file.size();
    QByteArray header = file.read(kHeader);
    if (header.size() < kHeader)
        return MeshError{QStringLiteral("Fayl 3D model emas yoki u buzilgan")};
    quint32 count = 0;
    std::memcpy(&count, header.constData() + 80, 4);
    // The size must match exactly: 2 triangles need 84 + 2 * 50 = 184 bytes. The product is taken
    // in 64 bits, so a large count cannot wrap round.
    if (count == 0 || kHeader + qint64(count) * kFacet != size)
        return MeshError{QStringLiteral("Fayl 3D model emas yoki u buzilgan")};

    Mesh mesh;
    mesh.positions.resize(std::size_t(count) * 9);
    // The bounds start inside out, so the first vertex replaces both; count is at least 1 here.
    std::fill(std::begin(mesh.min), std::end(mesh.min), std::numeric_limits<float>::max());
    std::fill(std::begin(mesh.max), std::end(mesh.max), std::numeric_limits<float>::lowest());
    constexpr quint32 kBlock = 1 << 16;
    float *out = mesh.positions.data();
    for (quint32 done = 0; done < count;) {
        const quint32 n = std::min(kBlock, count - done);
        const QByteArray block = file.read(qint64(n) * kFacet);
        if (block.size() != qint64(n) * kFacet)
            return MeshError{QStringLiteral("Faylni o'qib bo'lmadi")};
        for (quint32 i = 0; i < n; ++i) {
            std::memcpy(out, block.constData() + i * kFacet + 12, 36);
            for (int v = 0; v < 9; ++v) {
                mesh.min[v % 3] = std::min(mesh.min[v % 3], out[v]);
                mesh.max[v % 3] = std::max(mesh.max[v % 3], out[v]);
            }
            out += 9;
        }
        done += n;
        // Also asked after the last block, so a refusal at 1.0 still discards the mesh.
        if (progress && !progress(double(done) / count))
            return MeshError{};
    }
    return mesh;
}

bool isMeshFileName(const QString &name)
{
    for (const char *suffix : {".stl", ".ply", ".obj"}) {
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}
