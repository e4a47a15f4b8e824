#pragma once

// SHA-256 of a file's whole contents (FIPS 180-4) as 64 lowercase hexadecimal
// digits. The file is streamed in large blocks through OpenSSL's EVP interface, which
// uses the processor's SHA instructions where it has them; it is never held whole.

#include "background.h"

#include <QString>

// Blocks while it reads: call it off the GUI thread. A read failure fails it.
WorkResult<QString> sha256OfFile(const QString &path);

// The same on the shared thread pool; the task settles on the GUI thread.
Task<QString> sha256FileInBackground(const QString &path);
