/*
 * Hashes and checks passwords with PBKDF2 and supplies random bytes and SHA-256 digests, all
 * through OpenSSL. hashPassword writes the cost and salt into its result, and verifyPassword reads
 * them back from there, so checking does not depend on the current cost setting. That setting is
 * the only shared state and is atomic.
 */
#include "lab.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QStandardPaths>

#include <atomic>

namespace lab {

namespace {

std::atomic<int> g_iterations{0}; // 0: not chosen
constexpr int kIterations = 120000;
constexpr int kTestIterations = 1000;
// Part of every stored hash; after a change here verifyPassword would refuse all existing ones.
const QString kScheme = QStringLiteral("pbkdf2_sha256");

QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations)
{
    // 32 bytes is the output size of SHA-256. The buffer may start uninitialized because a failed
    // call throws before it can be returned.
    QByteArray out(32, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char *>(out.data())) != 1)
        fail(500, QStringLiteral("Server ichki xatosi (parol)"));
    return out;
}

} // namespace

int passwordIterations()
{
    // A cost set explicitly wins even in test mode.
    const int chosen = g_iterations.load();
    if (chosen > 0)
        return chosen;
    // Qt's test mode (QStandardPaths::setTestModeEnabled) means a test program: cheap hashes.
    return QStandardPaths::isTestModeEnabled() ? kTestIterations : kIterations;
}

void setPasswordIterations(int iterations)
{
    // Lower values are raised to the floor, so passing 0 does not bring back the default choice.
    g_iterations.store(qMax(kTestIterations, iterations));
}

QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    // A failure must not go unnoticed, or uninitialized memory would be used as a salt or key.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        fail(500, QStringLiteral("Server ichki xatosi (tasodifiy son)"));
    return out;
}

// Gives two characters per byte: 16 bytes make 32 characters.
QString randomHex(int bytes)
{
    return QString::fromLatin1(randomBytes(bytes).toHex());
}

QString sha256Hex(const QByteArray &data)
{
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(data.constData(), size_t(data.size()), digest, &length, EVP_sha256(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

// Stored as "pbkdf2_sha256$iterations$salt$hash" (salt and hash in base64), so the
// cost can change without invalidating older hashes.
QString hashPassword(const QString &password, int iterations)
{
    // A fresh salt makes equal passwords store differently, so hashes can be checked only through
    // verifyPassword, not compared as text.
    const QByteArray salt = randomBytes(16);
    const QByteArray hash = pbkdf2(password.toUtf8(), salt, iterations);
    // Base64 has no "$", so splitting on it always gives back four parts.
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool verifyPassword(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != kScheme)
        return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    // The upper limit keeps a damaged record from tying up the server in a huge computation.
    if (!ok || iterations < 1 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    const QByteArray actual = pbkdf2(password.toUtf8(), salt, iterations);
    // The sizes are compared first because CRYPTO_memcmp reads actual.size() bytes from both
    // buffers. Its running time does not depend on where they differ.
    return expected.size() == actual.size()
        && CRYPTO_memcmp(expected.constData(), actual.constData(), size_t(actual.size())) == 0;
}

} // namespace lab
