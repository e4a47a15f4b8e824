#include "widgets/snack.h"

#include "theme.h"
#include "widgets/modal_overlay.h"
#include "widgets/page_frame.h"
#include "widgets/wrap_label.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQueue>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

std::chrono::milliseconds gDuration = 4000ms;

constexpr int kMaxWidth = 560;
constexpr int kMinWidth = 120;
constexpr int kSideGap = 16;   // at least this much of the page on either side
constexpr int kBottomGap = 24; // above the page's bottom edge
constexpr int kSheetGap = 12;  // above a bottom sheet or a floating button

bool inside(const QWidget *widget, const QWidget *ancestor)
{
    return widget && ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}

QRect rectIn(const QWidget *window, const QWidget *widget, const QRect &local)
{
    return QRect(widget->mapTo(window, local.topLeft()), local.size());
}

// The page that raised the message: from `context` up, the first widget framed by a
// PageFrame (a page of the shell, a pushed page, a panel's page); none when the
// context is on no such page (the window itself, a bare widget).
QWidget *framedPage(QWidget *context)
{
    for (QWidget *w = context; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<PageFrame *>(w))
            return w->parentWidget();
        if (w->findChild<PageFrame *>(QString(), Qt::FindDirectChildrenOnly))
            return w;
    }
    return nullptr;
}

// A button that floats over a page's corner (a save or an add button): marked with
// the "floatingAction" property, or styled as the shell's floating button.
bool floatingAction(const QWidget *widget)
{
    return widget->property("floatingAction").toBool() || widget->property("variant").toString() == QLatin1String("fab");
}

// The bar lives as a child of the window, above every page and layer in it.
class MessageBar : public QWidget {
public:
    explicit MessageBar(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("messageBar"));
        setAccessibleName(QStringLiteral("Xabar"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 14);
        label_ = (new WrapLabel(QString(), this))->withRole("onMessageBar");
        label_->setFont(themeFont(TypeScale::bodyMedium));
        layout->addWidget(label_);
        window->installEventFilter(this);
        hide();
    }

    void enqueue(const QString &text, QWidget *context)
    {
        queue_.enqueue({text, context});
        if (!showing_)
            showNext();
    }

    QString current() const { return isVisible() ? label_->text() : QString(); }

    // Shows the waiting message once there is room, and follows the layers.
    void refresh()
    {
        if (!showing_)
            return;
        if (!place()) {
            hide();
            return;
        }
        if (!isVisible()) {
            show();
            startTimer();
        }
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            refresh();
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, ::palette().messageBar);
    }

private:
    struct Message {
        QString text;
        QPointer<QWidget> context;
    };

    void showNext()
    {
        showing_ = !queue_.isEmpty();
        if (!showing_) {
            hide();
            return;
        }
        const Message next = queue_.dequeue();
        label_->setText(next.text);
        context_ = next.context;
        hide();
        refresh();
    }

    // The message's time starts when it is seen, not while it waits for room.
    void startTimer()
    {
        const int shown = ++shownCount_;
        QTimer::singleShot(gDuration, this, [this, shown] {
            if (shown == shownCount_)
                showNext();
        });
    }

    // The part of the window that the message belongs to, and the lowest line it may
    // reach (the top of an open bottom sheet or of a floating button of that part, or
    // the bottom of that part).
    QRect area(int *floor) const
    {
        auto *window = parentWidget();
        QRect page = window->rect();
        QWidget *context = context_.data();
        if (context && context->window() == window) {
            QWidget *host = ModalOverlay::hostFor(context);
            if (host && host != window)
                page = rectIn(window, host, host->rect());
        }
        const ModalOverlay *side = nullptr;
        const ModalOverlay *sheet = nullptr;
        for (const ModalOverlay *layer : window->findChildren<ModalOverlay *>()) {
            if (!layer->isVisibleTo(window))
                continue;
            (layer->edge() == ModalOverlay::Edge::Right ? side : sheet) = layer;
        }
        bool onPanel = false;
        if (side) {
            const QRect panel = rectIn(window, side, side->restingPanelRect());
            const QWidget *focus = QApplication::focusWidget();
            onPanel = inside(context, side->page()) || inside(focus, side->panel());
            if (onPanel)
                page = panel;
            else
                page.setRight(qMin(page.right(), panel.left() - 1));
        }
        // The page that raised the message, not the whole window: beside the shell's
        // sidebar, the bar stands on the page.
        QWidget *framed = context && context->window() == window ? framedPage(context) : nullptr;
        if (framed && !onPanel && framed->isVisibleTo(window)) {
            const QRect own = page.intersected(rectIn(window, framed, framed->rect()));
            if (own.width() >= 2 * kSideGap + kMinWidth)
                page = own;
        }
        *floor = page.bottom() + 1 - kBottomGap;
        if (sheet) {
            const QRect panel = rectIn(window, sheet, sheet->restingPanelRect());
            *floor = qMin(*floor, panel.top() - kSheetGap);
        }
        for (const QWidget *button : window->findChildren<QWidget *>()) {
            if (!floatingAction(button) || !button->isVisibleTo(window))
                continue;
            const QRect at = rectIn(window, button, button->rect());
            if (at.intersects(page) && (!sheet || !inside(button, sheet)))
                *floor = qMin(*floor, at.top() - kSheetGap);
        }
        return page;
    }

    // Sizes and moves the bar; false when there is no room for it.
    bool place()
    {
        int floor = 0;
        const QRect page = area(&floor);
        const int width = qMin(kMaxWidth, page.width() - 2 * kSideGap);
        if (width < kMinWidth)
            return false;
        const QMargins margins = layout()->contentsMargins();
        const int textWidth = width - margins.left() - margins.right();
        label_->setFixedWidth(textWidth);
        const int height = label_->heightForWidth(textWidth) + margins.top() + margins.bottom();
        if (floor - height < page.top() + kSideGap)
            return false;
        setGeometry(page.left() + (page.width() - width) / 2, floor - height, width, height);
        return true;
    }

    WrapLabel *label_;
    QQueue<Message> queue_;
    QPointer<QWidget> context_;
    bool showing_ = false;
    int shownCount_ = 0;
};

MessageBar *barOf(QWidget *context, bool create)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    auto *bar = window->findChild<MessageBar *>(QStringLiteral("messageBar"), Qt::FindDirectChildrenOnly);
    if (!bar && create) {
        bar = new MessageBar(window);
        // A bar stands beside the panels and sheets of its window: it follows them.
        ModalOverlay::setLayerListener(refreshSnackBar);
    }
    return bar;
}

} // namespace

void snack(QWidget *context, const QString &text)
{
    if (MessageBar *bar = barOf(context, true))
        bar->enqueue(text, context);
}

void setSnackDuration(std::chrono::milliseconds duration)
{
    gDuration = duration;
}

std::chrono::milliseconds snackDuration()
{
    return gDuration;
}

QString currentSnack(QWidget *context)
{
    MessageBar *bar = barOf(context, false);
    return bar ? bar->current() : QString();
}

QWidget *currentSnackBar(QWidget *context)
{
    MessageBar *bar = barOf(context, false);
    return bar && bar->isVisible() ? bar : nullptr;
}

void refreshSnackBar(QWidget *window)
{
    if (MessageBar *bar = barOf(window, false))
        bar->refresh();
}
