/*
 * Shows the price list, where services can be searched, added, repriced and switched on or off,
 * and separately the log of price changes. services_ keeps the whole answer, while shown_ is the
 * part that matches query_; the list's callbacks index into shown_, so redraw() renews it together
 * with the row count. Edits go through action_, which was given load(), so that rows show what the
 * server holds and not what was typed or clicked. The log screen only reads: it loads its entries
 * and builds cards from them by index.
 */
#include "screens/money/admin_services.h"

#include "kit/form_dialog.h"
#include "kit/loading_page.h"
#include "kit/page_body.h"
#include "kit/responsive_list.h"
#include "screens/money/money_api.h"
#include "screens/money/money_parts.h"
#include "widgets/desk_table.h"
#include "widgets/icon_tile.h"
#include "widgets/list_card.h"
#include "widgets/money.h"
#include "widgets/page_frame.h"
#include "widgets/search_row.h"
#include "widgets/toggle_switch.h"
#include "widgets/virtual_list.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

// The query and the texts are compared in lower case, and a match anywhere in the name or the
// category is enough. A blank query returns the whole list, and matches keep their order.
QList<PriceListRow> filterServices(const QList<PriceListRow> &services, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return services;
    QList<PriceListRow> found;
    for (const PriceListRow &service : services)
        if (service.name.toLower().contains(needle) || service.category.toLower().contains(needle))
            found.append(service);
    return found;
}

std::optional<double> editedPrice(const QString &typed)
{
    const std::optional<double> price = parseAmount(typed.trimmed());
    // A price of 0 is accepted; a negative one, or text that parseAmount() cannot read, gives no
    // value.
    if (!price || *price < 0)
        return std::nullopt;
    return price;
}

// Differs from editedPrice() only for blank text, which means 0 for a new service: "" gives 0,
// "500" gives 500 and "-5" gives nothing.
std::optional<double> newServicePrice(const QString &typed)
{
    if (typed.trimmed().isEmpty())
        return 0.0;
    return editedPrice(typed);
}

QString wholeSeconds(const QString &time)
{
    // "2025-03-14 10:20:30.125" becomes "2025-03-14 10:20:30", and a zone written after the
    // fraction goes with it. The cut is at the first dot, so the date itself must not be written
    // with dots.
    const qsizetype dot = time.indexOf(QLatin1Char('.'));
    return dot < 0 ? time : time.left(dot);
}

// Only the reason is left out when empty; the other parts keep their places. Prices 100 and 120
// without a reason give "100 → 120 · {admin} · {time}".
QString priceChangeSubtitle(const PriceChange &change)
{
    QStringList parts{QStringLiteral("%1 → %2").arg(change.oldPrice, change.newPrice)};
    if (!change.reason.isEmpty())
        parts << change.reason;
    parts << change.admin << wholeSeconds(change.time);
    return parts.join(QStringLiteral(" · "));
}

// ---- Services ------------------------------------------------------------------------

ServicesAdminScreen::ServicesAdminScreen(QWidget *parent)
    : QWidget(parent), load_(this), action_(this, [this] { return load(); }, [this](bool busy) { add_->setEnabled(!busy); })
{
    body_ = newLoadingPage(this, QStringLiteral("Narxlar va xizmatlar"), load_, [this] { load(); });
    // The callbacks look up shown_ when they are called, so an index is valid only while the row
    // count matches shown_. Table rows open the price dialog through onOpen, while cards connect
    // their own click in cardOf().
    list_ = new ResponsiveList({
        .tableFrom = kServicesTableFrom,
        .columns = {DeskCol::flexible(QStringLiteral("Nomi"), 3), DeskCol::fixed(QStringLiteral("Kategoriya"), 110),
                    DeskCol::fixed(QStringLiteral("Narx"), 140, Qt::AlignRight),
                    DeskCol::fixed(QStringLiteral("Aktiv"), 80, Qt::AlignRight)},
        .cells = [this](int index) { return cellsOf(shown_.at(index)); },
        .card = [this](int index) { return cardOf(shown_.at(index)); },
        .onOpen = [this](int index) { editPrice(shown_.at(index)); },
        .searchHint = QStringLiteral("Qidirish: nomi, kategoriya..."),
        .onSearch = [this](const QString &text) {
            // Searching filters the services already loaded and sends no request. The text is kept
            // in query_, so that a reload applies the same filter.
            query_ = text;
            redraw();
        },
        .onPullRefresh = [this] { load(); },
        // Room at the end, so that the add button never hides the last card.
        .cardPadding = QMargins(kPageEdge, 6, kPageEdge, 90),
    });
    body_->setContent(list_);
    add_ = addFloatingButton(this, Icon::Add, QStringLiteral("Yangi xizmat"));
    connect(add_, &QPushButton::clicked, this, [this] { addService(); });
    load();
}

Task<void> ServicesAdminScreen::load()
{
    Task<void> shown = load_.start(MoneyApi::adminServices(), [this](const QJsonObject &answer) {
        services_ = decodeServices(answer);
        redraw();
    });
    // The refresh mark is cleared by way of the load's task and not in the answer handler above,
    // which deals only with an answer that has come.
    return stopWhenSettled(this, shown, [this] { list_->setRefreshing(false); });
}

void ServicesAdminScreen::redraw()
{
    // shown_ must be renewed before the row count is set, because the list builds its rows by
    // reading shown_ at each index.
    shown_ = filterServices(services_, query_);
    list_->searchRow()->setCount(int(shown_.size()));
    list_->setRowCount(int(shown_.size()), true);
}

QWidget *ServicesAdminScreen::switchOf(const PriceListRow &service, QWidget *parent)
{
    auto *on = new ToggleSwitch(parent);
    // The state is set before the signal is connected, so building a row does not itself send a
    // toggle.
    on->setChecked(service.active);
    on->setAccessibleName(QStringLiteral("Aktiv: %1").arg(service.name));
    connect(on, &ToggleSwitch::toggled, this, [this, on, service](bool) {
        // The switch follows the server: it shows the new state after the reload.
        QSignalBlocker still(on);
        // The click has already flipped the switch, so it is put back: an active service goes from
        // on to off and back to on, and turns off only when a reload says so. Without the blocker,
        // setting it back would emit toggled() again and enter this handler once more.
        on->setChecked(service.active);
        toggle(service);
    });
    return on;
}

// The cells must come in the order of the columns given to the list: name, category, price,
// switch.
QList<QWidget *> ServicesAdminScreen::cellsOf(const PriceListRow &service)
{
    InkLabel *name = DeskCellText::primary(service.name);
    name->setFont(struckWhen(name->font(), !service.active));
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the switch to the right edge, under its right-aligned heading.
    row->addStretch(1);
    row->addWidget(switchOf(service, holder));
    return {name, DeskCellText::muted(service.category), DeskCellText::body(Money::m(service.price)), holder};
}

QWidget *ServicesAdminScreen::cardOf(const PriceListRow &service)
{
    auto *card = new ListCard;
    card->setTexts(service.name, Money::m(service.price) + QStringLiteral(" · ") + service.category);
    card->title()->setFont(struckWhen(card->title()->font(), !service.active));
    card->setTrailing(switchOf(service, card));
    card->setClickable(true);
    card->setAccessibleName(service.name);
    connect(card, &ListCard::clicked, this, [this, service] { editPrice(service); });
    return card;
}

void ServicesAdminScreen::editPrice(const PriceListRow &service)
{
    if (action_.busy())
        return;
    auto *form = new FormDialog(this, service.name);
    // The field starts with the current price in the plain form, as its text is read back through
    // editedPrice().
    QLineEdit *price = form->addNumber(QStringLiteral("Yangi narx (so'm)"), fmtMoney(service.price, MoneyForm::Plain));
    QLineEdit *reason = form->addText(QStringLiteral("Sabab (ixtiyoriy)"));
    form->setValidator([price] { return editedPrice(price->text()).has_value(); });
    // The fields are read as the dialog confirms, before it closes and goes.
    connect(form, &QDialog::accepted, this, [this, price, reason, service] {
        // The price is parsed again on acceptance, as the validator keeps no result; the check
        // below guards the dereference of the value.
        const std::optional<double> value = editedPrice(price->text());
        const QString why = reason->text().trimmed();
        if (!value)
            return;
        // The service is identified by its name, so the name sent must be exactly the one that was
        // loaded.
        const JsonBody body = MoneyApi::servicePriceBody(service.name, *value, why);
        action_.run({.request = [body] { return MoneyApi::adminServicePrice(body); },
                     .success = QStringLiteral("Narx yangilandi (tarixga yozildi)"),
                     .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    form->ask(QStringLiteral("Saqlash"));
}

void ServicesAdminScreen::toggle(const PriceListRow &service)
{
    // The request names the service but not the state wanted, so a second click must not send
    // another one while the first is under way.
    if (action_.busy())
        return;
    const QString name = service.name;
    action_.run({.request = [name] { return MoneyApi::adminServiceToggle(name); },
                 .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
}

void ServicesAdminScreen::addService()
{
    if (action_.busy())
        return;
    auto *form = new FormDialog(this, QStringLiteral("Yangi xizmat"));
    QLineEdit *name = form->addText(QStringLiteral("Nomi"));
    QLineEdit *price = form->addNumber(QStringLiteral("Narx (so'm)"));
    // The optional counts as true when it holds a value, whatever the number, so a price of 0
    // passes and only unreadable or negative text fails.
    form->setValidator([name, price] { return !name->text().trimmed().isEmpty() && newServicePrice(price->text()); });
    // The fields are read as the dialog confirms, before it closes and goes.
    connect(form, &QDialog::accepted, this, [this, name, price] {
        const QString title = name->text().trimmed();
        // A price left blank creates the service with a price of 0.
        const std::optional<double> value = newServicePrice(price->text());
        if (title.isEmpty() || !value)
            return;
        const JsonBody body = MoneyApi::serviceCreateBody(title, *value);
        action_.run({.request = [body] { return MoneyApi::adminServiceCreate(body); },
                     .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    form->ask(QStringLiteral("Qo'shish"));
}

// ---- Price history -------------------------------------------------------------------

namespace {

// The log's failures without a server answer are said in their own words.
LoadPolicy historyPolicy()
{
    LoadPolicy policy;
    policy.offlineText = std::nullopt;
    return policy;
}

QWidget *emptyHistory()
{
    auto *text = new InkLabel(QStringLiteral("Hozircha yozuv yo'q"), themeFont(TypeScale::label), ink(&Palette::muted));
    text->setAlignment(Qt::AlignCenter);
    return text;
}

} // namespace

PriceHistoryScreen::PriceHistoryScreen(QWidget *parent) : QWidget(parent), load_(this, nullptr, historyPolicy())
{
    // The log is read once per opening: no reload control, only "Qayta urinish" after a failure.
    body_ = newLoadingPage(this, QStringLiteral("Narx tarixi"), load_, [this] { load(); });
    // Set up before load(), whose answer handler fills it.
    rows_ = new VirtualList;
    rows_->setRowGap(6);
    rows_->setPadding(QMargins(kPageEdge, 8, kPageEdge, 16));
    body_->setContent(rows_);
    body_->setEmptyView(emptyHistory());
    load();
}

void PriceHistoryScreen::load()
{
    load_.start(MoneyApi::priceHistory(), [this](const QJsonObject &answer) {
        entries_ = decodePriceHistory(answer);
        // Set on each answer, so the empty text shows for a log without entries and gives way once
        // there are some.
        body_->setEmpty(entries_.isEmpty());
        // Cards are built on request from entries_, which is therefore replaced before the new
        // count is given; the builder must not be called with an index from an older, longer log.
        rows_->setRows(int(entries_.size()), [this](int index) {
            const PriceChange &change = entries_.at(index);
            auto *card = new ListCard;
            card->setLeading(new Glyph(Icon::History, ink(&Palette::iconInk), 22));
            card->setTexts(change.service, priceChangeSubtitle(change));
            return static_cast<QWidget *>(card);
        });
    });
}
