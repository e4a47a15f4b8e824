#pragma once

// Normals for smooth shading.

#include "mesh/mesh.h"

#include <vector>

// One unit normal (x, y, z) per vertex of `mesh.positions`: the area-weighted mean of
// the normals of the triangles that use it.
std::vector<float> vertexNormals(const Mesh &mesh);
