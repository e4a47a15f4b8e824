#include "kit/page_body.h"

#include "widgets/busy_button.h"
#include "widgets/centred_column.h"
#include "widgets/spinner.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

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
    refresh();
}

void PageBody::setContent(QWidget *content)
{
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
}

void PageBody::setError(const QString &text)
{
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

void PageBody::refresh()
{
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
        if (content_)
            stack_->setCurrentWidget(content_);
        break;
    }
}
