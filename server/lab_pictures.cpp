// Pictures and documents the server makes or keeps: the brand avatar marks, pictures
// sent by users (decoded and encoded again, stored under server-made names), generated
// demo pictures and design PDFs; and the site routes that serve the public ones.

#include "lab.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QtMath>

namespace lab {

namespace {

// Shared by both picture makers, which index it differently: brandAvatarPng takes tones counted
// from 1 and clamps them, productPicture takes a seed modulo 6. Adding or removing a colour means
// changing those sixes and the [1-6] in brandAvatar's pattern as well.
const QColor kTones[] = {QColor(0x0B2E4A), QColor(0x2FA9C6), QColor(0x1B8A5A), QColor(0xB07D2B), QColor(0x7A4FA3),
                         QColor(0xB3352B)};

// Places the corners evenly on a circle around centre. Angles are in radians and y grows
// downwards, so a rotation of -M_PI / 2 puts the first corner at the top, while 0 puts it at the
// right and turns a four-cornered shape into a diamond.
QPainterPath polygon(int corners, double radius, double rotation, const QPointF &centre)
{
    QPainterPath path;
    for (int i = 0; i < corners; ++i) {
        const double a = rotation + 2 * M_PI * i / corners;
        const QPointF p = centre + QPointF(radius * std::cos(a), radius * std::sin(a));
        i == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// Ten points, 36 degrees apart, alternate between the outer and the inner radius. Starting at
// -M_PI / 2 makes point 0 an outer one at the top, so the star stands upright.
QPainterPath star(double outer, double inner, const QPointF &centre)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + M_PI * i / 5;
        const double r = i % 2 ? inner : outer;
        const QPointF p = centre + QPointF(r * std::cos(a), r * std::sin(a));
        i == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// A stylised tooth: a crown with two roots.
QPainterPath tooth(const QPointF &c, double s)
{
    // Runs from the left edge of the crown over its two bumps, down the right root, up to the fork
    // at 0.2 * s and round the left root. The last curve ends on the starting point, which closes
    // the outline without closeSubpath().
    QPainterPath path;
    path.moveTo(c + QPointF(-0.55 * s, -0.35 * s));
    path.cubicTo(c + QPointF(-0.6 * s, -0.85 * s), c + QPointF(-0.1 * s, -0.75 * s), c + QPointF(0, -0.55 * s));
    path.cubicTo(c + QPointF(0.1 * s, -0.75 * s), c + QPointF(0.6 * s, -0.85 * s), c + QPointF(0.55 * s, -0.35 * s));
    path.cubicTo(c + QPointF(0.5 * s, 0.1 * s), c + QPointF(0.4 * s, 0.8 * s), c + QPointF(0.25 * s, 0.8 * s));
    path.cubicTo(c + QPointF(0.1 * s, 0.8 * s), c + QPointF(0.12 * s, 0.2 * s), c + QPointF(0, 0.2 * s));
    path.cubicTo(c + QPointF(-0.12 * s, 0.2 * s), c + QPointF(-0.1 * s, 0.8 * s), c + QPointF(-0.25 * s, 0.8 * s));
    path.cubicTo(c + QPointF(-0.4 * s, 0.8 * s), c + QPointF(-0.5 * s, 0.1 * s), c + QPointF(-0.55 * s, -0.35 * s));
    return path;
}

// Gives the outline for a mark number, centred on c and scaled by s. Numbers 1 to 8 have their own
// case; 9 and whatever lies outside the range get the two joined circles, so a caller can't
// receive an empty path.
QPainterPath mark(int n, const QPointF &c, double s)
{
    QPainterPath path;
    switch (n) {
    case 1: return tooth(c, s);
    // The default odd-even fill leaves the inner circle unpainted, so the two ellipses come out as
    // a ring. Calling simplified() is not needed here, since neither outline crosses the other.
    case 2: path.addEllipse(c, 0.6 * s, 0.6 * s); path.addEllipse(c, 0.32 * s, 0.32 * s); return path;
    case 3: return polygon(3, 0.7 * s, -M_PI / 2, c);
    case 4: return polygon(4, 0.7 * s, 0, c);
    case 5: return polygon(6, 0.65 * s, 0, c);
    case 6: return star(0.72 * s, 0.32 * s, c);
    case 7:
        path.addRoundedRect(QRectF(c.x() - 0.2 * s, c.y() - 0.65 * s, 0.4 * s, 1.3 * s), 0.08 * s, 0.08 * s);
        path.addRoundedRect(QRectF(c.x() - 0.65 * s, c.y() - 0.2 * s, 1.3 * s, 0.4 * s), 0.08 * s, 0.08 * s);
        // The two bars cross in the middle, and with odd-even filling the shared square would stay
        // a hole. simplified() merges them into one outline.
        return path.simplified();
    case 8: {
        // An implant screw: a tapered body with thread lines.
        path.moveTo(c + QPointF(-0.35 * s, -0.7 * s));
        path.lineTo(c + QPointF(0.35 * s, -0.7 * s));
        path.lineTo(c + QPointF(0.2 * s, 0.7 * s));
        path.lineTo(c + QPointF(-0.2 * s, 0.7 * s));
        path.closeSubpath();
        // The thread bars move down by 0.3 * s and narrow with the body while staying centred: bar
        // 0 spans -0.5 * s to 0.5 * s, bar 3 spans -0.41 * s to 0.41 * s.
        for (int i = 0; i < 4; ++i)
            path.addRect(QRectF(c.x() - 0.5 * s + i * 0.03 * s, c.y() - 0.45 * s + i * 0.3 * s, (1.0 - i * 0.06) * s, 0.09 * s));
        return path.simplified();
    }
    default:
        path.addEllipse(c + QPointF(-0.3 * s, 0), 0.42 * s, 0.42 * s);
        path.addEllipse(c + QPointF(0.3 * s, 0), 0.42 * s, 0.42 * s);
        return path.simplified();
    }
}

// Writes the image through a memory buffer instead of a file. A quality of -1 leaves the choice to
// the format's own default, which is what the PNG callers use.
QByteArray encode(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

Reply healthz(Ctx &c)
{
    return Reply::json({{QStringLiteral("ok"), true},
                        {QStringLiteral("service"), QStringLiteral("zorvel-labserver")},
                        {QStringLiteral("time"), isoText(c.lab.nowText())}});
}

Reply brandAvatar(Ctx &c)
{
    // Mark and tone come from the name: "3-5.png" is the triangle in the fifth tone. The check has
    // to stand before the cache lookup, because cache[...] inserts a key for a name it does not
    // know.
    static const QRegularExpression form(QStringLiteral("^([1-9])-([1-6])\\.png$"));
    const auto m = form.match(c.arg());
    if (!m.hasMatch())
        notFound(QStringLiteral("Avatar topilmadi"));
    // Lives as long as the process, with an empty entry meaning "not drawn yet". No lock guards
    // it, so this handler has to run on one thread.
    static QHash<QString, QByteArray> cache;
    QByteArray &png = cache[c.arg()];
    if (png.isEmpty())
        png = brandAvatarPng(m.captured(1).toInt(), m.captured(2).toInt());
    Reply r = Reply::bytes(png, "image/png");
    r.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "public, max-age=86400"));
    return r;
}

// Only the folders of public pictures; receipts and print photos are never served here.
Reply media(Ctx &c)
{
    static const QStringList publicFolders{QStringLiteral("avatar"), QStringLiteral("shop")};
    // This is the form of name that storePicture makes, with png allowed beside jpg. It leaves no
    // room for a slash or "..", so the path built below stays inside the chosen folder. Loosening
    // it would remove that limit.
    static const QRegularExpression name(QStringLiteral("^[0-9a-f]{32}\\.(jpg|png)$"));
    if (!publicFolders.contains(c.arg(0)) || !name.match(c.arg(1)).hasMatch())
        notFound(QStringLiteral("Rasm topilmadi"));
    QFile f(c.lab.mediaDir() + QLatin1Char('/') + c.arg(0) + QLatin1Char('/') + c.arg(1));
    if (!f.open(QIODevice::ReadOnly))
        notFound(QStringLiteral("Rasm topilmadi"));
    Reply r = Reply::bytes(f.readAll(), c.arg(1).endsWith(QStringLiteral(".png")) ? "image/png" : "image/jpeg");
    // A stored picture is never written again: a new picture gets a new name.
    r.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "public, max-age=31536000, immutable"));
    return r;
}

} // namespace

// Draws a round badge on a transparent square, with a nearly opaque white mark on top. A tone
// outside 1 to 6 is clamped to the nearest end, and an unknown mark number falls to the default
// shape in mark().
QByteArray brandAvatarPng(int markNo, int tone)
{
    const int size = 256;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = kTones[qBound(1, tone, 6) - 1];
    QLinearGradient shade(0, 0, size, size);
    shade.setColorAt(0, base.lighter(125));
    shade.setColorAt(1, base.darker(115));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawEllipse(QRectF(0, 0, size, size));
    p.setBrush(QColor(255, 255, 255, 235));
    // The scale is 256 * 0.36, about 92 pixels, against a circle radius of 128. The star, for
    // example, reaches 0.72 * 92, about 66 pixels from the centre, and keeps a clear margin.
    p.drawPath(mark(markNo, QPointF(size / 2.0, size / 2.0), size * 0.36));
    // The painter must let go of the image before it is encoded, so that all drawing is finished.
    p.end();
    return encode(image, "PNG");
}

// The same seed gives the same picture, and the pattern repeats after 18 seeds, the first common
// multiple of 6 tones and 9 marks. Seed 7 takes kTones[1] and kTones[3] with mark 8. The seed must
// not be negative, since it is used to index the table.
QByteArray productPicture(int seed, const QString &format)
{
    const int size = 480;
    QImage image(size, size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor a = kTones[seed % 6];
    const QColor b = kTones[(seed + 2) % 6];
    QLinearGradient shade(0, 0, size, size);
    shade.setColorAt(0, a.lighter(140));
    shade.setColorAt(1, b);
    // A new QImage holds undefined pixels, so the gradient has to cover the whole rectangle before
    // the shapes are drawn.
    p.fillRect(image.rect(), shade);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(QPointF(size * 0.8, size * 0.2), size * 0.35, size * 0.35);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawPath(mark(seed % 9 + 1, QPointF(size / 2.0, size / 2.0), size * 0.3));
    p.end();
    // Any format other than exactly "png" gives a JPEG.
    return format == QLatin1String("png") ? encode(image, "PNG") : encode(image, "JPEG", 85);
}

// A two-page PDF written by hand (the standard Helvetica font, ASCII text): a cover of
// the design report with the order number and patient, and a page of the guide's plan.
QByteArray designPdf(const QString &orderNo, const QString &patient, int revision)
{
    // Makes text fit a PDF string in parentheses: "A(1)" becomes "A\(1\)". Backslashes must be
    // doubled first, or the ones added before the parentheses would be doubled too. A character
    // beyond ASCII becomes a question mark.
    const auto ascii = [](QString s) {
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('('), QStringLiteral("\\("))
            .replace(QLatin1Char(')'), QStringLiteral("\\)"));
        QByteArray out;
        for (QChar ch : s)
            out.append(ch.unicode() < 128 ? char(ch.unicode()) : '?');
        return out;
    };
    // PDF coordinates are points counted from the bottom left of the page, so the lines of text go
    // down as y falls from 760 to 610. RG sets the colour of lines; the lower-case rg used for the
    // sleeves sets the fill.
    const QByteArray cover =
        "BT /F1 22 Tf 60 760 Td (Zorvel - Xirurgik shablon loyihasi) Tj ET\n"
        "BT /F1 14 Tf 60 720 Td (Buyurtma: " + ascii(orderNo) + ") Tj ET\n"
        "BT /F1 14 Tf 60 696 Td (Bemor: " + ascii(patient) + ") Tj ET\n"
        "BT /F1 14 Tf 60 672 Td (Versiya: v" + QByteArray::number(revision) + ") Tj ET\n"
        "0.18 0.66 0.78 RG 4 w 60 640 m 540 640 l S\n"
        "BT /F1 11 Tf 60 610 Td (Implant joylashuvi, yo'naltiruvchi vtulkalar va kesim rejasi ilova qilingan.) Tj ET\n";
    // The plan: an arch of the guide with three sleeves.
    QByteArray plan = "BT /F1 18 Tf 60 760 Td (Kesim rejasi) Tj ET\n"
                      "0.05 0.17 0.28 RG 6 w 120 420 m 120 640 300 700 300 700 c 300 700 480 640 480 420 c S\n";
    // A sleeve is a 28-point square centred on (x, y), hence the 14 taken from both. The middle
    // one, at x = 300, sits higher to follow the arch: its corner is at 286, 646.
    for (const int x : {170, 300, 430}) {
        const int y = x == 300 ? 660 : 560;
        plan += "0.18 0.66 0.78 rg " + QByteArray::number(x - 14) + " " + QByteArray::number(y - 14) + " 28 28 re f\n";
    }
    plan += "BT /F1 11 Tf 60 360 Td (Vtulkalar: 3 ta, diametri 5 mm.) Tj ET\n";
    // The place in this list is the object number: the first entry is object 1, and both pages
    // point to font 5. Inserting or moving an entry means renumbering the "n 0 R" references.
    // Length counts the bytes of the content, including its last newline.
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(cover.size()) + " >>\nstream\n" + cover + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 7 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(plan.size()) + " >>\nstream\n" + plan + "endstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset must be taken before the object is appended, as the table needs the byte
        // where "n 0 obj" begins. Object 1 starts at 9, just after the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Readers find table entries by position, so each must be exactly 20 bytes: ten digits, five
    // digits, a letter and the blanks, including the space before the newline. Entry 0 is the
    // required free one, which is why the count is one more than the objects.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
         + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Turns sent bytes into a fresh JPEG whose longer side is at most maxSide. Bytes that can't be
// decoded, or too many pixels, end in badRequest instead of a picture.
QByteArray reencodePicture(const QByteArray &bytes, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Turns the pixels as the picture's orientation tag asks, so the new JPEG is upright without
    // depending on that tag.
    reader.setAutoTransform(true);
    // Refuses pictures whose pixels would not fit a sane amount of memory.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > 60'000'000)
        badRequest(QStringLiteral("Rasm o'lchami juda katta"));
    QImage image = reader.read();
    if (image.isNull())
        badRequest(QStringLiteral("Rasm o'qilmadi (JPEG yoki PNG yuboring)"));
    // Pictures are shrunk but not enlarged: with maxSide 1600, 4000 by 3000 becomes 1600 by 1200,
    // and 800 by 600 stays as it is.
    if (image.width() > maxSide || image.height() > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency. Painting onto white first decides what see-through areas look
    // like; a plain conversion would bring out whatever colour lies hidden under them.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, image);
        p.end();
        image = flat;
    }
    return encode(image.convertToFormat(QImage::Format_RGB32), "JPEG", 88);
}

// Returns the bare file name; the caller adds the folder when it builds the "/media/..." path. The
// random name owes nothing to the sender and takes the form that media() accepts.
QString storePicture(Lab &lab, const QByteArray &bytes, const QString &folder, int maxSide)
{
    // Encoding comes first, so a rejected picture leaves neither a folder nor a file behind.
    const QByteArray jpeg = reencodePicture(bytes, maxSide);
    const QString dir = lab.mediaDir() + QLatin1Char('/') + folder;
    QDir().mkpath(dir);
    const QString name = randomHex(16) + QStringLiteral(".jpg");
    QFile out(dir + QLatin1Char('/') + name);
    // QFile buffers its writes, so a full disk may show up only at flush(); checking the count
    // from write() alone would miss it.
    if (!out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size() || !out.flush())
        fail(500, QStringLiteral("Rasmni saqlab bo'lmadi"));
    return name;
}

// These paths carry no "/api/v1", since answer() sends whatever lacks that prefix to the site
// router. The {} parts reach the handlers as c.arg(0), c.arg(1) in the order they are written.
void addSiteRoutes(Router &r, Lab &)
{
    r.open("GET", QStringLiteral("/healthz"), healthz);
    r.open("GET", QStringLiteral("/avatar/{}"), brandAvatar);
    r.open("GET", QStringLiteral("/media/{}/{}"), media);
}

} // namespace lab
