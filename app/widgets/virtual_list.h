#pragma once

// VirtualList: a scrolling column of rows of one height (that of the first row) which
// builds only the rows in view, plus a couple either side, and drops rows that leave
// it; a list of tens of thousands of cards costs no more than a screenful.
//
// Rows can be recycled: given a refill function, a row that leaves the view (or the
// whole set, on new rows) is kept aside and later given another index instead of
// being deleted and built again, which is what widgets cost most.
//
// Pull to refresh, when switched on: with the list at its top, dragging it down or
// turning the wheel further up pulls an indicator in from the top. Let go past the
// mark (for the wheel: stop turning) and the list asks for a refresh; the indicator
// then spins until the owner calls setRefreshing(false). A wheel gesture that was
// scrolling the rows when it reached the top does not pull: only one that starts there.

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QMap>
#include <QMargins>

#include <functional>

class QTimer;
class QVariantAnimation;

class VirtualList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Makes row `index`; the list takes it over.
    using Build = std::function<QWidget *(int index)>;
    // Shows row `index` in a row made earlier by the same Build.
    using Refill = std::function<void(QWidget *row, int index)>;

    explicit VirtualList(QWidget *parent = nullptr);

    // New rows (a filter changed, data reloaded); the list returns to its top.
    void setRows(int count, Build build, Refill refill = {});
    // Builds, ahead of any rows, enough empty rows to fill a screen, polished and put
    // aside, so that the first setRows with a refill only fills them in: a page makes
    // its rows while it waits for its answer instead of after it.
    void prepareRows(std::function<QWidget *()> make);
    void setRowGap(int gap);
    void setPadding(const QMargins &padding);

    int count() const { return count_; }
    // The rows built at this moment, in row order.
    QList<QWidget *> builtRows() const;
    QWidget *row(int index) const { return rows_.value(index); }

    void setPullToRefresh(bool on) { pullEnabled_ = on; }
    bool isRefreshing() const { return refreshing_; }
    void setRefreshing(bool refreshing);
    double pullDistance() const { return pull_; }

    // How far a pull must go to ask for a refresh.
    static constexpr int kPullMark = 64;

signals:
    void refreshRequested();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Indicator;

    void relayout();
    QWidget *build(int index);
    // Puts a row aside for reuse, or deletes it when rows are not recycled.
    void discard(QWidget *row);

    bool atTop() const;
    void setPull(double distance);
    void animatePullTo(double distance);
    void release();
    // A press, move or release anywhere on the list; true when the pull took it.
    bool pressAt(const QPointF &global);
    bool moveTo(const QPointF &global);
    bool releaseAt();

    int count_ = 0;
    Build build_;
    Refill refill_;
    QMap<int, QWidget *> rows_;
    QList<QWidget *> spare_; // rows put aside for reuse
    bool prepared_ = false;  // spare_ holds rows made by prepareRows
    int rowHeight_ = 0;
    int gap_ = 0;
    QMargins padding_;

    bool pullEnabled_ = false;
    bool refreshing_ = false;
    double pull_ = 0;
    Indicator *indicator_;
    QVariantAnimation *settle_;
    QTimer *wheelIdle_;
    QElapsedTimer lastRowScroll_; // when the wheel last moved the rows
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressPos_;
};
