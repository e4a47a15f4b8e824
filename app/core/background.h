#pragma once

// Work that would stall the event loop (hashing a large file, reading a chunk of it)
// runs on the shared thread pool. Its result is posted back to the GUI thread before
// the task settles: tasks are settled on the GUI thread only.

#include "core/task.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <utility>
#include <variant>

// What a piece of background work produces: its value or why it failed.
template <class T>
using WorkResult = std::variant<T, Failure>;

// Work that may take seconds (hashing a whole file of several GB) gets a pool of its
// own, so that the shared pool stays free for the short jobs a page waits on.
QThreadPool *longWorkPool();

// Writes of downloads: a pool of their own, so that a disk that holds a write back
// never delays hashing or a page's short jobs.
QThreadPool *fileWritePool();

// `work` runs once on a thread of `pool` and returns WorkResult<T>; it must not touch
// objects that live on the GUI thread.
template <class T, class Work>
Task<T> runInBackground(Work work, QThreadPool *pool = QThreadPool::globalInstance())
{
    TaskSource<T> source;
    QObject *home = QCoreApplication::instance();
    pool->start([source, home, work = std::move(work)]() mutable {
        WorkResult<T> result = work();
        QMetaObject::invokeMethod(
            home,
            [source, result = std::move(result)]() mutable {
                if (const Failure *failure = std::get_if<Failure>(&result))
                    source.reject(*failure);
                else
                    source.resolve(std::move(std::get<T>(result)));
            },
            Qt::QueuedConnection);
    });
    return source.task();
}
