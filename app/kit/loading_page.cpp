/*
 * Builds the frame and body that a PageLoad drives, and wraps a load's task so that a callback
 * runs before the outcome is passed on.
 */
#include "kit/loading_page.h"

#include "kit/page_body.h"
#include "kit/page_load.h"
#include "widgets/page_frame.h"

#include <QVBoxLayout>

PageBody *newLoadingPage(QWidget *page, const QString &title, PageLoad &load, std::function<void()> retry,
                         PageFrame **frame)
{
    page->setObjectName(QStringLiteral("page"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto *pageFrame = new PageFrame(title, page);
    auto *layout = new QVBoxLayout(pageFrame->body());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *body = new PageBody(pageFrame->body());
    body->setRetry(std::move(retry));
    layout->addWidget(body);
    // PageLoad skips a missing body, so a load begun before this line would leave the body's state
    // untouched.
    load.setBody(body);
    if (frame)
        *frame = pageFrame;
    return body;
}

Task<void> stopWhenSettled(QObject *context, Task<void> shown, std::function<void()> stop)
{
    TaskSource<void> done;
    shown.then(
        context,
        [stop, done] {
            // Stopping comes first, so the indicator is already at rest when the waiting code goes
            // on.
            stop();
            done.resolve();
        },
        [stop, done](const Failure &failure) {
            stop();
            done.reject(failure);
        });
    return done.task();
}
