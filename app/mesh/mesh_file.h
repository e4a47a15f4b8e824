#pragma once

// Reading scan and model files (STL binary and ASCII; PLY ascii, binary little- and
// big-endian; OBJ) into a Mesh.
//
// The readers block and touch no object of the GUI thread: callers run them on a
// worker thread (runInBackground(..., longWorkPool()) from core/background.h), and a
// 1,000,000-triangle scan takes a fraction of a second there.
//
// What they promise on hostile input: a malformed or truncated file ends with a
// MeshError whose message can be shown as it is; no crash, no endless loop, and no
// allocation larger than what the bytes actually present can fill (the counts a file
// declares are never trusted). Indices are checked against the vertex count, and a
// coordinate that is not finite makes the file corrupt.
//
// The format is told by content: a binary STL by its size (84 + 50 bytes a triangle,
// even when its header starts with "solid"), an ASCII STL by "solid", PLY by "ply",
// OBJ by its extension or its first lines. STL gives a triangle soup (Mesh::indices
// empty); PLY and OBJ give indexed meshes. Polygons are cut into fans of triangles.

#include "mesh/mesh.h"

#include <QByteArrayView>
#include <QString>

// `progress` (optional) is called now and then with the share read so far; when it
// returns false the reading stops and ends with MeshError{} of an empty message.
MeshRead readMeshFile(const QString &path, const MeshProgress &progress = {});

// The same readers over bytes already in memory; `fileName` only helps tell OBJ.
MeshRead readMeshBytes(QByteArrayView bytes, const QString &fileName = {},
                       const MeshProgress &progress = {});

// True for names ending in .stl, .ply or .obj, in any case.
bool isMeshFileName(const QString &name);
