/*
 * Shows the same rows as a table or as cards, building each form the first time it is needed.
 * setRowCount() raises version_, and each form remembers the version it last drew. redraw()
 * therefore fills only the form on screen, and the other catches up when a resize brings it
 * forward.
 */
#include "kit/responsive_list.h"

#include "widgets/search_row.h"
#include "widgets/side_sheet.h"

#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

ResponsiveList::ResponsiveList(Spec spec, QWidget *parent) : QWidget(parent), spec_(std::move(spec))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!spec_.searchHint.isEmpty()) {
        searchRow_ = new SearchRow(spec_.searchHint, 0, [this](const QString &text) {
            if (spec_.onSearch)
                spec_.onSearch(text);
        }, this);
        column->addWidget(searchRow_);
    }
    body_ = new QStackedWidget(this);
    column->addWidget(body_, 1);
}

void ResponsiveList::setRowCount(int count, bool keepScroll)
{
    count_ = count;
    // Raised even when the count is unchanged, because the rows themselves may differ.
    ++version_;
    if (searchRow_)
        searchRow_->setCount(count);
    redraw(keepScroll);
}

void ResponsiveList::setRefreshing(bool refreshing)
{
    // The state is not remembered: cards built after this call start without it.
    if (cards_)
        cards_->setRefreshing(refreshing);
}

void ResponsiveList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (showsTable() != wide_)
        redraw(false);
}

void ResponsiveList::redraw(bool keepScroll)
{
    // Compared before wide_ takes its new value. The signal waits until the end, when the new form
    // is already in front.
    const bool switched = wide_ != showsTable();
    wide_ = showsTable();
    // The position is read before filling, which may move it. The scroll bar keeps values within
    // its range, so a saved 900 against a new maximum of 400 becomes 400.
    auto replaceRows = [keepScroll](QAbstractScrollArea *area, const auto &fill) {
        const int at = area ? area->verticalScrollBar()->value() : 0;
        fill();
        if (keepScroll && area)
            area->verticalScrollBar()->setValue(at);
    };
    if (wide_) {
        buildTable();
        // If version_ goes from 2 to 3 while the table shows, the cards stay at 2 and are filled
        // on the next switch. Switching back finds the table at 3 and leaves its rows and scroll
        // position alone.
        if (tableVersion_ != version_) {
            tableVersion_ = version_;
            replaceRows(table_->scrollArea(), [this] { table_->setRows(count_, spec_.cells, spec_.refillCells); });
        }
        body_->setCurrentWidget(tableView_);
    } else {
        buildCards();
        if (cardsVersion_ != version_) {
            cardsVersion_ = version_;
            replaceRows(cards_, [this] { cards_->setRows(count_, spec_.card, spec_.refillCard); });
        }
        // With nothing to show there is nothing to pull either.
        cardsView_->setCurrentWidget(count_ == 0 && cardsEmpty_ ? cardsEmpty_ : static_cast<QWidget *>(cards_));
        body_->setCurrentWidget(cardsView_);
    }
    if (switched)
        emit layoutSwitched(wide_);
}

void ResponsiveList::buildTable()
{
    if (table_)
        return;
    // The table starts with no rows, and count_ is read at the time of the tap, so an index beyond
    // the current rows opens nothing.
    table_ = new DeskTable(spec_.columns, 0, {}, [this](int index) {
        if (spec_.onOpen && index >= 0 && index < count_)
            spec_.onOpen(index);
    }, true);
    if (spec_.emptyView)
        table_->setEmptyView(spec_.emptyView());
    tableView_ = new QWidget(body_);
    auto *frame = new QVBoxLayout(tableView_);
    frame->setContentsMargins(spec_.tableMargins);
    frame->addWidget(table_);
    body_->addWidget(tableView_);
}

void ResponsiveList::buildCards()
{
    if (cards_)
        return;
    cardsView_ = new QStackedWidget(body_);
    cards_ = new VirtualList(cardsView_);
    cards_->setRowGap(spec_.cardGap);
    cards_->setPadding(spec_.cardPadding);
    if (spec_.onPullRefresh) {
        cards_->setPullToRefresh(true);
        connect(cards_, &VirtualList::refreshRequested, this, [this] { spec_.onPullRefresh(); });
    }
    cardsView_->addWidget(cards_);
    // The table and the cards each call emptyView() for themselves, so it must return a new widget
    // each time: a widget can have only one parent.
    if (spec_.emptyView) {
        cardsEmpty_ = spec_.emptyView();
        cardsView_->addWidget(cardsEmpty_);
    }
    body_->addWidget(cardsView_);
}

// Reloads after a failure as well as after an answer, so the list is loaded again however the
// detail ends.
void openDetailThenReload(QWidget *context, QWidget *detail, std::function<void()> reload, int width)
{
    openDetail(context, detail, width)
        .then(context, [reload](const QVariant &) { reload(); }, [reload](const Failure &) { reload(); });
}
