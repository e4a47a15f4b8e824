#pragma once

// Helpers shared by the transfer tests: file contents, open-handle checks and a
// recorder for progress and status callbacks.

#include "transfer.h"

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
