/*
 * Runs one request at a time for a form and hands its outcome to the callbacks in the spec. The
 * retry key outlives a single send, and the outcome decides whether it is reset.
 */
#include "kit/form_send.h"

#include "kit/page_load.h"
#include "kit/session_guard.h"
#include "widgets/busy_button.h"

FormSend::FormSend(QWidget *page, BusyButton *button) : page_(page), button_(button) {}

void FormSend::send(SendSpec spec)
{
    if (busy_)
        return;
    setBusy(true);
    const ActionKey key = key_.forContent(spec.content);
    spec.request(key).then(
        page_,
        [this, spec](const QJsonObject &answer) {
            key_.reset();
            // Busy ends before the callback, so onSuccess may start another send without it being
            // ignored.
            setBusy(false);
            if (spec.onSuccess)
                spec.onSuccess(answer);
        },
        [this, spec](const Failure &failure) {
            setBusy(false);
            if (spec.signOutOn401 && SessionGuard::kickIfUnauthorized(page_, failure))
                return;
            // A refusal was an answer: the server did nothing, the next send is new.
            if (failure.api())
                key_.reset();
            if (spec.showError)
                spec.showError(failureText(failure, spec.offlineText));
        });
}

void FormSend::setBusy(bool busy)
{
    busy_ = busy;
    // The button may be absent or already destroyed.
    if (button_)
        button_->setBusy(busy);
    if (onBusy_)
        onBusy_(busy);
}
