/*
 * Changes one corpus entry by a few random steps, each working on the result of the one before.
 * Most steps edit raw bytes and may break the JSON; typeSwapped() parses, replaces one value and
 * writes valid JSON again. Every draw comes from the generator passed in, so adding or reordering
 * a draw changes all later mutations of a seed.
 */
#include "fuzz_mutate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

qsizetype below(FuzzRandom &random, qsizetype n)
{
    // Gives 0 to n-1. For n <= 0 it gives 0 without drawing, which keeps the modulo from dividing
    // by zero.
    return n <= 0 ? 0 : qsizetype(random() % quint64(n));
}

// A value of a type the readers may not expect.
QJsonValue awkwardValue(FuzzRandom &random)
{
    switch (below(random, 12)) {
    case 0: return QJsonArray{1, QStringLiteral("x")};
    case 1: return QJsonObject{{QStringLiteral("id"), -0.0}};
    case 2: return QStringLiteral("12abc");
    case 3: return 1e308;
    case 4: return -1e308;
    case 5: return -0.0;
    case 6: return QJsonValue(QJsonValue::Null);
    case 7: return true;
    case 8: return QString(100000, QLatin1Char('9'));
    case 9: return 9007199254740993.0;
    case 10: {
        QJsonArray nested;
        for (int i = 0; i < 200; ++i)
            nested = QJsonArray{nested};
        return nested;
    }
    default: return QStringLiteral("2026-02-30T25:61:00");
    }
}

// `value` with its n-th value (depth first, the value itself first) replaced by `with`.
QJsonValue replaced(const QJsonValue &value, qsizetype &n, const QJsonValue &with)
{
    // `n` is shared by the whole recursion and drops by one per value visited. In
    // {"a":[1,2],"b":3} with n = 3, the root, the list and the 1 take it to 0, so the 2 is
    // replaced; n is then -1, which stops every loop still open and leaves "b" alone.
    if (n-- == 0)
        return with;
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end() && n >= 0; ++it)
            *it = replaced(*it, n, with);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size() && n >= 0; ++i)
            array[i] = replaced(array.at(i), n, with);
        return array;
    }
    return value;
}

qsizetype valueCount(const QJsonValue &value)
{
    qsizetype count = 1;
    if (value.isObject())
        for (const QJsonValue &inner : value.toObject())
            count += valueCount(inner);
    else if (value.isArray())
        for (const QJsonValue &inner : value.toArray())
            count += valueCount(inner);
    return count;
}

QByteArray typeSwapped(const QByteArray &input, FuzzRandom &random)
{
    const QJsonDocument document = QJsonDocument::fromJson(input);
    // An earlier step may have broken the JSON; the bytes then pass through unchanged.
    if (document.isNull())
        return input;
    const QJsonValue root = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    // valueCount() counts the same values replaced() visits, root included, so `n` always lands on
    // one of them.
    qsizetype n = below(random, valueCount(root));
    const QJsonValue swapped = replaced(root, n, awkwardValue(random));
    if (swapped.isObject())
        return QJsonDocument(swapped.toObject()).toJson(QJsonDocument::Compact);
    if (swapped.isArray())
        return QJsonDocument(swapped.toArray()).toJson(QJsonDocument::Compact);
    // A QJsonDocument holds only an object or a list, so a root replaced by a plain value is
    // wrapped in a list.
    return QJsonDocument(QJsonArray{swapped}).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray mutated(const QList<QByteArray> &corpus, FuzzRandom &random)
{
    QByteArray input = corpus.at(below(random, corpus.size()));
    const int steps = 1 + int(below(random, 3));
    for (int step = 0; step < steps; ++step) {
        switch (below(random, 5)) {
        case 0: // bit flips
            // The count is drawn once, 1 to 8. The emptiness check matters because below() answers
            // 0 for an empty input, which has no byte 0.
            for (int i = 0, flips = 1 + int(below(random, 8)); i < flips && !input.isEmpty(); ++i)
                input[below(random, input.size())] ^= char(1 << below(random, 8));
            break;
        case 1: // truncation
            input.truncate(below(random, input.size() + 1));
            break;
        case 2: { // splice with another input
            const QByteArray &other = corpus.at(below(random, corpus.size()));
            input = input.left(below(random, input.size() + 1)) + other.mid(below(random, other.size() + 1));
            break;
        }
        case 3: { // an awkward token inserted
            static const QByteArray tokens[] = {"1e308", "-0.0", "[]", "{}", "null", "\"\"", "\xff\xfe", "\"\\ud800\"",
                                                "true", "-9223372036854775809", "\"-1\"", "0.5"};
            // The + 1 lets the token also land after the last byte, and gives an empty input its
            // one valid position.
            input.insert(below(random, input.size() + 1), tokens[below(random, std::size(tokens))]);
            break;
        }
        default:
            input = typeSwapped(input, random);
            break;
        }
    }
    return input;
}
