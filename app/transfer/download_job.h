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
//   Streaming: no time-out. The blocks go to a writer on a pool thread that owns the
//   open file (and a running SHA-256 when the digest is known), one write at a time
//   and in order; the job takes at most kReadSlice bytes per pass of the event loop,
//   holds at most kMaxPending bytes waiting for the writer and
//   reads no more from the network until it catches up, so memory stays bounded and
//   a slow disk never stalls the event loop. Progress (held, total) follows the
//   writes.
//     end of body ─► the writer closes the file, checks the digest (a mismatch drops
//                    the partial file and fails), replaces the target ─► file
//     any failure ─► the writer writes what arrived and closes; the partial file
//                    stays for the next resume; then the task fails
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

#include <QByteArrayList>
#include <QObject>
#include <QPointer>

#include <memory>

class Transport;
class QNetworkReply;
class QTimer;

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

    // The most the network layer holds for us before we take it.
    static constexpr qint64 kReadBuffer = 4 * 1024 * 1024;
    // The most the job holds waiting for the writer.
    static constexpr qint64 kMaxPending = 4 * 1024 * 1024;
    // The most taken from the network layer in one pass of the event loop: copying a
    // larger block (into memory touched for the first time) holds the interface for
    // longer than a frame.
    static constexpr qint64 kReadSlice = 256 * 1024;

    static Task<DownloadResult> start(Transport &transport, Params params);

    // "{folder}/{name}" with the name reduced to its last path component, or a name
    // made from the file id when nothing usable is left.
    static QString targetPath(const QString &folder, const QString &fileName, const QString &fileId);

    // Stops every running download where it is, as the end of the program would: no
    // task settles, partial files and their entries stay (tests of resuming).
    static void abandonAll(Transport &transport);

private:
    enum class Mode { AwaitingHead, Collecting, Streaming, Closing, Done };
    struct Sink;

    DownloadJob(Transport &transport, Params params);
    ~DownloadJob() override;

    void request();
    void onHead();
    bool acceptRange();
    void restart();
    void onData();
    void onFinished();
    void startStreaming(bool append);
    void pump();
    void closeSink();
    void finishCollecting();
    void dropEntry();

    void succeed(DownloadResult result);
    // Closes the partial file first when it is open.
    void fail(const Failure &failure);
    void finish();
    void stopReply();

    Transport &transport_;
    Params params_;
    CallerGate caller_;
    TaskSource<DownloadResult> result_;
    QString target_;
    QString partial_;
    QString entryKey_;
    Mode mode_ = Mode::AwaitingHead;
    bool restarted_ = false;
    bool claimed_ = false;
    int status_ = 0;
    qint64 held_ = 0;      // bytes in the partial file, written
    qint64 recorded_ = -1; // the file's size as the entry recorded it
    qint64 total_ = 0;
    qint64 expected_ = -1; // this answer's Content-Length, -1 when not given
    qint64 arrived_ = 0;   // body bytes of this answer taken from the network
    QByteArray collected_;
    // Streaming: blocks waiting for the writer, and whether it is busy.
    QByteArrayList pending_;
    qint64 pendingBytes_ = 0;
    bool writing_ = false;
    bool nextSliceQueued_ = false;
    bool bodyEnded_ = false;
    std::optional<Failure> failure_; // the failure to report once the file is closed
    std::shared_ptr<Sink> sink_;
    QPointer<QNetworkReply> reply_;
    QTimer *headTimer_ = nullptr;
};
