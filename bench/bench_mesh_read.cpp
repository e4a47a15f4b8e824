// Reading a large scan: a binary STL of a finely tessellated torus (1,000,000 triangles
// by default) from the page cache by readMeshFile, against one read() of the same bytes
// into memory; the same mesh as ASCII STL; the memory the mesh keeps; vertex normals.
// Usage: bench_mesh_read [triangles] [runs]   (bench/mesh.sh builds and runs it)

#include "mesh/mesh_file.h"
#include "mesh/mesh_normals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Takes its list by value, so the sort leaves the caller's run order alone. The list must hold at
// least one value. An even count gives the upper of the two middle values: for four runs, index 2,
// the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The second field of statm is the resident set in pages, hence the multiplication by the page
// size. If the file can't be opened or parsed, the result is 0.
double residentBytes()
{
    long size = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// A torus of `rings` × `sides` quads, two triangles each, written as binary and ASCII
// STL a ring at a time.
void writeTorus(const QString &binaryPath, const QString &asciiPath, int rings, int sides)
{
    QFile binary(binaryPath), ascii(asciiPath);
    if (!binary.open(QIODevice::WriteOnly) || !ascii.open(QIODevice::WriteOnly))
        qFatal("cannot write the test files");
    // The modulo closes the surface: with 1000 rings, ring 1000 is computed as ring 0, so vertices
    // on the seam get bit-identical floats and can be welded by position.
    const auto point = [&](int i, int j) {
        const double u = 2 * std::numbers::pi * (i % rings) / rings;
        const double v = 2 * std::numbers::pi * (j % sides) / sides;
        const double r = 30 + 8 * std::cos(v);
        return std::array<float, 3>{float(r * std::cos(u)), float(r * std::sin(u)), float(8 * std::sin(v))};
    };
    // A binary STL opens with 80 free bytes. The text replaces exactly 12 of them, keeping the
    // length, and doesn't begin with "solid", the word that opens an ASCII STL.
    QByteArray header(80, ' ');
    header.replace(0, 12, "torus, bench");
    binary.write(header);
    const quint32 count = quint32(2) * quint32(rings) * quint32(sides);
    binary.write(reinterpret_cast<const char *>(&count), 4);
    ascii.write("solid torus\n");
    QByteArray bin, text;
    char line[160];
    for (int i = 0; i < rings; ++i) {
        bin.clear();
        text.clear();
        for (int j = 0; j < sides; ++j) {
            const std::array<float, 3> quad[4] = {point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)};
            // Both triangles share the diagonal from corner 0 to corner 2 and run round the quad
            // in the same direction, so the winding is consistent.
            for (const auto &tri : {std::array{quad[0], quad[1], quad[2]}, std::array{quad[0], quad[2], quad[3]}}) {
                const float normal[3] = {0, 0, 0};
                bin.append(reinterpret_cast<const char *>(normal), 12);
                text += "facet normal 0 0 0\n outer loop\n";
                for (const auto &p : tri) {
                    bin.append(reinterpret_cast<const char *>(p.data()), 12);
                    text.append(line, std::snprintf(line, sizeof line, "  vertex %.7g %.7g %.7g\n", p[0], p[1], p[2]));
                }
                // The two-byte attribute field completes the 50-byte record: 12 for the normal, 36
                // for three vertices, 2 here. A million triangles make 84 + 50,000,000 bytes.
                bin.append(2, '\0');
                text += " endloop\nendfacet\n";
            }
        }
        binary.write(bin);
        ascii.write(text);
    }
    // Both files are flushed and closed when the QFile objects go out of scope, so the caller sees
    // their full sizes.
    ascii.write("endsolid torus\n");
}

// One read() of the whole file into a fresh buffer: the floor for getting the bytes.
double timeOneRead(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const off_t size = lseek(fd, 0, SEEK_END);
    lseek(fd, 0, SEEK_SET);
    // The buffer is allocated inside the timed span, so the cost of first touching its pages
    // counts towards the floor.
    char *buffer = static_cast<char *>(std::malloc(size_t(size)));
    off_t done = 0;
    // One read() may return fewer bytes than asked for, so the loop goes on from where the last
    // one stopped. An early end of file (0) is fatal, like an error.
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size_t(size - done));
        if (got <= 0)
            qFatal("read failed");
        done += got;
    }
    ::close(fd);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // The volatile read uses the buffer's contents, so the compiler can't treat the buffer as
    // unused.
    volatile char sink = buffer[size / 2];
    (void)sink;
    std::free(buffer);
    return ms;
}

Mesh readOrDie(const QString &path)
{
    MeshRead read = readMeshFile(path);
    if (const MeshError *error = std::get_if<MeshError>(&read))
        qFatal("read failed: %s", qPrintable(error->message));
    // Moving out of the variant hands over the mesh's arrays without copying them, which would
    // otherwise add to the timed read.
    return std::get<Mesh>(std::move(read));
}

double timeMeshRead(const QString &path, qsizetype expectTriangles)
{
    QElapsedTimer timer;
    timer.start();
    Mesh mesh = readOrDie(path);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // Checked after the clock has stopped, so that a read which lost triangles can't pass for a
    // fast one.
    if (mesh.triangleCount() != expectTriangles)
        qFatal("wrong triangle count");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int triangles = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    const int sides = 500;
    // Rounds down to whole rings of 1000 triangles: 2,500 asked for gives 2 rings and 2,000
    // triangles. The count below is therefore what the files really hold, not the argument.
    const int rings = std::max(1, triangles / (2 * sides));
    const qsizetype count = qsizetype(2) * rings * sides;

    QTemporaryDir dir;
    const QString binaryPath = dir.filePath(QStringLiteral("torus.stl"));
    const QString asciiPath = dir.filePath(QStringLiteral("torus-ascii.stl"));
    writeTorus(binaryPath, asciiPath, rings, sides);
    const double binaryMb = double(QFile(binaryPath).size()) / 1e6;
    const double asciiMb = double(QFile(asciiPath).size()) / 1e6;

    // Memory first, before the timed runs have moved the heap about.
    timeOneRead(binaryPath); // warms the page cache and the code paths
    timeMeshRead(binaryPath, count);
    // Hands heap memory freed by the warm-up back to the system. Otherwise the next mesh could
    // reuse pages already counted in the idle figure, and its cost would look too small.
    malloc_trim(0);
    const double idle = residentBytes();
    // Must stay alive until the second resident reading, and then serves as input for the normals.
    // Nine floats per triangle of soup are 36 bytes, which leaves 4 under the target of 40.
    Mesh kept = readOrDie(binaryPath);
    const double perTriangle = (residentBytes() - idle) / double(count);
    QElapsedTimer normalsTimer;
    std::vector<double> normalsMs;
    for (int r = 0; r < 3; ++r) {
        normalsTimer.start();
        const std::vector<float> normals = vertexNormals(kept);
        normalsMs.push_back(double(normalsTimer.nsecsElapsed()) / 1e6);
    }
    // Drops the mesh and trims the heap again, so the timed runs don't start with it still in
    // memory.
    kept = Mesh{};
    malloc_trim(0);

    std::vector<double> readMs, meshMs, ratios, asciiMs;
    for (int r = 0; r < runs; ++r) {
        readMs.push_back(timeOneRead(binaryPath));
        meshMs.push_back(timeMeshRead(binaryPath, count));
        // Each mesh read is divided by the plain read just before it, so a slow spell of the
        // machine tends to affect both. Plain reads of 10, 20, 40 ms and mesh reads of 30, 20, 40
        // ms give ratios 3, 1, 1 and a median of 1, where dividing the medians would give 1.5.
        ratios.push_back(meshMs.back() / readMs.back());
    }
    // Brings the ASCII file into the page cache, its time being discarded. The timed reads after
    // it number half the runs but at least three: 3 for 7 runs, 5 for 10.
    timeOneRead(asciiPath);
    for (int r = 0; r < std::max(3, runs / 2); ++r)
        asciiMs.push_back(timeMeshRead(asciiPath, count));

    std::printf("binary STL: %lld triangles (torus), %.1f MB\n", static_cast<long long>(count), binaryMb);
    std::printf("one read() of the whole file: %.1f ms (median of %d)\n", median(readMs), runs);
    std::printf("readMeshFile, binary STL: %.1f ms (median of %d); ratio %.2f (median of the pairs; target <= 2)\n",
                median(meshMs), runs, median(ratios));
    std::printf("readMeshFile, ASCII STL of the same mesh (%.1f MB): %.1f ms (median of %zu)\n", asciiMb,
                median(asciiMs), asciiMs.size());
    std::printf("memory above idle after the read: %.1f B per triangle (triangle soup, not welded; target <= 40)\n",
                perTriangle);
    std::printf("vertexNormals of the soup (welded by position): %.1f ms (median of 3)\n", median(normalsMs));
    return 0;
}
