#include "screens/orders/home.h"

#include "api.h"
#include "screens/orders/orders_api.h"
#include "core/background.h"
#include "icons.h"
#include "core/json_text.h"
#include "kit/page_body.h"
#include "kit/responsive_list.h"
#include "screens/orders/order.h"
#include "theme.h"
#include "widgets/desk_table.h"
#include "widgets/icon_button.h"
#include "widgets/icon_tile.h"
#include "widgets/ink_label.h"
#include "widgets/page_frame.h"
#include "widgets/search_row.h"
#include "widgets/snack.h"
#include "widgets/soft_badge.h"
#include "widgets/virtual_list.h"
#include "widgets/wrap_label.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

const QString kSearchHint = QStringLiteral("Qidirish: №, bemor, xizmat...");
const QString kShortSearchHint = QStringLiteral("Qidirish...");
const QString kRefreshList = QStringLiteral("Ro'yxatni yangilash");

// Stores each distinct text once; rows that repeat it share the one copy.
class TextPool {
public:
    QString operator()(const QString &text)
    {
        const auto it = texts_.constFind(text);
        if (it != texts_.constEnd())
            return *it;
        texts_.insert(text);
        return text;
    }

private:
    QSet<QString> texts_;
};

OrderRow rowOf(const QJsonValue &summary, TextPool *pool)
{
    if (!summary.isObject())
        return {};
    OrderRow row = decodeOrderRow(summary);
    if (pool) {
        row.service = (*pool)(row.service);
        row.status = (*pool)(row.status);
    }
    return row;
}

} // namespace

OrderRow orderRowOf(const QJsonValue &summary)
{
    return rowOf(summary, nullptr);
}

QList<OrderRow> orderRowsOf(const QJsonArray &orders)
{
    QList<OrderRow> rows;
    rows.reserve(orders.size());
    TextPool pool;
    for (const QJsonValue &summary : orders) {
        if (summary.isObject()) // anything else carries no order
            rows.append(rowOf(summary, &pool));
    }
    return rows;
}

QString orderQuery(const QString &search)
{
    return search.trimmed().toLower();
}

bool orderPasses(const OrderRow &row, const QString &query, const QString &status)
{
    if (!status.isEmpty() && row.status != status)
        return false;
    if (query.isEmpty())
        return true;
    // No field holds the gap, so a query that does matches nothing, and one that
    // does not can only be found inside a single field.
    return !query.contains(kOrderFieldGap) && row.haystack.contains(query);
}

QList<int> filterOrders(const QList<OrderRow> &rows, const QString &search, const QString &status)
{
    const QString query = orderQuery(search);
    QList<int> passed;
    passed.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (orderPasses(rows[i], query, status))
            passed.append(int(i));
    }
    return passed;
}

QList<int> filterOrders(const QList<OrderRow> &rows, const QList<int> &among, const QString &search,
                        const QString &status)
{
    const QString query = orderQuery(search);
    QList<int> passed;
    passed.reserve(among.size());
    for (int i : among) {
        if (orderPasses(rows[i], query, status))
            passed.append(i);
    }
    return passed;
}

QString orderCardTitle(const OrderRow &row)
{
    return row.orderNo + QStringLiteral(" — ") + row.patient;
}

QString orderCardSubtitle(const OrderRow &row)
{
    QStringList parts;
    if (!row.service.isEmpty())
        parts << row.service;
    if (!row.operation.isEmpty())
        parts << QStringLiteral("Operatsiya: ") + row.operation;
    return parts.join(QStringLiteral("  ·  "));
}

QString orderCardSubtitle(const OrderRow &row, const QFontMetrics &metrics, int width)
{
    const QString whole = orderCardSubtitle(row);
    if (row.operation.isEmpty() || metrics.horizontalAdvance(whole) <= width)
        return whole;
    const QDateTime when = QDateTime::fromString(row.operation, QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString time = QStringLiteral("Operatsiya: ")
        + (when.isValid() ? when.toString(QStringLiteral("dd.MM HH:mm")) : row.operation);
    if (row.service.isEmpty())
        return metrics.elidedText(time, Qt::ElideRight, width);
    const QString separator = QStringLiteral("  ·  ");
    const QString shorter = row.service + separator + time;
    if (metrics.horizontalAdvance(shorter) <= width)
        return shorter;
    const int room = width - metrics.horizontalAdvance(separator + time);
    if (room < metrics.horizontalAdvance(QStringLiteral("Xi…")))
        return metrics.elidedText(time, Qt::ElideRight, width);
    return metrics.elidedText(row.service, Qt::ElideRight, room) + separator + time;
}

// --- The page's parts ---------------------------------------------------------------

// What the page shows in place of orders: none at all, or none that pass the filters.
class OrdersTab::EmptyOrders : public QWidget {
public:
    explicit EmptyOrders(bool filtered, QWidget *parent = nullptr) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 40, 24, 40);
        column->setSpacing(14);
        column->addStretch(1);
        column->addWidget(new IconTile(Icon::Assignment, ink(&Palette::iconInk), 64, this), 0, Qt::AlignHCenter);
        auto *text = new QLabel(filtered ? QStringLiteral("Mos buyurtma topilmadi")
                                         : QStringLiteral("Hozircha buyurtma yo'q"), this);
        text->setProperty("role", "muted");
        text->setFont(themeFont(TypeScale::lead));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        column->addStretch(2);
    }
};

namespace {

// One order as a card of the narrow layout; a click opens it. Cards are reused for
// other orders as the list scrolls or changes.
class OrderCard : public QFrame {
public:
    explicit OrderCard(std::function<void(int at)> onTap) : onTap_(std::move(onTap))
    {
        setProperty("card", true);
        setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(16, 12, 14, 12);
        line->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        title_ = new InkLabel(QString(), themeFont(TypeScale::cardTitle), ink(&Palette::titleInk), this);
        subtitle_ = new InkLabel(QString(), themeFont(TypeScale::secondary), ink(&Palette::muted), this);
        texts->addWidget(title_);
        texts->addWidget(subtitle_);
        line->addLayout(texts, 1);
        badge_ = new StatusBadge(QString(), TypeScale::badgeText, this);
        line->addWidget(badge_, 0, Qt::AlignVCenter);
    }

    // Shows the order that stands at `at` among the page's rows.
    void showOrder(const OrderRow &row, int at)
    {
        at_ = at;
        setAccessibleName(orderCardTitle(row));
        title_->setText(orderCardTitle(row));
        row_ = row;
        fitSubtitle();
        badge_->setStatus(row.status);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        fitSubtitle(); // the layout has already given the texts their new widths
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        pressed_ = event->button() == Qt::LeftButton;
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        pressed_ = false;
        if (click && onTap_)
            onTap_(at_);
    }

private:
    // On a narrow card the operation time is shortened before anything of it is cut.
    void fitSubtitle() { subtitle_->setText(orderCardSubtitle(row_, subtitle_->fontMetrics(), subtitle_->width())); }

    std::function<void(int at)> onTap_;
    OrderRow row_;
    InkLabel *title_;
    InkLabel *subtitle_;
    StatusBadge *badge_;
    int at_ = -1;
    bool pressed_ = false;
};

// New contents for table cells made by tableRow.
void refillTableRow(const OrderRow &row, const QList<QWidget *> &cells)
{
    const QString texts[] = {row.orderNo, row.patient, row.service, row.operation};
    for (int i = 0; i < 4 && i < cells.size(); ++i)
        static_cast<InkLabel *>(cells[i])->setText(texts[i]);
    if (cells.size() > 4)
        static_cast<StatusBadge *>(cells[4])->setStatus(row.status);
}

} // namespace

OrdersTab::OrdersTab(QWidget *parent)
    : QWidget(parent), load_(this, nullptr,
            LoadPolicy{.offlineText = QStringLiteral("Aloqa xatosi. Qayta urining."), .clearErrorOnStart = true})
{
    setObjectName(QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    body_ = new PageBody(this);
    body_->setRetry([this] { load(); });
    body_->setEmptyView(new EmptyOrders(false));
    layout->addWidget(body_);
    load_.setBody(body_);

    list_ = new ResponsiveList({
        .tableFrom = kTableFrom,
        .columns = {DeskCol::fixed(QStringLiteral("BUYURTMA"), 110), DeskCol::flexible(QStringLiteral("BEMOR"), 3),
                    DeskCol::flexible(QStringLiteral("XIZMAT"), 3), DeskCol::fixed(QStringLiteral("OPERATSIYA"), 150),
                    DeskCol::fixed(QStringLiteral("HOLAT"), 160, Qt::AlignRight)},
        .cells = [this](int index) { return tableRow(index); },
        .refillCells = [this](int index, const QList<QWidget *> &cells) {
            refillTableRow(rowAt(filtered_.at(index)), cells);
        },
        .card = [this](int index) { return card(index); },
        .refillCard = [this](QWidget *card, int index) {
            const int at = filtered_.at(index);
            static_cast<OrderCard *>(card)->showOrder(rowAt(at), at);
        },
        .onOpen = [this](int index) { open(rowAt(filtered_.at(index))); },
        .searchHint = kSearchHint,
        .onSearch = [this](const QString &text) {
            search_ = text;
            applyFilters();
            redraw();
        },
        .emptyView = [] { return new EmptyOrders(true); },
        .onPullRefresh = [this] { load(); },
        // Room below the last card for the new-order button.
        .cardPadding = QMargins(kPageEdge, 6, kPageEdge, 96),
        .tableMargins = QMargins(kPageEdge, 4, kPageEdge, 12), // in line with the toolbar
    });
    connect(list_, &ResponsiveList::layoutSwitched, this, [this] { redraw(); });
    addToolbarControls();
    body_->setContent(list_);

    load();
}

void OrdersTab::addToolbarControls()
{
    SearchRow *searchRow = list_->searchRow();
    statusBox_ = new QComboBox(searchRow);
    statusBox_->setAccessibleName(QStringLiteral("Holat"));
    statusBox_->addItem(QStringLiteral("Barcha holat"), QString());
    for (const QString &status : orderStatuses())
        statusBox_->addItem(statusLabel(status), status);
    statusBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // As dense as the search field beside it.
    statusBox_->setStyleSheet(QStringLiteral("QComboBox { padding-top: 6px; padding-bottom: 6px; }"));
    connect(statusBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        status_ = index < 0 ? QString() : statusBox_->itemData(index).toString();
        fitStatusBox();
        applyFilters();
        redraw();
    });
    refreshButton_ = new IconButton(Icon::Refresh, ink(&Palette::iconInk), 22, kRefreshList, searchRow);
    connect(refreshButton_, &QToolButton::clicked, this, &OrdersTab::refreshByHand);
    // Field, drop-down, count, then the refresh button of the card layout.
    auto *row = qobject_cast<QBoxLayout *>(searchRow->layout());
    row->insertWidget(1, statusBox_);
    row->addWidget(refreshButton_);
}

bool OrdersTab::showsTable() const
{
    return list_->showsTable();
}

DeskTable *OrdersTab::ordersTable() const
{
    return list_->table();
}

VirtualList *OrdersTab::cardList() const
{
    return list_->cards();
}

void OrdersTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitStatusBox();
    // The whole hint does not fit the narrow field; it keeps its accessible name.
    list_->searchRow()->field()->setPlaceholderText(width() < 560 ? kShortSearchHint : kSearchHint);
}

void OrdersTab::fitStatusBox()
{
    // On a narrow page the drop-down gives way, so that the search field keeps room, but
    // never below the width of the chosen status: a label cut inside a word reads wrong.
    QStyleOptionComboBox option;
    option.initFrom(statusBox_);
    option.currentText = statusBox_->currentText();
    const QSize text(statusBox_->fontMetrics().horizontalAdvance(option.currentText), statusBox_->fontMetrics().height());
    const int needed = statusBox_->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, statusBox_).width();
    const bool narrow = width() < 560;
    const int room = narrow ? std::max(140, width() / 2) : std::numeric_limits<int>::max();
    statusBox_->setFixedWidth(std::min(std::max(narrow ? 140 : 200, needed), room));
}

// --- Loading and filtering ---------------------------------------------------------

void OrdersTab::load()
{
    // The rows of an earlier load stay until the answer comes.
    const Task<void> shown = load_.start(OrdersApi::orders(), [this](const QJsonArray &orders) { takeRows(orders); });
    shown.then(this, [this] { list_->setRefreshing(false); }, [](const Failure &) {});
}

bool OrdersTab::filtersActive() const
{
    return !orderQuery(search_).isEmpty() || !status_.isEmpty();
}

void OrdersTab::takeRows(const QJsonArray &orders)
{
    keepScroll_ = true; // the same list again, most likely: stay where the user was
    releaseAnswer();
    if (orders.size() <= kFirstRows) {
        showRows(orderRowsOf(orders));
        return;
    }
    // A long list: its rows are made off the event loop. Without filters the first
    // screenful shows at once, read straight from the answer; with filters the rows
    // on screen stay until every new row can be filtered.
    const int generation = load_.generation();
    runInBackground<QList<OrderRow>>([orders]() -> WorkResult<QList<OrderRow>> { return orderRowsOf(orders); })
        .then(
            this,
            [this, generation](const QList<OrderRow> &rows) {
                if (generation == load_.generation()) // no newer load began meanwhile
                    showRows(rows);
            },
            [](const Failure &) {});
    if (loaded_ && filtersActive())
        return;
    pending_ = orders;
    pendingObjects_.clear();
    pendingObjects_.reserve(orders.size());
    for (qsizetype i = 0; i < orders.size(); ++i) {
        if (orders.at(i).isObject())
            pendingObjects_.append(int(i));
    }
    rows_.clear();
    for (qsizetype i = 0; i < pendingObjects_.size() && i < kFirstRows; ++i)
        rows_.append(orderRowOf(orders.at(pendingObjects_[i])));
    partial_ = true;
    loaded_ = true;
    filtered_.resize(pendingObjects_.size());
    std::iota(filtered_.begin(), filtered_.end(), 0);
    filteredQuery_.clear();
    filteredStatus_.clear();
    ++rowsVersion_;
    redraw();
}

void OrdersTab::showRows(QList<OrderRow> rows)
{
    const bool sameView = partial_ && !filtersActive(); // every row already shows where it will stay
    rows_ = std::move(rows);
    partial_ = false;
    releaseAnswer();
    loaded_ = true;
    if (sameView)
        return;
    applyFilters(true);
    redraw();
}

void OrdersTab::releaseAnswer()
{
    pendingObjects_.clear();
    if (pending_.isEmpty())
        return;
    // Freeing a large parsed answer takes a while; let a pool thread do it.
    runInBackground<bool>([doomed = std::exchange(pending_, QJsonArray())]() mutable -> WorkResult<bool> {
        doomed = QJsonArray();
        return true;
    });
}

OrderRow OrdersTab::rowAt(int index) const
{
    if (index >= 0 && index < rows_.size())
        return rows_.at(index);
    if (index >= 0 && index < pendingObjects_.size())
        return orderRowOf(pending_.at(pendingObjects_.at(index))); // not made yet: read it now
    return {};
}

void OrdersTab::applyFilters(bool freshRows)
{
    if (partial_)
        return; // filtered once every row is there
    const QString query = orderQuery(search_);
    if (!freshRows && query == filteredQuery_ && status_ == filteredStatus_)
        return;
    if (freshRows || status_ != filteredStatus_)
        recent_.clear();
    if (const auto known = recent_.constFind(query); known != recent_.cend()) {
        filtered_ = *known; // erasing back to a query typed a moment ago
    } else {
        const bool narrower = !freshRows && status_ == filteredStatus_ && query.contains(filteredQuery_);
        filtered_ = narrower ? filterOrders(rows_, filtered_, query, status_) : filterOrders(rows_, query, status_);
        if (recent_.size() >= kRecentQueries)
            recent_.clear();
        recent_.insert(query, filtered_);
    }
    filteredQuery_ = query;
    filteredStatus_ = status_;
    ++rowsVersion_;
}

// --- Drawing -----------------------------------------------------------------------

void OrdersTab::redraw()
{
    const bool keep = std::exchange(keepScroll_, false);
    body_->setEmpty(loaded_ && rows_.isEmpty());
    if (!loaded_ || rows_.isEmpty())
        return;
    // The button stands for the pull of the cards, so it shows only with them.
    refreshButton_->setVisible(!list_->showsTable() && !filtered_.isEmpty());
    if (shownVersion_ != rowsVersion_) {
        shownVersion_ = rowsVersion_;
        list_->setRowCount(int(filtered_.size()), keep);
    }
}

QList<QWidget *> OrdersTab::tableRow(int index) const
{
    const OrderRow row = rowAt(filtered_.at(index));
    return {DeskCellText::primary(row.orderNo), DeskCellText::body(row.patient), DeskCellText::muted(row.service),
            DeskCellText::muted(row.operation), new StatusBadge(row.status)};
}

QWidget *OrdersTab::card(int index)
{
    auto *made = new OrderCard([this](int at) { open(rowAt(at)); });
    const int at = filtered_.at(index);
    made->showOrder(rowAt(at), at);
    return made;
}

void OrdersTab::refreshByHand()
{
    if (!list_->showsTable() && !filtered_.isEmpty())
        list_->setRefreshing(true);
    load();
}

void OrdersTab::open(const OrderRow &row)
{
    if (!row.id) {
        snack(this, QStringLiteral("Bu buyurtmani ochib bo'lmaydi"));
        return;
    }
    // Whatever the order page answers, the list may have changed.
    openDetailThenReload(this, new OrderScreen(*row.id), [this] { load(); });
}
