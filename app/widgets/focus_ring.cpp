#include "widgets/focus_ring.h"

#include "theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace {

constexpr int kGap = 3;   // between the control's edge and the ring
constexpr int kWidth = 2; // the ring's line

// Drawn over the control's parent, round the control, never taking a click.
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
        if (watched == target_)
            place();
        break;
    case QEvent::Hide:
        if (watched == target_)
            drop();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::follow(QWidget *control)
{
    QWidget *parent = control->parentWidget();
    if (!parent) {
        drop();
        return;
    }
    target_ = control;
    if (!ring_ || ring_->parentWidget() != parent) {
        delete ring_;
        ring_ = new Ring(parent);
    }
    place();
    ring_->show();
}

void FocusRing::place()
{
    if (!ring_ || !target_)
        return;
    ring_->setGeometry(target_->geometry().adjusted(-kGap - kWidth, -kGap - kWidth, kGap + kWidth, kGap + kWidth));
    ring_->raise();
    ring_->update();
}

void FocusRing::drop()
{
    target_ = nullptr;
    if (ring_)
        ring_->hide();
}
