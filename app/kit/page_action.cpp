/*
 * Sends a page's changes to the server and keeps its controls off until the outcome is known.
 * run() turns a call away while busy or while the page shows a kept answer, may ask first, then
 * hands over to send(). From there the action ends in setBusy(false), directly or through
 * reloadThenIdle(), except when a 401 signs out. submitAndClose() keeps no state of its own: it
 * sends once and closes the page on success.
 */
#include "kit/page_action.h"

#include "core/json_text.h"
#include "kit/kept_mark.h"
#include "kit/page_load.h"
#include "kit/session_guard.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/snack.h"

#include <QPointer>
#include <QWidget>

PageAction::PageAction(QWidget *page, std::function<Task<void>()> reload, std::function<void(bool)> onBusy,
                       bool signOutOn401)
    : page_(page), reload_(std::move(reload)), onBusy_(std::move(onBusy)), signOutOn401_(signOutOn401)
{
    // Kept answers: nothing may be changed until the lab answers again.
    QObject::connect(KeptMark::of(page), &KeptMark::changed, page, [this](bool kept) {
        // A change of the mark during a request is not passed on, or it could switch the controls
        // back on too early. setBusy(false) reads the mark again at the end.
        if (onBusy_ && !busy_)
            onBusy_(kept);
    });
}

void PageAction::run(ActionSpec spec)
{
    if (busy_)
        return;
    if (KeptMark::of(page_)->on()) {
        snack(page_, KeptMark::kUnavailable);
        return;
    }
    if (!spec.confirm) {
        send(spec);
        return;
    }
    const Question &q = *spec.confirm;
    askConfirm(page_, q.title, q.text, q.okText, q.cancelText, q.danger)
        .then(page_, [this, spec](bool yes) {
            // busy_ is set only in send(), so another action may have started while this question
            // was open. The second check stops the two from overlapping.
            if (yes && !busy_)
                send(spec);
        }, [](const Failure &) {});
}

void PageAction::send(const ActionSpec &spec)
{
    setBusy(true);
    spec.request().then(
        page_,
        [this, spec](const QJsonObject &answer) {
            if (spec.onSuccess)
                spec.onSuccess(answer);
            // The first text that is not empty wins. If successFrom gives nothing and success is
            // "Saved", "Saved" shows and the answer's message is not read.
            QString text = spec.successFrom ? spec.successFrom(answer) : QString();
            if (text.isEmpty())
                text = spec.success;
            if (text.isEmpty() && !spec.quiet)
                text = textOf(answer.value(QLatin1String("message")));
            if (!text.isEmpty())
                snack(page_, text);
            reloadThenIdle();
        },
        [this, spec](const Failure &failure) {
            // Returns with busy_ still true, so the controls stay off while the user is signed
            // out.
            if (signOutOn401_ && SessionGuard::kickIfUnauthorized(page_, failure))
                return;
            if (failure.api()) {
                snack(page_, failure.api()->message());
                if (spec.afterRefusal == ActionSpec::AfterRefusal::Reload)
                    reloadThenIdle(); // the page shows the server's state again
                else
                    setBusy(false);
                return;
            }
            snack(page_, failureText(failure, std::nullopt));
            setBusy(false);
        });
}

// A failed reload ends the busy state too; otherwise run() would turn away every later action.
void PageAction::reloadThenIdle()
{
    if (!reload_) {
        setBusy(false);
        return;
    }
    // The controls come back once they follow the server's new state.
    reload_().then(page_, [this] { setBusy(false); }, [this](const Failure &) { setBusy(false); });
}

void PageAction::setBusy(bool busy)
{
    busy_ = busy;
    if (onBusy_)
        onBusy_(busy || KeptMark::of(page_)->on());
}

void submitAndClose(QWidget *page, SubmitSpec spec)
{
    if (spec.onBusy)
        spec.onBusy(true);
    spec.request().then(
        page,
        [page, spec](const QJsonObject &answer) {
            if (spec.onBusy)
                spec.onBusy(false);
            // Built before the page closes, because the callback may still read from the page.
            const QString text = spec.success ? spec.success(answer) : QString();
            // The message belongs to the page underneath, which stays after this one goes.
            QPointer<QWidget> window = page->window();
            closePage(page, true);
            if (window && !text.isEmpty())
                snack(window, text);
        },
        [page, spec](const Failure &failure) {
            if (spec.onBusy)
                spec.onBusy(false);
            if (SessionGuard::kickIfUnauthorized(page, failure))
                return;
            if (spec.showError)
                spec.showError(failureText(failure, spec.offlineText));
        });
}
