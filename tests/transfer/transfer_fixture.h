#pragma once

// Helpers shared by the transfer tests: file contents, open-handle checks and a
// recorder for progress and status callbacks.

#include "test_env.h"
#include "transfer/transfer.h"

#include <QEventLoop>
#include <QTimer>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

namespace transfertest {

// Reproducible bytes that differ at every offset of a chunk (no repeating blocks).
QByteArray pattern(qint64 size, quint32 seed = 1);
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
QString sha256Hex(const QByteArray &bytes);
// How many descriptors of this process point at `path` (Linux /proc).
int openHandles(const QString &path);

// testenv::await for transfers: they hop between the event loop, pool threads and
// Qt's network thread many times, and await's 10 ms polling pauses would stretch
// every hop; a running loop serves each at once.
template <class T>
testenv::Outcome<T> awaitTransfer(Task<T> task, int ms = 20000)
{
    QObject context;
    QEventLoop loop;
    testenv::Outcome<T> outcome;
    task.then(&context, [&](const T &v) { outcome.value = v; loop.quit(); },
              [&](const Failure &f) { outcome.failure = f; loop.quit(); });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    if (!outcome.value && !outcome.failure)
        outcome.failure = Failure::network(QStringLiteral("test: the task did not settle"));
    return outcome;
}

// Stands for the caller's page: records what the callbacks report.
class CallbackLog : public QObject {
    Q_OBJECT
public:
    QList<QPair<qint64, qint64>> progress;
    QStringList statuses;

    TransferProgress progressFn()
    {
        return [this](qint64 done, qint64 total) { progress.append({done, total}); };
    }
    TransferStatus statusFn()
    {
        return [this](const QString &text) { statuses.append(text); };
    }
};

} // namespace transfertest
