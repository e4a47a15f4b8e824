#pragma once

#include "core/task.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// Where the session token (and each user's key of kept answers) lives between runs.
// These are secrets: they go to the operating system's credential store and never to
// a plain file or a log.
class SecretStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The secret stored under `name`, or nothing when none is stored.
    virtual Task<std::optional<QString>> readSecret(const QString &name) = 0;
    // Stores a secret; an empty one removes the stored one.
    virtual Task<void> writeSecret(const QString &name, const QString &secret) = 0;

    Task<std::optional<QString>> readToken() { return readSecret(QStringLiteral("token")); }
    Task<void> writeToken(const QString &token) { return writeSecret(QStringLiteral("token"), token); }
    // False once the store found no credential store: the token then lives for this run only.
    virtual bool isPersistent() const = 0;

signals:
    // Emitted once, when the store falls back to keeping the token in memory.
    void persistenceLost();
};

// Keeps the token in memory only. Tests use it in place of the OS store (so it counts as
// persistent for as long as it lives), and the keychain store falls back to it.
class MemorySecretStore : public SecretStore {
    Q_OBJECT
public:
    using SecretStore::SecretStore;

    Task<std::optional<QString>> readSecret(const QString &name) override;
    Task<void> writeSecret(const QString &name, const QString &secret) override;
    bool isPersistent() const override { return true; }

private:
    QHash<QString, QString> secrets_;
};

// The OS credential store through QtKeychain, with the insecure fallback switched off.
// When no credential store answers (none installed, no session bus, a locked store
// that never replies) the token is kept in memory for this run and persistenceLost()
// is emitted once.
class KeychainSecretStore : public SecretStore {
    Q_OBJECT
public:
    explicit KeychainSecretStore(QString service, QObject *parent = nullptr);

    Task<std::optional<QString>> readSecret(const QString &name) override;
    Task<void> writeSecret(const QString &name, const QString &secret) override;
    bool isPersistent() const override { return !fallback_; }

    // How long a keychain job may take before the store is treated as unreachable.
    void setJobTimeout(std::chrono::milliseconds timeout) { jobTimeout_ = timeout; }

private:
    void fallBack();

    QString service_;
    bool fallback_ = false;
    MemorySecretStore memory_;
    std::chrono::milliseconds jobTimeout_{8000};
};
