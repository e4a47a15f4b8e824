// The coarse copy of a large mesh: its size near the one asked for, its shape and
// bounds those of the mesh, every index in range, colours averaged, and odd inputs
// (empty, flat, all at one point, bad indices) handled.

#include "mesh/mesh_coarse.h"
#include "mesh_samples.h"

#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

Q_DECLARE_METATYPE(Mesh)

namespace {

void bound(Mesh &mesh)
{
    for (int k = 0; k < 3; ++k)
        mesh.min[k] = mesh.max[k] = mesh.positions.empty() ? 0 : mesh.positions[size_t(k)];
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        mesh.min[i % 3] = std::min(mesh.min[i % 3], mesh.positions[i]);
        mesh.max[i % 3] = std::max(mesh.max[i % 3], mesh.positions[i]);
    }
}

// A flat n×n grid of quads at z = 0, indexed: one axis of no size.
Mesh flatGrid(int n)
{
    Mesh mesh;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            mesh.positions.insert(mesh.positions.end(), {float(x) * 0.1f, float(y) * 0.05f, 0.0f});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const auto a = std::uint32_t(y * (n + 1) + x);
            const auto c = a + std::uint32_t(n) + 1;
            mesh.indices.insert(mesh.indices.end(), {a, a + 1, c + 1, a, c + 1, c});
        }
    bound(mesh);
    return mesh;
}

// The colour a vertex at `x` has in a coloured sample: red growing along x.
std::array<int, 3> gradientAt(const Mesh &mesh, float x)
{
    const int red = int(std::lround(255.0 * (x - mesh.min[0]) / (mesh.max[0] - mesh.min[0])));
    return {red, 255 - red, 77};
}

Mesh coloured(Mesh mesh)
{
    mesh.colors.clear();
    for (size_t v = 0; v < mesh.positions.size() / 3; ++v)
        for (int c : gradientAt(mesh, mesh.positions[3 * v]))
            mesh.colors.push_back(std::uint8_t(c));
    return mesh;
}

Mesh scan()
{
    return meshsample::sphere(10, 400, 200); // 160,000 triangles
}

// Every triangle's indices name vertices, three different ones.
bool wellFormed(const Mesh &m)
{
    const size_t vertices = m.positions.size() / 3;
    if (m.indices.size() % 3 != 0 || m.positions.size() % 3 != 0)
        return false;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        const std::uint32_t *v = m.indices.data() + t;
        if (v[0] >= vertices || v[1] >= vertices || v[2] >= vertices || v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
            return false;
    }
    return true;
}

} // namespace

class TestMeshCoarse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsShapeBoundsAndColours_data();
    void keepsShapeBoundsAndColours();
    void smallEmptyAndDegenerateMeshes();
    void copyHasNormalsAlongTheSurface();
};

void TestMeshCoarse::keepsShapeBoundsAndColours_data()
{
    QTest::addColumn<Mesh>("mesh");
    QTest::addColumn<qsizetype>("target");
    QTest::addColumn<bool>("sphere"); // else the flat grid

    const Mesh sphere = scan();
    QTest::newRow("indexed sphere") << sphere << qsizetype(5000) << true;
    QTest::newRow("indexed sphere, fine") << sphere << qsizetype(40000) << true;
    QTest::newRow("soup sphere") << meshsample::soupOf(sphere) << qsizetype(5000) << true;
    QTest::newRow("coloured sphere") << coloured(sphere) << qsizetype(5000) << true;
    QTest::newRow("coloured soup") << meshsample::soupOf(coloured(sphere)) << qsizetype(2000) << true;
    QTest::newRow("flat grid") << flatGrid(300) << qsizetype(3000) << false;
    QTest::newRow("coloured flat grid") << coloured(flatGrid(300)) << qsizetype(3000) << false;
}

void TestMeshCoarse::keepsShapeBoundsAndColours()
{
    QFETCH(Mesh, mesh);
    QFETCH(qsizetype, target);
    QFETCH(bool, sphere);
    const Mesh coarse = coarseMesh(mesh, target);

    QVERIFY(!coarse.indices.empty());
    QVERIFY(wellFormed(coarse));
    QVERIFY2(coarse.triangleCount() >= target / 3 && coarse.triangleCount() <= target * 3,
             qPrintable(QString::number(coarse.triangleCount())));
    // Each set of three vertices is joined once.
    std::set<std::array<std::uint32_t, 3>> seen;
    for (size_t t = 0; t < coarse.indices.size(); t += 3) {
        std::array<std::uint32_t, 3> corners = {coarse.indices[t], coarse.indices[t + 1], coarse.indices[t + 2]};
        std::sort(corners.begin(), corners.end());
        QVERIFY(seen.insert(corners).second);
    }

    for (int k = 0; k < 3; ++k) {
        QCOMPARE(coarse.min[k], mesh.min[k]);
        QCOMPARE(coarse.max[k], mesh.max[k]);
    }
    const float size = mesh.max[0] - mesh.min[0];
    for (size_t v = 0; v < coarse.positions.size() / 3; ++v) {
        const float *p = coarse.positions.data() + 3 * v;
        for (int k = 0; k < 3; ++k)
            QVERIFY(p[k] >= mesh.min[k] && p[k] <= mesh.max[k]);
        // On the surface, within a small share of its size (a mean sits inside a curve).
        if (sphere)
            QVERIFY2(std::abs(std::hypot(p[0], p[1], p[2]) - 10) < 0.03f * size, qPrintable(QString::number(v)));
        else
            QCOMPARE(p[2], 0.0f);
    }

    if (mesh.colors.empty()) {
        QVERIFY(coarse.colors.empty());
        return;
    }
    // Colour linear in x: the mean colour is the colour at the mean position.
    QCOMPARE(coarse.colors.size(), coarse.positions.size());
    for (size_t v = 0; v < coarse.positions.size() / 3; ++v) {
        const auto expected = gradientAt(mesh, coarse.positions[3 * v]);
        for (int c = 0; c < 3; ++c)
            QVERIFY(std::abs(int(coarse.colors[3 * v + size_t(c)]) - expected[size_t(c)]) <= 2);
    }
}

void TestMeshCoarse::smallEmptyAndDegenerateMeshes()
{
    // Empty: nothing, and no trouble.
    QCOMPARE(coarseMesh(Mesh{}, 100).triangleCount(), 0);
    QCOMPARE(coarseMesh(Mesh{}, 0).triangleCount(), 0);

    // At or under the target: as it is.
    const Mesh small = meshsample::sphere(3, 10, 5);
    const Mesh same = coarseMesh(small, small.triangleCount());
    QCOMPARE(same.positions, small.positions);
    QCOMPARE(same.indices, small.indices);

    // Everything at one point: no triangle is left.
    Mesh point;
    point.positions.assign(9 * 1000, 2.5f);
    bound(point);
    const Mesh fromPoint = coarseMesh(point, 10);
    QCOMPARE(fromPoint.triangleCount(), 0);
    QVERIFY(wellFormed(fromPoint));

    // On a line (two axes of no size): only triangles of no area, whatever is kept is
    // well formed and on the line.
    Mesh line;
    for (int i = 0; i < 30000; ++i)
        line.positions.insert(line.positions.end(), {float(i % 977) * 0.01f, 1, -1});
    bound(line);
    const Mesh fromLine = coarseMesh(line, 50);
    QVERIFY(wellFormed(fromLine));
    for (size_t v = 0; v < fromLine.positions.size() / 3; ++v) {
        QCOMPARE(fromLine.positions[3 * v + 1], 1.0f);
        QCOMPARE(fromLine.positions[3 * v + 2], -1.0f);
    }

    // Indices beyond the vertices: those triangles are left out.
    Mesh bad = scan();
    for (size_t t = 0; t < bad.indices.size(); t += 30)
        bad.indices[t + 1] = std::uint32_t(bad.positions.size());
    const Mesh fromBad = coarseMesh(bad, 3000);
    QVERIFY(wellFormed(fromBad));
    QVERIFY(fromBad.triangleCount() > 1000);

    // A target below one asks for as little as there can be.
    QVERIFY(wellFormed(coarseMesh(scan(), 0)));
}

void TestMeshCoarse::copyHasNormalsAlongTheSurface()
{
    const CoarseCopy copy = coarseCopy(scan(), 4000);
    QVERIFY(copy.mesh.triangleCount() > 1000);
    QCOMPARE(copy.normals.size(), copy.mesh.positions.size());
    // On a sphere the normal is along the radius (either way).
    qsizetype along = 0;
    const qsizetype vertices = copy.mesh.vertexCount();
    for (qsizetype v = 0; v < vertices; ++v) {
        const float *p = copy.mesh.positions.data() + 3 * v;
        const float *n = copy.normals.data() + 3 * v;
        const float cosine = (p[0] * n[0] + p[1] * n[1] + p[2] * n[2]) / std::hypot(p[0], p[1], p[2]);
        along += std::abs(cosine) > 0.9f;
    }
    QVERIFY2(along > vertices * 95 / 100, qPrintable(QStringLiteral("%1 of %2").arg(along).arg(vertices)));
}

QTEST_MAIN(TestMeshCoarse)
#include "test_mesh_coarse.moc"
