/*
 * Appends events to one process-wide log, each as a single timestamped line. The limits set by
 * open() stay in the shared state, where write() checks them before a line and rotates the files
 * when it would not fit. request() only formats its line and hands it to write(), so scrubbing
 * happens in one place. The state has no lock, so calls must come from one thread at a time.
 */
#include "core/app_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

namespace {

struct LogState {
    std::unique_ptr<QFile> file;
    QString directory;
    qint64 maxBytes = AppLog::kDefaultMaxBytes;
    int files = AppLog::kDefaultFiles;
    bool console = false;
};

LogState &state()
{
    static LogState s;
    return s;
}

QString baseName()
{
    return QStringLiteral("zorvel.log");
}

QString numbered(const QString &path, int n)
{
    return n == 0 ? path : QStringLiteral("%1.%2").arg(path).arg(n);
}

// On failure the file pointer goes back to null, which is how write() and filePath() tell that no
// log is open.
bool openCurrent()
{
    LogState &s = state();
    s.file = std::make_unique<QFile>(QDir(s.directory).filePath(baseName()));
    if (!s.file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        s.file.reset();
        return false;
    }
    s.file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// zorvel.log -> .1 -> .2 …, the oldest dropped.
void rotate()
{
    LogState &s = state();
    const QString path = s.file->fileName();
    s.file->close();
    s.file.reset();
    // With files = 3 this removes .2, then the loop moves .1 to .2 and the live file to .1. The
    // oldest goes first because QFile::rename does not overwrite an existing target. With files =
    // 1 this removes the live file itself and the loop does not run.
    QFile::remove(numbered(path, s.files - 1));
    for (int n = s.files - 2; n >= 0; --n)
        QFile::rename(numbered(path, n), numbered(path, n + 1));
    openCurrent();
}

} // namespace

namespace AppLog {

bool open(const QString &directory, qint64 maxBytes, int files)
{
    close();
    LogState &s = state();
    s.directory = directory;
    // Floors: at least 1024 bytes per file and at least the live file itself.
    s.maxBytes = qMax<qint64>(1024, maxBytes);
    s.files = qMax(1, files);
    if (!QDir().mkpath(directory))
        return false;
    return openCurrent();
}

void close()
{
    state().file.reset();
}

QString defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("logs"));
}

QString filePath()
{
    const LogState &s = state();
    return s.file ? QDir::toNativeSeparators(s.file->fileName()) : QString();
}

void setConsole(bool on)
{
    state().console = on;
}

QString scrub(const QString &text)
{
    static const QRegularExpression query(QStringLiteral(R"(\?\S*)"));
    static const QRegularExpression bearer(QStringLiteral(R"((bearer\s+)\S+)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression secret(
        QStringLiteral(R"(((?:token|password|parol|code|kod)["']?\s*[:=]\s*["']?)[^"'\s,&}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString clean = text;
    // A query is cut from its question mark to the next white space.
    clean.replace(query, QString());
    clean.replace(bearer, QStringLiteral("\\1***"));
    // The captured label is put back and only the value masked: "token=abc" becomes "token=***".
    clean.replace(secret, QStringLiteral("\\1***"));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return clean;
}

void write(const QString &topic, const QString &text)
{
    LogState &s = state();
    if (!s.file && !s.console)
        return;
    const QByteArray line = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char(' ')
                             + topic + QLatin1Char(' ') + scrub(text) + QLatin1Char('\n'))
                                .toUtf8();
    if (s.console) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    if (!s.file)
        return;
    // With maxBytes 1024 and 1000 bytes written, a 24-byte line still fits and a 25-byte one
    // rotates. An empty file takes a line of any length, as rotating would gain no room.
    if (s.file->size() > 0 && s.file->size() + line.size() > s.maxBytes) {
        rotate();
        if (!s.file)
            return;
    }
    s.file->write(line);
    s.file->flush();
}

void request(const QByteArray &verb, const QString &path, int status, qint64 milliseconds, const QString &failure)
{
    const QString outcome = status > 0 ? QString::number(status) : QStringLiteral("failed: %1").arg(failure);
    write(QStringLiteral("http"),
          QStringLiteral("%1 %2 %3 %4 ms").arg(QString::fromLatin1(verb), path, outcome).arg(milliseconds));
}

} // namespace AppLog
