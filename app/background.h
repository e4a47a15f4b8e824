#pragma once

// Work that would stall the event loop (hashing a large file, reading a chunk of it)
// runs on the shared thread pool. Its result is posted back to the GUI thread before
// the task settles: tasks are settled on the GUI thread only.

#include "task.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <utility>
#include <variant>

// What a piece of background work produces: its value or why it failed.
template <class T>
using WorkResult = std::variant<T, Failure>;

// `work` runs once on a pool thread and returns WorkResult<T>; it must not touch
// objects that live on the GUI thread.
template <class T, class Work>
Task<T> runInBackground(Work work)
{
    TaskSource<T> source;
    QObject *home = QCoreApplication::instance();
    QThreadPool::globalInstance()->start([source, home, work = std::move(work)]() mutable {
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
