#pragma once

// RandomAnswers: hostile answers of a server, the same for the same seed.
//
// Shaped by a real answer of the stand-in lab server (a sample): mostly the sample
// with keys missing, values of other types, odd numbers (1e308, -1, -0.0, 2^53+1, a
// number past double's range), odd texts (right-to-left marks, combining marks, emoji,
// NUL, lone surrogates escaped as \ud800, up to a megabyte long), lists where objects
// belong and objects where lists belong; and sometimes no JSON at all: text nested
// 10,000 levels deep, cut-off or foreign text, an empty body, a connection that hangs
// or is reset, statuses 400/401/403/404/500. Pure apart from its own generator.

#include "test_server.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <random>

namespace hostile {

class RandomAnswers {
public:
    explicit RandomAnswers(quint64 seed) : rng_(seed) {}

    // The answer to a request whose real answer looks like `sample`.
    Reply answer(const QJsonValue &sample);

    // Valid JSON text: `sample` mutated (see mutate) and written out, with the odd
    // numbers and escapes that QJsonDocument would not write itself.
    QByteArray mutatedText(const QJsonValue &sample);
    // `value` with each part, with chance `rate`, dropped, swapped for another type or
    // given an odd value of its own type.
    QJsonValue mutate(const QJsonValue &value, double rate, int depth = 0);
    // Any JSON value, at most a few levels deep.
    QJsonValue anyValue(int depth = 0);
    QString oddText();
    QJsonValue oddNumber();

    // JSON text nested `levels` deep: [[[...]]] or {"a":{"a":...}}.
    static QByteArray nested(int levels, bool objects);
    // Writes any JSON value (a bare scalar too) and puts the odd tokens in place of
    // their markers.
    static QByteArray write(const QJsonValue &value);

    quint64 below(quint64 bound) { return bound == 0 ? 0 : rng_() % bound; }
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }

private:
    std::mt19937_64 rng_;
};

// A seed for render `index` of a run seeded with `seed` (renders can be replayed alone).
quint64 renderSeed(quint64 seed, quint64 index);

} // namespace hostile
