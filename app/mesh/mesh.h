#pragma once

// A triangle mesh as read from a scan or model file (STL, PLY, OBJ), in the form the
// viewer draws it from: flat arrays, no per-vertex objects.

#include <QString>

#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

struct Mesh
{
    // x, y, z of each vertex, in the file's units (millimetres for dental scans).
    std::vector<float> positions;
    // Three vertex numbers per triangle. Empty for a triangle soup (STL): then every
    // three vertices of `positions` are one triangle, and nothing is welded.
    std::vector<std::uint32_t> indices;
    // r, g, b of each vertex when the file has colours; empty otherwise.
    std::vector<std::uint8_t> colors;
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};

    qsizetype vertexCount() const { return qsizetype(positions.size() / 3); }
    qsizetype triangleCount() const
    {
        return qsizetype(indices.empty() ? positions.size() / 9 : indices.size() / 3);
    }
};

// Why a file could not be read, as the user is told.
struct MeshError
{
    QString message;
};

// Told the share of the file read so far (0..1), now and then; returns false to stop
// the reading, which then ends with MeshError{} of an empty message.
using MeshProgress = std::function<bool(double)>;

using MeshRead = std::variant<Mesh, MeshError>;
