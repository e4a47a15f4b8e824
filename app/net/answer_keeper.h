#pragma once

// AnswerKeeper: the last good answer of each page's GET, kept on disk so that a page
// can still be read when the lab cannot be reached.
//
// Each entry is sealed (core/sealed_box.h) with the user's own key, and bound to the
// server, the user, the address it answers and the time it was kept: an entry that
// was changed, cut short, moved to another user, server or address, or that meets
// another key, does not open and is deleted unread. Entries live in a folder per server
// and user, under names that are hashes (an address may name a patient); the whole
// folder is held under a size bound, the least recently used entries going first.
//
// Keeping is on only while an owner with a key is set; without one nothing reaches
// the disk. Every disk operation runs, in the order asked, on one thread of its own.

#include "core/task.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QThreadPool;

class AnswerKeeper : public QObject {
    Q_OBJECT
public:
    struct Kept {
        QByteArray body;
        QDateTime savedAt;
    };

    static constexpr qint64 kDefaultLimit = 64 * 1024 * 1024;

    explicit AnswerKeeper(QString folder, QObject *parent = nullptr);
    ~AnswerKeeper() override;

    // Entries are kept for (server, user) sealed with `key`; an empty key turns keeping off.
    void setOwner(const QUrl &server, const QString &user, const QByteArray &key);
    // Keeping off: nothing is kept or recalled until the next owner.
    void clearOwner();
    bool isOn() const { return !key_.isEmpty(); }

    // Keeps `body` as the answer to `path`, replacing an older one.
    void keep(const QString &path, const QByteArray &body);
    // The kept answer to `path`, or nothing.
    Task<std::optional<Kept>> recall(const QString &path);
    // Deletes every entry of (server, user), the current owner's when not given, and
    // of the current owner keeping stops too.
    void forget(const QUrl &server, const QString &user);
    void forgetOwner();

    void setLimit(qint64 bytes) { limit_ = bytes; }
    QString folder() const { return folder_; }
    // Settles once every disk operation asked so far has run (tests, sign-out).
    Task<void> flushed();

    // The folder of (server, user)'s entries, below folder().
    static QString ownerFolderName(const QUrl &server, const QString &user);

private:
    QString folder_;
    QUrl server_;
    QString user_;
    QByteArray key_;
    qint64 limit_ = kDefaultLimit;
    QPointer<QThreadPool> disk_;
};
