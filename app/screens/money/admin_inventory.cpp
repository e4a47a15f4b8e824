/*
 * Shows the stock list and one material's movements, and records purchases, consumptions and new
 * materials. In both screens load() decodes the answer into data_ and then calls redraw(), which
 * empties rows_ and builds it again from data_. The list's three dialogs follow one path: refuse
 * while an action is busy, collect the fields under a validator, turn them into a request body on
 * acceptance, and hand that to action_, which was given load() to bring in fresh figures. The
 * constructors set up rows_ before the first load(), since redraw() writes into it.
 */
#include "screens/money/admin_inventory.h"

#include "kit/form_dialog.h"
#include "kit/loading_page.h"
#include "kit/page_body.h"
#include "screens/money/admin_services.h"
#include "screens/money/money_api.h"
#include "screens/money/money_parts.h"
#include "widgets/icon_button.h"
#include "widgets/icon_tile.h"
#include "widgets/list_card.h"
#include "widgets/money.h"
#include "widgets/page_frame.h"
#include "widgets/section_header.h"
#include "widgets/side_sheet.h"
#include "widgets/soft_badge.h"
#include "widgets/snack.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

double stockFigure(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

// With a minimum of "4", stocks "3" and "4" are low and "5" is not. A minimum that is no number
// marks nothing low, whereas an unreadable stock counts as 0 and so is low under any positive
// minimum.
bool isLowStock(const QString &stock, const QString &minimum)
{
    const double least = stockFigure(minimum);
    return least > 0 && stockFigure(stock) <= least;
}

QString stockText(const QString &stock, const QString &unit)
{
    // The two-argument arg() fills both places in one pass, so a "%" and digit inside the stock
    // text is not taken for a place to fill.
    return QStringLiteral("%1 %2").arg(stock, unit);
}

QString materialSubtitle(const MaterialRow &material)
{
    return QStringLiteral("%1 · qoldiq %2").arg(material.category, stockText(material.stock, material.unit));
}

QString inventorySummaryTitle(const InventoryAnswer &answer)
{
    return QStringLiteral("%1 material · qiymat %2").arg(answer.materialCount).arg(Money::m(answer.value));
}

// The count is the one in the answer, not a tally of isLowStock() over the rows, so this line and
// the "KAM" badges are worked out separately.
QString lowStockLine(const InventoryAnswer &answer)
{
    return answer.lowCount > 0 ? QStringLiteral("%1 ta kam qoldiq!").arg(answer.lowCount) : QString();
}

QString materialHeader(const MaterialDetail &detail)
{
    return QStringLiteral("Qoldiq: %1 · qiymat %2").arg(stockText(detail.stock, detail.unit), Money::m(detail.value));
}

QString movementTitle(const StockMovement &movement)
{
    return QStringLiteral("%1 · %2 · %3").arg(movement.kind, movement.quantity, Money::m(movement.price));
}

QString movementSubtitle(const StockMovement &movement)
{
    return QStringLiteral("%1 %2").arg(wholeSeconds(movement.date), movement.note);
}

const QStringList &materialUnits()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const QStringList units{QStringLiteral("dona"), QStringLiteral("gr"), QStringLiteral("ml"), QStringLiteral("metr")};
    return units;
}

namespace {

// A scrolling column of rows as the page's content, with `bottom` room at its end.
QVBoxLayout *newRowColumn(PageBody *body, int bottom)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("page"));
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(kPageEdge, 10, kPageEdge, bottom);
    rows->setSpacing(8);
    scroll->setWidget(content);
    body->setContent(scroll);
    return rows;
}

void clearRows(QVBoxLayout *rows)
{
    // takeAt(0) gives null once the layout is empty, which ends the loop. Deleting a layout item
    // does not delete its widget, so both are deleted; for the closing stretch widget() is null
    // and that delete does nothing.
    while (QLayoutItem *item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// A bold row that heads a list (a summary, a stock figure).
ListCard *headRow(const QString &title, const QString &subtitle = {})
{
    auto *card = new ListCard;
    card->setTexts(title, subtitle);
    card->title()->setFont(themeFont(TypeScale::labelHeavy));
    return card;
}

// A load that gets no answer says why in the failure's own words.
LoadPolicy ownWords()
{
    LoadPolicy policy;
    policy.offlineText = std::nullopt;
    return policy;
}

// Pairs each name, as the text shown, with its id, as the value the dialog reads back through
// currentData().
QList<QPair<QString, QVariant>> entriesOf(const QList<NamedId> &items)
{
    QList<QPair<QString, QVariant>> entries;
    for (const NamedId &item : items)
        entries.append({item.name, item.id});
    return entries;
}

} // namespace

// The busy callback uses purchase_, which is set only near the end of the body, so no action may
// start before then.
InventoryScreen::InventoryScreen(QWidget *parent)
    : QWidget(parent), load_(this, nullptr, ownWords()), action_(this, [this] { return load(); }, [this](bool busy) { purchase_->setEnabled(!busy); })
{
    // newLoadingPage() fills this pointer in, and the two header buttons below are added through
    // it.
    PageFrame *frame = nullptr;
    body_ = newLoadingPage(this, QStringLiteral("Ombor"), load_, [this] { load(); }, &frame);
    auto *material = new IconButton(Icon::AddCircleOutline, ink(&Palette::iconInk), 22, QStringLiteral("Material"), this);
    connect(material, &QToolButton::clicked, this, [this] { addMaterialDialog(); });
    frame->addAction(material);
    auto *refresh = new IconButton(Icon::Refresh, ink(&Palette::iconInk), 22, QStringLiteral("Yangilash"), this);
    connect(refresh, &QToolButton::clicked, this, [this] { load(); });
    frame->addAction(refresh);

    // Room at the end, so that the purchase button never hides the last row.
    rows_ = newRowColumn(body_, 96);
    purchase_ = addFloatingButton(this, Icon::ShoppingCart, QStringLiteral("Kirim"), QStringLiteral("Kirim"));
    connect(purchase_, &QPushButton::clicked, this, [this] { purchaseDialog(); });
    load();
}

Task<void> InventoryScreen::load()
{
    return load_.start(MoneyApi::adminInventory(), [this](const QJsonObject &answer) {
        // data_ is replaced before the redraw, because the summary, the rows and the purchase
        // dialog's lists are read from it.
        data_ = decodeInventoryAnswer(answer);
        redraw();
    });
}

void InventoryScreen::redraw()
{
    clearRows(rows_);
    ListCard *summary = headRow(inventorySummaryTitle(data_), lowStockLine(data_));
    summary->subtitle()->setInk(ink(&Palette::danger));
    rows_->addWidget(summary);
    for (const MaterialRow &material : data_.materials)
        rows_->addWidget(materialRow(material));
    rows_->addStretch(1);
}

// The handlers capture the material by value. The parameter refers to an element of data_, which
// the next load replaces, so a captured reference would be left dangling.
QWidget *InventoryScreen::materialRow(const MaterialRow &material)
{
    const bool low = isLowStock(material);
    auto *card = new ListCard;
    card->setLeading(new Glyph(Icon::Inventory, low ? ink(&Palette::danger) : ink(&Palette::iconInk), 22));
    card->setTexts(material.name, materialSubtitle(material));
    card->setAccessibleName(material.name);
    card->setClickable(true);
    connect(card, &ListCard::clicked, this, [this, material] { openMaterial(material); });
    auto *ends = new QWidget(card);
    auto *row = new QHBoxLayout(ends);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The badge follows the same test as the red glyph above. The leading "::" picks the theme's
    // palette() over QWidget::palette(), which this member function would otherwise find first.
    if (low)
        row->addWidget(new SoftBadge(QStringLiteral("KAM"), ::palette().danger));
    auto *consume = new IconButton(Icon::RemoveCircleOutline, ink(&Palette::iconInk), 20, QStringLiteral("Sarf"), ends);
    consume->setAccessibleName(QStringLiteral("Sarf: %1").arg(material.name));
    connect(consume, &QToolButton::clicked, this, [this, material] { consumeDialog(material); });
    row->addWidget(consume);
    card->setTrailing(ends);
    return card;
}

void InventoryScreen::openMaterial(const MaterialRow &material)
{
    // The detail changes nothing here, so the list is not loaded again when it closes.
    openDetail(this, new MaterialDetailScreen(material.id, material.name))
        .then(this, [](const QVariant &) {}, [](const Failure &) {});
}

void InventoryScreen::purchaseDialog()
{
    // The button is disabled while an action runs; this check also covers a call that does not
    // come from the button.
    if (action_.busy())
        return;
    // With nothing in the drop-down, currentData() would be an invalid variant and the material's
    // id would read as 0, so the dialog is not opened at all.
    if (data_.materials.isEmpty()) {
        snack(this, QStringLiteral("Avval material qo'shing"));
        return;
    }
    QList<QPair<QString, QVariant>> materials;
    for (const MaterialRow &material : data_.materials)
        materials.append({material.name, material.id});
    auto *form = new FormDialog(this, QStringLiteral("Kirim (xarid)"));
    QComboBox *material = form->addDropDown(QStringLiteral("Material"), materials, false);
    QLineEdit *quantity = form->addNumber(QStringLiteral("Miqdor"));
    QLineEdit *price = form->addNumber(QStringLiteral("Birlik narxi"));
    QComboBox *supplier = form->addDropDown(QStringLiteral("Yetkazib beruvchi (ixtiyoriy)"), entriesOf(data_.suppliers), true);
    ToggleSwitch *paid = form->addSwitch(QStringLiteral("To'landi"), true);
    form->addNote(QStringLiteral("O'chirsangiz — ta'minotchi qarziga"));
    // Figures the server would refuse keep "Yozish" off, so typed fields are never lost.
    form->setValidator([quantity, price] {
        return parsePositiveAmount(quantity->text()).has_value() && parsePositiveAmount(price->text()).has_value();
    });
    // The fields are read as the dialog confirms, before it closes and goes.
    connect(form, &QDialog::accepted, this, [=, this] {
        // No supplier chosen leaves an invalid variant. It becomes nullopt here, since
        // toLongLong() would turn it into the id 0.
        const QVariant chosen = supplier->currentData();
        const std::optional<qint64> supplierId = chosen.isValid() ? std::optional<qint64>(chosen.toLongLong()) : std::nullopt;
        const JsonBody body = MoneyApi::purchaseBody(material->currentData().toLongLong(), quantity->text(), price->text(),
                                                     supplierId, paid->isChecked());
        // The request captures the finished body and not the fields, so it can run after the
        // dialog and its widgets are gone.
        action_.run({.request = [body] { return MoneyApi::inventoryPurchase(body); },
                     .success = QStringLiteral("Kirim yozildi (harajat avtomatik)"),
                     .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    form->ask(QStringLiteral("Yozish"));
}

void InventoryScreen::consumeDialog(const MaterialRow &material)
{
    if (action_.busy())
        return;
    auto *form = new FormDialog(this, QStringLiteral("%1 — sarf").arg(material.name));
    // This is the stock as of the last load. The validator below checks only that the quantity is
    // a positive amount and does not compare it with this figure.
    form->addNote(QStringLiteral("Qoldiq: %1").arg(stockText(material.stock, material.unit)));
    QLineEdit *quantity = form->addNumber(QStringLiteral("Miqdor"));
    form->setValidator([quantity] { return parsePositiveAmount(quantity->text()).has_value(); });
    // The parameter refers to the copy held by the row's click handler, and a redraw deletes that
    // row with its handler. The id is therefore copied for the acceptance handler instead of the
    // reference being kept.
    const qint64 id = material.id;
    connect(form, &QDialog::accepted, this, [this, id, quantity] {
        const JsonBody body = MoneyApi::consumeBody(id, quantity->text());
        action_.run({.request = [body] { return MoneyApi::inventoryConsume(body); },
                     .success = QStringLiteral("Sarf yozildi"),
                     .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    form->ask(QStringLiteral("Sarf yozish"));
}

void InventoryScreen::addMaterialDialog()
{
    if (action_.busy())
        return;
    // A unit's text serves as both the label and the value that is sent, so changing the wording
    // in materialUnits() also changes what the server receives.
    QList<QPair<QString, QVariant>> units;
    for (const QString &unit : materialUnits())
        units.append({unit, unit});
    auto *form = new FormDialog(this, QStringLiteral("Yangi material"));
    QLineEdit *name = form->addText(QStringLiteral("Nomi"));
    QComboBox *unit = form->addDropDown(QStringLiteral("Birlik"), units, false);
    QLineEdit *category = form->addText(QStringLiteral("Kategoriya"), QStringLiteral("Boshqa"));
    QLineEdit *minimum = form->addNumber(QStringLiteral("Min qoldiq (ogohlantirish)"), QStringLiteral("0"));
    // A minimum may be 0 (no warning) or empty; a name is needed.
    form->setValidator([name, minimum] {
        // Text that is no amount becomes -1 through value_or() and fails the test like a negative
        // number: "" and "0" pass, while "-2" and "abc" keep the button off.
        const QString least = minimum->text().trimmed();
        return !name->text().trimmed().isEmpty() && (least.isEmpty() || parseAmount(least).value_or(-1) >= 0);
    });
    connect(form, &QDialog::accepted, this, [=, this] {
        // The name is tested again on acceptance, so a nameless material is not sent even if the
        // dialog is accepted without its validator.
        if (name->text().trimmed().isEmpty())
            return;
        const JsonBody body = MoneyApi::materialAddBody(name->text(), unit->currentData().toString(), category->text(),
                                                        minimum->text());
        action_.run({.request = [body] { return MoneyApi::materialAdd(body); },
                     .success = QStringLiteral("Material qo'shildi"),
                     .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    form->ask(QStringLiteral("Qo'shish"));
}

// The name is copied into a member because the caller's string need not outlive the screen; it
// becomes the page's title.
MaterialDetailScreen::MaterialDetailScreen(qint64 materialId, const QString &materialName, QWidget *parent)
    : QWidget(parent), materialId_(materialId), materialName_(materialName), load_(this, nullptr, ownWords())
{
    // Read once per opening: no reload control, only "Qayta urinish" after a failure.
    body_ = newLoadingPage(this, materialName_, load_, [this] { load(); });
    rows_ = newRowColumn(body_, 16);
    load();
}

void MaterialDetailScreen::load()
{
    // Unlike the list's load(), this one returns no task: the screen has no actions that would
    // have to wait for a reload.
    load_.start(MoneyApi::materialDetail(materialId_), [this](const QJsonObject &answer) {
        data_ = decodeMaterialDetail(answer);
        redraw();
    });
}

void MaterialDetailScreen::redraw()
{
    clearRows(rows_);
    rows_->addWidget(headRow(materialHeader(data_)));
    rows_->addWidget(new SectionHeader(QStringLiteral("Harakatlar")));
    for (const StockMovement &movement : data_.movements) {
        auto *card = new ListCard;
        // Only the kind "kirim" counts as incoming. Any other kind, including one not known here,
        // gets the amber minus.
        const bool in = isIncoming(movement);
        card->setLeading(new Glyph(in ? Icon::AddCircleOutline : Icon::RemoveCircleOutline,
                                   in ? ink(&Palette::success) : fixedInk(fixedTone(Tone::Amber)), 22));
        card->setTexts(movementTitle(movement), movementSubtitle(movement));
        rows_->addWidget(card);
    }
    // The stretch takes up the spare height, so a short list stays at the top and its cards are
    // not pulled apart.
    rows_->addStretch(1);
}
