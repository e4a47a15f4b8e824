/*
 * Builds a JSON object as text, in the order of the add calls. Each add turns its value into JSON
 * at once and stores that text beside the key, so later changes to the source do not reach it.
 * toJson only joins the stored pieces, which lets one body nest inside another unparsed.
 */
#include "net/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QByteArray serialise(const QJsonValue &value)
{
    // QJsonDocument only writes arrays and objects: wrap, write, unwrap.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the wrapping brackets: [5] leaves 5.
    return text.mid(1, text.size() - 2);
}

QByteArray quoted(const QString &key)
{
    return serialise(QJsonValue(key));
}

} // namespace

JsonBody::JsonBody(std::initializer_list<std::pair<QString, QJsonValue>> entries)
{
    for (const auto &[key, value] : entries)
        add(key, value);
}

JsonBody &JsonBody::add(const QString &key, const QJsonValue &value)
{
    // Appends without looking for the key, so a key added twice is written twice.
    entries_.append({key, serialise(value)});
    return *this;
}

JsonBody &JsonBody::add(const QString &key, const JsonBody &object)
{
    entries_.append({key, object.toJson()});
    return *this;
}

JsonBody &JsonBody::add(const QString &key, const QList<JsonBody> &objects)
{
    QByteArray text = "[";
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (i)
            text += ',';
        text += objects[i].toJson();
    }
    text += ']';
    entries_.append({key, text});
    return *this;
}

JsonBody &JsonBody::addDecimal(const QString &key, double value)
{
    // A whole double comes out bare, so 5 gains ".0", while 2.5 passes unchanged.
    QByteArray text = serialise(QJsonValue(value));
    // A non-finite value is written as null, and an exponent already marks a decimal.
    if (text != "null" && !text.contains('.') && !text.contains('e') && !text.contains('E'))
        text += ".0";
    entries_.append({key, text});
    return *this;
}

QStringList JsonBody::keys() const
{
    QStringList out;
    for (const auto &entry : entries_)
        out << entry.first;
    return out;
}

QByteArray JsonBody::toJson() const
{
    QByteArray text = "{";
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (i)
            text += ',';
        text += quoted(entries_[i].first) + ':' + entries_[i].second;
    }
    text += '}';
    return text;
}

QJsonObject JsonBody::toObject() const
{
    // Parsing the text back gives up the insertion order, so a body to be sent comes from toJson.
    return QJsonDocument::fromJson(toJson()).object();
}
