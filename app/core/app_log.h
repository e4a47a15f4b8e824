#pragma once

// AppLog: the program's log file, for a user to send to the lab when something went
// wrong. One line per event, "2026-12-17 13:22:11.123 http GET /orders 200 84 ms".
//
// What goes in: requests' method, path (without its query), status and duration,
// transfer milestones and failures. What never goes in: a token, a password, a reset
// code, a bot token or a request's body. Callers pass only the pieces above; the
// writer also drops a query string and masks whatever follows "Bearer", "token",
// "password" or "code" in a line, as a second guard.
//
// The file lives in the user's data folder, "logs/zorvel.log", and is rotated by size:
// when the next line would take it past `maxBytes`, zorvel.log becomes zorvel.log.1
// (and .1 becomes .2, …), keeping `files` files in all. Until open() is called nothing
// is written (the tests, unless they open one); with the console on, every line also
// goes to the standard error (`zorvel --verbose`).

#include <QByteArray>
#include <QString>

namespace AppLog {

constexpr qint64 kDefaultMaxBytes = 1024 * 1024;
constexpr int kDefaultFiles = 3;

// Starts writing to `directory`/zorvel.log (made when missing). False when the file
// cannot be opened; the program runs on without a log.
bool open(const QString &directory, qint64 maxBytes = kDefaultMaxBytes, int files = kDefaultFiles);
void close();
// The user's log folder: "logs" in the application's data folder.
QString defaultDirectory();
// The path of the file being written, or "" when none is open.
QString filePath();
void setConsole(bool on);

// One line under a topic ("app", "http", "upload", "download").
void write(const QString &topic, const QString &text);
// A request's outcome: `status` 0 when no answer came (then `failure` says why).
void request(const QByteArray &verb, const QString &path, int status, qint64 milliseconds,
             const QString &failure = {});

// The second guard: the text with queries dropped and secrets masked.
QString scrub(const QString &text);

} // namespace AppLog
