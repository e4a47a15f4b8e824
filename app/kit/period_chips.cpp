/*
 * Lays out a row of period chips that scrolls sideways, and a page column with that row at its
 * top. The row's size comes from the chips' size hints once, at construction. newPeriodColumn()
 * puts the chips at index 0 of the layout, and clearRows() relies on that place.
 */
#include "kit/period_chips.h"

#include "kit/page_body.h"
#include "widgets/page_frame.h"

#include <QAbstractButton>
#include <QVBoxLayout>
#include <QLayout>
#include <QScrollBar>

PeriodChips::PeriodChips(const QString &selected, bool withYear, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const ChipRow::Entries entries = periodEntries(withYear);
    row_ = new ChipRow(entries, selected);
    row_->setAutoFillBackground(false);
    // As wide as the chips in one line: the area scrolls instead of wrapping them.
    int oneLine = 8 * (int(entries.size()) - 1);
    // Four chips of 60 pixels each would need 8 * 3 + 240 = 264 pixels.
    for (const auto &[value, label] : entries)
        oneLine += row_->chip(value)->sizeHint().width();
    row_->setMinimumWidth(oneLine);
    setWidget(row_);
    viewport()->setAutoFillBackground(false);
    // One line of chips, with room under it for the scroll bar when the row scrolls.
    const int chipHeight = row_->chip(entries.first().first)->sizeHint().height();
    row_->setFixedHeight(chipHeight);
    setFixedHeight(chipHeight + horizontalScrollBar()->sizeHint().height() + 4);
    connect(row_, &ChipRow::chosen, this, &PeriodChips::chosen);
}

QString PeriodChips::labelOf(const QString &value)
{
    // Searches the list that includes the year, so the label does not depend on how a row of chips
    // was built.
    for (const auto &[period, label] : periodEntries(true))
        if (period == value)
            return label;
    return value;
}

void PeriodColumn::clearRows() const
{
    // Later items move up after each removal, so index 1 is the next row until only the chips
    // remain. takeAt() deletes nothing, so the widget goes first, while the item can still name
    // it, and then the item.
    while (rows->count() > 1) {
        QLayoutItem *item = rows->takeAt(1);
        delete item->widget();
        delete item;
    }
}

PeriodColumn newPeriodColumn(PageBody *body, const QString &period, bool withYear, int endRoom)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("page"));
    PeriodColumn column;
    column.rows = new QVBoxLayout(content);
    column.rows->setContentsMargins(kPageEdge, 10, kPageEdge, endRoom);
    column.rows->setSpacing(8);
    column.chips = new PeriodChips(period, withYear, content);
    column.rows->addWidget(column.chips);
    scroll->setWidget(content);
    body->setContent(scroll);
    // The struct holds plain pointers into the body's content and must not be used after that
    // content is replaced.
    return column;
}
