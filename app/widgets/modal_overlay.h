#pragma once

// Modal layers drawn inside the window: a dimmed barrier over the current page and a
// panel along one edge that shows another page. Nothing here runs an event loop of
// its own; the opener gets a Task with the page's answer.
//
// A click on the barrier or Escape closes the layer answering nothing; the page
// closes it with an answer through closePage(page, answer), as in any page host.
// The layer belongs to the page it covers, so it goes away with that page.

#include "core/task.h"
#include "widgets/navigator.h"

#include <QPointer>
#include <chrono>
#include <functional>
#include <QVariant>
#include <QWidget>

class QPropertyAnimation;

class ModalOverlay : public QWidget, public PageHost {
    Q_OBJECT
    Q_INTERFACES(PageHost)
    Q_PROPERTY(double progress READ progress WRITE setProgress)
public:
    enum class Edge {
        Right,  // full height at the right edge, `width` wide within 360…host width − 80
        Bottom, // at the bottom, centred, as tall as the page asks (at most 90 % of the host)
    };

    // Covers `host` (see hostFor) and shows `page` in a panel along `edge`.
    ModalOverlay(QWidget *host, QWidget *page, Edge edge, int width = 0);

    // How long a panel takes to slide in; tests shorten it.
    static void setEntryDuration(std::chrono::milliseconds duration);
    // Told, with the window, whenever a panel or sheet opens, moves or closes, so that
    // what floats above the pages (the message bar) can place itself again.
    static void setLayerListener(std::function<void(QWidget *window)> listener);

    Task<QVariant> answer() const { return answer_.task(); }
    QWidget *page() const { return page_; }
    QWidget *panel() const { return panel_; }
    Edge edge() const { return edge_; }
    // Where the panel stands once it has come in, in this layer's coordinates.
    QRect restingPanelRect() const { return panelRect(); }

    void closePage(QWidget *page, const QVariant &answer) override;
    // Closes the layer answering nothing, as a click on the barrier does.
    void dismiss();

    double progress() const { return progress_; }
    void setProgress(double progress);

    // The widget that a layer opened from `context` covers: the page of the
    // navigator that holds `context`, or else its window.
    static QWidget *hostFor(QWidget *context);
    // The length of the entry animation before time scaling.
    static constexpr int kEntryMs = 260;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect panelRect() const;
    void place();

    QPointer<QWidget> host_;
    QWidget *page_;
    QWidget *panel_;
    Edge edge_;
    int width_;
    double progress_ = 0;
    bool closed_ = false;
    QPropertyAnimation *entry_;
    TaskSource<QVariant> answer_;
};

// Shows `content` in a modal bottom sheet over the page of `context`.
Task<QVariant> openBottomSheet(QWidget *context, QWidget *content);
