#include "screens/admin/admin_workers.h"

#include "screens/admin/admin_api.h"
#include "core/json_text.h"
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

QJsonArray filterWorkers(const QJsonArray &workers, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return workers;
    QJsonArray found;
    for (const QJsonValue &w : workers) {
        const QJsonObject worker = w.toObject();
        if (textOf(worker.value(QStringLiteral("ism"))).toLower().contains(needle)
            || textOf(worker.value(QStringLiteral("telefon"))).toLower().contains(needle))
            found.append(w);
    }
    return found;
}

QString workerSubtitle(const QJsonObject &worker)
{
    QStringList parts;
    const QString phone = textOf(worker.value(QStringLiteral("telefon")));
    if (!phone.isEmpty())
        parts << phone;
    parts << (isTrue(worker.value(QStringLiteral("tg_bor"))) ? QStringLiteral("TG ✓") : QStringLiteral("TG yo'q"));
    return parts.join(QStringLiteral(" · "));
}

// ---- Page ------------------------------------------------------------------------------

namespace {

QWidget *telegramMark(const QJsonObject &worker)
{
    if (isTrue(worker.value(QStringLiteral("tg_bor"))))
        return newCheckCell();
    return DeskCellText::muted(QStringLiteral("yo'q"));
}

// "Balans" over the amount, both small and bold, aligned right.
QWidget *balanceLines(const QJsonObject &worker)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *label = new InkLabel(QStringLiteral("Balans"), themeFont(TypeScale::captionStrong), ink(&Palette::muted), box);
    auto *amount = new InkLabel(Money::m(numberOf(worker.value(QStringLiteral("balans")))), themeFont(TypeScale::smallHeavy), ink(&Palette::success), box);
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
    body_ = newLoadingPage(this, QStringLiteral("Ishchilar"), load_, [this] { load(); }, &frame);
    frame->addAction(newCsvButton(this, [this] { exportCsv(this, QStringLiteral("ishchilar.csv"), csv()); }));
    list_ = new ResponsiveList({
        .tableFrom = kWorkersTableFrom,
        .columns = {DeskCol::flexible(QStringLiteral("Ism"), 3), DeskCol::fixed(QStringLiteral("Telefon"), 130),
                    DeskCol::fixed(QStringLiteral("Telegram"), 90), DeskCol::fixed(QStringLiteral("Balans"), 150, Qt::AlignRight)},
        .cells = [this](int index) {
            const QJsonObject w = shown_.at(index).toObject();
            return QList<QWidget *>{DeskCellText::body(textOf(w.value(QStringLiteral("ism")))),
                                    DeskCellText::muted(textOf(w.value(QStringLiteral("telefon")))), telegramMark(w),
                                    DeskCellText::money(Money::m(numberOf(w.value(QStringLiteral("balans")))))};
        },
        .card = [this](int index) {
            const QJsonObject w = shown_.at(index).toObject();
            auto *card = new ListCard;
            card->setLeading(new UserAvatar(QString(), textOf(w.value(QStringLiteral("ism"))), 20));
            card->setTexts(textOf(w.value(QStringLiteral("ism"))), workerSubtitle(w));
            card->setTrailing(balanceLines(w));
            return static_cast<QWidget *>(card);
        },
        .searchHint = QStringLiteral("Qidirish: ism, telefon..."),
        .onSearch = [this](const QString &text) {
            query_ = text;
            redraw();
        },
        .onPullRefresh = [this] { load(); },
    });
    body_->setContent(list_);
    load();
}

Task<void> WorkersScreen::load()
{
    Task<void> shown = load_.start(AdminApi::adminWorkers(), [this](const QJsonArray &workers) {
        workers_ = workers;
        redraw();
    });
    return stopWhenSettled(this, shown, [this] { list_->setRefreshing(false); });
}

void WorkersScreen::redraw()
{
    shown_ = filterWorkers(workers_, query_);
    list_->searchRow()->setCount(int(shown_.size()));
    list_->setRowCount(int(shown_.size()));
}

QByteArray WorkersScreen::csv() const
{
    QList<QStringList> rows;
    for (const QJsonValue &v : shown_) {
        const QJsonObject w = v.toObject();
        rows << QStringList{textOf(w.value(QStringLiteral("ism"))), textOf(w.value(QStringLiteral("telefon"))),
                            isTrue(w.value(QStringLiteral("tg_bor"))) ? QStringLiteral("bor") : QStringLiteral("yo'q"),
                            fmtMoney(numberOf(w.value(QStringLiteral("balans"))), MoneyForm::Plain)};
    }
    return csvDocument({QStringLiteral("Ism"), QStringLiteral("Telefon"), QStringLiteral("Telegram"), QStringLiteral("Balans")}, rows);
}
