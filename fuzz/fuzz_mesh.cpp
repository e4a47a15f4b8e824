// The readers of scan and model files (STL, PLY, OBJ): the most exposed code of the
// program, since the files come from anywhere. Each input is read as each format the
// name can claim, and what reads is given to the vertex normals.

#include "fuzz_input.h"

#include "mesh/mesh_file.h"
#include "mesh/mesh_normals.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    int calls = 0;
    for (const QString &name : {QString(), QStringLiteral("a.stl"), QStringLiteral("a.ply"), QStringLiteral("a.obj")}) {
        // A reader stopped half-way must end as cleanly as one that finishes.
        const MeshRead read = readMeshBytes(bytes, name, [&calls](double share) {
            sink(share);
            return ++calls % 7 != 0;
        });
        if (const Mesh *mesh = std::get_if<Mesh>(&read)) {
            sink(double(mesh->triangleCount() + mesh->vertexCount()));
            if (mesh->triangleCount() < 100000)
                sink(double(vertexNormals(*mesh).size()));
        } else {
            sink(std::get<MeshError>(read).message);
        }
    }
    return 0;
}
