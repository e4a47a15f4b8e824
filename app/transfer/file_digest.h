#pragma once

// SHA-256 of a file's whole contents (FIPS 180-4) as 64 lowercase hexadecimal
// digits. The file is streamed in large blocks through OpenSSL's EVP interface, which
// uses the processor's SHA instructions where it has them; it is never held whole.

#include "core/background.h"

#include <QString>

#include <memory>

class QIODevice;

// A running SHA-256 over blocks fed one after the other (a download as it is written).
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream &) = delete;
    Sha256Stream &operator=(const Sha256Stream &) = delete;

    // False once anything failed.
    bool add(const char *data, qint64 length);
    // Reads the first `length` bytes of an open file into the digest (a partial file
    // that is continued); false on a read failure or a file shorter than that.
    bool addFile(QIODevice &file, qint64 length);
    // The digest text, or empty after a failure. Ends the stream.
    QString finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// Blocks while it reads: call it off the GUI thread. A read failure fails it.
WorkResult<QString> sha256OfFile(const QString &path);

// The same on the shared thread pool; the task settles on the GUI thread.
Task<QString> sha256FileInBackground(const QString &path);
