#pragma once

// ResponsiveList: the list part of a list page. An optional search row with the count
// of rows shown, then the rows as a DeskTable from the page's breakpoint on (600, 700
// or 760 wide) and as virtual cards below it, each with the page's own empty view.
// The page keeps its data and filters; it tells the list how many rows it shows and
// how to draw row i of them.
//
//   list_ = new ResponsiveList({.tableFrom = 600, .columns = {...},
//                               .cells = [this](int i) { return cellsOf(shown_[i]); },
//                               .card = [this](int i) { return cardOf(shown_[i]); },
//                               .onOpen = [this](int i) { open(shown_[i]); },
//                               .searchHint = QStringLiteral("Qidirish...")});
//   list_->setRowCount(shown_.size());
//
// Rows are drawn again only when setRowCount is called or the layout switches.

#include "core/task.h"
#include "widgets/page_frame.h"
#include "widgets/desk_table.h"
#include "widgets/virtual_list.h"

#include <QWidget>

#include <functional>

class QStackedWidget;
class SearchRow;

class ResponsiveList : public QWidget {
    Q_OBJECT
public:
    struct Spec {
        int tableFrom = 700;
        QList<DeskCol> columns;
        DeskTable::Cells cells;
        DeskTable::Refill refillCells; // optional: reuse rows of the table
        VirtualList::Build card;
        VirtualList::Refill refillCard; // optional: reuse cards
        std::function<void(int)> onOpen; // a table row was clicked
        QString searchHint;              // empty: no search row
        std::function<void(const QString &)> onSearch;
        // The empty view of each layout (made twice: once for the table, once for the cards).
        std::function<QWidget *()> emptyView;
        // Cards only: pulling down asks for a refresh.
        std::function<void()> onPullRefresh;
        QMargins cardPadding = QMargins(kPageEdge, 6, kPageEdge, 24);
        int cardGap = 10;
        QMargins tableMargins = QMargins(kPageEdge, 4, kPageEdge, 12);
    };

    explicit ResponsiveList(Spec spec, QWidget *parent = nullptr);

    // Shows `count` rows; with keepScroll the scroll position stays (a reload).
    void setRowCount(int count, bool keepScroll = false);
    int rowCount() const { return count_; }
    bool showsTable() const { return width() >= spec_.tableFrom; }
    int tableFrom() const { return spec_.tableFrom; }

    SearchRow *searchRow() const { return searchRow_; }
    DeskTable *table() const { return table_; }
    VirtualList *cards() const { return cards_; }
    void setRefreshing(bool refreshing);

signals:
    // The layout switched between table and cards.
    void layoutSwitched(bool table);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw(bool keepScroll);
    void buildTable();
    void buildCards();

    Spec spec_;
    int count_ = 0;
    int version_ = 0;
    int tableVersion_ = -1;
    int cardsVersion_ = -1;
    bool wide_ = false;

    SearchRow *searchRow_ = nullptr;
    QStackedWidget *body_;
    QWidget *tableView_ = nullptr;
    DeskTable *table_ = nullptr;
    QStackedWidget *cardsView_ = nullptr;
    VirtualList *cards_ = nullptr;
    QWidget *cardsEmpty_ = nullptr;
};

// Opens `detail` beside or over `context` (openDetail) and calls `reload` when it
// closes, whatever it answers: the list may have changed either way.
void openDetailThenReload(QWidget *context, QWidget *detail, std::function<void()> reload, int width = 720);
