#include "kit/page_load.h"

#include "core/failure_text.h"
#include "kit/kept_mark.h"
#include "kit/page_body.h"
#include "kit/session_guard.h"

PageLoad::PageLoad(QWidget *page, PageBody *body, LoadPolicy policy)
    : page_(page), body_(body), policy_(std::move(policy))
{
}

int PageLoad::begin()
{
    waiting_.append(TaskSource<void>());
    if (body_)
        body_->setLoading(true);
    if (policy_.clearErrorOnStart && std::exchange(error_, std::nullopt) && body_)
        body_->clearError(); // older content stays while the answer comes
    return ++generation_;
}

void PageLoad::succeeded()
{
    answered_ = true;
    error_.reset();
    if (body_) {
        body_->setLoading(false);
        body_->clearError();
        body_->setAnswered(true);
    }
}

void PageLoad::shownInPart()
{
    // The content shows; the load still runs, and an older error stays until it ends.
    if (body_ && !error_)
        body_->setAnswered(true);
}

void PageLoad::failed(const Failure &failure)
{
    if (body_)
        body_->setLoading(false);
    if (policy_.signOutOn401 && SessionGuard::kickIfUnauthorized(page_, failure)) {
        settle(); // whoever waits (a pull-to-refresh) stops; the page itself is leaving
        return;
    }
    error_ = failureText(failure, policy_);
    if (body_)
        body_->setError(*error_);
    settle();
}

void PageLoad::showOrigin(const AnswerOrigins &origins)
{
    keptAt_.reset();
    for (const auto &origin : origins)
        if (origin->keptAt && (!keptAt_ || *origin->keptAt < *keptAt_))
            keptAt_ = origin->keptAt; // the oldest part of what shows
    if (body_)
        body_->setKeptAt(keptAt_);
    KeptMark::of(page_)->set(keptAt_.has_value());
}

void PageLoad::settle()
{
    for (const TaskSource<void> &waiting : std::exchange(waiting_, {}))
        waiting.resolve();
}
