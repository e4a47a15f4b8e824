/*
 * Computes a file's SHA-256 as lowercase hex, reading in fixed blocks so that memory use does not
 * grow with the file. The first function blocks its thread and returns failures as values; the
 * second runs it on a worker pool and gives the caller a Task.
 */
#include "file_digest.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace {

// Large enough that system calls and copies are a small share of the time.
constexpr qint64 kHashBlock = 2 * 1024 * 1024;

// Lets unique_ptr free the OpenSSL context on every early return.
struct DigestContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

WorkResult<QString> sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Failure::file(QStringLiteral("Faylni ochib bo'lmadi: %1").arg(file.errorString()));

    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return Failure::file(QStringLiteral("SHA-256 hisoblab bo'lmadi"));

    std::vector<char> block(kHashBlock);
    for (;;) {
        const qint64 got = file.read(block.data(), kHashBlock);
        if (got < 0)
            return Failure::file(QStringLiteral("Faylni o'qib bo'lmadi: %1").arg(file.errorString()));
        if (got == 0)
            break;
        // A read may fill only part of the block, so just the bytes received are hashed; the rest
        // is left over from earlier reads.
        if (EVP_DigestUpdate(context.get(), block.data(), size_t(got)) != 1)
            return Failure::file(QStringLiteral("SHA-256 hisoblab bo'lmadi"));
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return Failure::file(QStringLiteral("SHA-256 hisoblab bo'lmadi"));
    // SHA-256 sets length to 32, which gives 64 hex digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

Task<QString> sha256FileInBackground(const QString &path)
{
    // The path is captured by copy, since the caller's string may be gone when the worker runs.
    return runInBackground<QString>([path] { return sha256OfFile(path); }, longWorkPool());
}
