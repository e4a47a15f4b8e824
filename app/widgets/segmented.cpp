/*
 * Draws a row of buttons as one rounded control, with a single index as the source of the choice.
 * The group paints the surface, the selected fill, the dividers and the outline; its child buttons
 * then paint their label and check mark on top. A click goes through setSelected(), which rewrites
 * the checked state of every button from the index, and changed() follows only if the index moved.
 */
#include "widgets/segmented.h"

#include "icons.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kRadius = 11;
constexpr int kHeight = 42;
constexpr int kCheckSize = 18;

} // namespace

// One segment: draws only its label (and a check mark when selected); the group
// draws the frame and the selected fill behind it.
class SegmentButton : public QAbstractButton {
public:
    SegmentButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(themeFont(TypeScale::labelStrong));
        setMinimumHeight(kHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const int text = fontMetrics().horizontalAdvance(this->text());
        // Room for the check mark is counted even while unselected, so selecting a segment does
        // not change its hint: a 50 px label gives 50 + 18 + 40 = 108.
        return QSize(text + kCheckSize + 40, kHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette &p = ::palette();
        QColor ink = isChecked() ? onFilled() : p.muted;
        if (!isEnabled())
            ink.setAlphaF(0.5f);
        painter.setFont(font());
        const int textWidth = fontMetrics().horizontalAdvance(text());
        const int gap = 6;
        const int content = isChecked() ? kCheckSize + gap + textWidth : textWidth;
        // Mark, gap and label are centred as one block: in a 120 px segment with a 50 px label,
        // the block is 74 wide and starts at 23 when checked, and starts at 35 when not.
        int x = (width() - content) / 2;
        if (isChecked()) {
            paintIcon(painter, QRectF(x, (height() - kCheckSize) / 2.0, kCheckSize, kCheckSize), Icon::Check, ink,
                      kCheckSize);
            x += kCheckSize + gap;
        }
        painter.setPen(ink);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         text());
    }
};

SegmentedChoice::SegmentedChoice(const QStringList &labels, int selected, QWidget *parent)
    : QWidget(parent), selected_(selected)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto *segment = new SegmentButton(labels.at(i), this);
        segment->setChecked(i == selected);
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            // Compared before setSelected() overwrites selected_. A checkable button has already
            // toggled itself when clicked arrives, so a click on the chosen segment unchecks it;
            // setSelected() runs in that case too and checks it again, without a signal.
            const bool moved = i != selected_;
            setSelected(i);
            if (moved)
                emit changed(i);
        });
        segments_.append(segment);
        row->addWidget(segment, 1);
    }
    setFixedHeight(kHeight);
}

// An index outside the list leaves every segment unchecked, and paintEvent() then draws no fill.
// The group needs its own update() because the fill is painted here, not by the buttons.
void SegmentedChoice::setSelected(int index)
{
    selected_ = index;
    for (int i = 0; i < segments_.size(); ++i)
        segments_.at(i)->setChecked(i == index);
    update();
}

QAbstractButton *SegmentedChoice::segment(int index) const
{
    // QList::value() gives null for an index out of range, where at() would not allow one.
    return segments_.value(index);
}

void SegmentedChoice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette &p = ::palette();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, kRadius, kRadius);
    painter.fillPath(outline, p.surface);
    if (SegmentButton *chosen = segments_.value(selected_)) {
        painter.save();
        // The clip keeps the square fill of the first or last segment inside the rounded corners;
        // restore() lifts it before the lines are drawn.
        painter.setClipPath(outline);
        painter.fillRect(chosen->geometry(), p.primary);
        painter.restore();
    }
    painter.setPen(QPen(p.line, 1));
    for (int i = 1; i < segments_.size(); ++i) {
        const double x = segments_.at(i)->geometry().left() + 0.5;
        painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
    }
    // Drawn last, so that the frame line stays visible over the selected fill.
    painter.drawPath(outline);
}
