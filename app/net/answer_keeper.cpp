/*
 * Keeps server answers on disk, sealed with the owner's key, one file per owner and path. The
 * caller's side works out names and copies the owner's data; sealing, reading and deleting then
 * run as jobs on a pool of one thread, in the order they were asked for. An entry is bound to its
 * owner, path and time, so it opens only for the same three and the same key. Each successful
 * write is followed by a trim of the whole folder, which goes by the file times that recall
 * refreshes.
 */
#include "net/answer_keeper.h"

#include "core/background.h"
#include "core/sealed_box.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr char kMagic[4] = {'Z', 'K', 'A', '1'};
// The mark, then the time of keeping as 8 big-endian bytes. The time is readable but also part of
// the associated data, so a changed one makes the opening fail.
constexpr int kHeaderBytes = 4 + 8;

QByteArray hashHex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

// The same user name on two servers gives two owners, while a trailing slash on the server's
// address makes no difference.
QByteArray ownerText(const QUrl &server, const QString &user)
{
    return server.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash).toUtf8() + '\n' + user.toUtf8();
}

// What a sealed entry is bound to: its owner, its address and the time it was kept.
QByteArray associatedData(const QByteArray &owner, const QString &path, qint64 savedAt)
{
    QByteArray time(8, Qt::Uninitialized);
    qToBigEndian(savedAt, time.data());
    return QByteArrayLiteral("zorvel kept answer\n") + owner + '\n' + path.toUtf8() + '\n' + time;
}

struct Entry {
    QString file;
    QByteArray associatedOwner;
    QString path;
};

// Deletes the least recently used files of `folder` until it holds at most `limit` bytes.
void holdUnder(const QString &folder, qint64 limit)
{
    struct Found {
        QString path;
        qint64 size;
        QDateTime used;
    };
    std::vector<Found> files;
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        files.push_back({info.filePath(), info.size(), info.lastModified()});
        total += info.size();
    }
    if (total <= limit)
        return;
    // Oldest first. With a limit of 100 and files of 50, 40 and 30 from the oldest on, the total
    // of 120 falls to 70 after one removal and the loop stops.
    std::sort(files.begin(), files.end(), [](const Found &a, const Found &b) { return a.used < b.used; });
    for (const Found &f : files) {
        if (total <= limit)
            break;
        // A file that cannot be removed still counts, so the next one goes in its place.
        if (QFile::remove(f.path))
            total -= f.size;
    }
}

} // namespace

AnswerKeeper::AnswerKeeper(QString folder, QObject *parent)
    : QObject(parent), folder_(std::move(folder)),
      // Owned by the application too, so that its thread ends with it rather than at
      // exit, when the keeper of the one Api still lives.
      disk_(new QThreadPool(QCoreApplication::instance()))
{
    // One thread: a recall sees every keep asked before it, a forget every write.
    disk_->setMaxThreadCount(1);
}

AnswerKeeper::~AnswerKeeper()
{
    delete disk_.data(); // waits for what it was asked to do
}

QString AnswerKeeper::ownerFolderName(const QUrl &server, const QString &user)
{
    // The first 32 of the hash's 64 hex digits, which keeps the server and user names out of the
    // folder's name.
    return QString::fromLatin1(hashHex(ownerText(server, user)).left(32));
}

void AnswerKeeper::setOwner(const QUrl &server, const QString &user, const QByteArray &key)
{
    server_ = server;
    user_ = user;
    // A key of the wrong length is stored as an empty one.
    key_ = key.size() == SealedBox::kKeyBytes ? key : QByteArray();
}

void AnswerKeeper::clearOwner()
{
    server_.clear();
    user_.clear();
    key_.clear();
}

void AnswerKeeper::keep(const QString &path, const QByteArray &body)
{
    if (!isOn())
        return;
    const QByteArray owner = ownerText(server_, user_);
    // recall must build this name in exactly the same way, or it would miss the entry.
    const QString file = QDir(folder_).filePath(ownerFolderName(server_, user_) + QLatin1Char('/')
                                                + QString::fromLatin1(hashHex(owner + '\n' + path.toUtf8())));
    const qint64 savedAt = QDateTime::currentMSecsSinceEpoch();
    if (!disk_)
        return;
    // Everything is captured by value: the job may run after the owner has changed, and it must
    // not touch the members from the other thread.
    disk_->start([file, owner, path, body, key = key_, savedAt, folder = folder_, limit = limit_] {
        const QByteArray box = SealedBox::seal(key, body, associatedData(owner, path, savedAt));
        if (box.isEmpty())
            return;
        QByteArray header(kHeaderBytes, Qt::Uninitialized);
        std::copy(std::begin(kMagic), std::end(kMagic), header.begin());
        qToBigEndian(savedAt, header.data() + 4);
        QDir().mkpath(QFileInfo(file).path());
        // QSaveFile replaces the old entry only on commit, so a failed write leaves the earlier
        // answer in place.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(header) != header.size() || out.write(box) != box.size()
            || !out.commit())
            return;
        // Runs after the commit, so the new file counts towards the limit too; the folder is that
        // of all owners.
        holdUnder(folder, limit);
    });
}

Task<std::optional<AnswerKeeper::Kept>> AnswerKeeper::recall(const QString &path)
{
    using Result = std::optional<Kept>;
    if (!isOn() || !disk_)
        return Task<Result>::resolved(std::nullopt);
    const QByteArray owner = ownerText(server_, user_);
    const QString file = QDir(folder_).filePath(ownerFolderName(server_, user_) + QLatin1Char('/')
                                                + QString::fromLatin1(hashHex(owner + '\n' + path.toUtf8())));
    return runInBackground<Result>(
        [file, owner, path, key = key_]() -> WorkResult<Result> {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
                return Result();
            const QByteArray all = in.readAll();
            // Closed before the checks below, as some systems refuse to remove an open file.
            in.close();
            // The length is checked before the 8 bytes of the time are read from offset 4.
            if (all.size() < kHeaderBytes || !all.startsWith(QByteArrayView(kMagic, 4))) {
                QFile::remove(file);
                return Result();
            }
            const qint64 savedAt = qFromBigEndian<qint64>(all.constData() + 4);
            std::optional<QByteArray> body =
                SealedBox::open(key, all.mid(kHeaderBytes), associatedData(owner, path, savedAt));
            if (!body) {
                QFile::remove(file); // changed, foreign or under another key: never read
                return Result();
            }
            // Marks it as used, for the size bound.
            QFile touch(file);
            // ExistingOnly keeps this from creating an empty file if the entry has gone meanwhile.
            // Only the file's time changes; the time returned is the one in the header.
            if (touch.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
                touch.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
            return Result(Kept{std::move(*body), QDateTime::fromMSecsSinceEpoch(savedAt)});
        },
        disk_);
}

void AnswerKeeper::forget(const QUrl &server, const QString &user)
{
    // Worked out before clearOwner: forgetOwner passes server_ and user_ themselves, and these may
    // be references to what is about to be emptied.
    const QString dir = QDir(folder_).filePath(ownerFolderName(server, user));
    if (server == server_ && user == user_)
        clearOwner();
    // Queued behind the writes already asked for, so none of them can bring the folder back
    // afterwards.
    if (disk_)
        disk_->start([dir] { QDir(dir).removeRecursively(); });
}

void AnswerKeeper::forgetOwner()
{
    if (!server_.isEmpty() || !user_.isEmpty())
        forget(server_, user_);
}

Task<void> AnswerKeeper::flushed()
{
    if (!disk_)
        return Task<void>::resolved();
    // An empty job on the single thread: its turn comes only when all the work queued before it is
    // done.
    return runInBackground<std::monostate>([]() -> WorkResult<std::monostate> { return std::monostate{}; }, disk_)
        .map<void>(this, [](const std::monostate &) {});
}
