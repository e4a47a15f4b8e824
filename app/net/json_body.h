#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <initializer_list>
#include <utility>

// A JSON object that keeps its keys in the order they were added. The server
// contract fixes the key order of several request bodies; QJsonObject sorts them.
class JsonBody {
public:
    JsonBody() = default;
    JsonBody(std::initializer_list<std::pair<QString, QJsonValue>> entries);

    JsonBody &add(const QString &key, const QJsonValue &value);
    JsonBody &add(const QString &key, const JsonBody &object);
    JsonBody &add(const QString &key, const QList<JsonBody> &objects);
    // A number always written with a fractional part (5 → 5.0), for servers that tell
    // a decimal amount from a whole count by how it is written.
    JsonBody &addDecimal(const QString &key, double value);

    bool isEmpty() const { return entries_.isEmpty(); }
    QStringList keys() const;

    QByteArray toJson() const;
    QJsonObject toObject() const;

private:
    QList<std::pair<QString, QByteArray>> entries_; // key, serialised value
};
