#include "widgets/focus_ring.h"

#include "theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int kGap = 3;   // between the control's edge and the ring
constexpr int kWidth = 2; // the ring's line

// Drawn over the control's window, round the control, never taking a click. On the
// window, not the control's parent: a parent that fits its buttons tightly would cut
// the ring off.
class Ring : public QWidget {
public:
    explicit Ring(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("focusRing"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(::palette().accent, kWidth));
        painter.setBrush(Qt::NoBrush);
        const qreal half = kWidth / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), Radius::field + kGap,
                                Radius::field + kGap);
    }
};

FocusRing *gRing = nullptr;

bool fromKeyboard(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

} // namespace

FocusRing::FocusRing(QObject *parent) : QObject(parent) {}

void FocusRing::install()
{
    if (gRing)
        return;
    gRing = new FocusRing(qApp);
    qApp->installEventFilter(gRing);
}

QWidget *FocusRing::target()
{
    return gRing && gRing->ring_ && gRing->ring_->isVisible() ? gRing->target_.data() : nullptr;
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto *widget = qobject_cast<QAbstractButton *>(watched);
        if (widget && fromKeyboard(static_cast<QFocusEvent *>(event)->reason()))
            follow(widget);
        else if (watched->isWidgetType())
            drop();
        break;
    }
    case QEvent::FocusOut:
        if (watched == target_)
            drop();
        break;
    case QEvent::MouseButtonPress:
        drop();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The control, or anything it sits in (a list that scrolls), moved.
        if (target_ && watched->isWidgetType()
            && (watched == target_ || static_cast<QWidget *>(watched)->isAncestorOf(target_)))
            place();
        break;
    case QEvent::Hide:
        // A new style sheet hides and shows controls again in one go: only a control
        // still hidden afterwards loses its ring.
        if (watched == target_) {
            QTimer::singleShot(0, this, [this] {
                if (target_ && !target_->isVisible())
                    drop();
            });
        }
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::follow(QWidget *control)
{
    QWidget *window = control->window();
    if (window == control) {
        drop();
        return;
    }
    target_ = control;
    if (!ring_ || ring_->parentWidget() != window) {
        delete ring_;
        ring_ = new Ring(window);
    }
    place();
    ring_->show();
    ring_->raise();
}

void FocusRing::place()
{
    if (!ring_ || !target_)
        return;
    const QRect around = QRect(target_->mapTo(ring_->parentWidget(), QPoint(0, 0)), target_->size())
                             .adjusted(-kGap - kWidth, -kGap - kWidth, kGap + kWidth, kGap + kWidth);
    if (around != ring_->geometry())
        ring_->setGeometry(around);
}

void FocusRing::drop()
{
    target_ = nullptr;
    if (ring_)
        ring_->hide();
}
