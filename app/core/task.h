#pragma once

// Task<T>: the one asynchronous mechanism of the program.
//
// The contract, as its users rely on it:
//  - An operation returns a Task at once; it never blocks.
//  - The task settles exactly once, with a value or a Failure; later attempts are ignored.
//  - `then(context, onValue, onFailure)` runs one of the two callbacks exactly once,
//    always through the event loop (never inside `then` or inside the producer's
//    resolve), and only while `context` is alive. A context that is destroyed, or a
//    page that has been taken off screen (see retire()), silently drops the result.
//    This is what keeps a closed page from touching its state when a late answer comes.
//  - A task has one consumer; `then` is called once.
//  - Producers settle tasks on the GUI thread. Work on other threads posts back first.

#include "core/failure.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace detail {

// A context that is still an object but no longer on screen (a page being removed
// from navigation, awaiting deferred deletion) must not receive results either.
bool contextRetired(const QObject *context);

template <class T>
struct TaskStorage {
    using type = T;
};
template <>
struct TaskStorage<void> {
    using type = std::monostate;
};

template <class T>
struct TaskState {
    using Value = typename TaskStorage<T>::type;

    std::optional<std::variant<Value, Failure>> outcome;
    QPointer<QObject> context;
    bool hasConsumer = false;
    std::function<void(const std::variant<Value, Failure> &)> deliverTo;

    static void post(const std::shared_ptr<TaskState> &self)
    {
        QObject *ctx = self->context.data();
        if (!ctx)
            return;
        // Queued onto the context: Qt drops the call if the context dies first.
        QMetaObject::invokeMethod(
            ctx,
            [self] {
                if (!self->context || contextRetired(self->context) || !self->deliverTo)
                    return;
                auto deliver = std::move(self->deliverTo);
                self->deliverTo = nullptr;
                deliver(*self->outcome);
            },
            Qt::QueuedConnection);
    }
};

} // namespace detail

template <class T>
class TaskSource;

template <class T>
class Task {
public:
    using Value = typename detail::TaskStorage<T>::type;

    Task() : state_(std::make_shared<detail::TaskState<T>>()) {}

    bool isSettled() const { return state_->outcome.has_value(); }

    // onValue takes `const T &` (nothing for Task<void>); onFailure takes `const Failure &`.
    template <class OnValue, class OnFailure>
    void then(QObject *context, OnValue onValue, OnFailure onFailure) const
    {
        Q_ASSERT_X(!state_->hasConsumer, "Task::then", "a task has one consumer");
        state_->hasConsumer = true;
        state_->context = context;
        state_->deliverTo = [onValue = std::move(onValue), onFailure = std::move(onFailure)](
                                const std::variant<Value, Failure> &outcome) mutable {
            if (const Failure *failure = std::get_if<Failure>(&outcome)) {
                onFailure(*failure);
            } else if constexpr (std::is_void_v<T>) {
                onValue();
            } else {
                onValue(std::get<Value>(outcome));
            }
        };
        if (state_->outcome)
            detail::TaskState<T>::post(state_);
    }

    // A task of U from this task's value; failures pass through unchanged.
    template <class U, class Fn>
    Task<U> map(QObject *context, Fn fn) const;
    // The next step: `fn` takes this task's value and starts a Task<U>; a failure of
    // either step settles the result, so no step forwards failures by hand.
    template <class U, class Fn>
    Task<U> andThen(QObject *context, Fn fn) const;
    // Settles `target` with this task's outcome.
    void forwardTo(QObject *context, const TaskSource<T> &target) const;

    static Task resolved(Value value = {});
    static Task failed(Failure failure);

private:
    friend class TaskSource<T>;
    std::shared_ptr<detail::TaskState<T>> state_;
};

// The producer's side of a Task.
template <class T>
class TaskSource {
public:
    using Value = typename Task<T>::Value;

    Task<T> task() const { return task_; }
    bool isSettled() const { return task_.isSettled(); }

    void resolve(Value value = {}) const { settle(std::move(value)); }
    void reject(Failure failure) const { settle(std::move(failure)); }
    // A failure callback that rejects this source.
    auto rejecter() const
    {
        return [source = *this](const Failure &failure) { source.reject(failure); };
    }

private:
    template <class Outcome>
    void settle(Outcome &&outcome) const
    {
        auto &state = task_.state_;
        if (state->outcome)
            return; // exactly once: the first outcome wins
        state->outcome.emplace(std::forward<Outcome>(outcome));
        if (state->hasConsumer)
            detail::TaskState<T>::post(state);
    }

    Task<T> task_;
};

template <class T>
Task<T> Task<T>::resolved(Value value)
{
    TaskSource<T> source;
    source.resolve(std::move(value));
    return source.task();
}

template <class T>
Task<T> Task<T>::failed(Failure failure)
{
    TaskSource<T> source;
    source.reject(std::move(failure));
    return source.task();
}

template <class T>
template <class U, class Fn>
Task<U> Task<T>::map(QObject *context, Fn fn) const
{
    TaskSource<U> source;
    auto fail = [source](const Failure &f) { source.reject(f); };
    if constexpr (std::is_void_v<T>) {
        then(context, [source, fn = std::move(fn)]() mutable {
            if constexpr (std::is_void_v<U>) { fn(); source.resolve(); }
            else source.resolve(fn());
        }, fail);
    } else {
        then(context, [source, fn = std::move(fn)](const T &value) mutable {
            if constexpr (std::is_void_v<U>) { fn(value); source.resolve(); }
            else source.resolve(fn(value));
        }, fail);
    }
    return source.task();
}

template <class T>
template <class U, class Fn>
Task<U> Task<T>::andThen(QObject *context, Fn fn) const
{
    TaskSource<U> source;
    then(context, [source, context, fn = std::move(fn)](const auto &...value) mutable {
        fn(value...).forwardTo(context, source);
    }, source.rejecter());
    return source.task();
}

template <class T>
void Task<T>::forwardTo(QObject *context, const TaskSource<T> &target) const
{
    if constexpr (std::is_void_v<T>)
        then(context, [target] { target.resolve(); }, target.rejecter());
    else
        then(context, [target](const T &value) { target.resolve(value); }, target.rejecter());
}

// Both tasks at once (they already run side by side): settles with both values once
// both have come, or with the first failure, so that a page waits for its choice
// lists together and retries them together.
template <class A, class B>
Task<std::pair<A, B>> whenBoth(QObject *context, Task<A> first, Task<B> second)
{
    struct Pending {
        std::optional<A> a;
        std::optional<B> b;
    };
    TaskSource<std::pair<A, B>> source;
    auto pending = std::make_shared<Pending>();
    auto finish = [source, pending] {
        if (pending->a && pending->b)
            source.resolve(std::pair<A, B>(std::move(*pending->a), std::move(*pending->b)));
    };
    first.then(context, [pending, finish](const A &a) { pending->a = a; finish(); }, source.rejecter());
    second.then(context, [pending, finish](const B &b) { pending->b = b; finish(); }, source.rejecter());
    return source.task();
}

// Marks a page as taken off screen: tasks bound to it or to anything inside it
// deliver nothing from now on, even before the object itself is deleted.
void retire(QObject *page);
