#include "mesh/mesh_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

// A read ends early by throwing Stop, caught in readMesh(): a bad byte is found deep in
// a PLY property or an OBJ face, and unwinding from there keeps every parser straight.
// An empty message means the caller cancelled.
struct Stop
{
    QString message;
};

[[noreturn]] void corrupt()
{
    throw Stop{QStringLiteral("Fayl buzilgan yoki to'liq emas")};
}

// The window's chunk, the step between progress reports, and the longest text line.
constexpr qsizetype kChunk = qsizetype(1) << 20;

// The bytes of a file or of memory as a window the parsers consume from the front.
// Over memory the window is all the bytes; over a file it is one reused buffer of about
// a chunk, refilled as the parsers ask, so a large scan is never copied whole.
class Input
{
public:
    Input(QByteArrayView bytes, const MeshProgress &progress)
        : m_start(bytes.data()), m_pos(bytes.data()), m_end(bytes.data() + bytes.size()),
          m_size(bytes.size()), m_progress(progress)
    {
    }

    Input(QFile &file, const MeshProgress &progress)
        : m_file(&file), m_size(file.size()), m_progress(progress)
    {
        m_buffer.resize(size_t(kChunk));
        m_start = m_pos = m_end = m_buffer.data();
    }

    qint64 size() const { return m_size; }
    qint64 position() const { return m_base + (m_pos - m_start); }
    qint64 remaining() const { return m_size - position(); }
    const char *data() const { return m_pos; }
    qsizetype available() const { return m_end - m_pos; }
    void consume(qsizetype n) { m_pos += n; }

    // Makes at least `n` bytes available; false when the input ends before.
    bool need(qsizetype n) { return available() >= n || refill(n); }
    void require(qsizetype n)
    {
        if (!need(n))
            corrupt();
    }

    // Reports progress once per chunk consumed; parsers call it once per record.
    void tick()
    {
        if (position() >= m_nextReport)
            report();
    }

    // The next line without its end (LF or CRLF); false at the end of the input.
    bool line(QByteArrayView &out)
    {
        qsizetype searched = 0;
        for (;;) {
            const void *eol = available() > searched
                ? std::memchr(m_pos + searched, '\n', size_t(available() - searched))
                : nullptr;
            if (eol) {
                const char *e = static_cast<const char *>(eol);
                out = QByteArrayView(m_pos, e - m_pos);
                m_pos = e + 1;
                break;
            }
            searched = available();
            if (searched > kChunk)
                corrupt();
            if (!refill(searched + 1)) {
                if (searched == 0)
                    return false;
                out = QByteArrayView(m_pos, searched);
                m_pos = m_end;
                break;
            }
        }
        if (out.size() > kChunk)
            corrupt();
        if (out.endsWith('\r'))
            out.chop(1);
        return true;
    }

private:
    bool refill(qsizetype n)
    {
        if (!m_file || n > remaining())
            return false;
        const qsizetype kept = available();
        m_base += m_pos - m_start;
        std::memmove(m_buffer.data(), m_pos, size_t(kept));
        if (qsizetype(m_buffer.size()) < n) // only for a line longer than a chunk
            m_buffer.resize(size_t(n));
        m_start = m_pos = m_buffer.data();
        m_end = m_start + kept;
        while (m_end - m_start < n) {
            const qint64 have = m_end - m_start;
            const qint64 got = m_file->read(m_buffer.data() + have, qint64(m_buffer.size()) - have);
            if (got < 0)
                throw Stop{QStringLiteral("Faylni ochib bo'lmadi: %1")
                               .arg(QDir::toNativeSeparators(m_file->fileName()))};
            if (got == 0)
                return false; // shorter than its size said: changed while being read
            m_end += got;
        }
        return true;
    }

    void report()
    {
        m_nextReport = (position() / kChunk + 1) * kChunk;
        if (m_progress && !m_progress(m_size > 0 ? double(position()) / double(m_size) : 1.0))
            throw Stop{};
    }

    QFile *m_file = nullptr;
    std::vector<char> m_buffer;
    const char *m_start = nullptr;
    const char *m_pos = nullptr;
    const char *m_end = nullptr;
    qint64 m_base = 0;
    qint64 m_size = 0;
    qint64 m_nextReport = 0;
    const MeshProgress &m_progress;
};

// The whitespace-separated words of one text line.
struct Words
{
    explicit Words(QByteArrayView line) : p(line.data()), end(line.data() + line.size()) {}

    QByteArrayView next()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\f' || *p == '\v'))
            ++p;
        const char *begin = p;
        while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\f' && *p != '\v')
            ++p;
        return QByteArrayView(begin, p - begin);
    }

    const char *p;
    const char *end;
};

// A whole word as a number; false when it is not one.
template <class T>
bool toNumber(QByteArrayView word, T &value)
{
    const char *first = word.data();
    const char *last = first + word.size();
    if (first < last && *first == '+')
        ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last && first != last;
}

template <class T>
T numberOf(QByteArrayView word)
{
    T value{};
    if (!toNumber(word, value))
        corrupt();
    return value;
}

// Coordinates are parsed as double and then narrowed, so that a tiny value an exporter
// wrote (1e-50) reads as 0 rather than failing as out of float's range; one too large
// for float becomes infinite, which Bounds turns away.
float coordinate(QByteArrayView word)
{
    return float(numberOf<double>(word));
}

// Bounds of the positions as they arrive; a coordinate that is not finite makes the
// file corrupt (a writer that produced NaN produced nothing the view could place).
struct Bounds
{
    float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
    float hi[3] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                   -std::numeric_limits<float>::max()};

    void add(const float *xyz, size_t vertices)
    {
        bool finite = true;
        for (size_t v = 0; v < vertices; ++v, xyz += 3) {
            for (int c = 0; c < 3; ++c) {
                finite &= std::fabs(xyz[c]) <= std::numeric_limits<float>::max();
                lo[c] = std::min(lo[c], xyz[c]);
                hi[c] = std::max(hi[c], xyz[c]);
            }
        }
        if (!finite)
            corrupt();
    }

    void store(Mesh &mesh) const
    {
        for (int c = 0; c < 3; ++c) {
            mesh.min[c] = lo[c];
            mesh.max[c] = hi[c];
        }
    }
};

template <class T>
T loadLittle(const char *p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        auto bits = std::bit_cast<std::array<char, sizeof(T)>>(value);
        std::reverse(bits.begin(), bits.end());
        value = std::bit_cast<T>(bits);
    }
    return value;
}

// Appends the fan of triangles of one polygon (vertex numbers) to `indices`.
void fan(const std::vector<std::uint32_t> &polygon, std::vector<std::uint32_t> &indices)
{
    for (size_t k = 1; k + 1 < polygon.size(); ++k)
        indices.insert(indices.end(), {polygon[0], polygon[k], polygon[k + 1]});
}

// ---- STL ------------------------------------------------------------------------------
// STL stays a triangle soup: three vertices a triangle, nothing welded. Welding would
// cost a hash of every vertex on the reading path, and the view draws the soup as it is;
// vertexNormals() welds for itself where it needs shared vertices. The stored face
// normals are dropped: the view computes its own.

constexpr qint64 kStlHeader = 84;
constexpr qint64 kStlTriangle = 50;

void readStlBinary(Input &in, Mesh &mesh)
{
    in.require(kStlHeader);
    const qint64 declared = loadLittle<std::uint32_t>(in.data() + 80);
    in.consume(kStlHeader);
    if (declared * kStlTriangle > in.remaining())
        corrupt();
    mesh.positions.reserve(size_t(declared) * 9);
    Bounds bounds;
    qint64 left = declared;
    while (left > 0) {
        in.tick();
        in.require(kStlTriangle);
        const qint64 batch = std::min({left, qint64(in.available() / kStlTriangle),
                                       qint64(kChunk / kStlTriangle)});
        const size_t first = mesh.positions.size();
        mesh.positions.resize(first + size_t(batch) * 9);
        float *out = mesh.positions.data() + first;
        const char *p = in.data();
        for (qint64 t = 0; t < batch; ++t, p += kStlTriangle, out += 9) {
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(out, p + 12, 9 * sizeof(float));
            } else {
                for (int k = 0; k < 9; ++k)
                    out[k] = loadLittle<float>(p + 12 + 4 * k);
            }
        }
        bounds.add(mesh.positions.data() + first, size_t(batch) * 3);
        in.consume(qsizetype(batch * kStlTriangle));
        left -= batch;
    }
    bounds.store(mesh);
}

// solid / facet normal / outer loop / vertex ×3 / endloop / endfacet / endsolid. A loop
// of more than three vertices is fanned. The file must end its solid: a text file cut
// between two facets would otherwise read as a smaller, whole-looking model.
void readStlAscii(Input &in, Mesh &mesh)
{
    Bounds bounds;
    std::vector<float> loop;
    bool inLoop = false;
    bool ended = false;
    QByteArrayView line;
    while (in.line(line)) {
        in.tick();
        Words words(line);
        const QByteArrayView key = words.next();
        if (key.isEmpty())
            continue;
        ended = false;
        if (key == "vertex") {
            if (!inLoop)
                corrupt();
            for (int c = 0; c < 3; ++c)
                loop.push_back(coordinate(words.next()));
        } else if (key == "outer") {
            if (inLoop)
                corrupt();
            inLoop = true;
        } else if (key == "endloop") {
            if (!inLoop || loop.size() < 9)
                corrupt();
            bounds.add(loop.data(), loop.size() / 3);
            for (size_t k = 1; k + 1 < loop.size() / 3; ++k) {
                mesh.positions.insert(mesh.positions.end(), loop.begin(), loop.begin() + 3);
                mesh.positions.insert(mesh.positions.end(), loop.begin() + 3 * qsizetype(k),
                                      loop.begin() + 3 * qsizetype(k + 2));
            }
            loop.clear();
            inLoop = false;
        } else if (key == "endsolid") {
            if (inLoop)
                corrupt();
            ended = true;
        } else if (key != "solid" && key != "facet" && key != "endfacet") {
            corrupt();
        }
    }
    if (!ended)
        corrupt();
    bounds.store(mesh);
}

// ---- PLY ------------------------------------------------------------------------------

enum class PlyType { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

int plySize(PlyType type)
{
    static constexpr int sizes[] = {1, 1, 2, 2, 4, 4, 4, 8};
    return sizes[int(type)];
}

PlyType plyType(QByteArrayView name)
{
    static const struct { const char *name; PlyType type; } types[] = {
        {"char", PlyType::Int8},     {"int8", PlyType::Int8},       {"uchar", PlyType::UInt8},
        {"uint8", PlyType::UInt8},   {"short", PlyType::Int16},     {"int16", PlyType::Int16},
        {"ushort", PlyType::UInt16}, {"uint16", PlyType::UInt16},   {"int", PlyType::Int32},
        {"int32", PlyType::Int32},   {"uint", PlyType::UInt32},     {"uint32", PlyType::UInt32},
        {"float", PlyType::Float32}, {"float32", PlyType::Float32}, {"double", PlyType::Float64},
        {"float64", PlyType::Float64},
    };
    for (const auto &t : types)
        if (name == t.name)
            return t.type;
    corrupt();
}

// What a property is for; everything else is read past.
enum class PlyRole { Skip, X, Y, Z, Red, Green, Blue, Indices };

struct PlyProperty
{
    PlyType type = PlyType::Float32;
    bool list = false;
    PlyType countType = PlyType::UInt8;
    PlyRole role = PlyRole::Skip;
};

struct PlyElement
{
    QByteArray name;
    quint64 count = 0;
    std::vector<PlyProperty> properties;
};

enum class PlyFormat { Ascii, Little, Big };

struct PlyHeader
{
    PlyFormat format = PlyFormat::Ascii;
    std::vector<PlyElement> elements;
};

PlyHeader readPlyHeader(Input &in)
{
    PlyHeader header;
    bool formatSeen = false;
    QByteArrayView line;
    if (!in.line(line) || Words(line).next() != "ply")
        corrupt();
    for (;;) {
        if (!in.line(line))
            corrupt();
        Words words(line);
        const QByteArrayView key = words.next();
        if (key == "end_header")
            break;
        if (key == "format") {
            const QByteArrayView name = words.next();
            if (name == "ascii")
                header.format = PlyFormat::Ascii;
            else if (name == "binary_little_endian")
                header.format = PlyFormat::Little;
            else if (name == "binary_big_endian")
                header.format = PlyFormat::Big;
            else
                corrupt();
            formatSeen = true;
        } else if (key == "element") {
            PlyElement element;
            element.name = words.next().toByteArray();
            element.count = numberOf<quint64>(words.next());
            header.elements.push_back(std::move(element));
        } else if (key == "property") {
            if (header.elements.empty())
                corrupt();
            PlyElement &element = header.elements.back();
            PlyProperty property;
            QByteArrayView type = words.next();
            if (type == "list") {
                property.list = true;
                property.countType = plyType(words.next());
                type = words.next();
            }
            property.type = plyType(type);
            const QByteArrayView name = words.next();
            if (name.isEmpty())
                corrupt();
            if (element.name == "vertex" && !property.list) {
                static const struct { const char *name; PlyRole role; } roles[] = {
                    {"x", PlyRole::X},         {"y", PlyRole::Y},        {"z", PlyRole::Z},
                    {"red", PlyRole::Red},     {"green", PlyRole::Green}, {"blue", PlyRole::Blue},
                };
                for (const auto &r : roles)
                    if (name == r.name)
                        property.role = r.role;
            } else if (element.name == "face" && property.list
                       && (name == "vertex_indices" || name == "vertex_index")) {
                property.role = PlyRole::Indices;
            }
            element.properties.push_back(property);
        } else if (key != "comment" && key != "obj_info" && !key.isEmpty()) {
            corrupt();
        }
    }
    if (!formatSeen)
        corrupt();
    return header;
}

// Reads the values of an element's records, binary or text, one property at a time.
class PlyValues
{
public:
    PlyValues(Input &in, PlyFormat format) : m_in(in), m_format(format) {}

    double next(PlyType type)
    {
        if (m_format == PlyFormat::Ascii)
            return numberOf<double>(word());
        const int size = plySize(type);
        m_in.require(size);
        char bytes[8];
        std::memcpy(bytes, m_in.data(), size_t(size));
        m_in.consume(size);
        if ((m_format == PlyFormat::Big) != (std::endian::native == std::endian::big))
            std::reverse(bytes, bytes + size);
        switch (type) {
        case PlyType::Int8: return double(std::bit_cast<std::int8_t>(bytes[0]));
        case PlyType::UInt8: return double(std::bit_cast<std::uint8_t>(bytes[0]));
        case PlyType::Int16: return double(load<std::int16_t>(bytes));
        case PlyType::UInt16: return double(load<std::uint16_t>(bytes));
        case PlyType::Int32: return double(load<std::int32_t>(bytes));
        case PlyType::UInt32: return double(load<std::uint32_t>(bytes));
        case PlyType::Float32: return double(load<float>(bytes));
        case PlyType::Float64: return load<double>(bytes);
        }
        corrupt();
    }

    // A list's length: a whole number that the remaining bytes could hold.
    quint64 count(PlyType type)
    {
        const double n = next(type);
        const qint64 left = m_in.remaining() + (m_words.end - m_words.p);
        if (!(n >= 0) || n != std::floor(n) || n > double(left))
            corrupt();
        return quint64(n);
    }

    // The size in bytes a record takes at least, to bound what a declared count reserves.
    qint64 leastRecordSize(const PlyElement &element) const
    {
        qint64 size = 0;
        for (const PlyProperty &p : element.properties)
            size += m_format == PlyFormat::Ascii ? 2 : plySize(p.list ? p.countType : p.type);
        return std::max<qint64>(size, 1);
    }

private:
    template <class T>
    static T load(const char *bytes)
    {
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    QByteArrayView word()
    {
        for (;;) {
            const QByteArrayView w = m_words.next();
            if (!w.isEmpty())
                return w;
            QByteArrayView line;
            if (!m_in.line(line))
                corrupt();
            m_words = Words(line);
        }
    }

    Input &m_in;
    PlyFormat m_format;
    Words m_words{QByteArrayView()};
};

std::uint8_t plyColor(PlyType type, double value)
{
    if (type == PlyType::Float32 || type == PlyType::Float64)
        value *= 255.0;
    if (!(value >= 0))
        return 0;
    return std::uint8_t(std::min(255.0, std::round(value)));
}

void readPly(Input &in, Mesh &mesh)
{
    const PlyHeader header = readPlyHeader(in);
    const PlyElement *vertexElement = nullptr;
    for (const PlyElement &e : header.elements)
        if (e.name == "vertex" && !vertexElement)
            vertexElement = &e;
    if (!vertexElement || vertexElement->count > std::numeric_limits<std::uint32_t>::max())
        corrupt();
    const quint64 vertexCount = vertexElement->count;
    bool has[int(PlyRole::Indices) + 1] = {};
    for (const PlyProperty &p : vertexElement->properties)
        has[int(p.role)] = true;
    if (!has[int(PlyRole::X)] || !has[int(PlyRole::Y)] || !has[int(PlyRole::Z)])
        corrupt();
    const bool colored = has[int(PlyRole::Red)] && has[int(PlyRole::Green)] && has[int(PlyRole::Blue)];

    PlyValues values(in, header.format);
    Bounds bounds;
    bool verticesRead = false;
    bool facesRead = false;
    std::vector<std::uint32_t> polygon;
    for (const PlyElement &element : header.elements) {
        if (element.properties.empty())
            continue; // records of nothing: no bytes, and no reason to count them
        const bool isVertex = &element == vertexElement;
        const bool isFace = element.name == "face" && !facesRead;
        facesRead = facesRead || isFace;
        const quint64 bound = quint64(in.remaining() / values.leastRecordSize(element));
        if (isVertex) {
            mesh.positions.reserve(size_t(std::min(element.count, bound)) * 3);
            if (colored)
                mesh.colors.reserve(size_t(std::min(element.count, bound)) * 3);
        } else if (isFace) {
            mesh.indices.reserve(size_t(std::min(element.count, bound)) * 3);
        }
        for (quint64 r = 0; r < element.count; ++r) {
            in.tick();
            float xyz[3] = {};
            std::uint8_t rgb[3] = {};
            for (const PlyProperty &p : element.properties) {
                if (p.list) {
                    const quint64 n = values.count(p.countType);
                    if (p.role == PlyRole::Indices)
                        polygon.clear();
                    for (quint64 k = 0; k < n; ++k) {
                        const double v = values.next(p.type);
                        if (p.role != PlyRole::Indices)
                            continue;
                        if (!(v >= 0 && v < double(vertexCount)) || v != std::floor(v))
                            corrupt();
                        polygon.push_back(std::uint32_t(v));
                    }
                    if (p.role == PlyRole::Indices)
                        fan(polygon, mesh.indices);
                    continue;
                }
                const double v = values.next(p.type);
                if (p.role >= PlyRole::X && p.role <= PlyRole::Z)
                    xyz[int(p.role) - int(PlyRole::X)] = float(v);
                else if (p.role >= PlyRole::Red && p.role <= PlyRole::Blue)
                    rgb[int(p.role) - int(PlyRole::Red)] = plyColor(p.type, v);
            }
            if (isVertex) {
                bounds.add(xyz, 1);
                mesh.positions.insert(mesh.positions.end(), xyz, xyz + 3);
                if (colored)
                    mesh.colors.insert(mesh.colors.end(), rgb, rgb + 3);
            }
        }
        verticesRead = verticesRead || isVertex;
    }
    if (!verticesRead && vertexCount > 0)
        corrupt();
    if (vertexCount > 0)
        bounds.store(mesh);
}

// ---- OBJ ------------------------------------------------------------------------------
// v x y z [r g b], f with v, v/vt, v//vn or v/vt/vn (negative numbers count back from
// the last vertex); every other line is something the view does not need.

void readObj(Input &in, Mesh &mesh)
{
    Bounds bounds;
    bool colored = false;
    std::vector<std::uint32_t> polygon;
    QByteArrayView line;
    while (in.line(line)) {
        in.tick();
        Words words(line);
        const QByteArrayView key = words.next();
        const quint64 vertexCount = mesh.positions.size() / 3;
        if (key == "v") {
            if (vertexCount >= std::numeric_limits<std::uint32_t>::max())
                corrupt();
            float v[6];
            int n = 0;
            for (QByteArrayView w = words.next(); !w.isEmpty() && n < 6; w = words.next())
                v[n++] = coordinate(w);
            if (n < 3)
                corrupt();
            bounds.add(v, 1);
            mesh.positions.insert(mesh.positions.end(), v, v + 3);
            if (n == 6 && !colored) {
                colored = true;
                mesh.colors.assign(size_t(vertexCount) * 3, 255);
            }
            if (colored) {
                for (int c = 3; c < 6; ++c)
                    mesh.colors.push_back(n == 6 ? std::uint8_t(std::round(std::clamp(v[c], 0.f, 1.f) * 255)) : 255);
            }
        } else if (key == "f") {
            polygon.clear();
            for (QByteArrayView w = words.next(); !w.isEmpty(); w = words.next()) {
                const qsizetype slash = w.indexOf('/');
                const qint64 number = numberOf<qint64>(slash < 0 ? w : w.first(slash));
                // Positive numbers may point forward; they are checked once all is read.
                const qint64 index = number < 0 ? qint64(vertexCount) + number : number - 1;
                if (number == 0 || index < 0 || index >= qint64(std::numeric_limits<std::uint32_t>::max()))
                    corrupt();
                polygon.push_back(std::uint32_t(index));
            }
            if (polygon.size() < 3)
                corrupt();
            fan(polygon, mesh.indices);
        }
    }
    const size_t vertexCount = mesh.positions.size() / 3;
    for (std::uint32_t index : mesh.indices)
        if (index >= vertexCount)
            corrupt();
    if (vertexCount > 0)
        bounds.store(mesh);
}

// ---- Telling the format ---------------------------------------------------------------

bool startsWithWord(QByteArrayView head, QByteArrayView word)
{
    return head.startsWith(word)
           && (head.size() == word.size() || std::isspace(static_cast<unsigned char>(head[word.size()])));
}

// An OBJ by its first line that is neither blank nor a comment.
bool looksLikeObj(QByteArrayView head)
{
    while (!head.isEmpty()) {
        const qsizetype eol = head.indexOf('\n');
        const QByteArrayView line = eol < 0 ? head : head.first(eol);
        head = eol < 0 ? QByteArrayView() : head.sliced(eol + 1);
        const QByteArrayView key = Words(line).next();
        if (key.isEmpty() || key.startsWith('#'))
            continue;
        for (const char *k : {"v", "vt", "vn", "f", "o", "g", "s", "mtllib", "usemtl"})
            if (key == k)
                return true;
        return false;
    }
    return false;
}

enum class Format { StlBinary, StlAscii, Ply, Obj, Unknown };

Format formatOf(QByteArrayView head, qint64 size, const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const bool solid = startsWithWord(head, "solid");
    // The size rule first: binary STL headers often begin with "solid" too.
    if (head.size() >= kStlHeader
        && kStlHeader + kStlTriangle * qint64(loadLittle<std::uint32_t>(head.data() + 80)) == size)
        return Format::StlBinary;
    if (solid)
        return Format::StlAscii;
    if (suffix == QLatin1String("stl"))
        return Format::StlBinary; // to tell its wrong size as damage
    if (startsWithWord(head, "ply") || suffix == QLatin1String("ply"))
        return Format::Ply;
    if (suffix == QLatin1String("obj") || looksLikeObj(head))
        return Format::Obj;
    return Format::Unknown;
}

MeshRead readMesh(Input &in, const QString &fileName)
{
    try {
        in.need(qsizetype(std::min<qint64>(in.size(), 4096)));
        const Format format = formatOf(QByteArrayView(in.data(), in.available()), in.size(), fileName);
        Mesh mesh;
        switch (format) {
        case Format::StlBinary: readStlBinary(in, mesh); break;
        case Format::StlAscii: readStlAscii(in, mesh); break;
        case Format::Ply: readPly(in, mesh); break;
        case Format::Obj: readObj(in, mesh); break;
        case Format::Unknown:
            return MeshError{QStringLiteral("Bu fayl turi ochilmaydi (STL, PLY yoki OBJ kerak)")};
        }
        const bool soup = format == Format::StlBinary || format == Format::StlAscii;
        if (soup ? mesh.positions.empty() : mesh.indices.empty())
            return MeshError{QStringLiteral("Faylda uchburchak yo'q")};
        return mesh;
    } catch (const Stop &stop) {
        return MeshError{stop.message};
    } catch (const std::bad_alloc &) {
        return MeshError{QStringLiteral("Fayl juda katta: xotira yetmadi")};
    }
}

} // namespace

MeshRead readMeshBytes(QByteArrayView bytes, const QString &fileName, const MeshProgress &progress)
{
    Input in(bytes, progress);
    return readMesh(in, fileName);
}

MeshRead readMeshFile(const QString &path, const MeshProgress &progress)
{
    QFile file(path);
    // Unbuffered: the reader's own buffer is the only copy on the way.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return MeshError{QStringLiteral("Faylni ochib bo'lmadi: %1").arg(QDir::toNativeSeparators(path))};
    Input in(file, progress);
    return readMesh(in, path);
}

bool isMeshFileName(const QString &name)
{
    for (const char *suffix : {".stl", ".ply", ".obj"})
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}
