/*
 * Turns a well-formed sample into HTTP answers that are odd, broken or missing in random ways, to
 * test how a client copes. answer() draws a status and a kind of body independently; mostly the
 * body comes from mutate(), which walks the sample and takes replacements from anyValue(),
 * oddNumber() and oddText(). Numbers and strings that Qt's JSON classes would not write travel
 * through that tree as marker strings. Only write() turns the markers into their real tokens, so a
 * tree built here must become text through it.
 */
#include "random_answers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <utility>

namespace hostile {

namespace {

// Tokens QJsonDocument never writes: a marker string in the value, the token in the text.
const std::pair<const char *, const char *> kTokens[] = {
    {"\"@@big@@\"", "9007199254740993"},       // 2^53 + 1: not a double
    {"\"@@negzero@@\"", "-0.0"},
    {"\"@@huge@@\"", "1e999"},                  // past double's range
    {"\"@@lone@@\"", "\"\\ud800\""},            // a lone high surrogate
    {"\"@@lonelow@@\"", "\"x\\udc00y\""},       // a lone low one inside text
};

// Appends whole pieces until length is reached, so the result may overshoot but never splits a
// surrogate pair: "long text " asked for 65536 gives 6554 copies, 65540 units. An empty piece
// would loop forever.
QString repeated(const QString &piece, int length)
{
    QString text;
    text.reserve(length + piece.size());
    while (text.size() < length)
        text += piece;
    return text;
}

} // namespace

// Depends on its two arguments alone, so the same pair gives the same seed again. The + 1 matters:
// seed 0 with index 0 would otherwise start from zero, which the mixing steps leave at zero.
quint64 renderSeed(quint64 seed, quint64 index)
{
    // splitmix64: neighbouring indexes give unrelated seeds.
    quint64 z = seed + 0x9e3779b97f4a7c15ull * (index + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

QByteArray RandomAnswers::write(const QJsonValue &value)
{
    // A QJsonDocument holds only an array or object at the top, so a bare value goes out inside an
    // array and the brackets are cut off: 5 becomes [5], then 5.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    text = text.mid(1, text.size() - 2);
    if (text.contains("@@")) {
        // The markers include their quotes, so only a whole string matches and a number token ends
        // up unquoted. A sample string equal to a marker would be swapped too.
        for (const auto &[marker, token] : kTokens)
            text.replace(marker, token);
    }
    return text;
}

// Assembled as text, so the depth is not bound by what the JSON classes accept. Two levels give
// [[]] or {"a":{"a":1}}; the object form needs the inner 1 to stay valid JSON.
QByteArray RandomAnswers::nested(int levels, bool objects)
{
    const QByteArray open = objects ? "{\"a\":" : "[";
    const QByteArray close = objects ? "}" : "]";
    return open.repeated(levels) + (objects ? "1" : "") + close.repeated(levels);
}

// Three of the cases return marker strings, which become numbers only in write().
QJsonValue RandomAnswers::oddNumber()
{
    switch (below(12)) {
    case 0: return 1e308;
    case 1: return -1e308;
    case 2: return -1;
    case 3: return QStringLiteral("@@negzero@@");
    case 4: return 0;
    case 5: return QStringLiteral("@@big@@");
    case 6: return QStringLiteral("@@huge@@");
    case 7: return 0.5;
    case 8: return 2147483648.0;
    case 9: return -9223372036854775808.0;
    case 10: return 1e-320; // subnormal
    default: return double(qint64(below(2000000)) - 1000000);
    }
}

QString RandomAnswers::oddText()
{
    switch (below(20)) {
    case 0: return {};
    case 1: return QStringLiteral(" ");
    case 2: return QString::fromUtf8("\u200f\u0645\u0631\u062d\u0628\u0627 \u202eabc\u202c");
    case 3: return QStringLiteral("a") + repeated(QString(QChar(0x0301)), 200);
    case 4: return QString::fromUtf8("\U0001F469\u200d\U0001F469\u200d\U0001F467\u200d\U0001F466\U0001F9B7\U0001F3FD");
    case 5: return QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    case 6: return QStringLiteral("@@lone@@");
    // Markers from this method stand for strings, so they stay valid when used as object keys, and
    // they are short enough to survive the callers' cuts to 20 or 30 characters.
    case 7: return QStringLiteral("@@lonelow@@");
    case 8: return QStringLiteral("12abc");
    case 9: return QStringLiteral("-1");
    case 10: return QStringLiteral("1e308");
    case 11: return QStringLiteral("2026-02-30T25:61:00");
    case 12: return QStringLiteral("a\nb\r\n\tc");
    case 13: return QStringLiteral("<b>x</b><img src=x> %1 %2 %n &amp;");
    case 14: return repeated(QString::fromUtf8("\u0416\U0001F600 "), 5000);
    case 15: return chance(0.1) ? repeated(QStringLiteral("long text "), 1 << 20) // a megabyte
                                : repeated(QStringLiteral("long text "), 65536);
    // Zero-width spaces: not empty, yet nothing shows.
    case 16: return QString::fromUtf8("\u200b\u200b\u200b");
    case 17: return QStringLiteral("null");
    case 18: return QStringLiteral("0x10");
    default: return QString::number(qint64(below(100000)));
    }
}

QJsonValue RandomAnswers::anyValue(int depth)
{
    // From depth 3 on only the six scalar cases can be drawn, which ends the recursion. The list
    // and object cases must therefore stay last.
    switch (below(depth < 3 ? 8 : 6)) {
    case 0: return QJsonValue::Null;
    case 1: return chance(0.5);
    case 2: return oddNumber();
    case 3: return double(below(100));
    case 4: return oddText();
    case 5: return QStringLiteral("ok");
    case 6: {
        QJsonArray list;
        for (quint64 i = below(4); i > 0; --i)
            list.append(anyValue(depth + 1));
        return list;
    }
    default: {
        QJsonObject object;
        for (quint64 i = below(4); i > 0; --i)
            object.insert(oddText().left(20), anyValue(depth + 1));
        return object;
    }
    }
}

// Rate scales every chance below, so 0 asks for a plain copy. At 0.3 each value visited has a 15%
// chance of being replaced outright before its type is looked at.
QJsonValue RandomAnswers::mutate(const QJsonValue &value, double rate, int depth)
{
    if (chance(rate * 0.5))
        return anyValue(depth); // another type altogether
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject in = value.toObject();
        if (chance(rate * 0.1))
            return QJsonArray{mutate(value, rate, depth + 1)}; // a list where an object belongs
        QJsonObject out;
        for (auto it = in.begin(); it != in.end(); ++it) {
            // A skipped key is absent rather than null, a different case for the reader.
            if (!chance(rate * 0.5))
                out.insert(it.key(), mutate(it.value(), rate, depth + 1));
        }
        if (chance(rate * 0.3))
            out.insert(oddText().left(30), anyValue(depth + 1));
        return out;
    }
    case QJsonValue::Array: {
        const QJsonArray in = value.toArray();
        if (chance(rate * 0.2))
            return QJsonArray{};
        // The first entry stands in for its list.
        if (chance(rate * 0.1))
            return in.isEmpty() ? QJsonValue(QJsonObject{}) : mutate(in.first(), rate, depth + 1); // an object for a list
        QJsonArray out;
        for (const QJsonValue &item : in) {
            out.append(mutate(item, rate, depth + 1));
            if (chance(rate * 0.2))
                out.append(anyValue(depth + 1));
        }
        // The 200 to 1999 extra rows are drawn from the input, not from the output, so each is a
        // separate mutation of a sample row. The empty check comes first because there would be no
        // row to draw.
        if (!in.isEmpty() && chance(rate * 0.05)) {
            // Many rows: lists meet more than a screenful.
            for (quint64 i = 200 + below(1800); i > 0; --i)
                out.append(mutate(in.at(qsizetype(below(quint64(in.size())))), rate, depth + 1));
        }
        return out;
    }
    case QJsonValue::Double:
        // At the top rate of 0.7 this asks for 1.05, more than certainty.
        return chance(rate * 1.5) ? oddNumber() : value;
    case QJsonValue::String:
        return chance(rate * 1.5) ? QJsonValue(oddText()) : value;
    case QJsonValue::Bool:
        return chance(rate) ? QJsonValue(!value.toBool()) : value;
    default:
        return chance(rate) ? anyValue(depth) : value;
    }
}

QByteArray RandomAnswers::mutatedText(const QJsonValue &sample)
{
    static const double kRates[] = {0.0, 0.02, 0.1, 0.3, 0.7};
    return write(mutate(sample, kRates[below(5)]));
}

Reply RandomAnswers::answer(const QJsonValue &sample)
{
    // 401 sits last so that below(5) cannot reach it: it needs the 0.15 failure, the 0.3 draw and
    // one in six, about 0.75% of the statuses drawn. The doubled 500 comes twice as often as 400.
    static const int kFailures[] = {400, 403, 404, 500, 500, 401};
    // A 401 signs the page out; it comes less often so that pages get to draw.
    const int status = chance(0.85) ? 200 : kFailures[below(chance(0.3) ? 6 : 5)];
    const QByteArray json = "application/json; charset=utf-8";
    const quint64 kind = below(100);
    // The limits are cumulative, so a kind's share is the gap to the limit before it: 70% mutated,
    // 6% arbitrary values, and the 10% left at the end is the sample unchanged. An error status
    // can carry a good body, and a 200 a broken one.
    if (kind < 70)
        return Reply::raw(status, mutatedText(sample), json);
    if (kind < 76)
        return Reply::raw(status, write(anyValue()), json);
    if (kind < 79)
        return Reply::raw(status, nested(10000, chance(0.5)), json); // past QJsonDocument's limit
    // 1 to 1000 levels, deep but still within what QJsonDocument parses.
    if (kind < 81)
        return Reply::raw(status, nested(int(below(1000)) + 1, chance(0.5)), json);
    if (kind < 85) {
        switch (below(4)) {
        case 0: return Reply::raw(status, "<html><body>502 Bad Gateway</body></html>", "text/html");
        case 1: {
            const QByteArray text = mutatedText(sample);
            // The + 1 lets the cut fall anywhere from nothing to the whole text.
            return Reply::raw(status, text.left(qsizetype(below(quint64(text.size()) + 1))), json); // cut short
        }
        case 2: return Reply::raw(status, "\xef\xbb\xbf" + write(sample), json); // a byte-order mark first
        default: {
            // The loop overwrites each byte before the body is used; the length may be 0.
            QByteArray noise(qsizetype(below(4096)), Qt::Uninitialized);
            for (char &c : noise)
                c = char(below(256));
            return Reply::raw(status, noise, "application/octet-stream");
        }
        }
    }
    if (kind < 88)
        return Reply::raw(status, {}, chance(0.5) ? json : QByteArray());
    if (kind < 89)
        return Reply::hang(); // the client's time-out ends it
    if (kind < 90)
        return Reply::drop();
    return Reply::raw(status, write(sample), json);
}

} // namespace hostile
