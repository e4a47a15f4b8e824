/*
 * Adds each triangle's unscaled normal to its three corners, then brings every sum to length 1.
 * The weighting by area comes from leaving the normals unscaled until the end.
 */
#include "mesh/mesh_normals.h"

#include <cmath>

std::vector<float> vertexNormals(const Mesh &mesh)
{
    std::vector<float> normals(mesh.positions.size(), 0.0f);
    const float *p = mesh.positions.data();
    const auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const float *pa = p + 3 * a, *pb = p + 3 * b, *pc = p + 3 * c;
        const float u[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        const float v[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
        // The cross product is as long as twice the triangle's area: legs of 2 and 3 at a right
        // angle give 6.
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        for (std::uint32_t i : {a, b, c}) {
            for (int k = 0; k < 3; ++k)
                normals[3 * i + k] += n[k];
        }
    };
    // In a soup no vertex is shared, so each gets its own triangle's flat normal.
    if (mesh.indices.empty()) {
        for (std::uint32_t t = 0; t + 2 < mesh.positions.size() / 3; t += 3)
            add(t, t + 1, t + 2);
    } else {
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
            add(mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]);
    }
    for (std::size_t i = 0; i + 2 < normals.size(); i += 3) {
        const float length = std::sqrt(normals[i] * normals[i] + normals[i + 1] * normals[i + 1] + normals[i + 2] * normals[i + 2]);
        // A vertex without a triangle, or with only degenerate ones, keeps (0, 0, 0) instead of a
        // division by zero.
        if (length > 0) {
            normals[i] /= length;
            normals[i + 1] /= length;
            normals[i + 2] /= length;
        }
    }
    return normals;
}
