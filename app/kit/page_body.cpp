/*
 * Switches a stack between the error, loading, empty and content views according to a few stored
 * flags. The setters behind those flags store their value and call refresh(), which asks viewFor()
 * which view wins and brings it to the front, so they can be called in different orders.
 * setLoading() and setKeptAt() stay outside this path: they change only the retry button and the
 * offline bar above the stack.
 */
#include "kit/page_body.h"

#include "core/time_ago.h"
#include "widgets/busy_button.h"
#include "widgets/centred_column.h"
#include "widgets/spinner.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// A failure after an earlier answer gives Error, even though there is content. An empty flag set
// before the first answer still gives Loading, so the page does not claim to have nothing too
// soon.
PageBody::View PageBody::viewFor(bool failed, bool answered, bool empty)
{
    if (failed)
        return View::Error;
    if (!answered)
        return View::Loading;
    return empty ? View::Empty : View::Content;
}

PageBody::PageBody(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    keptBar_ = new QWidget(this);
    keptBar_->setObjectName(QStringLiteral("keptBar"));
    keptBar_->setAttribute(Qt::WA_StyledBackground);
    auto *bar = new QHBoxLayout(keptBar_);
    bar->setContentsMargins(16, 6, 8, 6);
    keptText_ = new QLabel(keptBar_);
    keptText_->setWordWrap(true);
    bar->addWidget(keptText_, 1);
    keptRetry_ = new QPushButton(QStringLiteral("Qayta urinish"), keptBar_);
    auto *again = keptRetry_;
    again->setProperty("variant", "text");
    again->setCursor(Qt::PointingHandCursor);
    // Never dimmed with the page's actions: it is how the page goes back online.
    connect(again, &QPushButton::clicked, this, [this] {
        if (onKeptRetry_)
            onKeptRetry_();
    });
    bar->addWidget(again);
    keptRetry_->hide();
    keptBar_->hide();
    layout->addWidget(keptBar_);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    // Grows with its text at any width (a long server message wraps whole).
    errorText_ = (new WrapLabel)->withRole("danger");
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    retry_ = new BusyButton(QStringLiteral("Qayta urinish"));
    retry_->setCursor(Qt::PointingHandCursor);
    retry_->hide();
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (onRetry_)
            onRetry_();
    });
    errorView_ = newCentredColumn(stack_, {errorText_, retry_});
    stack_->addWidget(errorView_);
    loadingView_ = newCentredColumn(stack_, {new Spinner(40)});
    stack_->addWidget(loadingView_);
    // The stack made the error view current because it was added first; this brings the spinner
    // forward instead.
    refresh();
}

void PageBody::setContent(QWidget *content)
{
    // The old content is deleted once control returns to the event loop, so the new widget must be
    // a different one.
    if (content_)
        content_->deleteLater();
    content_ = content;
    stack_->addWidget(content);
    refresh();
}

void PageBody::setEmptyView(QWidget *view)
{
    if (emptyView_)
        emptyView_->deleteLater();
    emptyView_ = view;
    stack_->addWidget(view);
    refresh();
}

void PageBody::setRetry(std::function<void()> retry)
{
    onRetry_ = std::move(retry);
    retry_->setVisible(bool(onRetry_));
    // This overwrites the bar's own retry. A page that wants a different one there must call
    // setKeptRetry() after setRetry().
    setKeptRetry(onRetry_);
}

void PageBody::setKeptRetry(std::function<void()> retry)
{
    onKeptRetry_ = std::move(retry);
    keptRetry_->setVisible(bool(onKeptRetry_));
}

void PageBody::setError(const QString &text)
{
    // failed() means that error_ is not empty, so a failure with no text needs a stand-by word or
    // it would not show at all.
    error_ = text.isEmpty() ? QStringLiteral("Xatolik") : text;
    refresh();
}

void PageBody::clearError()
{
    error_.clear();
    refresh();
}

void PageBody::setLoading(bool loading)
{
    loading_ = loading;
    // No refresh() is needed, since viewFor() does not look at loading_: a reload leaves the
    // current view in place.
    retry_->setBusy(loading);
}

void PageBody::setAnswered(bool answered)
{
    answered_ = answered;
    refresh();
}

void PageBody::setEmpty(bool empty)
{
    empty_ = empty;
    refresh();
}

QString PageBody::keptText(const QDateTime &keptAt, const QDateTime &now)
{
    return QStringLiteral("Oflayn rejim: oxirgi yangilanish %1").arg(timeAgo(keptAt, now));
}

void PageBody::setKeptAt(const std::optional<QDateTime> &keptAt)
{
    // The age is worked out once, at this call, and does not advance until the next one.
    if (keptAt)
        keptText_->setText(keptText(*keptAt, QDateTime::currentDateTime()));
    keptBar_->setVisible(keptAt.has_value());
}

void PageBody::refresh()
{
    // The empty flag counts only when the page has given an empty view; without one, the content
    // shows instead.
    view_ = viewFor(failed(), answered_, empty_ && emptyView_);
    switch (view_) {
    case View::Error:
        errorText_->setText(error_);
        stack_->setCurrentWidget(errorView_);
        break;
    case View::Loading:
        stack_->setCurrentWidget(loadingView_);
        break;
    case View::Empty:
        stack_->setCurrentWidget(emptyView_);
        break;
    case View::Content:
        // An answer may come before setContent(). The previous view then stays on screen, although
        // view() already says Content, until setContent() refreshes again.
        if (content_)
            stack_->setCurrentWidget(content_);
        break;
    }
}
