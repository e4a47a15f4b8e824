#pragma once

// Reading a scan or model file into a Mesh.

#include "mesh/mesh.h"

#include <QString>

// Reads the file at `path`; `progress`, when given, is told how far the reading is and
// may stop it (the result is then MeshError with an empty message).
MeshRead readMeshFile(const QString &path, const MeshProgress &progress = {});

// True for a file name the reader takes: .stl, .ply or .obj, in any case.
bool isMeshFileName(const QString &name);
