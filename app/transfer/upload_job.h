#pragma once

// UploadJob: one verified, chunked, resumable upload (Api::uploadFile).
//
//   Hashing ──► Announcing ──► offset < size? ──no──────────────────► Verifying ──► done
//   (sha256,     (POST            │ yes                                 ▲ (POST
//    off the      /files/init)    ▼                                     │  /files/{id}/complete)
//    GUI thread)              Reading ──► Sending ──────────────────────┘ offset ≥ size
//                             (≤ 8 MiB,    │ 2xx: offset = "received"; progress
//                              pool        │ 409 + "received": offset = it; no progress
//                              thread)     │ reset, time-out, refused:
//                                ▲         ▼
//                                └──── Reconnecting: status "Tarmoq uzildi...", wait 3 s,
//                                      GET /files/{id}/status, offset = "received"; progress
//
// The server's count always decides the next offset; the client never advances by what
// it sent. Every other server refusal, a read failure, a count that is not a number and
// a failing status request end the job with that failure. The file is open from the
// first Reading to Verifying and closed on every way out, before the task settles.
// One chunk is held at a time: read on a pool thread, so a slow disk never stalls the
// event loop, then sent on the upload's own connection (upload_connection.h). Reading
// the next chunk while one is on the wire made no measurable difference on loopback
// (the file was just hashed, so its pages are cached) and would hold two chunks.
// Kept across restarts (transfer_journal.h): once the server has named the upload, the
// job keeps an entry with the file's path, size, modification time and digest, the
// upload id, the order and the kind; it is dropped when the upload is verified or the
// server refuses it, and stays when the connection fails or the program stops.
// Resuming a kept upload starts at Checking instead of Hashing:
//
//   Checking: the file as recorded? ─ missing ──────────► entry dropped, failure
//     │ same size and time            size or time differ ─► hash: another digest ─►
//     │                                  same digest ─┐       entry dropped, failure
//     ▼ ◄─────────────────────────────────────────────┘
//   Asking: GET /files/{id}/status ─► complete: Verifying; else offset = "received",
//           progress, Reading ...; 404 (the server forgot it): Announcing
//
// The job belongs to Api, outlives its caller, and deletes itself.

#include "core/caller_gate.h"
#include "core/task.h"
#include "transfer/transfer.h"
#include "transfer/transfer_journal.h"

#include <QFile>
#include <QJsonObject>
#include <QObject>

#include <memory>
#include <optional>

class Transport;
class UploadConnection;

class UploadJob : public QObject {
    Q_OBJECT
public:
    struct Params {
        QString path;
        QString kind;
        std::optional<qint64> orderId;
        QString draft; // the new order (journal key) the file is for
        QObject *context = nullptr; // callbacks run only while it is alive
        TransferProgress onProgress;
        TransferStatus onStatus;
        TransferJournal *journal = nullptr; // none: nothing is kept
        TransferOwner owner;
        std::optional<UploadEntry> resume;  // a kept upload to go on with
    };

    // The largest piece sent in one request: 8 MiB.
    static constexpr qint64 kChunkSize = 8 * 1024 * 1024;

    static Task<QString> start(Transport &transport, Params params);

    // Stops every running upload where it is, as the end of the program would: no task
    // settles and the kept entries stay (tests of resuming).
    static void abandonAll(Transport &transport);

private:
    UploadJob(Transport &transport, Params params);
    ~UploadJob() override;

    void hash();
    void check();
    void ask();
    void keep();
    void dropEntry();
    void abandon();
    void announce();
    void openFile();
    void nextPass();
    void sendChunk(const QByteArray &bytes);
    void onChunkAccepted(const QJsonObject &answer);
    void onChunkFailed(const Failure &failure);
    void reconnect();
    void verify();

    // Takes the server's count as the next offset; false (and the job failed) when it is not a number.
    bool takeOffset(const QJsonValue &received);
    QString filePath(const char *tail) const;
    void reportProgress();
    // Closes the file and the chunks' connection.
    void closeFile();
    void succeed();
    void fail(const Failure &failure);

    Transport &transport_;
    Params params_;
    CallerGate caller_;
    TaskSource<QString> result_;
    qint64 size_ = 0;
    qint64 offset_ = 0;
    QString sha256_;
    QString uploadId_;
    qint64 modifiedMs_ = 0;
    QString entryKey_;
    bool reading_ = false;
    bool abandoned_ = false;
    // Read on a pool thread while the job waits for the piece; never two reads at once.
    std::unique_ptr<QFile> file_;
    // The chunks' own kept-alive connection, open from the first chunk to the last.
    std::unique_ptr<UploadConnection> connection_;
};
