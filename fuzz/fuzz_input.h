#pragma once

// What every fuzz target does with one input: read it as JSON when it is JSON, and
// gather the texts and numbers in it for the readers that take single values.
// The targets define LLVMFuzzerTestOneInput; libFuzzer drives them in the fuzz preset,
// replay_main.cpp in the tests.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

struct FuzzInput {
    QByteArray bytes;
    bool isJson = false;
    QJsonValue root;           // the document (undefined when the input is not JSON)
    QList<QJsonValue> values;  // the root and the values inside it, breadth first, bounded
    QStringList texts;         // texts and keys found, or the bytes as text when not JSON
    QList<double> numbers;     // numbers found (and a few fixed awkward ones)

    // The root when it is an object, else the first object inside it, else an empty one.
    QJsonObject object() const;
    // The root when it is a list, else the first list inside it, else an empty one.
    QJsonArray array() const;
    // The n-th gathered text or number, cycling; an empty text or 0 when there are none.
    QString text(qsizetype n) const;
    double number(qsizetype n) const;
    // Each object of `values` (bounded), the ones a row decoder is given.
    QList<QJsonObject> objects() const;
};

FuzzInput readFuzzInput(const std::uint8_t *data, std::size_t size);

// Keeps the compiler from leaving out a call whose result is unused.
void sink(const QString &text);
void sink(const QStringList &texts);
void sink(double number);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
