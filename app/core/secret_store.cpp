/*
 * Stores named secrets in the system's keychain and switches to memory for good at the first sign
 * that it is unreachable. Each keychain call becomes a job run by runJob, whose outcome settles a
 * task; a keychain error or time-out is never passed on as a rejection. Once fallback_ is set,
 * reads and writes go straight to memory_, which starts empty, so secrets kept earlier in the
 * keychain read as not stored.
 */
#include "core/secret_store.h"

#include <qt6keychain/keychain.h>

#include <QTimer>

Task<std::optional<QString>> MemorySecretStore::readSecret(const QString &name)
{
    const auto found = secrets_.constFind(name);
    return Task<std::optional<QString>>::resolved(found == secrets_.cend() ? std::nullopt
                                                                          : std::optional<QString>(*found));
}

Task<void> MemorySecretStore::writeSecret(const QString &name, const QString &secret)
{
    if (secret.isEmpty())
        secrets_.remove(name);
    else
        secrets_.insert(name, secret);
    return Task<void>::resolved();
}

KeychainSecretStore::KeychainSecretStore(QString service, QObject *parent)
    : SecretStore(parent), service_(std::move(service))
{
}

void KeychainSecretStore::fallBack()
{
    if (fallback_)
        return;
    // Set before the signal, so a slot that calls the store again already reaches memory_ and
    // cannot trigger a second signal.
    fallback_ = true;
    emit persistenceLost();
}

namespace {

// Runs one keychain job with a time limit; `onDone` gets the job, or null on time-out.
template <class OnDone>
void runJob(QKeychain::Job *job, QObject *context, std::chrono::milliseconds limit, OnDone onDone)
{
    // The job has to outlive its finished signal until onDone has read the result, so deletion is
    // left to the handlers below.
    job->setAutoDelete(false);
    // As a child of the job, the timer is deleted with it.
    auto *guard = new QTimer(job);
    guard->setSingleShot(true);
    // Shared by both handlers, so whichever runs first settles the outcome and the other does
    // nothing.
    auto finished = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, context, [job, finished, onDone](QKeychain::Job *) mutable {
        if (*finished)
            return;
        *finished = true;
        onDone(job);
        job->deleteLater();
    });
    QObject::connect(guard, &QTimer::timeout, context, [job, finished, onDone]() mutable {
        if (*finished)
            return;
        *finished = true;
        onDone(nullptr);
        // The job may still answer later; it is deleted with its parent-less self then.
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
    });
    guard->start(limit);
    job->start();
}

bool storeUnreachable(QKeychain::Error error)
{
    // A missing entry is a normal answer from a working store: a read then finds nothing, and
    // removing an absent secret succeeds.
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

} // namespace

Task<std::optional<QString>> KeychainSecretStore::readSecret(const QString &name)
{
    if (fallback_)
        return memory_.readSecret(name);
    TaskSource<std::optional<QString>> source;
    auto *job = new QKeychain::ReadPasswordJob(service_);
    job->setInsecureFallback(false);
    job->setKey(name);
    runJob(job, this, jobTimeout_, [this, source](QKeychain::Job *finished) {
        // After a time-out the job is null, and the cast keeps it null for the check below.
        auto *read = static_cast<QKeychain::ReadPasswordJob *>(finished);
        if (!read || storeUnreachable(read->error())) {
            fallBack();
            // The caller sees the same result as for a secret that was never stored; only
            // isPersistent() and the signal tell them apart.
            source.resolve(std::nullopt);
        } else if (read->error() == QKeychain::EntryNotFound) {
            source.resolve(std::nullopt);
        } else {
            source.resolve(read->textData());
        }
    });
    return source.task();
}

Task<void> KeychainSecretStore::writeSecret(const QString &name, const QString &token)
{
    if (fallback_)
        return memory_.writeSecret(name, token);
    TaskSource<void> source;
    QKeychain::Job *job = nullptr;
    if (token.isEmpty()) {
        auto *remove = new QKeychain::DeletePasswordJob(service_);
        remove->setKey(name);
        job = remove;
    } else {
        auto *write = new QKeychain::WritePasswordJob(service_);
        write->setKey(name);
        write->setTextData(token);
        job = write;
    }
    job->setInsecureFallback(false);
    runJob(job, this, jobTimeout_, [this, source, name, token](QKeychain::Job *finished) {
        if (!finished || storeUnreachable(finished->error())) {
            fallBack();
            // The secret that did not reach the keychain is kept for this run, so a later read
            // finds it; an empty one removes the entry from memory_.
            memory_.writeSecret(name, token);
        }
        source.resolve();
    });
    return source.task();
}
