/*
 * Tests for the mesh readers, the vertex normals and the file name check. Small shapes built in
 * memory are written out as STL, PLY or OBJ by the helpers, read back through readMeshBytes or
 * readMeshFile, and the result is compared with the shape or with an expected error message.
 * Damaged input is mostly made by patching or shortening a good file, so those rows depend on the
 * exact text and byte layout the writers produce. The writers and the expected values share one
 * fan order, which lets triangles be compared as plain lists.
 */
#include "mesh/mesh_file.h"
#include "mesh/mesh_normals.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// A small model the writers below put into every format: vertices, optional colours,
// and polygons of vertex numbers (the readers fan them).
struct Shape
{
    // Faces refer to vertices by position in this list, counted from 0; the OBJ writer shifts the
    // numbers to suit its format.
    QList<std::array<float, 3>> vertices;
    // One entry per vertex when colours are written. The grid leaves this list empty, so a grid
    // must not be combined with a PLY colour type or with coloured OBJ, because both writers index
    // it by vertex number.
    QList<std::array<std::uint8_t, 3>> colors;
    QList<QList<int>> faces;
};

// A square pyramid: a quad for its base and four triangles; six triangles once fanned.
Shape pyramid()
{
    Shape s;
    // Whole numbers from 0 to 3 survive each coordinate type the rows use, short included, and
    // give the bounds 0 0 0 to 2 2 3 that the format test expects.
    s.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 3}};
    s.colors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}, {255, 255, 255}};
    s.faces = {{0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
    return s;
}

// A flat n×n grid of quads, large enough that a file of it spans several read chunks.
Shape grid(int n)
{
    Shape s;
    // Rows are stored one after another, n + 1 vertices to a row. Multiples of 0.5 and 0.25 and
    // small whole heights are exact in float, so text and binary files carry the same values.
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            s.vertices.append({float(x) * 0.5f, float(y) * 0.25f, float((x * y) % 7)});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // The vertex above a is a + n + 1. With n = 2 the first quad is 0, 1, 4, 3: vertices 0
            // to 2 form the first row and 3 to 5 the second.
            const int a = y * (n + 1) + x;
            s.faces.append({a, a + 1, a + n + 2, a + n + 1});
        }
    return s;
}

// The triangles of a shape, fanned as the readers fan, three vertices each.
QList<std::array<float, 3>> fannedTriangles(const Shape &s)
{
    QList<std::array<float, 3>> out;
    for (const QList<int> &f : s.faces)
        for (qsizetype k = 1; k + 1 < f.size(); ++k)
            out << s.vertices[f[0]] << s.vertices[f[k]] << s.vertices[f[k + 1]];
    return out;
}

// Brings both kinds of mesh to the same form: a mesh without indices is walked in vertex order,
// three vertices to a triangle, and an indexed one through its indices. The result can then be
// compared directly with fannedTriangles, which checks winding and order as well as positions.
QList<std::array<float, 3>> trianglesOf(const Mesh &m)
{
    QList<std::array<float, 3>> out;
    const auto vertex = [&](size_t v) {
        return std::array<float, 3>{m.positions[3 * v], m.positions[3 * v + 1], m.positions[3 * v + 2]};
    };
    if (m.indices.empty())
        for (size_t v = 0; v < m.positions.size() / 3; ++v)
            out << vertex(v);
    else
        for (std::uint32_t i : m.indices)
            out << vertex(i);
    return out;
}

// Appends the raw bytes of a value in the chosen byte order. Bit_cast needs equal sizes, so the
// unsigned type is picked by sizeof, and the swap happens on that integer, not on a float whose
// swapped bits might not survive being handled as a number.
template <class T>
void put(QByteArray &out, T value, bool big = false)
{
    using Bits = std::conditional_t<sizeof(T) == 1, quint8,
                 std::conditional_t<sizeof(T) == 2, quint16, std::conditional_t<sizeof(T) == 4, quint32, quint64>>>;
    Bits bits = std::bit_cast<Bits>(value);
    bits = big ? qToBigEndian(bits) : qToLittleEndian(bits);
    out.append(reinterpret_cast<const char *>(&bits), sizeof bits);
}

// Writes 80 header bytes, a 32-bit count and 50 bytes per triangle: 12 for the normal, 36 for the
// corners, 2 for the closing field. The pyramid takes 84 + 6 * 50 = 384 bytes. The damage rows
// compute their patch offsets from these sizes.
QByteArray stlBinary(const Shape &s, const QByteArray &header = "binary model")
{
    const auto triangles = fannedTriangles(s);
    // Padding short headers and cutting long ones to 80 bytes keeps the count at offset 80
    // whatever header is passed.
    QByteArray out = header.leftJustified(80, ' ', true);
    put<quint32>(out, quint32(triangles.size() / 3));
    for (qsizetype t = 0; t < triangles.size(); t += 3) {
        for (int k = 0; k < 3; ++k)
            put<float>(out, 0.f); // the face normal, which the reader drops
        for (int v = 0; v < 3; ++v)
            for (float c : triangles[t + v])
                put<float>(out, c);
        put<quint16>(out, 0);
    }
    return out;
}

QByteArray number(float v)
{
    // Nine significant digits are enough to tell any two floats apart, so a correctly rounding
    // reader gets back the exact value and the tests can compare without a tolerance.
    return QByteArray::number(v, 'g', 9);
}

// With `fanned` false a polygon goes out as one loop of all its vertices.
QByteArray stlAscii(const Shape &s, bool fanned = true, const char *eol = "\n")
{
    QByteArray out = QByteArray("solid model") + eol;
    // The normal is written as 0 0 1 for each facet, whichever way it faces; the tests compare
    // corner positions and don't look at it.
    const auto loop = [&](const QList<std::array<float, 3>> &corners) {
        out += QByteArray("  facet normal 0 0 1") + eol + "    outer loop" + eol;
        for (const auto &c : corners)
            out += "      vertex " + number(c[0]) + ' ' + number(c[1]) + ' ' + number(c[2]) + eol;
        out += QByteArray("    endloop") + eol + "  endfacet" + eol;
    };
    for (const QList<int> &f : s.faces) {
        QList<std::array<float, 3>> corners;
        for (int v : f)
            corners << s.vertices[v];
        if (fanned)
            for (qsizetype k = 1; k + 1 < corners.size(); ++k)
                loop({corners[0], corners[k], corners[k + 1]});
        else
            loop(corners);
    }
    // The text ends with the word endsolid and one line end. The cut test relies on this: with the
    // default line end, just the last byte can go without harm.
    return out + "endsolid" + eol;
}

// The choices that shape a PLY file. The type names go into the header as they stand and also pick
// the encoding in putValue, so header and body agree as long as the name is one putValue lists, or
// double.
struct PlyStyle
{
    QByteArray format = "binary_little_endian";
    QByteArray coordType = "float";
    QByteArray countType = "uchar";
    // The type must be able to hold the largest vertex number; uchar is enough for the pyramid's
    // five vertices but not for a large grid.
    QByteArray indexType = "int";
    QByteArray colorType; // empty: no colours
    QByteArray indexName = "vertex_indices";
    bool extras = false; // elements and properties the reader must read past
    QByteArray eol = "\n";
};

// Writes one value the way the header declares it: as text with a trailing blank, or as binary in
// the byte order of the format. A type name missing from the list below is written as an 8-byte
// double, so a new type needs its own branch.
void putValue(QByteArray &out, const QByteArray &format, const QByteArray &type, double v)
{
    if (format == "ascii") {
        out += QByteArray::number(v, 'g', 9) + ' ';
        return;
    }
    const bool big = format == "binary_big_endian";
    if (type == "char" || type == "int8") put<qint8>(out, qint8(v), big);
    else if (type == "uchar" || type == "uint8") put<quint8>(out, quint8(v), big);
    else if (type == "short" || type == "int16") put<qint16>(out, qint16(v), big);
    else if (type == "ushort" || type == "uint16") put<quint16>(out, quint16(v), big);
    else if (type == "int" || type == "int32") put<qint32>(out, qint32(v), big);
    else if (type == "uint" || type == "uint32") put<quint32>(out, quint32(qint64(v)), big);
    else if (type == "float" || type == "float32") put<float>(out, float(v), big);
    else put<double>(out, v, big);
}

// The header is built first, then the body, and the putValue calls must follow the order of the
// property lines exactly. With extras and uchar colours a binary vertex is quality 8, x 4, y 4, nx
// 4, z 4, colours 3 and alpha 1, or 28 bytes; a change to one half without the other shifts what
// follows.
QByteArray ply(const Shape &s, const PlyStyle &style = {})
{
    const QByteArray &e = style.eol;
    QByteArray out = "ply" + e + "format " + style.format + " 1.0" + e + "comment made by the test" + e;
    if (style.extras)
        out += "element material 2" + e + "property list uchar float diffuse" + e + "property int id" + e;
    out += "element vertex " + QByteArray::number(s.vertices.size()) + e;
    if (style.extras)
        out += "property double quality" + e;
    out += "property " + style.coordType + " x" + e + "property " + style.coordType + " y" + e;
    // The extra property sits between y and z, so a reader that took three neighbouring values as
    // the position would get nx for z.
    if (style.extras)
        out += "property float nx" + e;
    out += "property " + style.coordType + " z" + e;
    if (!style.colorType.isEmpty())
        out += "property " + style.colorType + " red" + e + "property " + style.colorType + " green" + e
               + "property " + style.colorType + " blue" + e;
    if (style.extras)
        out += "property uchar alpha" + e;
    out += "element face " + QByteArray::number(s.faces.size()) + e;
    if (style.extras)
        out += "property uchar flags" + e;
    out += "property list " + style.countType + ' ' + style.indexType + ' ' + style.indexName + e;
    // The last element declares 2^32-1 records but has no properties, and the body holds nothing
    // for it. Reading must still succeed, so such a count can't be treated as missing data.
    if (style.extras)
        out += "property list uchar float texcoord" + e + "element nothing 4294967295" + e;
    out += "end_header" + e;

    const QByteArray &f = style.format;
    // Text records end with a line end; binary records follow one another with nothing between
    // them.
    const auto endRecord = [&] {
        if (f == "ascii")
            out += e;
    };
    // Two material records come before the vertices. The first has a list of three floats, the
    // second an empty list, so their sizes differ and a reader can't skip the element by
    // multiplying one record size by the count.
    if (style.extras) {
        putValue(out, f, "uchar", 3);
        for (double v : {0.5, 0.25, 1.0})
            putValue(out, f, "float", v);
        putValue(out, f, "int", 7);
        endRecord();
        putValue(out, f, "uchar", 0);
        putValue(out, f, "int", 8);
        endRecord();
    }
    for (qsizetype v = 0; v < s.vertices.size(); ++v) {
        if (style.extras)
            putValue(out, f, "double", 0.75);
        putValue(out, f, style.coordType, s.vertices[v][0]);
        putValue(out, f, style.coordType, s.vertices[v][1]);
        if (style.extras)
            putValue(out, f, "float", -1);
        putValue(out, f, style.coordType, s.vertices[v][2]);
        if (!style.colorType.isEmpty())
            for (std::uint8_t c : s.colors[v])
                putValue(out, f, style.colorType, style.colorType.startsWith("float") ? c / 255.0 : c);
        if (style.extras)
            putValue(out, f, "uchar", 200);
        endRecord();
    }
    for (const QList<int> &face : s.faces) {
        if (style.extras)
            putValue(out, f, "uchar", 1);
        putValue(out, f, style.countType, double(face.size()));
        for (int v : face)
            putValue(out, f, style.indexType, v);
        if (style.extras) {
            putValue(out, f, "uchar", 2);
            putValue(out, f, "float", 0.1);
            putValue(out, f, "float", 0.9);
        }
        endRecord();
    }
    return out;
}

// The choices that shape an OBJ file. Since all vertices are written ahead of the faces, a
// negative number counts back from the full vertex list.
struct ObjStyle
{
    QByteArray corner = "%v"; // %v is the vertex number: "%v/1", "%v//1", "%v/1/1"
    bool negative = false;
    bool colored = false;
    QByteArray eol = "\n";
};

QByteArray obj(const Shape &s, const ObjStyle &style = {})
{
    const QByteArray &e = style.eol;
    QByteArray out = "# made by the test" + e + "mtllib none.mtl" + e + "o model" + e;
    for (qsizetype v = 0; v < s.vertices.size(); ++v) {
        out += "v " + number(s.vertices[v][0]) + ' ' + number(s.vertices[v][1]) + ' ' + number(s.vertices[v][2]);
        if (style.colored)
            for (std::uint8_t c : s.colors[v])
                out += ' ' + QByteArray::number(c / 255.0, 'g', 9);
        out += e;
    }
    // One texture coordinate and one normal are enough, because the corner patterns refer to
    // number 1 of each.
    out += "vt 0 0" + e + "vn 0 0 1" + e + "usemtl none" + e + "s off" + e;
    for (const QList<int> &f : s.faces) {
        out += "f";
        for (int v : f) {
            // Positive numbers start at 1 and negative ones at -1 for the newest vertex. With five
            // vertices, vertex 0 is written as 1 or as -5, and vertex 4 as 5 or as -1.
            const qsizetype n = style.negative ? v - s.vertices.size() : v + 1;
            out += ' ' + QByteArray(style.corner).replace("%v", QByteArray::number(n));
        }
        out += e;
    }
    return out;
}

// On failure the message is logged and an empty mesh comes back, so the caller's comparison of
// counts fails with the reason in the log, where std::get would throw.
Mesh readOk(const QByteArray &bytes, const QString &name)
{
    MeshRead read = readMeshBytes(bytes, name);
    if (const MeshError *error = std::get_if<MeshError>(&read))
        qWarning() << "read failed:" << error->message;
    return std::holds_alternative<Mesh>(read) ? std::get<Mesh>(std::move(read)) : Mesh{};
}

// A successful read gives a marker text, not an empty string, because an empty message has a
// meaning of its own: it is what a cancelled read reports.
QString errorOf(const MeshRead &read)
{
    const MeshError *error = std::get_if<MeshError>(&read);
    return error ? error->message : QStringLiteral("<no error>");
}

// The messages are compared word for word, so a change of wording in the readers must be made here
// too. They say that the file is damaged or incomplete, that it holds no triangles, and that its
// type can't be opened.
const QString kCorrupt = QStringLiteral("Fayl buzilgan yoki to'liq emas");
const QString kNoTriangles = QStringLiteral("Faylda uchburchak yo'q");
const QString kUnknown = QStringLiteral("Bu fayl turi ochilmaydi (STL, PLY yoki OBJ kerak)");

} // namespace

// Qt Test finds these slots by name and runs a test once for each row its partner ending in _data
// adds. The column names and types declared there must match the QFETCH lines of the test.
class TestMeshReaders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyFormatReadsTheModel_data();
    void everyFormatReadsTheModel();
    void hostileInputFails_data();
    void hostileInputFails();
    void cutFilesNeverReadAsAnotherModel_data();
    void cutFilesNeverReadAsAnotherModel();
    void fileReadsMatchMemoryAcrossChunks_data();
    void fileReadsMatchMemoryAcrossChunks();
    void fileErrors();
    void progressAndCancel();
    void normalsOfSoupAndIndexedAgree();
    void meshFileNames_data();
    void meshFileNames();
};

void TestMeshReaders::everyFormatReadsTheModel_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<bool>("colored");
    const Shape s = pyramid();
    const QString stl = QStringLiteral("model.stl");
    QTest::newRow("stl binary") << stlBinary(s) << stl << false << false;
    // The first word is the one a text STL starts with, so that word alone must not decide which
    // kind of STL this is.
    QTest::newRow("stl binary, header starting with solid")
        << stlBinary(s, "solid model exported as binary") << stl << false << false;
    QTest::newRow("stl binary without a name") << stlBinary(s) << QString() << false << false;
    QTest::newRow("stl ascii") << stlAscii(s) << stl << false << false;
    QTest::newRow("stl ascii, CRLF") << stlAscii(s, true, "\r\n") << stl << false << false;
    // Tabs and runs of blanks between words, blank lines, indentation of any kind.
    QByteArray odd = stlAscii(s);
    odd.replace(' ', "\t  ").replace("\n", "\n\n \t");
    QTest::newRow("stl ascii, odd whitespace") << odd << stl << false << false;
    // Five loops must still give six triangles, which means the reader fans the four corners of
    // the base itself.
    QTest::newRow("stl ascii, a quad as one loop") << stlAscii(s, false) << QString() << false << false;

    const QString plyName = QStringLiteral("scan.PLY");
    for (const char *format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
        // One style is changed from row to row, so a setting stays in force until it is replaced.
        // The reset after the third row drops the colours and extras; the last row overrides the
        // types and the index name left by the fourth.
        PlyStyle style;
        style.format = format;
        QTest::newRow(QByteArray("ply ") + format) << ply(s, style) << plyName << true << false;
        style.colorType = "uchar";
        QTest::newRow(QByteArray("ply ") + format + ", uchar colours") << ply(s, style) << plyName << true << true;
        style.colorType = "float";
        style.extras = true;
        QTest::newRow(QByteArray("ply ") + format + ", float colours, skipped elements and properties")
            << ply(s, style) << plyName << true << true;
        style = PlyStyle();
        style.format = format;
        style.coordType = "double";
        style.countType = "ushort";
        style.indexType = "uint";
        style.indexName = "vertex_index";
        QTest::newRow(QByteArray("ply ") + format + ", double, ushort counts, uint vertex_index")
            << ply(s, style) << QString() << true << false;
        style.coordType = "short";
        style.countType = "int";
        style.indexType = "uchar";
        style.indexName = "vertex_indices";
        QTest::newRow(QByteArray("ply ") + format + ", short, int counts, uchar indices")
            << ply(s, style) << QString() << true << false;
    }
    PlyStyle crlf;
    // In the binary file just the header has these line ends. The vertex data starts right after
    // the last of them, so counting one byte too few or too many there would shift each number.
    crlf.eol = "\r\n";
    QTest::newRow("ply binary, CRLF header") << ply(s, crlf) << plyName << true << false;
    crlf.format = "ascii";
    QTest::newRow("ply ascii, CRLF") << ply(s, crlf) << plyName << true << false;

    const QString objName = QStringLiteral("model.Obj");
    for (const char *corner : {"%v", "%v/1", "%v//1", "%v/1/1"}) {
        ObjStyle style;
        style.corner = corner;
        QTest::newRow(QByteArray("obj f ") + corner) << obj(s, style) << objName << true << false;
        // Just the vertex number turns negative; the texture and normal numbers in the pattern
        // stay 1.
        style.negative = true;
        QTest::newRow(QByteArray("obj f ") + corner + ", negative") << obj(s, style) << objName << true << false;
    }
    ObjStyle colored;
    colored.colored = true;
    QTest::newRow("obj with vertex colours") << obj(s, colored) << objName << true << true;
    colored.eol = "\r\n";
    QTest::newRow("obj, CRLF") << obj(s, colored) << objName << true << true;
    // With no file name the reader has to recognise the format from the bytes.
    QTest::newRow("obj told by its content") << obj(s) << QString() << true << false;
    // 1e-50 is too small for a float and must become 0, which is the coordinate it replaces. A
    // value too large, such as 1e39 in the damage rows, is an error instead.
    QTest::newRow("obj with a coordinate below float's range")
        << obj(s).replace("v 0 2 0", "v 1e-50 2 0") << objName << true << false;
}

void TestMeshReaders::everyFormatReadsTheModel()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(bool, indexed);
    QFETCH(bool, colored);
    const Shape s = pyramid();
    const Mesh m = readOk(bytes, fileName);
    QCOMPARE(m.triangleCount(), 6);
    // Indexed formats keep the five shared vertices, while STL repeats them: six triangles of
    // three corners make 18.
    QCOMPARE(m.vertexCount(), indexed ? 5 : 18);
    QCOMPARE(m.indices.empty(), !indexed);
    // An exact comparison: the triangles must come in file order, with the same starting corner
    // and the same winding.
    QCOMPARE(trianglesOf(m), fannedTriangles(s));
    QCOMPARE(QList<float>(m.min, m.min + 3), QList<float>({0, 0, 0}));
    QCOMPARE(QList<float>(m.max, m.max + 3), QList<float>({2, 2, 3}));
    QList<std::uint8_t> expectedColors;
    if (colored)
        for (const auto &c : s.colors)
            expectedColors << c[0] << c[1] << c[2];
    QCOMPARE(QList<std::uint8_t>(m.colors.begin(), m.colors.end()), expectedColors);
}

void TestMeshReaders::hostileInputFails_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("message");
    const Shape s = pyramid();
    const QString stl = QStringLiteral("a.stl"), plyName = QStringLiteral("a.ply"), objName = QStringLiteral("a.obj");

    // The same empty input gives three different answers. Without a name the type is unknown, STL
    // and PLY lack their required start, and an OBJ, which needs no header, merely has no
    // triangles.
    QTest::newRow("empty, no name") << QByteArray() << QString() << kUnknown;
    QTest::newRow("empty .stl") << QByteArray() << stl << kCorrupt;
    QTest::newRow("empty .ply") << QByteArray() << plyName << kCorrupt;
    QTest::newRow("empty .obj") << QByteArray() << objName << kNoTriangles;

    QByteArray garbage;
    // The bytes come from a fixed formula, so a failure can be repeated. They start 13, 151, 38
    // and run through the values 0 to 250 before repeating.
    for (int i = 0; i < 3000; ++i)
        garbage += char((i * 7919 + 13) % 251);
    QTest::newRow("garbage, no name") << garbage << QString() << kUnknown;
    QTest::newRow("garbage .stl") << garbage << stl << kCorrupt;
    QTest::newRow("garbage .ply") << garbage << plyName << kCorrupt;
    QTest::newRow("garbage .obj") << garbage << objName << QString(); // any message
    QTest::newRow("garbage after solid") << "solid x\n" + garbage << stl << kCorrupt;
    QTest::newRow("garbage after ply") << "ply\n" + garbage << plyName << kCorrupt;
    QTest::newRow("a text line of 2 MiB") << "solid x\n" + QByteArray(2 << 20, 'a') << stl << kCorrupt;

    // The first 84 bytes are the header and the count. Setting that count to 0 makes the file
    // complete but empty, which has its own message.
    QByteArray stlHeaderOnly = stlBinary(s).left(84);
    qToLittleEndian<quint32>(0, stlHeaderOnly.data() + 80);
    QTest::newRow("stl, only a header") << stlHeaderOnly << stl << kNoTriangles;
    // The file has 384 bytes while the count asks for about 215 GB. In 32-bit arithmetic 84 + 50 *
    // count would wrap round to 34 and appear to fit, so the size check needs a wider type.
    QByteArray stlHuge = stlBinary(s);
    qToLittleEndian<quint32>(0xffffffffu, stlHuge.data() + 80);
    QTest::newRow("stl declaring 2^32-1 triangles") << stlHuge << stl << kCorrupt;
    // The first six header bytes are swapped for six others, so the count stays at offset 80.
    QTest::newRow("stl declaring 2^32-1, header solid")
        << QByteArray("solid ").append(stlHuge.mid(6)) << stl << kCorrupt;
    QByteArray stlNan = stlBinary(s);
    // Past the header and count (84) and the normal (12), four more bytes lead to y of the first
    // corner.
    qToLittleEndian<float>(std::numeric_limits<float>::quiet_NaN(), stlNan.data() + 84 + 12 + 4);
    QTest::newRow("stl binary with NaN") << stlNan << stl << kCorrupt;
    QByteArray stlInf = stlBinary(s);
    // Skipping one whole triangle of 50 bytes puts the infinity at x of the first corner of the
    // second triangle, so checking just the first one isn't enough.
    qToLittleEndian<float>(std::numeric_limits<float>::infinity(), stlInf.data() + 84 + 50 + 12);
    QTest::newRow("stl binary with inf") << stlInf << stl << kCorrupt;
    QTest::newRow("stl ascii with nan") << stlAscii(s).replace("vertex 2 0 0", "vertex nan 0 0") << stl << kCorrupt;
    QTest::newRow("stl ascii with 1e39") << stlAscii(s).replace("vertex 2 0 0", "vertex 1e39 0 0") << stl << kCorrupt;
    QTest::newRow("stl ascii with a word for a number")
        << stlAscii(s).replace("vertex 2 0 0", "vertex 2x 0 0") << stl << kCorrupt;
    QTest::newRow("stl ascii, unknown keyword") << stlAscii(s).replace("endloop", "endlop") << stl << kCorrupt;
    QTest::newRow("stl ascii, a loop of two") << QByteArray("solid\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendsolid\n")
                                              << stl << kCorrupt;
    QTest::newRow("stl ascii, no facets") << QByteArray("solid empty\nendsolid empty\n") << stl << kNoTriangles;

    PlyStyle binary;
    QByteArray plyHeaderOnly = ply(s, binary);
    // The 11 is the length of end_header with its line end, so nothing of the body remains.
    plyHeaderOnly.truncate(plyHeaderOnly.indexOf("end_header\n") + 11);
    QTest::newRow("ply, only a header") << plyHeaderOnly << plyName << kCorrupt;
    QTest::newRow("ply declaring 2^32-1 vertices")
        << ply(s, binary).replace("element vertex 5", "element vertex 4294967295") << plyName << kCorrupt;
    // One more than the largest 32-bit number: cut to 32 bits it would turn into 0 vertices.
    QTest::newRow("ply declaring 2^32 vertices")
        << ply(s, binary).replace("element vertex 5", "element vertex 4294967296") << plyName << kCorrupt;
    QTest::newRow("ply declaring 2^32-1 faces")
        << ply(s, binary).replace("element face 5", "element face 4294967295") << plyName << kCorrupt;
    PlyStyle ascii;
    ascii.format = "ascii";
    QTest::newRow("ply ascii declaring 2^32-1 faces")
        << ply(s, ascii).replace("element face 5", "element face 4294967295") << plyName << kCorrupt;
    QByteArray longList = ply(s, binary);
    longList.chop(1 + 4 * 3); // the last triangle, then a list of 255 with four bytes of it
    longList += char(255) + QByteArray(4, '\0');
    QTest::newRow("ply list of 255 with few bytes") << longList << plyName << kCorrupt;
    PlyStyle uintCount = binary;
    uintCount.countType = "uint";
    QByteArray hugeList = ply(s, uintCount);
    // With a uint count the last face takes 4 + 4 * 3 = 16 bytes. Only a new count replaces it,
    // with no items behind it; reserving room for that many 4-byte indices would ask for about 16
    // GiB.
    hugeList.chop(4 + 4 * 3);
    put<quint32>(hugeList, 0xffffffffu);
    QTest::newRow("ply list of 2^32-1") << hugeList << plyName << kCorrupt;
    QTest::newRow("ply ascii list of 255 with few items") << ply(s, ascii).replace("\n3 3 0 4", "\n255 3 0 4")
                                                          << plyName << kCorrupt;
    // The replaced line is the last face, 3 0 4. Five vertices are numbered 0 to 4, so 5 is the
    // first number past the end.
    QTest::newRow("ply index out of range") << ply(s, ascii).replace("\n3 3 0 4", "\n3 3 0 5") << plyName << kCorrupt;
    QTest::newRow("ply negative index") << ply(s, ascii).replace("\n3 3 0 4", "\n3 3 -1 4") << plyName << kCorrupt;
    QTest::newRow("ply ascii with nan") << ply(s, ascii).replace("\n2 0 0", "\nnan 0 0") << plyName << kCorrupt;
    QByteArray plyNan = ply(s, binary);
    // The first vertex starts right after the header, and four bytes further is its y.
    qToLittleEndian<float>(std::numeric_limits<float>::quiet_NaN(), plyNan.data() + plyNan.indexOf("end_header\n") + 11 + 4);
    QTest::newRow("ply binary with NaN") << plyNan << plyName << kCorrupt;
    QTest::newRow("ply, unknown type") << ply(s, ascii).replace("property float z", "property float3 z") << plyName
                                       << kCorrupt;
    QTest::newRow("ply, unknown format") << ply(s, ascii).replace("format ascii", "format utf16") << plyName << kCorrupt;
    QTest::newRow("ply without z") << ply(s, ascii).replace("property float z", "property float w") << plyName
                                   << kCorrupt;
    // The list is still well formed under its new name, so this isn't damage: it is read past and
    // the faces give no triangles.
    QTest::newRow("ply, faces without indices")
        << ply(s, ascii).replace("vertex_indices", "other_list") << plyName << kNoTriangles;

    // This is the last face, 3 0 4 counted from 1. With five vertices 6 is one too many, and 0 in
    // the next row names nothing because OBJ numbers start at 1.
    QTest::newRow("obj index out of range") << obj(s).replace("f 4 1 5", "f 4 1 6") << objName << kCorrupt;
    QTest::newRow("obj index 0") << obj(s).replace("f 4 1 5", "f 4 0 5") << objName << kCorrupt;
    ObjStyle negative;
    negative.negative = true;
    // -5 reaches the first of the five vertices, so -6 points before the list.
    QTest::newRow("obj negative index too far") << obj(s, negative).replace("f -5 -4 -1", "f -6 -4 -1") << objName
                                                << kCorrupt;
    QTest::newRow("obj, a face of two") << obj(s).replace("f 4 1 5", "f 4 1") << objName << kCorrupt;
    QTest::newRow("obj, a vertex of two") << obj(s).replace("v 2 2 0", "v 2 2") << objName << kCorrupt;
    QTest::newRow("obj with nan") << obj(s).replace("v 2 2 0", "v 2 nan 0") << objName << kCorrupt;
    QTest::newRow("obj, only vertices") << QByteArray("v 0 0 0\nv 1 0 0\nv 0 1 0\n") << objName << kNoTriangles;
}

void TestMeshReaders::hostileInputFails()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(QString, message);
    const QString error = errorOf(readMeshBytes(bytes, fileName));
    // An empty expected message means that some error must come back but its wording is left open,
    // as for the garbage read as OBJ.
    if (message.isEmpty())
        QVERIFY2(!error.isEmpty() && error != QStringLiteral("<no error>"), qPrintable(error));
    else
        QCOMPARE(error, message);
}

void TestMeshReaders::cutFilesNeverReadAsAnotherModel_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    // Binary files and ASCII STL (which must end its solid) fail at every cut; PLY text
    // and OBJ have no end mark, so a cut between two lines reads as a smaller model.
    QTest::addColumn<bool>("everyCutFails");
    // How many bytes at the end may go without changing the model (a line's end).
    QTest::addColumn<int>("harmlessTail");
    const Shape s = pyramid();
    QTest::newRow("stl binary") << stlBinary(s) << QStringLiteral("a.stl") << true << 0;
    QTest::newRow("stl binary, header solid") << stlBinary(s, "solid x") << QStringLiteral("a.stl") << true << 0;
    // The tail of 1 is the final line end. The longest cut tried therefore ends in endsoli, which
    // must fail, while the text without its last line end is left out.
    QTest::newRow("stl ascii") << stlAscii(s) << QStringLiteral("a.stl") << true << 1;
    PlyStyle style;
    style.extras = true;
    style.colorType = "uchar";
    QTest::newRow("ply little-endian") << ply(s, style) << QStringLiteral("a.ply") << true << 0;
    style.format = "binary_big_endian";
    QTest::newRow("ply big-endian") << ply(s, style) << QStringLiteral("a.ply") << true << 0;
    style.format = "ascii";
    QTest::newRow("ply ascii") << ply(s, style) << QStringLiteral("a.ply") << false << 0;
    QTest::newRow("obj") << obj(s) << QStringLiteral("a.obj") << false << 0;
}

void TestMeshReaders::cutFilesNeverReadAsAnotherModel()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(bool, everyCutFails);
    QFETCH(int, harmlessTail);
    const Mesh whole = readOk(bytes, fileName);
    QCOMPARE(whole.triangleCount(), 6);
    // Cuts start at the empty file and stop one byte short of the whole, less the harmless tail,
    // so the complete file isn't counted as a cut.
    for (qsizetype length = 0; length < bytes.size() - harmlessTail; ++length) {
        const MeshRead read = readMeshBytes(bytes.left(length), fileName);
        if (everyCutFails) {
            if (!std::holds_alternative<MeshError>(read))
                QFAIL(qPrintable(QStringLiteral("a cut at %1 of %2 bytes read").arg(length).arg(bytes.size())));
            QVERIFY(!std::get<MeshError>(read).message.isEmpty());
        } else if (const Mesh *m = std::get_if<Mesh>(&read)) {
            QVERIFY(m->triangleCount() <= whole.triangleCount());
        }
    }
}

void TestMeshReaders::fileReadsMatchMemoryAcrossChunks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    // Each file spans several of the reader's 1 MiB chunks, so records and lines
    // straddle refills of its buffer.
    const Shape s = grid(250);
    QTest::newRow("stl binary") << stlBinary(s) << QStringLiteral("big.stl");
    // Text takes far more bytes per triangle than binary, so a smaller grid is enough to span
    // several chunks.
    QTest::newRow("stl ascii") << stlAscii(grid(160)) << QStringLiteral("big.stl");
    PlyStyle style;
    style.extras = true;
    QTest::newRow("ply binary") << ply(s, style) << QStringLiteral("big.ply");
    style.format = "ascii";
    QTest::newRow("ply ascii") << ply(s, style) << QStringLiteral("big.ply");
    QTest::newRow("obj") << obj(s) << QStringLiteral("big.obj");
}

void TestMeshReaders::fileReadsMatchMemoryAcrossChunks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    // The shift binds tighter than the comparison, so this asks for more than 2 MiB. It guards the
    // purpose of the test: a smaller shape would no longer force several refills.
    QVERIFY(bytes.size() > 2 << 20);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(fileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    // Closing writes out what QFile still holds, so the reader below sees the whole file.
    file.close();

    const Mesh fromMemory = readOk(bytes, fileName);
    QVERIFY(fromMemory.triangleCount() > 0);
    MeshRead read = readMeshFile(file.fileName());
    // This has to come before std::get: on an error the check leaves the test with the message,
    // while std::get would throw.
    QCOMPARE(errorOf(read), QStringLiteral("<no error>"));
    // A reference into read, which must stay alive and unchanged through the comparisons below.
    const Mesh &fromFile = std::get<Mesh>(read);
    QVERIFY(fromFile.positions == fromMemory.positions);
    QVERIFY(fromFile.indices == fromMemory.indices);
    QCOMPARE(QList<float>(fromFile.max, fromFile.max + 3), QList<float>(fromMemory.max, fromMemory.max + 3));
}

void TestMeshReaders::fileErrors()
{
    QTemporaryDir dir;
    // Nothing creates this file, so opening it fails, and the message must name the path in the
    // platform's own style.
    const QString path = dir.filePath(QStringLiteral("none.stl"));
    QCOMPARE(errorOf(readMeshFile(path)),
             QStringLiteral("Faylni ochib bo'lmadi: %1").arg(QDir::toNativeSeparators(path)));

    // A line longer than the reader's buffer, and a binary STL cut in its last triangle.
    const QByteArray whole = stlBinary(grid(200));
    const QList<QByteArray> damaged = {"solid x\n" + QByteArray(3 << 20, 'a') + "\nendsolid\n",
                                       whole.left(whole.size() - 10)};
    for (const QByteArray &bytes : damaged) {
        QFile file(dir.filePath(QStringLiteral("bad.stl")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        QCOMPARE(errorOf(readMeshFile(file.fileName())), kCorrupt);
    }
}

void TestMeshReaders::progressAndCancel()
{
    const QByteArray bytes = stlBinary(grid(200)); // 80,000 triangles, about 4 MB
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("scan.stl")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    for (bool fromFile : {false, true}) {
        // Runs the same checks on a file and on bytes in memory. The bytes are passed without a
        // name, so that run also depends on recognising the format.
        const auto read = [&](const MeshProgress &progress) {
            return fromFile ? readMeshFile(file.fileName(), progress) : readMeshBytes(bytes, {}, progress);
        };
        QList<double> seen;
        const MeshRead whole = read([&](double share) { seen << share; return true; });
        QVERIFY(std::holds_alternative<Mesh>(whole));
        // Now and then, not per triangle: about once a megabyte, in order, within 0..1.
        QVERIFY2(seen.size() >= 3 && seen.size() <= 10, qPrintable(QString::number(seen.size())));
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QVERIFY(seen.first() >= 0 && seen.last() <= 1);

        // The callback agrees stopAt times and then refuses. For 2 it answers yes, yes, no, which
        // is three calls; a fourth would mean the reader went on after being told to stop. A
        // cancelled read gives an error with an empty message.
        for (int stopAt : {0, 2}) {
            int calls = 0;
            const MeshRead stopped = read([&](double) { return calls++ < stopAt; });
            QCOMPARE(errorOf(stopped), QString());
            QCOMPARE(calls, stopAt + 1);
        }
    }
    int calls = 0;
    PlyStyle style;
    style.format = "ascii";
    // The callback refuses from its first call, and the read must come back as cancelled. So the
    // reader asks at least once even for a text file far smaller than a megabyte.
    QCOMPARE(errorOf(readMeshBytes(ply(pyramid(), style), {}, [&](double) { return ++calls > 1000; })), QString());
}

void TestMeshReaders::normalsOfSoupAndIndexedAgree()
{
    // A unit cube about the origin, each side two triangles.
    Shape cube;
    // The bits of the number choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Vertex 5,
    // binary 101, is at 1, -1, 1.
    for (int i = 0; i < 8; ++i)
        cube.vertices.append({i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
    // The corners run so that the normals point outward. For 0 2 3 the cross product of the edges
    // is 0, 0, -4, away from the centre on the side where z is -1.
    cube.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const Mesh indexed = readOk(obj(cube), QStringLiteral("cube.obj"));
    Mesh soup = readOk(stlBinary(cube), QStringLiteral("cube.stl"));
    QCOMPARE(indexed.triangleCount(), 12);
    QCOMPARE(soup.vertexCount(), 36);
    const std::vector<float> a = vertexNormals(indexed);
    const std::vector<float> b = vertexNormals(soup);
    QCOMPARE(a.size(), indexed.positions.size());
    QCOMPARE(b.size(), soup.positions.size());
    for (size_t v = 0; v < 36; ++v) {
        // Both files fan the same faces in the same order, so corner v of the STL mesh is the
        // vertex that index v names in the OBJ mesh.
        const size_t i = indexed.indices[v];
        for (int c = 0; c < 3; ++c)
            QVERIFY(qFuzzyCompare(1 + b[3 * v + c], 1 + a[3 * i + c]));
        const float *n = &b[3 * v];
        const float *p = &soup.positions[3 * v];
        QVERIFY(qFuzzyCompare(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.f));
        // A corner lies at distance 1 along the normal of each face it touches, so an unblended
        // face normal gives exactly 1. More than 1 shows that faces meeting at the corner were
        // averaged; equal shares would give about 1.73.
        QVERIFY(n[0] * p[0] + n[1] * p[1] + n[2] * p[2] > 1.f); // outward, off the face
    }

    // Welding is by exact position, -0 and +0 alike; a flat sheet's normals all face up.
    Mesh flat;
    // Two triangles without indices that share an edge: vertex 1 lies on vertex 4, and vertex 2 on
    // vertex 3, where x is 0 in one and -0 in the other.
    flat.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, /**/ -0.f, 1, 0, 1, 0, 0, 1, 1, 0};
    const std::vector<float> up = vertexNormals(flat);
    for (size_t v = 0; v < 6; ++v)
        QCOMPARE(QList<float>(up.begin() + 3 * v, up.begin() + 3 * v + 3), QList<float>({0, 0, 1}));
    // Vertex 0 rises to z = 1, which turns the first triangle's normal towards 1, 1, 1 while the
    // second stays flat.
    flat.positions[2] = 1; // lift one corner: the welded corners now share a tilted normal
    const std::vector<float> tilted = vertexNormals(flat);
    QCOMPARE(QList<float>(tilted.begin() + 3, tilted.begin() + 6), QList<float>(tilted.begin() + 12, tilted.begin() + 15));
    QCOMPARE(QList<float>(tilted.begin() + 6, tilted.begin() + 9), QList<float>(tilted.begin() + 9, tilted.begin() + 12));
    // Vertex 1 is shared with the tilted triangle, so its normal leans. Vertex 5 belongs to the
    // flat one alone and must keep z at exactly 1.
    QVERIFY(tilted[3 * 1 + 2] < 1 && tilted[3 * 5 + 2] == 1);
    QVERIFY(vertexNormals(Mesh{}).empty());
}

void TestMeshReaders::meshFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("mesh");
    // Upper and lower case count alike, and what follows the last dot decides: jaw.stl.zip is no
    // mesh, and neither is a bare stl without a dot.
    QTest::newRow("stl") << QStringLiteral("jaw.stl") << true;
    QTest::newRow("STL") << QStringLiteral("JAW.STL") << true;
    QTest::newRow("Ply") << QStringLiteral("scan.Ply") << true;
    QTest::newRow("obj") << QStringLiteral("/a/b/crown.obj") << true;
    QTest::newRow("zip after stl") << QStringLiteral("jaw.stl.zip") << false;
    QTest::newRow("no dot") << QStringLiteral("stl") << false;
    QTest::newRow("longer suffix") << QStringLiteral("model.objx") << false;
    QTest::newRow("empty") << QStringLiteral("") << false;
}

void TestMeshReaders::meshFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, mesh);
    QCOMPARE(isMeshFileName(name), mesh);
}

// The tests run without an application object. The class with Q_OBJECT is defined in this .cpp, so
// the moc output has to be included after it.
QTEST_APPLESS_MAIN(TestMeshReaders)
#include "test_mesh_readers.moc"
