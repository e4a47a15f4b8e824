#pragma once

// Plain values and pure rules of file transfer: the outcome of a download, the
// byte-count text, the record a page shows one running transfer with, and the
// reduction of a server-given file name to something safe to write.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// Bytes done so far and the expected total.
using TransferProgress = std::function<void(qint64 done, qint64 total)>;
// A status text meant for the user.
using TransferStatus = std::function<void(const QString &text)>;

// What downloadFile produced: exactly one of the two is set.
struct DownloadResult {
    QString file; // the local file that now holds the contents
    QString note; // the server delivered the file by another channel (its Telegram bot)

    bool isFile() const { return !file.isEmpty(); }
};

// What a caller knows of a file before downloading it, from the order's file entry
// ("size_bytes", "sha256"): it decides whether a partial file may go on, and the
// digest is checked once the file is whole.
struct FileFacts {
    qint64 size = -1; // -1: not known
    QString sha256;   // 64 lowercase hexadecimal digits, or empty: not known
};
// The facts of an order's file entry; values of the wrong form count as not known.
FileFacts fileFactsOf(const QJsonObject &fileEntry);

// A 206 answer's "Content-Range: bytes {first}-{last}/{total}" ("*" total: -1).
struct ContentRange {
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = -1;
};
std::optional<ContentRange> parseContentRange(const QByteArray &value);
// True when a 206 answer continues a partial file of `held` bytes: its range starts
// at `held` and runs to the end of a file of `knownTotal` bytes (when known), and its
// body is as long as the range (when the length is given, else -1).
bool rangeContinues(const ContentRange &range, qint64 held, qint64 knownTotal, qint64 contentLength);

// A byte count of the server ("received") as an offset: a JSON number from 0 to 2^53
// (a fraction dropped); anything else, nothing.
std::optional<qint64> receivedCountOf(const QJsonValue &value);

// What an upload's answers say: the announce (/files/init), a status query, an
// accepted chunk, and the body of a refused chunk.
struct UploadAnswer {
    QString uploadId;               // "upload_id" when it is a non-empty text, else empty
    bool complete = false;          // "complete" is true: the server holds the whole file
    bool hasReceived = false;       // "received" is given (neither missing nor null)
    std::optional<qint64> received; // ... and is a usable count
};
UploadAnswer decodeUploadAnswer(const QJsonObject &answer);

// A download answered 200 in JSON: the file went to the user's Telegram bot. The note
// to show then ("note", else a text of our own), or nothing when the answer says no such thing.
std::optional<QString> telegramNoteOf(const QJsonObject &answer);
// The body of a refused download as an answer object; a body that is not one is
// {"error": "Yuklab olish xatosi ({status})"}.
QJsonObject downloadRefusalOf(int status, const QByteArray &body);

// "1023 B", "2 KB", "1.5 MB", "1.0 GB": binary units, one decimal from MB up,
// rounded to the nearest with halves upwards.
QString fmtBytes(qint64 n);

// The last path component of `name`, treating "/", "\" and ":" (a drive on Windows)
// as separators. Empty when nothing usable is left ("", ".", "..", "dir/").
QString lastPathComponent(const QString &name);

// How a page shows one running transfer. The page keeps one per transfer, calls the
// rule that matches each callback, and redraws.
struct TransferState {
    double progress = 0; // 0 to 1
    QString label;       // shown beside the progress bar
    bool busy = false;   // the transfer runs: its starting control is disabled

    void uploadStarted();
    void onUploadStatus(const QString &text);
    void onUploadProgress(qint64 sent, qint64 total);
    // The label keeps its last text.
    void downloadStarted();
    void onDownloadProgress(qint64 received, qint64 total);
    // Success or failure alike.
    void finished();
};
