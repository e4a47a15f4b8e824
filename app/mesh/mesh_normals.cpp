#include "mesh/mesh_normals.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Adds the triangle's normal, twice its area in length, to the three vertices' sums.
void addFace(const float *positions, float *sums, const std::uint32_t v[3], const std::uint32_t into[3])
{
    const float *a = positions + 3 * size_t(v[0]);
    const float *b = positions + 3 * size_t(v[1]);
    const float *c = positions + 3 * size_t(v[2]);
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                        e1[0] * e2[1] - e1[1] * e2[0]};
    for (int k = 0; k < 3; ++k)
        for (int c3 = 0; c3 < 3; ++c3)
            sums[3 * size_t(into[k]) + c3] += n[c3];
}

void normalize(float *n)
{
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0 && std::isfinite(length)) {
        n[0] /= length;
        n[1] /= length;
        n[2] /= length;
    } else {
        n[0] = n[1] = n[2] = 0;
    }
}

// For each vertex of a soup, the first vertex at exactly its position (itself when it
// is the first): an open-addressing hash of the coordinates' bits, linear time.
std::vector<std::uint32_t> firstAtSamePosition(const std::vector<float> &positions)
{
    const size_t count = positions.size() / 3;
    size_t capacity = 16;
    while (capacity < 2 * count)
        capacity *= 2;
    constexpr std::uint32_t empty = 0xffffffffu;
    std::vector<std::uint32_t> table(capacity, empty);
    std::vector<std::uint32_t> first(count);
    const auto bitsAt = [&](size_t v, std::uint32_t out[3]) {
        for (int c = 0; c < 3; ++c)
            out[c] = std::bit_cast<std::uint32_t>(positions[3 * v + size_t(c)] + 0.0f); // -0 as +0
    };
    for (size_t v = 0; v < count; ++v) {
        std::uint32_t key[3];
        bitsAt(v, key);
        std::uint64_t h = key[0] * 0x9E3779B97F4A7C15ull;
        h = (h ^ key[1]) * 0xC2B2AE3D27D4EB4Full;
        h = (h ^ key[2]) * 0x165667B19E3779F9ull;
        size_t slot = size_t(h >> 20) & (capacity - 1);
        for (;; slot = (slot + 1) & (capacity - 1)) {
            if (table[slot] == empty) {
                table[slot] = std::uint32_t(v);
                first[v] = std::uint32_t(v);
                break;
            }
            std::uint32_t other[3];
            bitsAt(table[slot], other);
            if (std::memcmp(key, other, sizeof key) == 0) {
                first[v] = table[slot];
                break;
            }
        }
    }
    return first;
}

} // namespace

std::vector<float> vertexNormals(const Mesh &mesh)
{
    const size_t vertexCount = mesh.positions.size() / 3;
    std::vector<float> normals(vertexCount * 3, 0.0f);
    const float *positions = mesh.positions.data();
    if (!mesh.indices.empty()) {
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const std::uint32_t *v = mesh.indices.data() + t;
            if (v[0] < vertexCount && v[1] < vertexCount && v[2] < vertexCount)
                addFace(positions, normals.data(), v, v);
        }
        for (size_t v = 0; v < vertexCount; ++v)
            normalize(normals.data() + 3 * v);
        return normals;
    }
    // A soup: the sums gather at the first vertex of each position, and every other
    // vertex there copies that vertex's normal (which comes earlier, so is already done).
    const std::vector<std::uint32_t> first = firstAtSamePosition(mesh.positions);
    for (size_t t = 0; t + 2 < vertexCount; t += 3) {
        const std::uint32_t v[3] = {std::uint32_t(t), std::uint32_t(t + 1), std::uint32_t(t + 2)};
        const std::uint32_t into[3] = {first[t], first[t + 1], first[t + 2]};
        addFace(positions, normals.data(), v, into);
    }
    for (size_t v = 0; v < vertexCount; ++v) {
        if (first[v] == v)
            normalize(normals.data() + 3 * v);
        else
            std::memcpy(normals.data() + 3 * v, normals.data() + 3 * size_t(first[v]), 3 * sizeof(float));
    }
    return normals;
}
