#pragma once

// The page stack of the window. Pages are widgets; the top one is shown.
//
// Whoever opens a page gets a Task with the page's answer when it closes (an
// empty QVariant when it closes without one). A page closes itself with
// closePage(this, answer), wherever it is shown: pushed here or in a side panel.
// Removed pages are retired at once (their pending results are dropped) and
// deleted through the event loop.

#include "core/task.h"

#include <QHash>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QStackedLayout;

// Anything that shows pages and can close one of them.
class PageHost {
public:
    virtual ~PageHost() = default;
    virtual void closePage(QWidget *page, const QVariant &answer) = 0;
};
#define PageHost_iid "uz.zorvel.PageHost"
Q_DECLARE_INTERFACE(PageHost, PageHost_iid)

class Navigator : public QWidget, public PageHost {
    Q_OBJECT
    Q_INTERFACES(PageHost)
public:
    explicit Navigator(QWidget *parent = nullptr);

    // The navigator that shows `widget`, or null.
    static Navigator *of(const QWidget *widget);

    Task<QVariant> push(QWidget *page);
    void replaceTop(QWidget *page);
    void replaceAll(QWidget *page);

    QWidget *top() const;
    int depth() const;

    void closePage(QWidget *page, const QVariant &answer) override;

signals:
    void topChanged(QWidget *page);

private:
    void remove(QWidget *page, const QVariant &answer);
    void present(QWidget *page);

    QStackedLayout *stack_;
    QList<QPointer<QWidget>> pages_;
    QHash<QWidget *, TaskSource<QVariant>> answers_;
};

// Closes `page` with `answer`, in whatever host shows it. Does nothing for a page
// that is not shown.
void closePage(QWidget *page, const QVariant &answer = {});
