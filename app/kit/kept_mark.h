#pragma once

// KeptMark: whether a page shows kept answers because the lab could not be reached.
// While it does, every control that would change something is off, with a tooltip
// saying why; reading, navigating and opening files already on disk stay as they are.
//
// The page's loads set it (PageLoad); its actions (PageAction) turn their controls off
// through the page's own busy switch, the same one that holds them while an action
// runs. The controls that switch turned off get the tooltip.

#include <QList>
#include <QObject>
#include <QPointer>

#include <utility>

class QWidget;

class KeptMark : public QObject {
    Q_OBJECT
public:
    static inline const QString kUnavailable = QStringLiteral("Aloqa tiklanganda mavjud");

    // The page's mark, made on first use; it lives as long as the page.
    static KeptMark *of(QWidget *page);
    // The mark of the nearest page that holds `widget` and has one, or null.
    static KeptMark *near(QWidget *widget);
    bool on() const { return on_; }
    // Set after every answer the page shows: again when it stays on, so that controls
    // drawn anew with that answer are turned off too.
    void set(bool on);

signals:
    // Whoever holds controls of the page turns them off (true) or back (false).
    void changed(bool on);

private:
    explicit KeptMark(QWidget *page);

    QWidget *page_;
    bool on_ = false;
    // Controls this mark turned off, with the tooltip each had before.
    QList<std::pair<QPointer<QWidget>, QString>> dimmed_;
};
