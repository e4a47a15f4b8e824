#pragma once

// DownloadJob: one resumable download of an order file (Api::downloadFile) into
// "{folder}/{name}" through the partial file "{target}.part".
//
// A partial file is continued only when the journal (transfer_journal.h) says it holds
// the start of this very file: the same file id, the same owner, the size the server
// gave for it (and the caller's size and digest, when known). Anything else starts
// from zero, so the bytes of one file never continue another of the same name.
//
//   Requesting: GET /files/{id}/download, "Range: bytes={held}-" when the partial file
//   is this file's; the response head must come within 120 s.
//     │ head
//     ├─ 200, JSON type ─► Collecting ─► "sent_to_telegram": note; else ApiException(200)
//     ├─ 200, other ─────► Streaming into the partial file from its start (held = 0)
//     ├─ 206 ─ Content-Range starts at held, ends at the end of a file of the
//     │        recorded size ─► Streaming, appended to the partial file
//     │      └ otherwise ──► Restarting
//     ├─ 416 to a range ─► Restarting
//     └─ other status ───► Collecting ─► ApiException(status, JSON body or
//                                        {"error": "Yuklab olish xatosi ({status})"})
//   Restarting (once per job): the partial file and its entry are dropped and the
//   request is sent again without a range.
//   Streaming: no time-out, but a line on which nothing moved for 120 s is given up.
//   The transfer thread (transfer_thread.h) writes the body straight into the partial
//   file as it arrives (with a running SHA-256 when the digest is known; continuing a
//   partial file first reads its kept bytes into the digest). The decision above is
//   taken there from the head alone (planBody), so no byte waits for the event loop,
//   which hears only that streaming began (the journal entry is written then) and
//   progress (held, total), at most about 30 times a second.
//     end of body ─► the transfer thread closes the file, checks the digest (a
//                    mismatch drops the partial file and fails), replaces the
//                    target ─► file
//     any failure ─► what arrived is in the partial file, which is closed and stays
//                    for the next resume; then the task fails
// The task settles only after the file is closed, so a next download of the same
// file never meets a write still under way. Two downloads never share a partial file
// at the same time: the second is refused.
//
// The name is reduced to its last path component before any path is built, so a
// name from the server can never reach outside the folder. The job belongs to Api,
// outlives its caller, and deletes itself.

#include "core/caller_gate.h"
#include "core/task.h"
#include "transfer/transfer.h"
#include "transfer/transfer_journal.h"
#include "transfer/transfer_thread.h"

#include <QObject>

#include <memory>

class Transport;

class DownloadJob : public QObject {
    Q_OBJECT
public:
    struct Params {
        QString fileId;
        QString fileName;
        QString folder;
        QObject *context = nullptr; // progress runs only while it is alive
        TransferProgress onProgress;
        FileFacts facts;
        TransferJournal *journal = nullptr; // none: partial files are never continued
        TransferOwner owner;
    };

    static Task<DownloadResult> start(Transport &transport, Params params);

    // "{folder}/{name}" with the name reduced to its last path component, or a name
    // made from the file id when nothing usable is left.
    static QString targetPath(const QString &folder, const QString &fileName, const QString &fileId);

    // Where the body of an answer with `head` goes, given the partial file's state:
    // `held` bytes of this file kept, the file's `knownSize` (-1: not known), and whether
    // the download already started again once. Stop: the partial file cannot go on.
    struct Plan {
        QString partial;
        QString target;
        QString sha256;
        qint64 held = 0;
        qint64 knownSize = -1;
        bool restarted = false;
    };
    static BodyPlan planBody(const TransferHead &head, const Plan &plan);

    // Stops every running download where it is, as the end of the program would: no
    // task settles, partial files and their entries stay (tests of resuming).
    static void abandonAll(Transport &transport);

private:
    enum class Mode { Requesting, Streaming, Done };

    DownloadJob(Transport &transport, Params params);
    ~DownloadJob() override;

    void request();
    void onStreaming(const TransferHead &head, const BodyPlan &plan);
    void onDone(const TransferOutcome &outcome);
    void restart();
    void finishCollecting(int status, const QByteArray &body);
    void dropEntry();

    void succeed(DownloadResult result);
    void fail(const Failure &failure);
    // Ends the job before its outcome is told.
    void finish();

    Transport &transport_;
    Params params_;
    CallerGate caller_;
    TaskSource<DownloadResult> result_;
    QString target_;
    QString partial_;
    QString entryKey_;
    Mode mode_ = Mode::Requesting;
    bool restarted_ = false;
    bool claimed_ = false;
    qint64 held_ = 0;      // bytes of the partial file this request goes on from
    qint64 recorded_ = -1; // the file's size as the entry recorded it
    std::unique_ptr<TransferCall> call_;
};
