#pragma once

// PageLoad: one page's loads from the server, and the one place where a failure
// becomes the text a user reads.
//
//   load_.start(OrdersApi::orderDetail(id), [this](const QJsonObject &detail) {
//       detail_ = detail;
//       redraw();
//   });
//
// A newer load silences older answers. An error stays on screen until the next answer
// (unless the policy clears it when a load starts); on success the body leaves the
// error and loading views; on failure the auth guard runs when the policy asks for it
// (a 401 then signs out and nothing more happens), otherwise the body shows
// failureText().
// The returned task settles once the newest load has been shown, so that whoever
// waits on any load acts only on the newest answer.
// When the lab could not be reached and an earlier answer was kept, that answer is
// shown as any other, under the body's offline bar, and the page's actions are off
// (KeptMark) until a load is answered by the lab again.

#include "core/failure.h"
#include "core/failure_text.h"
#include "core/task.h"
#include "net/transport.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

class PageBody;
class QWidget;

struct LoadPolicy {
    // A 401 signs out and returns to sign-in (false: it is a message like any other).
    bool signOutOn401 = true;
    // The text of a failure without a server answer; none: the failure's own words
    // after "Xatolik: ".
    std::optional<QString> offlineText = QStringLiteral("Aloqa xatosi");
    // Drop the error as soon as a load starts, so that the older content (or the
    // spinner) shows while the answer comes; by default the error stays until then.
    bool clearErrorOnStart = false;
};

// A failure's text by a page's load policy.
inline QString failureText(const Failure &failure, const LoadPolicy &policy)
{
    return failureText(failure, policy.offlineText);
}

class PageLoad {
public:
    PageLoad(QWidget *page, PageBody *body = nullptr, LoadPolicy policy = {});
    // The body the loads drive, for pages that build it after their members.
    void setBody(PageBody *body) { body_ = body; }

    template <class T, class OnValue>
    Task<void> start(Task<T> task, OnValue onValue)
    {
        const int generation = begin();
        // The requests the task was made of were sent just before this call.
        AnswerOrigins origins = Transport::takeRecentOrigins();
        task.then(
            page_,
            [this, generation, origins = std::move(origins), onValue = std::move(onValue)](const auto &...value) mutable {
                if (generation != generation_)
                    return;
                succeeded();
                onValue(value...);
                showOrigin(origins);
                settle();
            },
            [this, generation](const Failure &failure) {
                if (generation == generation_)
                    failed(failure);
            });
        return waiting_.last().task();
    }

    // A load of two answers asked one after the other (`next` asks for the second once
    // the first has come), where the first can be shown alone: `onFirst` shows it as
    // soon as it comes, the spinner giving way to the content, and `onBoth` once the
    // second has come too. A failure of either is the load's failure, as for start().
    template <class A, class B, class Next, class OnFirst, class OnBoth>
    Task<void> startInTurn(Task<A> first, Next next, OnFirst onFirst, OnBoth onBoth)
    {
        const int generation = generation_ + 1; // the one start() below begins
        Task<std::pair<A, B>> both = first.template andThen<std::pair<A, B>>(
            page_, [this, generation, next = std::move(next), onFirst = std::move(onFirst)](const A &a) mutable {
                if (generation != generation_) // a newer load began: nobody waits for the rest
                    return Task<std::pair<A, B>>::failed(Failure::network(QStringLiteral("superseded")));
                shownInPart();
                onFirst(a);
                return next(a).template map<std::pair<A, B>>(page_, [a](const B &b) { return std::pair<A, B>(a, b); });
            });
        return start(both, [onBoth = std::move(onBoth)](const std::pair<A, B> &ab) { onBoth(ab.first, ab.second); });
    }

    // Changes whenever a load starts: work that follows a load goes on only while no
    // newer load has begun.
    int generation() const { return generation_; }
    // The error text of the newest load, or none.
    const std::optional<QString> &error() const { return error_; }
    // True once a load has answered.
    bool answered() const { return answered_; }
    // When the answer shown was kept from an earlier visit (the lab could not be
    // reached): the time it was kept.
    const std::optional<QDateTime> &keptAt() const { return keptAt_; }
    const LoadPolicy &policy() const { return policy_; }

private:
    int begin();
    void succeeded();
    void shownInPart();
    void failed(const Failure &failure);
    void settle();
    void showOrigin(const AnswerOrigins &origins);

    QWidget *page_;
    PageBody *body_;
    LoadPolicy policy_;
    int generation_ = 0;
    bool answered_ = false;
    std::optional<QString> error_;
    std::optional<QDateTime> keptAt_;
    QList<TaskSource<void>> waiting_;
};
