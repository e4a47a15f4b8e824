#pragma once

// TransferThread: the one thread that owns every socket and file of the uploads and
// downloads, driven by libcurl's multi interface. The GUI thread only starts and
// cancels exchanges and hears, through queued calls on an object of its own, that a
// body started streaming into a file, progress (at most about 30 times a second) and
// the outcome: the bytes themselves never pass through the event loop.
//
// One exchange is one HTTP request:
//  - a PUT sends `bodyLength` bytes of a file from `bodyOffset`, read straight from
//    the file by curl's read callback; a file shorter than that fails the exchange
//    before anything is sent;
//  - the answer's head goes to `planBody` (on the transfer thread, so it must only
//    look at its arguments): the body is collected in memory, written straight into a
//    partial file (with a running SHA-256 when the digest is known; on success the
//    digest is checked and the file put in place of its target), or refused at once;
//  - `headTimeout` bounds the wait for the head and `timeout` the whole exchange
//    (Failure `onTimeout`); `stallTime` ends a line on which nothing moved for that
//    long (curl's low-speed abort, so it counts in whole seconds, at least one);
//  - TLS is verified against the system's certificate store, with no way to turn it
//    off; proxies come from the environment (http_proxy, https_proxy, no_proxy);
//    redirects are not followed; only http and https are spoken, HTTP/2 where the
//    server offers it over TLS; connections are kept alive and reused across
//    exchanges; "Expect: 100-continue" is never sent.
// Files are closed on the transfer thread before the outcome is sent, so a task that
// settles on it never meets a file still open.
//
// Cancelling (TransferCall::cancel or destroying the handle) is safe at any moment
// from the GUI thread: once it returns no callback of the exchange runs, even one
// already queued. cancelAndWait also waits until the transfer thread has let go of
// the exchange's files (the end of the program, and tests of resuming).

#include "core/failure.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Transport;

// What the transfer thread read of an answer's head.
struct TransferHead {
    int status = 0;            // 0: no answer came
    QByteArray contentType;
    qint64 contentLength = -1; // -1: not given
    QByteArray contentRange;
};

// Where an answer's body goes.
struct BodyPlan {
    enum class Kind {
        Collect, // kept in memory (an answer in JSON)
        File,    // written into `partial`
        Stop,    // not wanted: the exchange ends at the head
    };
    Kind kind = Kind::Collect;
    QString partial;
    bool append = false; // go on after the first `keep` bytes of `partial`, else write it anew
    qint64 keep = 0;
    qint64 total = 0;    // progress counts towards it
    QString sha256;      // the whole file's digest when known: checked before the file is put in place
    QString target;      // the complete file replaces this one
};

struct TransferRequest {
    QByteArray verb = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    // A PUT's body.
    QString bodyFile;
    qint64 bodyOffset = 0;
    qint64 bodyLength = 0;
    std::chrono::milliseconds timeout{0};     // 0: none
    std::chrono::milliseconds headTimeout{0}; // 0: none
    std::chrono::milliseconds stallTime{0};   // 0: none
    std::optional<Failure> onTimeout;
    // Null: every body is collected.
    std::function<BodyPlan(const TransferHead &)> planBody;
};

struct TransferOutcome {
    TransferHead head;
    BodyPlan::Kind body = BodyPlan::Kind::Collect;
    QByteArray collected;
    QString file; // a File body that is complete, checked and in place: its target
    std::optional<Failure> failure;
};

// The GUI thread's side of one exchange.
struct TransferListener {
    std::function<void(const TransferHead &head, const BodyPlan &plan)> onStreaming;
    std::function<void(qint64 done, qint64 total)> onProgress;
    std::function<void(const TransferOutcome &outcome)> onDone; // exactly once unless cancelled
};

class TransferCall {
public:
    struct State;
    explicit TransferCall(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ~TransferCall() { cancel(); }
    TransferCall(const TransferCall &) = delete;
    TransferCall &operator=(const TransferCall &) = delete;

    void cancel();
    void cancelAndWait();

private:
    std::shared_ptr<State> state_;
};

namespace TransferThread {

// Starts `request`; the listener's calls run on `receiver`'s (GUI) thread while the
// call is neither cancelled nor destroyed.
std::unique_ptr<TransferCall> start(TransferRequest request, QObject *receiver, TransferListener listener);

// A request for `path` on the transport's server with the session header.
TransferRequest requestFor(const Transport &transport, const QByteArray &verb, const QString &path);

// The interval between progress reports: about 30 a second.
constexpr std::chrono::milliseconds kProgressInterval{33};

} // namespace TransferThread
