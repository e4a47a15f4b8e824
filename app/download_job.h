#pragma once

// DownloadJob: one resumable download of an order file (Api::downloadFile) into
// "{folder}/{name}" through the partial file "{target}.part".
//
//   Requesting: GET /files/{id}/download, "Range: bytes={held}-" when the partial
//   file holds bytes; the response head must come within 120 s.
//     │ head
//     ├─ 200, JSON type ─► Collecting ─► "sent_to_telegram": note; else ApiException(200)
//     ├─ 200, other ─────► Streaming into the partial file from its start (held = 0)
//     ├─ 206 ────────────► Streaming, appended to the partial file
//     └─ other status ───► Collecting ─► ApiException(status, JSON body or
//                                        {"error": "Yuklab olish xatosi ({status})"})
//   Streaming: no time-out; each block is written as it arrives (the reply buffers at
//   most kReadBuffer bytes); progress (held, held at start + Content-Length).
//     end of body ─► close, delete an existing target, rename the partial file ─► file
//     any failure ─► close; the partial file stays and the next download resumes from it
//
// The name is reduced to its last path component before any path is built, so a
// name from the server can never reach outside the folder. The job belongs to Api,
// outlives its caller, and deletes itself.

#include "caller_gate.h"
#include "task.h"
#include "transfer.h"

#include <QFile>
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
    };

    // The most the network layer holds for us before we write it out.
    static constexpr qint64 kReadBuffer = 4 * 1024 * 1024;

    static Task<DownloadResult> start(Transport &transport, Params params);

    // "{folder}/{name}" with the name reduced to its last path component, or a name
    // made from the file id when nothing usable is left.
    static QString targetPath(const QString &folder, const QString &fileName, const QString &fileId);

private:
    enum class Mode { AwaitingHead, Collecting, Streaming, Done };

    DownloadJob(Transport &transport, Params params);

    void request();
    void onHead();
    void onData();
    void onFinished();
    void openPartial(QIODevice::OpenMode mode);
    void finishStreaming();
    void finishCollecting();

    void succeed(DownloadResult result);
    void fail(const Failure &failure);
    void finish();

    Transport &transport_;
    Params params_;
    CallerGate caller_;
    TaskSource<DownloadResult> result_;
    QString target_;
    QString partial_;
    Mode mode_ = Mode::AwaitingHead;
    int status_ = 0;
    qint64 held_ = 0;
    qint64 total_ = 0;
    qint64 expected_ = -1; // this answer's Content-Length, -1 when not given
    qint64 arrived_ = 0;   // body bytes of this answer
    QByteArray collected_;
    std::unique_ptr<QFile> file_;
    QPointer<QNetworkReply> reply_;
    QTimer *headTimer_ = nullptr;
};
