/*
 * Turns raw bytes into lists of values, texts and numbers for readers to be run on.
 * readFuzzInput() parses first; only a parsed document goes through gather(), other bytes become
 * texts directly. The accessors then read those lists without changing them, and results end in
 * sink(), whose overloads add to one volatile total.
 */
#include "fuzz_input.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {

// Enough to reach every key of a real answer; a huge input is not walked to the end,
// so that one execution stays short.
constexpr qsizetype kMaxValues = 512;
constexpr qsizetype kMaxTexts = 64;

volatile std::size_t g_sunk = 0;

void gather(FuzzInput &input)
{
    input.values.append(input.root);
    // The list is its own queue, read by index because appending children would invalidate an
    // iterator. Reaching the limit ends the walk at once: a list of 600 numbers queues the root
    // and 511 elements, and none of them gets into `numbers`.
    for (qsizetype i = 0; i < input.values.size() && input.values.size() < kMaxValues; ++i) {
        const QJsonValue value = input.values.at(i);
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end() && input.values.size() < kMaxValues; ++it) {
                if (input.texts.size() < kMaxTexts)
                    input.texts.append(it.key());
                input.values.append(it.value());
            }
        } else if (value.isArray()) {
            for (const QJsonValue &element : value.toArray()) {
                if (input.values.size() >= kMaxValues)
                    break;
                input.values.append(element);
            }
        } else if (value.isString() && input.texts.size() < kMaxTexts) {
            input.texts.append(value.toString());
        } else if (value.isDouble()) {
            input.numbers.append(value.toDouble());
        }
    }
}

} // namespace

FuzzInput readFuzzInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input;
    input.bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(input.bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        input.isJson = true;
        input.root = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        gather(input);
    } else {
        // Invalid UTF-8 turns into replacement characters here; the Latin-1 text below keeps each
        // of the first 64 bytes as its own character.
        input.texts.append(QString::fromUtf8(input.bytes));
        input.texts.append(QString::fromLatin1(input.bytes.left(64)));
    }
    // Values no server should send, always tried as well.
    input.numbers << -0.0 << 1e308 << -1e308 << std::numeric_limits<double>::quiet_NaN()
                  << std::numeric_limits<double>::infinity() << 9007199254740993.0 << 2147483648.0;
    return input;
}

QJsonObject FuzzInput::object() const
{
    for (const QJsonValue &value : values)
        if (value.isObject())
            return value.toObject();
    return {};
}

QJsonArray FuzzInput::array() const
{
    for (const QJsonValue &value : values)
        if (value.isArray())
            return value.toArray();
    return {};
}

QString FuzzInput::text(qsizetype n) const
{
    // `n` must not be negative: % keeps the sign, and at() needs an index inside the list.
    return texts.isEmpty() ? QString() : texts.at(n % texts.size());
}

double FuzzInput::number(qsizetype n) const
{
    return numbers.isEmpty() ? 0 : numbers.at(n % numbers.size());
}

QList<QJsonObject> FuzzInput::objects() const
{
    QList<QJsonObject> objects;
    for (const QJsonValue &value : values)
        if (value.isObject() && objects.size() < 32)
            objects.append(value.toObject());
    // One empty object stands in when none was found, so a loop over the result still runs its
    // decoder once, with every key absent.
    if (objects.isEmpty())
        objects.append(QJsonObject());
    return objects;
}

void sink(const QString &text)
{
    g_sunk = g_sunk + std::size_t(text.size());
}

void sink(const QStringList &texts)
{
    for (const QString &text : texts)
        sink(text);
}

void sink(double number)
{
    // Casting NaN, infinity or an oversized double to an integer is undefined, so the number only
    // picks 1 or 2.
    g_sunk = g_sunk + std::size_t(std::isfinite(number) ? 1 : 2);
}
