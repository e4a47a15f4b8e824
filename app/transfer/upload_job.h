#pragma once

// UploadJob: one verified, chunked, resumable upload (Api::uploadFile).
//
//   Hashing ──► Announcing ──► offset < size? ──no──────────────────► Verifying ──► done
//   (sha256,     (POST            │ yes                                 ▲ (POST
//    off the      /files/init)    ▼                                     │  /files/{id}/complete)
//    GUI thread)              Sending ──────────────────────────────────┘ offset ≥ size
//                             (PUT of ≤ 8 MiB  │ 2xx: offset = "received"; progress
//                              from offset, on │ 409 + "received": offset = it; no progress
//                              the transfer    │ reset, stalled line, time-out, refused:
//                              thread)         ▼
//                                ▲       Reconnecting: status "Tarmoq uzildi...", wait 3 s,
//                                └────── GET /files/{id}/status, offset = "received"; progress
//
// The server's count always decides the next offset; the client never advances by what
// it sent. Every other server refusal, a read failure (a file that shrank is found
// before the chunk goes out), a count that is not a number and a failing status
// request end the job with that failure. Each chunk is read straight from the file by
// the transfer thread (transfer_thread.h) while curl sends it: no chunk is held in
// memory, and the file is open only while a chunk is on the wire, closed before the
// chunk's answer reaches the job. Chunks reuse the transfer thread's kept-alive
// connection. Announce, status and complete are JSON requests on the Transport.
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

#include <QJsonObject>
#include <QObject>

#include <memory>
#include <optional>

class Transport;
class TransferCall;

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
    void nextPass();
    void onChunkAccepted(const QJsonObject &answer);
    void onChunkFailed(const Failure &failure);
    void reconnect();
    void verify();

    // Takes the server's count as the next offset; false (and the job failed) when it is not a number.
    bool takeOffset(const UploadAnswer &answer);
    QString filePath(const char *tail) const;
    void reportProgress();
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
    bool abandoned_ = false;
    // The chunk on the wire, if any.
    std::unique_ptr<TransferCall> chunk_;
};
