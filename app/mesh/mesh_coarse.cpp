#include "mesh/mesh_coarse.h"

#include "mesh/mesh_normals.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Numbers (cells, triangles) to small consecutive ids, in the order first seen: an
// open-addressing table that doubles when half full. std::unordered_map costs several
// times as much per look-up, and a soup looks up every one of its millions of vertices.
class IdTable {
public:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);

    explicit IdTable(size_t expected)
    {
        size_t capacity = 64;
        while (capacity < 2 * expected)
            capacity *= 2;
        slots_.assign(capacity, Slot{kEmpty, 0});
        shift_ = 64 - std::countr_zero(capacity);
    }

    // The id of `key` (never kEmpty), a new one when it is new.
    std::uint32_t idOf(std::uint64_t key)
    {
        size_t slot = place(key);
        if (slots_[slot].key == key)
            return slots_[slot].id;
        slots_[slot] = {key, std::uint32_t(size_)};
        if (2 * ++size_ > slots_.size())
            grow();
        return std::uint32_t(size_ - 1);
    }
    size_t size() const { return size_; }

private:
    struct Slot
    {
        std::uint64_t key;
        std::uint32_t id;
    };

    size_t place(std::uint64_t key) const
    {
        // The product's top bits: each depends on every bit of the key.
        const size_t mask = slots_.size() - 1;
        size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> shift_);
        while (slots_[slot].key != key && slots_[slot].key != kEmpty)
            slot = (slot + 1) & mask;
        return slot;
    }

    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2, Slot{kEmpty, 0});
        old.swap(slots_);
        --shift_;
        for (const Slot &s : old)
            if (s.key != kEmpty)
                slots_[place(s.key)] = s;
    }

    std::vector<Slot> slots_;
    int shift_ = 0;
    size_t size_ = 0;
};

// Cells per axis at most: three such numbers make one 63-bit key.
constexpr std::uint32_t kMaxCells = (1u << 21) - 1;

struct Corners
{
    std::uint32_t v[3];
};

// Calls `each(corners)` for every triangle whose vertices exist.
template <class Each>
void forEachTriangle(const Mesh &mesh, Each each)
{
    const size_t vertexCount = mesh.positions.size() / 3;
    if (mesh.indices.empty()) {
        for (size_t v = 0; v + 2 < vertexCount; v += 3)
            each(Corners{{std::uint32_t(v), std::uint32_t(v + 1), std::uint32_t(v + 2)}});
        return;
    }
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::uint32_t *v = mesh.indices.data() + t;
        if (v[0] < vertexCount && v[1] < vertexCount && v[2] < vertexCount)
            each(Corners{{v[0], v[1], v[2]}});
    }
}

double surfaceArea(const Mesh &mesh)
{
    const float *p = mesh.positions.data();
    double twice = 0;
    forEachTriangle(mesh, [&](const Corners &c) {
        const float *a = p + 3 * size_t(c.v[0]);
        const float *b = p + 3 * size_t(c.v[1]);
        const float *d = p + 3 * size_t(c.v[2]);
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        twice += std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
    });
    return twice / 2;
}

// The mesh clustered on cubes of side `cell`.
Mesh clustered(const Mesh &mesh, float cell)
{
    const size_t vertexCount = mesh.positions.size() / 3;
    std::uint32_t cells[3];
    for (int k = 0; k < 3; ++k) {
        const double across = double(mesh.max[k] - mesh.min[k]) / cell;
        cells[k] = std::uint32_t(std::clamp(across, 0.0, double(kMaxCells - 1))) + 1;
    }

    // Every vertex to its cell's cluster, summing what the cluster's vertex is made of.
    const bool coloured = mesh.colors.size() == mesh.positions.size();
    IdTable cellIds(4096);
    std::vector<std::uint32_t> clusterOf(vertexCount);
    std::vector<std::array<double, 3>> sums;
    std::vector<std::array<std::uint32_t, 3>> colourSums;
    std::vector<std::uint32_t> counts;
    const float perCell = 1 / cell;
    // Neighbouring vertices (a soup's three corners above all) often share a cell.
    std::uint64_t lastKey = IdTable::kEmpty;
    std::uint32_t lastId = 0;
    for (size_t v = 0; v < vertexCount; ++v) {
        const float *p = mesh.positions.data() + 3 * v;
        std::uint64_t key = 0;
        for (int k = 0; k < 3; ++k) {
            const float at = (p[k] - mesh.min[k]) * perCell;
            const std::uint32_t i = at > 0 ? std::min(std::uint32_t(std::min(at, float(kMaxCells))), cells[k] - 1) : 0;
            key |= std::uint64_t(i) << (21 * k);
        }
        const std::uint32_t id = key == lastKey ? lastId : cellIds.idOf(key);
        lastKey = key;
        lastId = id;
        clusterOf[v] = id;
        if (id == counts.size()) {
            sums.push_back({0, 0, 0});
            colourSums.push_back({0, 0, 0});
            counts.push_back(0);
        }
        for (int k = 0; k < 3; ++k)
            sums[id][size_t(k)] += p[k];
        if (coloured)
            for (int k = 0; k < 3; ++k)
                colourSums[id][size_t(k)] += mesh.colors[3 * v + size_t(k)];
        ++counts[id];
    }

    // Triangles across three clusters, each set of three once; only the clusters they
    // use become vertices.
    const size_t clusterCount = counts.size();
    const bool packable = clusterCount <= kMaxCells;
    IdTable triangleIds(4096);
    std::vector<std::uint32_t> vertexOf(clusterCount, ~0u);
    Mesh out;
    const auto vertexFor = [&](std::uint32_t cluster) {
        if (vertexOf[cluster] == ~0u) {
            vertexOf[cluster] = std::uint32_t(out.positions.size() / 3);
            const double n = counts[cluster];
            for (int k = 0; k < 3; ++k)
                out.positions.push_back(float(sums[cluster][size_t(k)] / n));
            if (coloured)
                for (int k = 0; k < 3; ++k)
                    out.colors.push_back(std::uint8_t(std::lround(colourSums[cluster][size_t(k)] / n)));
        }
        return vertexOf[cluster];
    };
    forEachTriangle(mesh, [&](const Corners &c) {
        std::uint32_t t[3] = {clusterOf[c.v[0]], clusterOf[c.v[1]], clusterOf[c.v[2]]};
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            return;
        if (packable) {
            std::uint32_t sorted[3] = {t[0], t[1], t[2]};
            std::sort(std::begin(sorted), std::end(sorted));
            const std::uint64_t key = std::uint64_t(sorted[0]) | std::uint64_t(sorted[1]) << 21 | std::uint64_t(sorted[2]) << 42;
            const size_t before = triangleIds.size();
            if (triangleIds.idOf(key) != before)
                return; // these three clusters are joined already
        }
        for (std::uint32_t cluster : t)
            out.indices.push_back(vertexFor(cluster));
    });
    std::copy(std::begin(mesh.min), std::end(mesh.min), out.min);
    std::copy(std::begin(mesh.max), std::end(mesh.max), out.max);
    return out;
}

} // namespace

Mesh coarseMesh(const Mesh &mesh, qsizetype targetTriangles)
{
    const qsizetype target = std::max<qsizetype>(targetTriangles, 1);
    if (mesh.triangleCount() <= target)
        return mesh;

    // A surface of area A crosses about 1.5·A/h² cubes of side h (the mean of
    // |nx| + |ny| + |nz| over all directions), and a clustered surface has about twice
    // as many triangles as vertices.
    const double area = surfaceArea(mesh);
    double largest = 0;
    for (int k = 0; k < 3; ++k)
        largest = std::max(largest, double(mesh.max[k] - mesh.min[k]));
    double cell = std::sqrt(3 * area / double(target));
    if (!(cell > 0) || !std::isfinite(cell))
        cell = largest / std::sqrt(double(target) / 2);
    if (!(cell > 0) || !std::isfinite(cell))
        return clustered(mesh, 1); // all at one point: nothing is left
    // A mesh far from a smooth surface (folds, noise) may land far from the estimate:
    // then the cell is scaled by what it gave, at most twice.
    Mesh out = clustered(mesh, float(cell));
    for (int retry = 0; retry < 2; ++retry) {
        const double ratio = double(std::max<qsizetype>(out.triangleCount(), 1)) / double(target);
        if (ratio < 2 && ratio > 0.5)
            break;
        cell *= std::sqrt(ratio);
        out = clustered(mesh, float(cell));
    }
    return out;
}

CoarseCopy coarseCopy(const Mesh &mesh, qsizetype targetTriangles)
{
    CoarseCopy copy{coarseMesh(mesh, targetTriangles), {}};
    copy.normals = vertexNormals(copy.mesh);
    return copy;
}
