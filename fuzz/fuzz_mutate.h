#pragma once

// Simple mutations of answers, the ones that find faults in readers fast: bit flips,
// truncations, splices of two inputs, awkward tokens inserted (1e308, -0.0, [], a lone
// surrogate), and JSON values swapped for values of another type (a list for an object,
// a 100 000-character text, nesting 200 deep). replay_main.cpp runs them with a fixed
// seed; in the fuzz preset they are libFuzzer's custom mutator, next to its own.

#include <QByteArray>
#include <QList>

#include <random>

using FuzzRandom = std::mt19937_64;

// One of `corpus` (not empty), changed by one to three mutations.
QByteArray mutated(const QList<QByteArray> &corpus, FuzzRandom &random);
