/*
 * Keeps a stack of pages and shows the topmost live one. present adds a page and remove takes one
 * out, resolving the task that push returned for it. Entries of pages_ can turn null, so top and
 * depth skip those.
 */
#include "widgets/navigator.h"

#include <QStackedLayout>

Navigator::Navigator(QWidget *parent) : QWidget(parent), stack_(new QStackedLayout(this))
{
    stack_->setContentsMargins(0, 0, 0, 0);
}

Navigator *Navigator::of(const QWidget *widget)
{
    // The search starts at the parent, so a navigator asked about itself finds the one around it.
    for (QObject *o = widget ? widget->parent() : nullptr; o; o = o->parent()) {
        if (auto *nav = qobject_cast<Navigator *>(o))
            return nav;
    }
    return nullptr;
}

void Navigator::present(QWidget *page)
{
    pages_.append(page);
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    page->setFocus();
    emit topChanged(page);
}

Task<QVariant> Navigator::push(QWidget *page)
{
    TaskSource<QVariant> answer;
    // Stored before the page is shown, so a close triggered by topChanged already finds it.
    answers_.insert(page, answer);
    present(page);
    return answer.task();
}

void Navigator::replaceTop(QWidget *page)
{
    QWidget *old = top();
    // The new page goes in first, so remove finds it as the top.
    present(page);
    if (old)
        remove(old, {});
}

void Navigator::replaceAll(QWidget *page)
{
    // A copy, because remove changes pages_ during the loop.
    const auto old = pages_;
    present(page);
    for (const auto &p : old) {
        if (p)
            remove(p, {});
    }
}

QWidget *Navigator::top() const
{
    for (auto it = pages_.crbegin(); it != pages_.crend(); ++it) {
        if (*it)
            return *it;
    }
    return nullptr;
}

int Navigator::depth() const
{
    return int(std::count_if(pages_.cbegin(), pages_.cend(), [](const auto &p) { return !p.isNull(); }));
}

void Navigator::closePage(QWidget *page, const QVariant &answer)
{
    if (!pages_.contains(page) || depth() <= 1)
        return; // the last page stays; sign-out replaces it instead
    remove(page, answer);
}

void Navigator::remove(QWidget *page, const QVariant &answer)
{
    // Must come before top(), which would otherwise return the page being removed.
    pages_.removeAll(page);
    stack_->removeWidget(page);
    retire(page);
    page->hide();
    page->deleteLater();
    if (QWidget *current = top()) {
        stack_->setCurrentWidget(current);
        emit topChanged(current);
    }
    // Pages brought in by replaceTop or replaceAll have no entry here.
    if (auto it = answers_.find(page); it != answers_.end()) {
        it->resolve(answer);
        answers_.erase(it);
    }
}

void closePage(QWidget *page, const QVariant &answer)
{
    // The nearest host above the page gets the call, so a page in an overlay closes that overlay,
    // not the navigator beneath. Without a host nothing happens.
    for (QObject *o = page ? page->parent() : nullptr; o; o = o->parent()) {
        if (auto *host = qobject_cast<PageHost *>(o)) {
            host->closePage(page, answer);
            return;
        }
    }
}
