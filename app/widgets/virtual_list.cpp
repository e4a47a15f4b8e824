/*
 * Keeps widgets only for the rows near the view and moves them as the list scrolls. Nearly
 * everything ends in relayout(): scrolling, resizing, new rows and each change of the pull
 * distance set some state and call it, and it measures, drops, builds and places rows from that
 * state. A pull comes from the wheel or from a drag, seen on the bare viewport or through the
 * event filter on the rows; both ways change the distance through setPull and end in release(),
 * which either starts a refresh or lets the rows slide back.
 */
#include "widgets/virtual_list.h"

#include "icons.h"
#include "theme.h"
#include "widgets/spinner.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <limits>

namespace {

constexpr int kOverscan = 2;       // rows built beyond each edge of the view
constexpr int kPullMax = 110;      // the furthest a pull goes
constexpr int kPullHold = 52;      // where the indicator stays while refreshing
constexpr int kIndicator = 36;     // the indicator's side
constexpr int kDragStart = 6;      // movement that makes a press a drag
constexpr int kWheelIdleMs = 280;  // a wheel gesture has ended after this pause
constexpr int kNotchPixels = 24;   // how far one wheel notch pulls

} // namespace

// The round badge that comes in from the top: an arrow that turns as the pull grows,
// and a spinner while the refresh runs.
class VirtualList::Indicator : public QWidget {
public:
    explicit Indicator(QWidget *parent) : QWidget(parent), spinner_(new Spinner(22, this))
    {
        setFixedSize(kIndicator, kIndicator);
        spinner_->move((kIndicator - 22) / 2, (kIndicator - 22) / 2);
        spinner_->hide();
        // Presses on the badge go through to the list beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Yangilanmoqda"));
    }

    void showPull(double progress, bool spinning)
    {
        progress_ = progress;
        spinner_->setVisible(spinning);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Palette &p = ::palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(p.line, 1));
        painter.setBrush(p.surface);
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (spinner_->isVisible())
            return;
        painter.translate(width() / 2.0, height() / 2.0);
        // At the mark the arrow has turned 270 degrees and is opaque; halfway it stands at 135
        // degrees with an opacity of 0.675. Progress can exceed 1, as a pull may go beyond the
        // mark, hence the cap.
        painter.rotate(270 * qMin(1.0, progress_));
        QColor colour = p.accent;
        colour.setAlphaF(float(0.35 + 0.65 * qMin(1.0, progress_)));
        paintIcon(painter, QRectF(-11, -11, 22, 22), Icon::Refresh, colour, 22);
    }

private:
    Spinner *spinner_;
    double progress_ = 0;
};

VirtualList::VirtualList(QWidget *parent)
    : QAbstractScrollArea(parent), indicator_(new Indicator(viewport())), settle_(new QVariantAnimation(this)),
      wheelIdle_(new QTimer(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("rows"));
    indicator_->hide();

    settle_->setDuration(180);
    settle_->setEasingCurve(QEasingCurve::OutCubic);
    connect(settle_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setPull(v.toDouble()); });

    wheelIdle_->setSingleShot(true);
    wheelIdle_->setInterval(kWheelIdleMs);
    connect(wheelIdle_, &QTimer::timeout, this, &VirtualList::release);
}

void VirtualList::setRows(int count, Build build, Refill refill)
{
    // Rows put aside are kept only when the new set can refill them and they came from a refilled
    // set or from prepareRows. The loop below must run before refill_ is replaced, because
    // discard() goes by the old one to decide between keeping and deleting.
    const bool sameKind = refill && (refill_ || prepared_);
    prepared_ = false;
    for (QWidget *row : std::as_const(rows_))
        discard(row);
    rows_.clear();
    if (!sameKind) { // rows of another build do not fit
        for (QWidget *row : std::as_const(spare_))
            row->deleteLater();
        spare_.clear();
    }
    count_ = qMax(0, count);
    build_ = std::move(build);
    refill_ = std::move(refill);
    // Zero means not measured: relayout() then takes the height from row 0 of the new set.
    rowHeight_ = 0;
    // Moving the bar can itself run relayout() through scrollContentsBy, so the new count and
    // functions have to be in place by now.
    verticalScrollBar()->setValue(0);
    relayout();
}

void VirtualList::prepareRows(std::function<QWidget *()> make)
{
    auto adopt = [this](QWidget *row) {
        row->setParent(viewport());
        row->installEventFilter(this);
        row->hide();
        // Polished first, so that the size hint read below already includes the style.
        row->ensurePolished();
        spare_.append(row);
        return row;
    };
    const int pitch = qMax(1, adopt(make())->sizeHint().height() + gap_);
    const QScreen *shown = screen();
    // The window may still be small or unplaced, so the screen's height counts too. With 1000
    // pixels and a pitch of 100 this makes 10 + 4 + 1 = 15 rows; rows already put aside count
    // towards that number.
    const int tallest = qMax(viewport()->height(), shown ? shown->availableGeometry().height() : 0);
    // As many as relayout() keeps built for a view that tall.
    for (int rows = tallest / pitch + 2 * kOverscan + 1; spare_.size() < rows;)
        adopt(make());
    prepared_ = true;
}

void VirtualList::setRowGap(int gap)
{
    gap_ = qMax(0, gap);
    relayout();
}

void VirtualList::setPadding(const QMargins &padding)
{
    padding_ = padding;
    relayout();
}

QList<QWidget *> VirtualList::builtRows() const
{
    return rows_.values();
}

void VirtualList::setRefreshing(bool refreshing)
{
    if (refreshing_ == refreshing)
        return;
    refreshing_ = refreshing;
    animatePullTo(refreshing ? kPullHold : 0);
}

void VirtualList::scrollContentsBy(int, int)
{
    relayout();
}

void VirtualList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Rows whose text wraps are as tall as the new width makes them.
    if (event->size().width() != event->oldSize().width())
        rowHeight_ = 0;
    relayout();
}

void VirtualList::discard(QWidget *row)
{
    row->hide();
    // A kept row stays a hidden child of the viewport with its event filter on, so build() need
    // not set those again.
    if (refill_) {
        spare_.append(row);
        return;
    }
    row->deleteLater(); // later: the row may be the one whose click is being handled
}

QWidget *VirtualList::build(int index)
{
    QWidget *row = nullptr;
    if (refill_ && !spare_.isEmpty()) {
        row = spare_.takeLast();
        refill_(row, index);
    } else {
        row = build_ ? build_(index) : nullptr;
        // A missing or empty build function still yields a blank row, so rows_ holds no null and
        // each index keeps its place.
        if (!row)
            row = new QWidget;
        row->setParent(viewport());
        row->installEventFilter(this);
    }
    rows_.insert(index, row);
    row->show();
    return row;
}

void VirtualList::relayout()
{
    const int viewHeight = viewport()->height();
    const int rowWidth = qMax(0, viewport()->width() - padding_.left() - padding_.right());
    // Row 0 may be out of view when a new width asks for a fresh measurement; it is then built
    // just for this, and the sweep below drops it again.
    if (count_ > 0 && rowHeight_ == 0) {
        QWidget *first = rows_.contains(0) ? rows_.value(0) : build(0);
        const int hinted = first->hasHeightForWidth() ? first->heightForWidth(rowWidth) : first->sizeHint().height();
        // At least 1, since 0 stands for not measured and the pitch is a divisor below.
        rowHeight_ = qMax(1, hinted);
    }
    const int pitch = rowHeight_ + gap_;
    // There is no gap after the last row: 3 rows of 50 with a gap of 10 take 170 pixels plus the
    // padding. Counted in 64 bits because a long list can exceed an int; the bar's range is then
    // capped.
    const qint64 content = count_ ? qint64(count_) * pitch - gap_ + padding_.top() + padding_.bottom() : 0;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, int(qMin<qint64>(std::numeric_limits<int>::max(), qMax<qint64>(0, content - viewHeight))));
    bar->setPageStep(viewHeight);
    bar->setSingleStep(qMax(1, pitch));

    const int pull = int(pull_);
    indicator_->setVisible(pull_ > 0.5 || refreshing_);
    // At rest the badge sits wholly above the view, at -44; held at a pull of 52 its top is at 8.
    indicator_->move((viewport()->width() - kIndicator) / 2, pull - kIndicator - 8);
    indicator_->showPull(pull_ / kPullMark, refreshing_ && pull_ >= kPullHold - 1);
    indicator_->raise();
    // The indicator is handled before this, so an empty list can be pulled as well.
    if (count_ == 0)
        return;

    // The bar is read only after setRange, which may have moved its value to fit a shorter list.
    const int top = padding_.top() + pull - bar->value(); // where row 0 stands
    // With a pitch of 100, a view of 500 and the bar at 1000, top is -1000 and rows 8 to 17 are
    // kept, within the ends of the list.
    const int first = qMax(0, -top / pitch - kOverscan);
    const int last = qMin(count_ - 1, (viewHeight - top) / pitch + kOverscan);
    // Rows that left go first, so that build() can reuse them for the rows coming in during the
    // same pass.
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (it.key() < first || it.key() > last) {
            discard(it.value());
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        QWidget *row = rows_.contains(i) ? rows_.value(i) : build(i);
        row->setGeometry(padding_.left(), top + i * pitch, rowWidth, rowHeight_);
    }
}

bool VirtualList::atTop() const
{
    return verticalScrollBar()->value() == 0;
}

void VirtualList::setPull(double distance)
{
    pull_ = qBound(0.0, distance, double(kPullMax));
    relayout();
}

void VirtualList::animatePullTo(double distance)
{
    settle_->stop();
    // Starts from the present distance, so a pull that is interrupted halfway does not jump.
    settle_->setStartValue(pull_);
    settle_->setEndValue(distance);
    settle_->start();
}

// The pull has ended: past the mark it asks for a refresh, short of it it goes back.
void VirtualList::release()
{
    // A refresh can be switched on while a pull is still under way; the indicator then returns to
    // its holding place without a second request.
    if (refreshing_) {
        animatePullTo(kPullHold);
        return;
    }
    if (pull_ >= kPullMark) {
        // Set before the signal, so that a handler which finishes at once can call
        // setRefreshing(false) and have it take effect.
        setRefreshing(true);
        emit refreshRequested();
        return;
    }
    animatePullTo(0);
}

void VirtualList::wheelEvent(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    // Touchpads give pixels, plain wheels angles of 120 a notch. One notch is 24 pixels, damped to
    // 14.4 below, so the fifth notch, at 72, passes the mark of 64.
    const double dy = pixels.isNull() ? event->angleDelta().y() / 120.0 * kNotchPixels : pixels.y();
    const bool gestureFromTop = !lastRowScroll_.isValid() || lastRowScroll_.elapsed() > kWheelIdleMs;
    // While a pull is held by the wheel, turning back shortens it instead of scrolling the rows;
    // one that is already sliding back does not count.
    const bool pulling = pull_ > 0.5 && !settle_->state();
    if (pullEnabled_ && !refreshing_ && atTop() && ((dy > 0 && (gestureFromTop || pulling)) || (dy < 0 && pulling))) {
        settle_->stop();
        setPull(pull_ + dy * 0.6);
        // Each turn restarts the pause, so release() comes only once the wheel has rested.
        wheelIdle_->start();
        event->accept();
        return;
    }
    const int before = verticalScrollBar()->value();
    QAbstractScrollArea::wheelEvent(event);
    if (verticalScrollBar()->value() != before)
        lastRowScroll_.start();
}

bool VirtualList::pressAt(const QPointF &global)
{
    pressed_ = true;
    dragging_ = false;
    pressPos_ = global;
    return false;
}

bool VirtualList::moveTo(const QPointF &global)
{
    if (!pressed_ || !pullEnabled_ || refreshing_)
        return false;
    // Global positions are needed because the pull moves the rows under the pointer, which would
    // shift local coordinates.
    const double dy = global.y() - pressPos_.y();
    if (!dragging_) {
        // Until the threshold is passed the move is left to the row, so a slightly shaky press
        // remains a click.
        if (!atTop() || dy < kDragStart)
            return false;
        dragging_ = true;
        settle_->stop();
    }
    // The rows follow at half speed from the threshold on: reaching the mark of 64 takes a drag of
    // 134 pixels.
    setPull(qMax(0.0, dy - kDragStart) * 0.5);
    return true;
}

bool VirtualList::releaseAt()
{
    const bool wasDragging = dragging_;
    pressed_ = false;
    dragging_ = false;
    if (wasDragging)
        release();
    // True makes the event filter swallow the release, so the row under the pointer is not
    // clicked.
    return wasDragging;
}

void VirtualList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pressAt(event->globalPosition());
    event->accept(); // keeps the moves coming here
}

void VirtualList::mouseMoveEvent(QMouseEvent *event)
{
    moveTo(event->globalPosition());
}

void VirtualList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        releaseAt();
}

bool VirtualList::eventFilter(QObject *watched, QEvent *event)
{
    // A row sees the press first; a press that turns into a pull must not click it.
    if (watched->parent() == viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton)
                pressAt(mouse->globalPosition());
            break;
        }
        case QEvent::MouseMove:
            return moveTo(static_cast<QMouseEvent *>(event)->globalPosition());
        case QEvent::MouseButtonRelease:
            return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && releaseAt();
        case QEvent::LayoutRequest:
            // The first row's content settled (its style applied, its text changed): the
            // rows take the height it now asks for.
            if (watched == rows_.value(0) && rowHeight_ != 0) {
                auto *first = static_cast<QWidget *>(watched);
                const int rowWidth = qMax(0, viewport()->width() - padding_.left() - padding_.right());
                const int hinted = first->hasHeightForWidth() ? first->heightForWidth(rowWidth) : first->sizeHint().height();
                // Compared first, so a request that leaves the height as it was costs no new
                // layout.
                if (qMax(1, hinted) != rowHeight_) {
                    rowHeight_ = qMax(1, hinted);
                    relayout();
                }
            }
            break;
        default:
            break;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}
