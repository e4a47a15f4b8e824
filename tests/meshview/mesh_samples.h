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
// The triangles of an indexed mesh, every one with vertices (and colours) of its own.
Mesh soupOf(const Mesh &indexed);
// `mesh` (a soup) as the bytes of a binary STL file.
QByteArray binaryStl(const Mesh &soup);

// Keeps Mesa's software driver loaded until the process ends. Mesa unloads it when the
// last display closes, before the leak check runs, and what it keeps for the life of
// the process would then show as leaks of an unknown module; loaded, it is found
// reachable (or, at worst, named, so that lsan.supp can name it).
void keepSoftwareGlLoaded();

} // namespace meshsample
