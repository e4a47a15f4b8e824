#pragma once

// Meshes of known shape for the 3D view's tests, benchmark and pictures.

#include "mesh/mesh.h"

#include <QByteArray>

namespace meshsample {

// An axis-aligned box from `low` to `high` as a triangle soup (12 triangles).
Mesh box(const float low[3], const float high[3]);
// A sphere of `radius` around the origin, indexed, `around` × `along` cells; with
// `colour`, every vertex has it.
Mesh sphere(float radius, int around, int along, const std::uint8_t *colour = nullptr);
// `mesh` (a soup) as the bytes of a binary STL file.
QByteArray binaryStl(const Mesh &soup);

} // namespace meshsample
