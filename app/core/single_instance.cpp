#include "core/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {
const QByteArray kRaise = QByteArrayLiteral("raise\n");
}

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), name_(std::move(name)) {}

QString SingleInstance::defaultName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/zorvel-") + qEnvironmentVariable("USER");
    return QDir(folder).filePath(QStringLiteral("zorvel.socket"));
}

bool SingleInstance::isListening() const
{
    return server_ && server_->isListening();
}

Task<bool> SingleInstance::claim(std::chrono::milliseconds patience)
{
    TaskSource<bool> answer;
    tryConnect(answer, patience, 0);
    return answer.task();
}

void SingleInstance::tryConnect(TaskSource<bool> answer, std::chrono::milliseconds patience, int attempt)
{
    auto *socket = new QLocalSocket(this);
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    auto over = std::make_shared<bool>(false); // this attempt has been decided
    auto becomeFirst = [this, socket, answer, patience, attempt, over] {
        if (*over || answer.isSettled())
            return;
        *over = true;
        socket->abort();
        socket->deleteLater();
        // The first time, a socket file in place may belong to a start that began
        // listening a moment ago: ask again before taking the file as left by a crash.
        if (listen(attempt > 0) || attempt > 0) {
            answer.resolve(true);
            return;
        }
        tryConnect(answer, patience, attempt + 1);
    };
    connect(socket, &QLocalSocket::connected, socket, [socket] { socket->write(kRaise); });
    connect(socket, &QLocalSocket::bytesWritten, socket, [socket, answer, timer, over] {
        if (*over || socket->bytesToWrite() > 0 || answer.isSettled())
            return;
        *over = true;
        timer->stop();
        socket->disconnectFromServer();
        socket->deleteLater();
        answer.resolve(false);
    });
    // Nobody listens (no file, or a file left by a crash): this start is the first.
    // Queued: the socket may report the refusal from inside connectToServer.
    connect(socket, &QLocalSocket::errorOccurred, socket, becomeFirst, Qt::QueuedConnection);
    connect(timer, &QTimer::timeout, socket, becomeFirst);
    timer->start(patience);
    socket->connectToServer(name_);
}

bool SingleInstance::listen(bool removeStale)
{
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *peer = server_->nextPendingConnection()) {
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                    while (peer->canReadLine()) {
                        if (peer->readLine() == kRaise)
                            emit raiseRequested();
                    }
                });
            }
        });
    }
    QDir().mkpath(QFileInfo(name_).absolutePath());
    if (server_->listen(name_))
        return true;
    if (removeStale && server_->serverError() == QAbstractSocket::AddressInUseError) {
        // A file that nobody answered on twice: left by a crash.
        QLocalServer::removeServer(name_);
        if (server_->listen(name_))
            return true;
    }
    return false;
}
