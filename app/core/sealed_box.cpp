/*
 * Encrypts and authenticates byte arrays through OpenSSL's EVP interface. seal() lays out nonce,
 * tag and ciphertext in one array, and open() reads them back at the same offsets, so the two must
 * change together. Both build a cipher context per call and share no state.
 */
#include "core/sealed_box.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Context newContext()
{
    return Context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

auto *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

auto *bytes(QByteArray &a)
{
    return reinterpret_cast<unsigned char *>(a.data());
}

} // namespace

namespace SealedBox {

QByteArray newKey()
{
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (RAND_bytes(bytes(key), kKeyBytes) != 1)
        return {};
    return key;
}

QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &associated)
{
    if (key.size() != kKeyBytes)
        return {};
    // The box is 28 bytes longer than the plain text: 5 bytes seal to 33, and an empty text to 28.
    QByteArray box(kNonceBytes + kTagBytes + plain.size(), Qt::Uninitialized);
    unsigned char *nonce = bytes(box);
    unsigned char *tag = nonce + kNonceBytes;
    unsigned char *out = tag + kTagBytes;
    // GCM must not see the same nonce twice under one key, so each seal draws its own.
    if (RAND_bytes(nonce, kNonceBytes) != 1)
        return {};
    Context ctx = newContext();
    int written = 0;
    int last = 0;
    // Order matters: the associated data goes in first, with a null output because it is
    // authenticated but not encrypted, and the tag can be read only after the final step.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), nonce) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &written, bytes(associated), int(associated.size())) != 1
        || EVP_EncryptUpdate(ctx.get(), out, &written, bytes(plain), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), out + written, &last) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1)
        return {};
    return box;
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &box, const QByteArray &associated)
{
    // A box of exactly 28 bytes is accepted and, when authentic, opens to an empty array, which
    // differs from nullopt.
    if (key.size() != kKeyBytes || box.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const unsigned char *nonce = bytes(box);
    const unsigned char *tag = nonce + kNonceBytes;
    const unsigned char *in = tag + kTagBytes;
    const int size = int(box.size()) - kNonceBytes - kTagBytes;
    QByteArray plain(size, Qt::Uninitialized);
    Context ctx = newContext();
    int written = 0;
    int last = 0;
    // DecryptUpdate fills plain before anything is verified. The tag comparison happens in
    // DecryptFinal_ex, so the expected tag must be set before it and plain must not be used until
    // it succeeds.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), nonce) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &written, bytes(associated), int(associated.size())) != 1
        || EVP_DecryptUpdate(ctx.get(), bytes(plain), &written, in, size) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, const_cast<unsigned char *>(tag)) != 1
        || EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + written, &last) != 1)
        return std::nullopt; // never hand out what did not authenticate
    return plain;
}

} // namespace SealedBox
