#pragma once

// DeskTable: the table that wide layouts use in place of card lists.
//
// The table is given its columns, a row count and a function that makes one row's
// cell widgets on demand. With `expand` the table fills the height it is given, its
// heading stays and the body scrolls; the body is virtual: it builds only the rows
// in view (plus a couple either side) and drops rows that leave the view, so tens of
// thousands of rows cost no more than a screenful. Rows of an expanded table share
// one height, that of the first row. Without `expand` every row is built and the
// table is as tall as its content.

#include "widgets/ink_label.h"

#include <QList>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QLabel;

struct DeskCol {
    QString label;              // the heading, shown in capitals
    std::optional<double> width; // a fixed width; without it the column shares the free width
    int flex = 1;               // the column's share of the free width
    Qt::Alignment align = Qt::AlignLeft; // AlignLeft, AlignHCenter or AlignRight

    static DeskCol fixed(const QString &label, double width, Qt::Alignment align = Qt::AlignLeft)
    {
        return DeskCol{label, width, 1, align};
    }
    static DeskCol flexible(const QString &label, int flex = 1, Qt::Alignment align = Qt::AlignLeft)
    {
        return DeskCol{label, std::nullopt, flex, align};
    }
};

// Where each column lies in a row `rowWidth` wide: x and width, after the row's
// side padding. Fixed columns take their width; the others share what is left in
// proportion to their flex.
struct DeskSpan {
    int x = 0;
    int width = 0;
};
QList<DeskSpan> deskColumnSpans(const QList<DeskCol> &columns, int rowWidth);

// Ready-made one-line cell texts, cut with "…" when they do not fit.
class DeskCellText {
public:
    static InkLabel *primary(const QString &text);
    static InkLabel *body(const QString &text);
    static InkLabel *muted(const QString &text);
    // Green money, or danger-coloured when `danger`.
    static InkLabel *money(const QString &text, bool danger = false);
};

class DeskRow;
class VirtualList;

class DeskTable : public QWidget {
    Q_OBJECT
public:
    using Cells = std::function<QList<QWidget *>(int row)>;
    using OnTap = std::function<void(int row)>;
    // Shows row `row` in cells made earlier by the same Cells (an expanded table then
    // reuses rows instead of building them again).
    using Refill = std::function<void(int row, const QList<QWidget *> &cells)>;

    DeskTable(QList<DeskCol> columns, int rowCount, Cells cells, OnTap onTap = {}, bool expand = false,
              QWidget *parent = nullptr);

    // New rows for the same columns (a filter changed, data reloaded).
    void setRows(int rowCount, Cells cells, Refill refill = {});
    // Shows `view` under the heading in place of "Ma'lumot yo'q" when there are no
    // rows (a page's own empty state); the table takes it over.
    void setEmptyView(QWidget *view);

    const QList<DeskCol> &columns() const { return columns_; }
    int rowCount() const { return rowCount_; }
    bool expands() const { return expand_; }

    // The rows built at this moment, in row order (a virtual body builds few).
    QList<QWidget *> builtRows() const;
    // The built row of `index`, or null.
    QWidget *row(int index) const;
    // The scrolling body of an expanded table, or null.
    QAbstractScrollArea *scrollArea() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class DeskRow;
    friend class VirtualList;

    QPainterPath frame() const;
    DeskRow *makeRow(int index, QWidget *parent);
    void tap(int index);
    void rebuildBody();
    void askScrollAreaToMeasure();

    QList<DeskCol> columns_;
    int rowCount_;
    Cells cells_;
    Refill refill_;
    OnTap onTap_;
    bool expand_;

    class QVBoxLayout *column_;
    DeskRow *heading_;
    QWidget *empty_;
    QWidget *staticBody_ = nullptr;
    QList<DeskRow *> staticRows_;
    VirtualList *scroller_ = nullptr; // the body of an expanded table
};

// A green check-mark for a table cell (a layout gives the cell the size it is placed by).
QWidget *newCheckCell();
