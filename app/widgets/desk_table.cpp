/*
 * Draws a framed table whose cells come from a callback, under a heading that shares its columns.
 * For each row the callback supplies the cell widgets, a DeskRow takes them over, and heading and
 * rows place their cells with the same span calculation, which keeps them aligned. The mode is
 * fixed at construction: either a list scrolls inside the table, or the table is as tall as all
 * its rows and the page around it scrolls. New data rebuilds the body in both modes. A click
 * travels from the row back to the table, which checks the index before it calls out.
 */
#include "widgets/desk_table.h"

#include "theme.h"
#include "widgets/icon_tile.h"
#include "widgets/virtual_list.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kPadX = 16;
constexpr int kHeadPadY = 11;
constexpr int kRowPadY = 12;
constexpr double kRadius = 16;

// The label has no parent yet; the row that receives it as a cell becomes its parent.
InkLabel *cellText(const QString &text, const TypeStyle &style, Ink colour)
{
    auto *label = new InkLabel(text, themeFont(style), std::move(colour));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

} // namespace

// Fixed columns get their width and flexible ones share the rest by weight. With columns of fixed
// 100, flex 1 and flex 2 in a row 432 wide, 400 remain inside the padding and 300 are free: the
// widths are 100, 100 and 200, at x 16, 116 and 216. Fixed widths are never shrunk, so in a narrow
// row the flexible columns get 0 and the spans may run past the edge.
QList<DeskSpan> deskColumnSpans(const QList<DeskCol> &columns, int rowWidth)
{
    const int inner = qMax(0, rowWidth - 2 * kPadX);
    double fixedTotal = 0;
    int flexTotal = 0;
    for (const DeskCol &c : columns) {
        if (c.width)
            fixedTotal += *c.width;
        else
            flexTotal += qMax(0, c.flex);
    }
    const double free = qMax(0.0, inner - fixedTotal);
    QList<DeskSpan> spans;
    double x = kPadX;
    int flexSoFar = 0;
    double flexStart = 0;
    for (const DeskCol &c : columns) {
        double width;
        if (c.width) {
            width = *c.width;
        } else {
            // Shares are cut from running totals, so rounding never opens gaps.
            flexSoFar += qMax(0, c.flex);
            // Three equal shares of 100 end at 33, 67 and 100, so the widths are 33, 34 and 33 and
            // add up exactly. With no weight at all the share is 0, which avoids a division by
            // zero.
            const double flexEnd = flexTotal ? std::round(free * flexSoFar / flexTotal) : 0;
            width = flexEnd - flexStart;
            flexStart = flexEnd;
        }
        spans.append(DeskSpan{int(std::round(x)), int(std::round(width))});
        x += width;
    }
    return spans;
}

InkLabel *DeskCellText::primary(const QString &text)
{
    return cellText(text, TypeScale::labelHeavy, ink(&Palette::titleInk));
}

InkLabel *DeskCellText::body(const QString &text)
{
    return cellText(text, TypeScale::label, ink(&Palette::ink));
}

InkLabel *DeskCellText::muted(const QString &text)
{
    return cellText(text, TypeScale::secondary, ink(&Palette::muted));
}

InkLabel *DeskCellText::money(const QString &text, bool danger)
{
    // Reads the palette each time it is called, so the colour follows a change of theme.
    return cellText(text, TypeScale::labelHeavy, [danger] {
        return danger ? ::palette().danger : ::palette().success;
    });
}

// One row: the heading (index -1) or a body row. Lays its cells out by the columns.
class DeskRow : public QWidget {
public:
    DeskRow(DeskTable *table, int index, QList<QWidget *> cells, QWidget *parent)
        : QWidget(parent), table_(table), index_(index), cells_(std::move(cells))
    {
        // A null entry is allowed: its column stays blank, and measuring and placing skip it too.
        for (QWidget *cell : cells_) {
            if (cell)
                cell->setParent(this);
        }
        if (tappable()) {
            setCursor(Qt::PointingHandCursor);
            setAttribute(Qt::WA_Hover);
        }
        setAccessibleName(index_ < 0 ? QStringLiteral("heading") : QStringLiteral("row %1").arg(index_));
    }

    int index() const { return index_; }
    // For a body row that is reused. The index is what a tap reports, so it has to change together
    // with the cells.
    void setIndex(int index)
    {
        index_ = index;
        setAccessibleName(QStringLiteral("row %1").arg(index_));
    }
    // The cells were given new contents: place them again.
    void replace() { place(); }
    // Room at the right that the columns leave alone (the heading over a body that
    // shows a scroll bar), so that headings stand over their cells.
    void setRightInset(int inset)
    {
        if (inset == inset_)
            return;
        inset_ = inset;
        place();
    }
    const QList<QWidget *> &cells() const { return cells_; }

    // The tallest cell sets the height: cells of 20 and 28 in a body row give 28 + 2 * 12 = 52. A
    // flexible cell counts for at most 160 in width, so that a long text does not ask for a very
    // wide table.
    QSize sizeHint() const override
    {
        int cellHeight = 0;
        int width = 2 * kPadX;
        const QList<DeskCol> &columns = table_->columns();
        for (qsizetype i = 0; i < cells_.size(); ++i) {
            if (!cells_[i])
                continue;
            const QSize hint = cells_[i]->sizeHint();
            cellHeight = qMax(cellHeight, hint.height());
            const DeskCol &column = columns.value(i);
            width += column.width ? int(*column.width) : qMin(hint.width(), 160);
        }
        return QSize(width, cellHeight + 2 * padY());
    }
    // A row is never squeezed below its cells' height: a table in a scrolling page is as
    // tall as its rows, and the page scrolls.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

    void paintEvent(QPaintEvent *) override
    {
        const Palette &p = ::palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The frame is in the table's coordinates, so it is moved back by the row's offset: for a
        // row 100 down, the path goes up by 100. Without the clip the fills would cover the
        // table's rounded corners.
        painter.setClipPath(table_->frame().translated(-mapTo(table_, QPoint(0, 0))));
        if (index_ < 0)
            painter.fillRect(rect(), p.background);
        else if (tappable() && underMouse())
            painter.fillRect(rect(), p.background);
        const double line = index_ < 0 ? 1.0 : 0.7;
        painter.fillRect(QRectF(0, height() - line, width(), line), p.line);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        pressed_ = tappable() && event->button() == Qt::LeftButton;
        // Accepted even when the row cannot be tapped, so that the press does not travel on to the
        // widgets behind it.
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Both press and release must be of the left button and on this row; dragging off before
        // letting go cancels the tap.
        const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        // Cleared before the tap, since the callback may give the table new rows; nothing of this
        // row is touched after it.
        pressed_ = false;
        if (click)
            table_->tap(index_);
    }

    // The hover fill is decided while painting, so entering and leaving only need a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    bool tappable() const { return index_ >= 0 && bool(table_->onTap_); }
    int padY() const { return index_ < 0 ? kHeadPadY : kRowPadY; }

    void place()
    {
        const QList<DeskCol> &columns = table_->columns();
        const QList<DeskSpan> spans = deskColumnSpans(columns, width() - inset_);
        const int room = height() - 2 * padY();
        // Stops at the shorter list: cells beyond the last column are not placed.
        for (qsizetype i = 0; i < cells_.size() && i < spans.size(); ++i) {
            QWidget *cell = cells_[i];
            if (!cell)
                continue;
            const DeskSpan span = spans[i];
            const QSize hint = cell->sizeHint();
            // A cell that asks to expand fills its span, and alignment then changes nothing.
            // Others keep their own width, cut to the span.
            const bool fill = cell->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
            const int w = fill ? span.width : qMin(hint.width(), span.width);
            const int h = qMin(qMax(hint.height(), 1), qMax(room, 1));
            // A cell 60 wide in a span of 100 at x 16 starts at 16, 36 or 56 for left, centre or
            // right.
            int x = span.x;
            const Qt::Alignment align = columns[i].align;
            if (align & Qt::AlignRight)
                x = span.x + span.width - w;
            else if (align & Qt::AlignHCenter)
                x = span.x + (span.width - w) / 2;
            cell->setGeometry(x, padY() + (room - h) / 2, w, h);
        }
    }

    DeskTable *table_;
    int index_;
    QList<QWidget *> cells_;
    bool pressed_ = false;
    int inset_ = 0;
};

DeskTable::DeskTable(QList<DeskCol> columns, int rowCount, Cells cells, OnTap onTap, bool expand, QWidget *parent)
    : QWidget(parent), columns_(std::move(columns)), rowCount_(qMax(0, rowCount)), cells_(std::move(cells)),
      onTap_(std::move(onTap)), expand_(expand)
{
    column_ = new QVBoxLayout(this);
    // One pixel on each side keeps the children off the frame line.
    column_->setContentsMargins(1, 1, 1, 1);
    column_->setSpacing(0);

    QList<QWidget *> labels;
    for (const DeskCol &c : columns_) {
        auto *label = new InkLabel(c.label.toUpper(), themeFont(TypeScale::overline), ink(&Palette::iconInk));
        labels.append(label);
    }
    heading_ = new DeskRow(this, -1, labels, this);
    column_->addWidget(heading_);

    empty_ = new QWidget(this);
    auto *emptyBox = new QVBoxLayout(empty_);
    emptyBox->setContentsMargins(28, 28, 28, 28);
    auto *emptyText = new QLabel(QStringLiteral("Ma'lumot yo'q"), empty_);
    emptyText->setProperty("role", "muted");
    emptyText->setAlignment(Qt::AlignCenter);
    emptyBox->addWidget(emptyText);
    column_->addWidget(empty_);

    if (expand_) {
        scroller_ = new VirtualList(this);
        scroller_->viewport()->installEventFilter(this); // its width decides the heading's
        column_->addWidget(scroller_, 1);
        // rebuildBody finds this spacer as the last item of the column, so nothing may be added
        // after it in this mode.
        column_->addStretch(0);
    } else {
        // As tall as its heading and every row: the page around it scrolls instead.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Comes last, because it uses the empty view and the scroller made above.
    rebuildBody();
}

// Count and callbacks belong together and are all stored before the rebuild uses them. Leaving out
// the refill drops an earlier one.
void DeskTable::setRows(int rowCount, Cells cells, Refill refill)
{
    rowCount_ = qMax(0, rowCount);
    cells_ = std::move(cells);
    refill_ = std::move(refill);
    rebuildBody();
}

void DeskTable::setEmptyView(QWidget *view)
{
    view->setParent(this);
    // Put in at the old view's position, so the order of the column and its closing spacer stay as
    // rebuildBody expects.
    column_->insertWidget(column_->indexOf(empty_), view);
    // Hidden at once, because deleteLater waits for the event loop and both views would show until
    // then.
    empty_->hide();
    empty_->deleteLater();
    empty_ = view;
    empty_->setVisible(rowCount_ == 0);
}

void DeskTable::rebuildBody()
{
    empty_->setVisible(rowCount_ == 0);
    if (scroller_) {
        scroller_->setVisible(rowCount_ > 0);
        // With no rows the message sits at the top and the rest stays empty.
        column_->setStretch(column_->indexOf(empty_), 0);
        // With rows, the list takes the spare height through its own stretch; without them the
        // list is hidden and the spacer takes it.
        column_->setStretch(column_->count() - 1, rowCount_ == 0 ? 1 : 0);
        VirtualList::Refill refill;
        if (refill_) {
            // The widget is a row that makeRow built, which is what allows the cast. The cells are
            // filled before they are placed, because their size hints may have changed.
            refill = [this](QWidget *widget, int index) {
                auto *row = static_cast<DeskRow *>(widget);
                row->setIndex(index);
                refill_(index, row->cells());
                row->replace();
                row->update();
            };
        }
        scroller_->setRows(rowCount_, [this](int index) { return makeRow(index, nullptr); }, std::move(refill));
        return;
    }
    // The old body is hidden now and deleted later, which also lets a row's own click handler
    // finish when its tap led here.
    if (staticBody_) {
        staticBody_->hide();
        staticBody_->deleteLater();
    }
    staticBody_ = new QWidget(this);
    // These pointers belong to the old body and must be forgotten before it is deleted.
    staticRows_.clear();
    auto *rows = new QVBoxLayout(staticBody_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < rowCount_; ++i) {
        staticRows_.append(makeRow(i, staticBody_));
        rows->addWidget(staticRows_.last());
    }
    column_->addWidget(staticBody_);
    staticBody_->setVisible(rowCount_ > 0);
}

// Without a cell callback the row has no cells and is only as high as its padding.
DeskRow *DeskTable::makeRow(int index, QWidget *parent)
{
    return new DeskRow(this, index, cells_ ? cells_(index) : QList<QWidget *>{}, parent);
}

QList<QWidget *> DeskTable::builtRows() const
{
    if (scroller_)
        return scroller_->builtRows();
    QList<QWidget *> list;
    for (DeskRow *row : staticRows_)
        list.append(row);
    return list;
}

QWidget *DeskTable::row(int index) const
{
    if (scroller_)
        return scroller_->row(index);
    return index >= 0 && index < staticRows_.size() ? staticRows_[index] : nullptr;
}

// Null when the table does not scroll by itself.
QAbstractScrollArea *DeskTable::scrollArea() const
{
    return scroller_;
}

QPainterPath DeskTable::frame() const
{
    QPainterPath path;
    // Half a pixel inwards puts the one-pixel outline on pixel centres, which keeps it sharp and
    // inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    return path;
}

void DeskTable::tap(int index)
{
    // An old row may still hold an index from before the count shrank, for instance 7 when 5 rows
    // are left; such a tap is ignored.
    if (onTap_ && index >= 0 && index < rowCount_)
        onTap_(index);
}

// Show is watched besides ParentChange because a parent passed to the constructor is set before
// this override can run.
bool DeskTable::event(QEvent *event)
{
    // A table as tall as its rows grows the column it stands in, after the scrolling
    // page around it may have settled its size: the column's layout changes are passed
    // on to the page's scroll area (see eventFilter), so that the page scrolls instead
    // of cutting the rows.
    if (!expand_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) && parentWidget())
        parentWidget()->installEventFilter(this); // installed once: a second call only moves it first
    return QWidget::event(event);
}

void DeskTable::askScrollAreaToMeasure()
{
    // Only the nearest scroll area above is asked, and without one nothing happens. The area is
    // also the timer's context, so the request is dropped if the area is deleted first.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            // Once the column has settled, and sent rather than posted: a request the
            // area still has pending from before would swallow a posted one.
            QTimer::singleShot(0, area, [area] {
                // A local event is enough, since sendEvent delivers it before returning.
                QEvent request(QEvent::LayoutRequest);
                QCoreApplication::sendEvent(area->viewport(), &request);
            });
            return;
        }
    }
}

// Watches the parent when the table is as tall as its rows, and the list's viewport when it
// scrolls. Both events are passed on, so their receivers still handle them.
bool DeskTable::eventFilter(QObject *watched, QEvent *event)
{
    if (!expand_ && watched == parentWidget() && event->type() == QEvent::LayoutRequest)
        askScrollAreaToMeasure();
    // A list 600 wide with a viewport of 586 gives an inset of 14, so the heading cuts its columns
    // from 586 as well.
    if (scroller_ && watched == scroller_->viewport() && event->type() == QEvent::Resize)
        heading_->setRightInset(scroller_->width() - scroller_->viewport()->width());
    return QWidget::eventFilter(watched, event);
}

// Paints the surface and outline beneath the children; the rows clip their own fills to the same
// path.
void DeskTable::paintEvent(QPaintEvent *)
{
    const Palette &p = ::palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = frame();
    painter.fillPath(path, p.surface);
    painter.setPen(QPen(p.line, 1));
    painter.drawPath(path);
}

QWidget *newCheckCell()
{
    // A plain widget does not ask to expand, so the row gives it its own width and the column's
    // alignment decides where the mark stands.
    auto *cell = new QWidget;
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new Glyph(Icon::CheckCircle, ink(&Palette::success), 20, cell));
    return cell;
}
