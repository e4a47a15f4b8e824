#pragma once

// SingleInstance: one running program per user. Two sessions side by side would fight
// over the stored token and resume the same unfinished transfers twice.
//
// The first start listens on a local socket whose name belongs to the user (in the
// user's runtime folder); a later start connects to it, asks it to raise its window
// ("raise"), and ends. A socket file left behind by a crash answers nobody: the
// connection is refused, the file is removed and this start becomes the first.
//
//   auto *instance = new SingleInstance(SingleInstance::defaultName(), &app);
//   instance->claim().then(&app, [](bool first) { first ? start() : quit(); }, ...);

#include "core/task.h"

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name, QObject *parent = nullptr);

    // The socket of the user running the program: "zorvel.socket" in the user's runtime
    // folder (only its owner may use it).
    static QString defaultName();

    // True when this process is the first (it now listens and emits raiseRequested when
    // another start asks), false when a running one answered and was asked to raise its
    // window. Never fails: when the socket cannot be made the program runs anyway.
    // `patience` bounds the wait for a running one that accepts the connection but
    // never takes the message.
    Task<bool> claim(std::chrono::milliseconds patience = std::chrono::milliseconds(2000));

    bool isListening() const;
    QString name() const { return name_; }

signals:
    void raiseRequested();

private:
    void tryConnect(TaskSource<bool> answer, std::chrono::milliseconds patience, int attempt);
    bool listen(bool removeStale);

    QString name_;
    QLocalServer *server_ = nullptr;
};
