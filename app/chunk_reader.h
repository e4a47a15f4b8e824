#pragma once

// ChunkReader: reads pieces of one file for an upload on a pool thread, so that a
// slow disk never stalls the event loop, and keeps one piece read ahead: the next
// chunk is read while the current one is on the wire, and is ready when the server
// answers. One read runs at a time; a piece read ahead at an offset the server did
// not ask for is dropped. The file stays open until close(), which waits for a
// running read to end first.

#include "task.h"

#include <QFile>
#include <QObject>

#include <memory>
#include <optional>
#include <variant>

class ChunkReader : public QObject {
public:
    explicit ChunkReader(QObject *parent = nullptr);
    ~ChunkReader() override;

    // Opens the file; a failure says why.
    std::optional<Failure> open(const QString &path);
    // Exactly `length` bytes at `offset`; fails when they cannot be read.
    Task<QByteArray> piece(qint64 offset, qint64 length);
    // Starts reading a piece that piece() will probably ask for next.
    void readAhead(qint64 offset, qint64 length);
    // Closes the file as soon as no read runs; the task settles once it is closed.
    Task<void> close();

private:
    struct Read {
        qint64 offset = 0;
        qint64 length = 0;
        std::optional<std::variant<QByteArray, Failure>> result; // set once the read ended
    };

    void start(qint64 offset, qint64 length);
    void serve();
    void closeNow();

    std::unique_ptr<QFile> file_;
    std::optional<Read> read_;                 // running, or finished and not yet taken
    bool running_ = false;
    std::optional<std::pair<qint64, qint64>> wanted_; // what piece() waits for
    TaskSource<QByteArray> wantedSource_;
    std::optional<TaskSource<void>> closing_;
};
