#pragma once

#include "core/task.h"

#include <QObject>
#include <QPointer>

#include <utility>

// Callbacks into a caller that may close while the work it started goes on (a page
// that is left during a transfer). A call goes through only while the caller's
// context object is alive and not retired; afterwards calls are dropped silently.
class CallerGate {
public:
    explicit CallerGate(QObject *context) : context_(context) {}

    bool isOpen() const { return context_ && !detail::contextRetired(context_); }

    template <class Fn, class... Args>
    void call(const Fn &fn, Args &&...args) const
    {
        if (fn && isOpen())
            fn(std::forward<Args>(args)...);
    }

private:
    QPointer<QObject> context_;
};
