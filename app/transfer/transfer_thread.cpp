/*
 * Runs HTTP exchanges through libcurl's multi interface on one thread of its own, sending bodies
 * from files and storing answers in files or memory. TransferThread::start fills a shared State
 * and queues it to the Engine, which sets up the curl handle in add(), drives it in run() and
 * closes it in finish(), whose last posted call is onDone. Curl's callbacks do the file and digest
 * work on that thread, while listener calls travel to the receiver's thread through State::post
 * and are dropped once `closed` is set. Other threads reach the engine through queued commands, so
 * the curl handles and the list of running exchanges need no lock.
 */
#include "transfer/transfer_thread.h"

#include "net/transport.h"
#include "transfer/file_digest.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QNetworkRequest>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// curl's largest buffers: fewer passes per byte, on a thread that does nothing else
// (a 64 KiB send buffer, tried, made the upload slower and less even).
constexpr long kReceiveBuffer = 512 * 1024;
constexpr long kSendBuffer = 2 * 1024 * 1024;
// An answer kept in memory is a JSON object; a larger one is not an answer of our server.
constexpr qsizetype kMaxCollected = 16 * 1024 * 1024;

Failure writeFailure(const QFile &file)
{
    return Failure::file(QStringLiteral("Faylni yozib bo'lmadi: %1").arg(file.errorString()));
}

Failure readFailure(const QFile &file)
{
    return Failure::file(QStringLiteral("Faylni o'qib bo'lmadi: %1").arg(file.errorString()));
}

// Used before the start, when the range to send runs past the file's end, and in onRead, when the
// file ends too early.
Failure shrunk()
{
    return Failure::file(QStringLiteral("Fayl yuklash davomida qisqardi"));
}

} // namespace

// Shared by the GUI thread (the handle) and the transfer thread. `mutex` guards
// `closed` and the posting of calls, so nothing is posted to a receiver that the GUI
// thread is about to let go.
struct TransferCall::State {
    std::mutex mutex;
    bool closed = false;
    // Not owned. post() uses it for as long as `closed` is false, so the call must be cancelled
    // before the receiver goes.
    QObject *receiver = nullptr;
    TransferListener listener;

    // Transfer thread only from here on.
    TransferRequest request;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    // Curl writes here for as long as the handle lives, so the buffer sits in the State and not on
    // a stack.
    char error[CURL_ERROR_SIZE] = {};
    Clock::time_point started;
    // Set at the blank line that ends the final answer's head. From then on headTimeout no longer
    // counts and `head` may be told to the listener.
    bool headDone = false;
    TransferHead head;
    BodyPlan plan;
    std::optional<Failure> failure; // a failure of ours that ended the exchange
    bool stopped = false;
    QFile file;
    qint64 remaining = 0; // PUT body bytes still to read
    std::unique_ptr<Sha256Stream> digest;
    QByteArray collected;
    // Bytes in the partial file, including those kept from an earlier download, so progress goes
    // on from where it stood.
    qint64 written = 0;
    // The value of `written` last told. It starts at -1 so that an empty file, with `written` at
    // 0, still gets its closing report.
    qint64 reported = -1;
    Clock::time_point lastReport;

    // Runs `fn` on the receiver's thread unless the call is cancelled by then.
    void post(std::function<void(TransferCall::State &)> fn, const std::shared_ptr<State> &self)
    {
        std::lock_guard lock(mutex);
        if (closed)
            return;
        // The queued call holds `self`, which keeps the State alive until it has run.
        QMetaObject::invokeMethod(receiver, [self, fn = std::move(fn)] {
            {
                std::lock_guard lock(self->mutex);
                if (self->closed)
                    return;
            }
            // `closed` is tested a second time above because a cancel may come while the call is
            // queued. The lock is released before `fn` runs, so a listener may itself call
            // cancel() without a deadlock.
            fn(*self);
        }, Qt::QueuedConnection);
    }
};

namespace {

using StatePtr = std::shared_ptr<TransferCall::State>;

// Set once the engine is being destroyed (the end of the program): a handle that goes
// later has nothing left to cancel.
std::atomic<bool> engineGone{false};

class Engine {
public:
    static Engine &instance()
    {
        static Engine engine;
        return engine;
    }

    void start(const StatePtr &state)
    {
        command([this, state] { add(state); });
    }

    void cancel(const StatePtr &state, std::promise<void> *done)
    {
        // `done` lives on the stack of cancelAndWait, which blocks until set_value. It is set
        // after remove(), so the waiter finds the handle gone and the file closed.
        command([this, state, done] {
            remove(*state);
            if (done)
                done->set_value();
        });
    }

private:
    Engine()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        // Several exchanges may share one connection to the server (HTTP/2).
        curl_multi_setopt(multi_, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
        // Started last: run() uses multi_ at once.
        thread_ = std::thread([this] { run(); });
    }

    ~Engine()
    {
        engineGone = true;
        // Sent as a command so that quit_ is written on the transfer thread, and so that the
        // wakeup ends a poll in progress.
        command([this] { quit_ = true; });
        thread_.join();
        // The thread has been joined, so the list may be touched from here. A copy is walked
        // because remove() erases from running_. These exchanges end without an onDone.
        for (const StatePtr &state : std::vector<StatePtr>(running_))
            remove(*state);
        curl_multi_cleanup(multi_);
    }

    void command(std::function<void()> fn)
    {
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(std::move(fn));
        }
        // Ends the wait in curl_multi_poll. Without it a new transfer or a cancel could sit in the
        // queue for up to a second.
        curl_multi_wakeup(multi_);
    }

    void run()
    {
        while (!quit_) {
            std::deque<std::function<void()>> commands;
            {
                std::lock_guard lock(mutex_);
                // Taken out in one swap, so the commands run without the mutex and other threads
                // can queue more meanwhile; those wait for the next pass.
                commands.swap(commands_);
            }
            for (auto &fn : commands)
                fn();
            if (quit_)
                break;
            int active = 0;
            curl_multi_perform(multi_, &active);
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                // The raw pointer is the one add() stored with CURLOPT_PRIVATE; find() turns it
                // back into an owning one.
                TransferCall::State *raw = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
                // Copied before finish(), because the message is no longer valid once its handle
                // is removed.
                const CURLcode code = message->data.result;
                if (const StatePtr state = find(raw))
                    finish(state, code);
            }
            // Checked after the finished exchanges are collected, so one that completed in this
            // pass is not reported as timed out.
            checkDeadlines();
            curl_multi_poll(multi_, nullptr, 0, nextWaitMs(), nullptr);
        }
    }

    StatePtr find(TransferCall::State *raw) const
    {
        for (const StatePtr &state : running_)
            if (state.get() == raw)
                return state;
        return nullptr;
    }

    // The next deadline, and at least a look every second.
    int nextWaitMs() const
    {
        auto wait = std::chrono::milliseconds(1000);
        const auto now = Clock::now();
        for (const StatePtr &state : running_) {
            // A limit of 0 means none, which is also how headTimeout is switched off once the head
            // is in. For example, 400 ms after the start a headTimeout of 1000 ms gives a wait of
            // 600 ms; a limit already passed gives 0, not a negative wait.
            for (const auto limit : {state->request.timeout, state->headDone ? std::chrono::milliseconds(0) : state->request.headTimeout}) {
                if (limit.count() > 0)
                    wait = std::min(wait, std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(state->started + limit - now)));
            }
        }
        return int(wait.count());
    }

    void checkDeadlines()
    {
        const auto now = Clock::now();
        // A copy again, since finish() takes the exchange out of running_.
        for (const StatePtr &state : std::vector<StatePtr>(running_)) {
            const TransferRequest &r = state->request;
            const bool whole = r.timeout.count() > 0 && now >= state->started + r.timeout;
            const bool head = !state->headDone && r.headTimeout.count() > 0 && now >= state->started + r.headTimeout;
            if (whole || head) {
                // When both limits have passed, the one for the whole exchange is named. The code
                // given to finish() below has no effect on the text, because a failure already set
                // goes first.
                state->failure = r.onTimeout.value_or(Failure::timeoutAfter(whole ? r.timeout : r.headTimeout));
                finish(state, CURLE_OPERATION_TIMEDOUT);
            }
        }
    }

    void add(const StatePtr &state)
    {
        TransferCall::State &s = *state;
        {
            // Cancelled while the command was still queued: the exchange is never listed and
            // nothing is sent.
            std::lock_guard lock(s.mutex);
            if (s.closed)
                return;
        }
        s.started = Clock::now();
        s.lastReport = s.started;
        // Listed before the file is checked, because finish() cleans up through remove(), which
        // passes over a state that is not in the list.
        running_.push_back(state);
        const TransferRequest &r = s.request;
        if (!r.bodyFile.isEmpty()) {
            // The body is read straight from the file; one that no longer holds it is
            // a failure of the file, and nothing goes out.
            s.file.setFileName(r.bodyFile);
            if (!s.file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                s.failure = Failure::file(QStringLiteral("Faylni ochib bo'lmadi: %1").arg(s.file.errorString()));
            } else if (s.file.size() < r.bodyOffset + r.bodyLength) {
                s.failure = shrunk();
            } else if (!s.file.seek(r.bodyOffset)) {
                s.failure = readFailure(s.file);
            }
            if (s.failure) {
                finish(state, CURLE_READ_ERROR);
                return;
            }
            s.remaining = r.bodyLength;
        }

        CURL *e = s.easy = curl_easy_init();
        // May be a local: curl copies the strings it is given as options.
        const QByteArray url = r.url.toEncoded();
        curl_easy_setopt(e, CURLOPT_URL, url.constData());
        curl_easy_setopt(e, CURLOPT_PRIVATE, &s);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s.error);
        // Keeps curl from using signals for its timeouts, which do not suit a program with several
        // threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // HTTP/2 is tried over https only; plain http stays with HTTP/1.1.
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
        curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &s);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Engine::onWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);
        if (r.stallTime.count() > 0) {
            // Curl counts this time in whole seconds, so milliseconds are rounded up: 1500 gives
            // 2499 / 1000 = 2. An exchange slower than one byte a second for that long ends with
            // CURLE_OPERATION_TIMEDOUT.
            const long seconds = long(std::max<qint64>(1, (r.stallTime.count() + 999) / 1000));
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, seconds);
        }
        for (const auto &[name, value] : r.headers)
            s.headers = curl_slist_append(s.headers, (name + ": " + value).constData());
        // A name without a value takes out the Expect header that curl adds to larger uploads,
        // which would hold the body back until the server answers 100 or a wait runs out.
        s.headers = curl_slist_append(s.headers, "Expect:");
        // Curl keeps the pointer and not a copy of the list, so the list is freed in remove(),
        // after the handle.
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, s.headers);
        if (r.verb == "PUT") {
            curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, kSendBuffer);
            curl_easy_setopt(e, CURLOPT_READFUNCTION, &Engine::onRead);
            curl_easy_setopt(e, CURLOPT_READDATA, &s);
            curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(r.bodyLength));
        } else if (r.verb != "GET") {
            // Only the verb changes here. No read function is set, so such a request carries no
            // body.
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.verb.constData());
        }
        // Nothing is sent yet: curl_multi_perform, later in the same pass of run(), starts the
        // exchange.
        curl_multi_add_handle(multi_, e);
    }

    // Ends the exchange on the transfer thread; without `code` (cancelled) nothing is told.
    void remove(TransferCall::State &s)
    {
        const auto at = std::find_if(running_.begin(), running_.end(), [&](const StatePtr &p) { return p.get() == &s; });
        // Already ended: a cancel that arrives after finish() does nothing.
        if (at == running_.end())
            return;
        // The list may hold the last reference, and `s` is still used after the erase.
        const StatePtr keep = *at;
        running_.erase(at);
        if (s.easy) {
            curl_multi_remove_handle(multi_, s.easy);
            curl_easy_cleanup(s.easy);
            s.easy = nullptr;
        }
        curl_slist_free_all(s.headers);
        s.headers = nullptr;
        s.file.close();
    }

    void finish(const StatePtr &state, CURLcode code)
    {
        TransferCall::State &s = *state;
        // QFile buffers its writes, so a full disk may show only at this flush. It is done before
        // remove() closes the file, and an earlier failure is kept.
        if (s.plan.kind == BodyPlan::Kind::File && s.file.isOpen() && !s.file.flush() && !s.failure)
            s.failure = writeFailure(s.file);
        // Comes before complete(), because Windows does not let an open file be renamed or
        // removed.
        remove(s);
        TransferOutcome outcome;
        outcome.head = s.head;
        outcome.body = s.plan.kind;
        // Our own failure goes first: when a callback breaks off the exchange, curl's code says
        // only that it was broken off. `stopped` comes next for the same reason, since that ending
        // also reaches here as an error code.
        if (s.failure)
            outcome.failure = s.failure;
        else if (s.stopped)
            ; // the head was all that was wanted
        else if (code == CURLE_OPERATION_TIMEDOUT)
            outcome.failure = Failure::network(QStringLiteral("Aloqa to'xtab qoldi: ma'lumot kelmayapti"));
        else if (code == CURLE_PARTIAL_FILE)
            outcome.failure = Failure::network(QStringLiteral("Aloqa uzildi: fayl to'liq kelmadi"));
        else if (code != CURLE_OK)
            outcome.failure = Failure::network(QString::fromUtf8(s.error[0] ? s.error : curl_easy_strerror(code)));
        if (!outcome.failure && s.headDone && s.plan.kind == BodyPlan::Kind::File)
            outcome.failure = complete(s, outcome.file);
        // Without a finished head, `head` may hold an interim answer or only some of its fields.
        if (outcome.failure && !s.headDone)
            outcome.head = {};
        // What was written is told before the outcome, also when it failed.
        if (s.headDone && s.plan.kind == BodyPlan::Kind::File && s.written != s.reported)
            report(state, true);
        outcome.collected = std::exchange(s.collected, {});
        // Posted last. Queued calls to one receiver are delivered in order, so onDone follows the
        // last progress.
        state->post([outcome](TransferCall::State &self) {
            if (self.listener.onDone)
                self.listener.onDone(outcome);
        }, state);
    }

    // The partial file is whole: its digest is checked and it takes the target's place.
    static std::optional<Failure> complete(TransferCall::State &s, QString &file)
    {
        const QString partial = s.plan.partial;
        if (!QFileInfo::exists(partial)) {
            // An empty body wrote nothing: the file is empty.
            QFile empty(partial);
            if (!empty.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return writeFailure(empty);
        }
        // Tested before the target is touched, so a damaged download leaves the existing file in
        // place.
        if (s.digest && s.digest->finish() != s.plan.sha256) {
            // Bytes that are not the file: nothing of them may be continued.
            QFile::remove(partial);
            return Failure::file(QStringLiteral("Yuklab olingan fayl buzilgan (SHA-256 mos kelmadi). Qaytadan yuklab oling"));
        }
        const QString &target = s.plan.target;
        // QFile::rename does not replace an existing file, so the old one goes first. If the
        // rename then fails, the contents are still in the partial file.
        if (QFileInfo::exists(target) && !QFile::remove(target))
            return Failure::file(QStringLiteral("Eski faylni almashtirib bo'lmadi: %1").arg(target));
        if (!QFile::rename(partial, target))
            return Failure::file(QStringLiteral("Faylni saqlab bo'lmadi: %1").arg(target));
        file = target;
        return std::nullopt;
    }

    void report(const StatePtr &state, bool last)
    {
        TransferCall::State &s = *state;
        const auto now = Clock::now();
        if (!last && now - s.lastReport < TransferThread::kProgressInterval)
            return;
        s.lastReport = now;
        s.reported = s.written;
        // Copied out, because `written` goes on growing on this thread while the call waits in the
        // receiver's queue.
        const qint64 done = s.written;
        const qint64 total = s.plan.total;
        state->post([done, total](TransferCall::State &self) {
            if (self.listener.onProgress)
                self.listener.onProgress(done, total);
        }, state);
    }

    // The head is in: where its body goes.
    std::optional<Failure> openBody(TransferCall::State &s)
    {
        // planBody runs here on the transfer thread, inside curl's header callback, and holds up
        // every running exchange until it returns.
        s.plan = s.request.planBody ? s.request.planBody(s.head) : BodyPlan{};
        if (s.plan.kind != BodyPlan::Kind::File)
            return std::nullopt;
        QFile &file = s.file;
        file.setFileName(s.plan.partial);
        // ReadWrite for a continued file, since WriteOnly alone would empty it and the digest has
        // to read the kept bytes.
        if (!file.open(s.plan.append ? QIODevice::ReadWrite : QIODevice::WriteOnly | QIODevice::Truncate))
            return writeFailure(file);
        if (!s.plan.sha256.isEmpty())
            s.digest = std::make_unique<Sha256Stream>();
        if (s.plan.append) {
            // The kept bytes go into the digest first, so that at the end it covers the whole file
            // and not just the part received now.
            if (s.digest && !s.digest->addFile(file, s.plan.keep))
                return readFailure(file);
            // Bytes beyond `keep` are cut off: a partial of 1000 with `keep` at 900 becomes 900
            // bytes long, and writing goes on from there. The seek is needed because hashing has
            // moved the position.
            if (!file.resize(s.plan.keep) || !file.seek(s.plan.keep))
                return writeFailure(file);
        }
        s.written = s.plan.append ? s.plan.keep : 0;
        return std::nullopt;
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *user)
    {
        auto &s = *static_cast<TransferCall::State *>(user);
        const size_t length = size * count;
        const QByteArray line = QByteArray(data, qsizetype(length)).trimmed();
        if (line.startsWith("HTTP/")) {
            // Each status line starts afresh, so no field of an interim answer is carried into the
            // real one.
            s.head = {};
            // The second word is the status: "HTTP/1.1 206 Partial Content" gives 206. A line
            // without one gives 0, which counts as interim below.
            s.head.status = line.split(' ').value(1).toInt();
            return length;
        }
        if (!line.isEmpty()) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) {
                // Header names are not case-sensitive, and HTTP/2 sends them in lower case.
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-type")
                    s.head.contentType = value;
                else if (name == "content-length")
                    s.head.contentLength = value.toLongLong();
                else if (name == "content-range")
                    s.head.contentRange = value;
            }
            return length;
        }
        if (s.head.status < 200 || s.headDone)
            return length; // an interim answer's end; the real one follows
        s.headDone = true;
        Engine &engine = instance();
        if (std::optional<Failure> failure = engine.openBody(s)) {
            s.failure = std::move(failure);
            // A count other than `length` makes curl end the exchange with an error; finish() then
            // reads `failure` or `stopped` to learn why.
            return 0;
        }
        if (s.plan.kind == BodyPlan::Kind::Stop) {
            s.stopped = true;
            return 0;
        }
        if (s.plan.kind == BodyPlan::Kind::File) {
            const StatePtr state = engine.find(&s);
            // Posted before the first body byte is written, so onStreaming comes ahead of every
            // onProgress.
            state->post([head = s.head, plan = s.plan](TransferCall::State &self) {
                if (self.listener.onStreaming)
                    self.listener.onStreaming(head, plan);
            }, state);
        }
        return length;
    }

    static size_t onWrite(char *data, size_t size, size_t count, void *user)
    {
        auto &s = *static_cast<TransferCall::State *>(user);
        const size_t length = size * count;
        Engine &engine = instance();
        if (s.plan.kind == BodyPlan::Kind::File) {
            if (s.file.write(data, qint64(length)) != qint64(length)) {
                s.failure = writeFailure(s.file);
                return 0;
            }
            if (s.digest)
                s.digest->add(data, qint64(length));
            s.written += qint64(length);
            engine.report(engine.find(&s), false);
            return length;
        }
        QByteArray &collected = s.collected;
        // Tested before the append, so the collected body never grows past the limit.
        if (collected.size() + qsizetype(length) > kMaxCollected) {
            s.failure = Failure::network(QStringLiteral("Server javobi juda katta"));
            return 0;
        }
        collected.append(data, qsizetype(length));
        return length;
    }

    static size_t onRead(char *buffer, size_t size, size_t count, void *user)
    {
        auto &s = *static_cast<TransferCall::State *>(user);
        // Capped by what is left of the range, so a longer file is not sent to its end. With 100
        // bytes remaining and a large buffer, this call gives 100 and the next returns 0, which
        // ends the body.
        const qint64 want = std::min<qint64>(qint64(size * count), s.remaining);
        if (want <= 0)
            return 0;
        const qint64 got = s.file.read(buffer, want);
        // The file ended while bytes are still owed. Returning 0 would look like the normal end of
        // the body, so the exchange is aborted.
        if (got <= 0) {
            s.failure = got < 0 ? readFailure(s.file) : shrunk();
            return CURL_READFUNC_ABORT;
        }
        s.remaining -= got;
        return size_t(got);
    }

    CURLM *multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::deque<std::function<void()>> commands_;
    bool quit_ = false; // transfer thread only
    // Owns each State while curl holds raw pointers to it; only remove() takes one out.
    std::vector<StatePtr> running_;
};

} // namespace

// Returns without waiting. On the receiver's thread no listener call follows, but the transfer
// thread may still write to the file until the queued command runs.
void TransferCall::cancel()
{
    if (!state_)
        return;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed)
            return;
        state_->closed = true;
    }
    if (!engineGone)
        Engine::instance().cancel(state_, nullptr);
}

// For a caller that needs the file closed on return. It must not run on the transfer thread, which
// would then wait for itself.
void TransferCall::cancelAndWait()
{
    if (!state_)
        return;
    {
        std::lock_guard lock(state_->mutex);
        // Unlike cancel(), this does not return when the call is already closed: the command of an
        // earlier cancel() may still be queued, and the wait has to cover it.
        state_->closed = true;
    }
    if (engineGone)
        return;
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    Engine::instance().cancel(state_, &done);
    finished.wait();
}

std::unique_ptr<TransferCall> TransferThread::start(TransferRequest request, QObject *receiver, TransferListener listener)
{
    auto state = std::make_shared<TransferCall::State>();
    state->receiver = receiver;
    state->listener = std::move(listener);
    state->request = std::move(request);
    // The State is filled completely before it is handed over; afterwards the request belongs to
    // the transfer thread.
    Engine::instance().start(state);
    return std::make_unique<TransferCall>(state);
}

// Copies the URL and headers out of the transport's request, so the transfer thread never has to
// touch the transport. The body, the limits and planBody are left for the caller to set.
TransferRequest TransferThread::requestFor(const Transport &transport, const QByteArray &verb, const QString &path)
{
    TransferRequest r;
    r.verb = verb;
    const QNetworkRequest request = transport.authedRequest(path);
    r.url = request.url();
    for (const QByteArray &name : request.rawHeaderList())
        r.headers.append(qMakePair(name, request.rawHeader(name)));
    return r;
}
