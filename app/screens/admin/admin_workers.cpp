/*
 * Loads the lab's workers, narrows them by the search text and shows the result as a table or as
 * cards. An answer from the server is decoded into workers_, and redraw() derives shown_ from that
 * list and query_. The table cells, the cards and the CSV export read shown_ alone, so the three
 * agree on rows and order. Typing in the search only filters again, while a pull to refresh
 * fetches again and keeps the query.
 */
#include "screens/admin/admin_workers.h"

#include "screens/admin/admin_api.h"
#include "kit/loading_page.h"
#include "kit/page_body.h"
#include "kit/responsive_list.h"
#include "widgets/avatar.h"
#include "widgets/desk_table.h"
#include "widgets/icon_tile.h"
#include "widgets/list_card.h"
#include "widgets/money.h"
#include "widgets/page_frame.h"
#include "widgets/search_row.h"
#include "widgets/table_csv.h"

#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

QList<WorkerRow> filterWorkers(const QList<WorkerRow> &workers, const QString &query)
{
    // The query is trimmed and lowered once, and each field is lowered to match: " ALI " becomes
    // "ali" and finds "Alisher".
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return workers;
    QList<WorkerRow> found;
    for (const WorkerRow &w : workers)
        if (w.name.toLower().contains(needle) || w.phone.toLower().contains(needle))
            found.append(w);
    return found;
}

QString workerSubtitle(const WorkerRow &worker)
{
    // Collecting the parts first keeps a stray separator out: without a telephone the subtitle is
    // just the Telegram mark.
    QStringList parts;
    if (!worker.phone.isEmpty())
        parts << worker.phone;
    parts << (worker.telegram ? QStringLiteral("TG ✓") : QStringLiteral("TG yo'q"));
    return parts.join(QStringLiteral(" · "));
}

// ---- Page ------------------------------------------------------------------------------

namespace {

QWidget *telegramMark(const WorkerRow &worker)
{
    if (worker.telegram)
        return newCheckCell();
    return DeskCellText::muted(QStringLiteral("yo'q"));
}

// "Balans" over the amount, both small and bold, aligned right.
QWidget *balanceLines(const WorkerRow &worker)
{
    // The box starts without a parent, so the caller has to place it in a widget; both labels
    // belong to the box.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *label = new InkLabel(QStringLiteral("Balans"), themeFont(TypeScale::captionStrong), ink(&Palette::muted), box);
    auto *amount = new InkLabel(Money::m(worker.balance), themeFont(TypeScale::smallHeavy), ink(&Palette::success), box);
    label->setAlignment(Qt::AlignRight);
    amount->setAlignment(Qt::AlignRight);
    column->addWidget(label);
    column->addWidget(amount);
    return box;
}

} // namespace

WorkersScreen::WorkersScreen(QWidget *parent) : QWidget(parent), load_(this)
{
    PageFrame *frame = nullptr;
    // The call hands the page's frame back through its last argument, so it must come before the
    // CSV button is added to that frame.
    body_ = newLoadingPage(this, QStringLiteral("Ishchilar"), load_, [this] { load(); }, &frame);
    frame->addAction(newCsvButton(this, [this] { exportCsv(this, QStringLiteral("ishchilar.csv"), csv()); }));
    list_ = new ResponsiveList({
        .tableFrom = kWorkersTableFrom,
        .columns = {DeskCol::flexible(QStringLiteral("Ism"), 3), DeskCol::fixed(QStringLiteral("Telefon"), 130),
                    DeskCol::fixed(QStringLiteral("Telegram"), 90), DeskCol::fixed(QStringLiteral("Balans"), 150, Qt::AlignRight)},
        .cells = [this](int index) {
            // The index counts within shown_, not workers_; the two differ as soon as a search is
            // active.
            const WorkerRow &w = shown_.at(index);
            return QList<QWidget *>{DeskCellText::body(w.name), DeskCellText::muted(w.phone), telegramMark(w),
                                    DeskCellText::money(Money::m(w.balance))};
        },
        .card = [this](int index) {
            const WorkerRow &w = shown_.at(index);
            auto *card = new ListCard;
            card->setLeading(new UserAvatar(QString(), w.name, 20));
            card->setTexts(w.name, workerSubtitle(w));
            card->setTrailing(balanceLines(w));
            return static_cast<QWidget *>(card);
        },
        .searchHint = QStringLiteral("Qidirish: ism, telefon..."),
        .onSearch = [this](const QString &text) {
            // The text is kept in a member because a later load() filters its new rows with it
            // too.
            query_ = text;
            redraw();
        },
        .onPullRefresh = [this] { load(); },
    });
    body_->setContent(list_);
    // Loading comes last because both redraw() and the end of a load use list_.
    load();
}

Task<void> WorkersScreen::load()
{
    Task<void> shown = load_.start(AdminApi::adminWorkers(), [this](const QJsonArray &workers) {
        workers_ = decodeList(workers, decodeWorkerRow);
        redraw();
    });
    // The refresh mark is cleared here and not in the callback above, which deals only with a
    // delivered list.
    return stopWhenSettled(this, shown, [this] { list_->setRefreshing(false); });
}

void WorkersScreen::redraw()
{
    // shown_ is replaced before the row count is set, since the row builders call shown_.at(index)
    // and an index past the end is not allowed there.
    shown_ = filterWorkers(workers_, query_);
    list_->searchRow()->setCount(int(shown_.size()));
    list_->setRowCount(int(shown_.size()));
}

QByteArray WorkersScreen::csv() const
{
    // Telegram is written as a word, where the table may draw a check mark, and the balance uses
    // the plain money form.
    QList<QStringList> rows;
    for (const WorkerRow &w : shown_)
        rows << QStringList{w.name, w.phone, w.telegram ? QStringLiteral("bor") : QStringLiteral("yo'q"),
                            fmtMoney(w.balance, MoneyForm::Plain)};
    return csvDocument({QStringLiteral("Ism"), QStringLiteral("Telefon"), QStringLiteral("Telegram"), QStringLiteral("Balans")}, rows);
}
