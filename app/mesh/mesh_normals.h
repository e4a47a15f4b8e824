#pragma once

// Vertex normals for smooth shading.

#include "mesh/mesh.h"

#include <vector>

// One unit normal (x, y, z) per vertex of `mesh.positions`: the sum of the normals of
// the triangles around the vertex, each weighted by its area. In a triangle soup the
// vertices at exactly the same position count as one, so a scanned surface shades
// smoothly across its triangles. A vertex with no area around it gets (0, 0, 0).
// Triangles whose indices fall outside the vertices are left out.
std::vector<float> vertexNormals(const Mesh &mesh);
