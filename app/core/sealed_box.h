#pragma once

// Sealing with AES-256-GCM: a fresh random nonce for every seal, and associated data
// that the box is bound to (whose key, which server, which address): a box opened
// with other associated data, another key, or after any change to its bytes opens to
// nothing. Pure functions, safe on any thread.

#include <QByteArray>

#include <optional>

namespace SealedBox {

constexpr int kKeyBytes = 32;

// A new random key, or an empty array when the system's random source fails.
QByteArray newKey();

// nonce (12 bytes) | tag (16 bytes) | ciphertext; empty when `key` is not a key.
QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &associated);

// The plain bytes, or nothing for a box that does not open with this key and data.
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &box, const QByteArray &associated);

} // namespace SealedBox
