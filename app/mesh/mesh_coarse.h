#pragma once

// A coarse copy of a large mesh, for the frames the view draws while it moves: a
// software renderer draws a million triangles in a third of a second, and a few tens
// of thousands fast enough for a turn to follow the hand.

#include "mesh/mesh.h"

#include <vector>

// A simplified copy of `mesh` with roughly `targetTriangles` triangles, by clustering
// its vertices on a uniform grid over its bounds: the vertices in one cell become one,
// at their mean (and of their mean colour); a triangle is kept when its corners fall in
// three different cells, once however many triangles join the same three cells, and
// dropped otherwise. Always indexed; the bounds are the mesh's own, so both copies fit
// the view alike. A mesh with no more than `targetTriangles` triangles comes back as it
// is. Triangles whose indices fall outside the vertices are left out. Linear time.
Mesh coarseMesh(const Mesh &mesh, qsizetype targetTriangles);

// The coarse copy the view draws, with its vertex normals for smooth shading.
struct CoarseCopy
{
    Mesh mesh;
    std::vector<float> normals;
};

// coarseMesh and its vertexNormals, made together on a worker thread.
CoarseCopy coarseCopy(const Mesh &mesh, qsizetype targetTriangles);
