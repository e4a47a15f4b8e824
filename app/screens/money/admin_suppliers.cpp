/*
 * Shows the suppliers as cards below the total debt, and sends payments and new suppliers to the
 * server. load() decodes the answer into data_ and calls redraw(), which builds the rows from
 * data_ alone. The two dialogs never touch data_: they hand a request to action_, which got load()
 * at construction, so a balance on the page is one the server sent and not one worked out here.
 */
#include "screens/money/admin_suppliers.h"

#include "kit/form_dialog.h"
#include "kit/loading_page.h"
#include "kit/page_body.h"
#include "screens/money/money_api.h"
#include "screens/money/money_parts.h"
#include "widgets/icon_button.h"
#include "widgets/icon_tile.h"
#include "widgets/list_card.h"
#include "widgets/money.h"
#include "widgets/page_frame.h"
#include "widgets/segmented.h"
#include "widgets/soft_badge.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

QString supplierSubtitle(const SupplierRow &supplier)
{
    // With a phone and no note the result is the phone alone, and with neither it is an empty
    // string, so no separator is left hanging.
    QStringList parts;
    if (!supplier.phone.isEmpty())
        parts << supplier.phone;
    if (!supplier.note.isEmpty())
        parts << supplier.note;
    return parts.join(QStringLiteral(" · "));
}

namespace {

// The values sent to the server, in the same order as the choices "Naqd" and "Karta" in
// payDialog(), because the selected index looks them up here. Reordering one list without the
// other would record a payment under the wrong kind.
const QStringList kPaymentKinds{QStringLiteral("naqd"), QStringLiteral("karta")};

} // namespace

// The busy callback uses add_, which is set only near the end of this constructor, so action_ must
// not run before then. It doesn't: only the dialogs start it, and they open from buttons.
SuppliersScreen::SuppliersScreen(QWidget *parent)
    : QWidget(parent), load_(this), action_(this, [this] { return load(); }, [this](bool busy) { add_->setEnabled(!busy); })
{
    PageFrame *frame = nullptr;
    body_ = newLoadingPage(this, QStringLiteral("Yetkazib beruvchilar"), load_, [this] { load(); }, &frame);
    auto *refresh = new IconButton(Icon::Refresh, ink(&Palette::iconInk), 22, QStringLiteral("Yangilash"), this);
    connect(refresh, &QToolButton::clicked, this, [this] { load(); });
    frame->addAction(refresh);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("page"));
    rows_ = new QVBoxLayout(content);
    // Room at the end, so that the add button never hides the last row.
    rows_->setContentsMargins(kPageEdge, 10, kPageEdge, 96);
    rows_->setSpacing(8);
    scroll->setWidget(content);
    body_->setContent(scroll);

    add_ = addFloatingButton(this, Icon::Add, QStringLiteral("Yangi yetkazib beruvchi"));
    connect(add_, &QPushButton::clicked, this, [this] { addDialog(); });
    // Comes last, because redraw() fills rows_ and must find the layout in place.
    load();
}

Task<void> SuppliersScreen::load()
{
    return load_.start(MoneyApi::adminSuppliers(), [this](const QJsonObject &answer) {
        data_ = decodeSuppliersAnswer(answer);
        redraw();
    });
}

void SuppliersScreen::redraw()
{
    // Taking an item shifts the others down, so index 0 is the next one until the layout is empty.
    // The layout item doesn't own its widget, hence the two deletes; without the first, old cards
    // would stay on the page. The closing stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto *total = new ListCard;
    total->setTexts(QStringLiteral("Jami qarz: %1").arg(Money::m(data_.totalDebt)), QString());
    total->title()->setFont(themeFont(TypeScale::labelHeavy));
    total->subtitle()->hide();
    rows_->addWidget(total);
    for (const SupplierRow &supplier : data_.suppliers)
        rows_->addWidget(supplierRow(supplier));
    // Takes up the spare height, so that a few cards stay together at the top.
    rows_->addStretch(1);
}

QWidget *SuppliersScreen::supplierRow(const SupplierRow &supplier)
{
    auto *card = new ListCard;
    card->setLeading(new Glyph(Icon::LocalShipping, ink(&Palette::iconInk), 22));
    card->setTexts(supplier.name, supplierSubtitle(supplier));
    card->setAccessibleName(supplier.name);
    auto *ends = new QWidget(card);
    auto *row = new QHBoxLayout(ends);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // A balance of 150000 gives a red badge, while 0 or a negative one gives green.
    row->addWidget(new SoftBadge(Money::m(supplier.balance),
                                 owesSupplier(supplier) ? ::palette().danger : ::palette().success));
    auto *pay = new IconButton(Icon::Payments, ink(&Palette::iconInk), 20, QStringLiteral("To'lov"), ends);
    pay->setAccessibleName(QStringLiteral("To'lov: %1").arg(supplier.name));
    // Captures a copy, because the loop's reference points into data_, which the next load
    // replaces.
    connect(pay, &QToolButton::clicked, this, [this, supplier] { payDialog(supplier); });
    row->addWidget(pay);
    card->setTrailing(ends);
    return card;
}

void SuppliersScreen::payDialog(const SupplierRow &supplier)
{
    // Only add_ is disabled during an action. The pay buttons stay enabled, so this check is what
    // stops a second payment from being started meanwhile.
    if (action_.busy())
        return;
    auto *form = new FormDialog(this, QStringLiteral("%1 — to'lov").arg(supplier.name));
    form->addNote(QStringLiteral("Qarz: %1").arg(Money::m(supplier.balance)));
    QLineEdit *amount = form->addNumber(QStringLiteral("Summa"));
    SegmentedChoice *kind = form->addChoice(QStringLiteral("To'lov turi"), {QStringLiteral("Naqd"), QStringLiteral("Karta")});
    // An amount the server would refuse keeps "To'lash" off.
    form->setValidator([amount] { return parsePositiveAmount(amount->text()).has_value(); });
    // The parameter refers to the copy held by the pay button's handler, which a redraw deletes
    // with its card. The id is therefore copied for the later confirmation.
    const qint64 id = supplier.id;
    // The fields are read as the dialog confirms, before it closes and goes.
    connect(form, &QDialog::accepted, this, [this, id, amount, kind] {
        const JsonBody body = MoneyApi::supplierPayBody(amount->text(), kPaymentKinds.value(kind->selected()));
        // The request holds its own id and body and no pointer to a field, so it does not depend
        // on the dialog still being there.
        action_.run({.request = [id, body] { return MoneyApi::supplierPay(id, body); },
                     .success = QStringLiteral("To'lov yozildi"),
                     .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    form->ask(QStringLiteral("To'lash"));
}

void SuppliersScreen::addDialog()
{
    if (action_.busy())
        return;
    auto *form = new FormDialog(this, QStringLiteral("Yetkazib beruvchi"));
    QLineEdit *name = form->addText(QStringLiteral("Nomi"));
    QLineEdit *phone = form->addText(QStringLiteral("Telefon"));
    QLineEdit *note = form->addText(QStringLiteral("Izoh"));
    form->setValidator([name] { return !name->text().trimmed().isEmpty(); });
    connect(form, &QDialog::accepted, this, [this, name, phone, note] {
        // The same test as the validator, repeated at the moment of sending: a name of spaces
        // alone sends nothing. Phone and note may be empty.
        if (name->text().trimmed().isEmpty())
            return;
        const JsonBody body = MoneyApi::supplierAddBody(name->text(), phone->text(), note->text());
        action_.run({.request = [body] { return MoneyApi::supplierAdd(body); },
                     .success = QStringLiteral("Qo'shildi"),
                     .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    form->ask(QStringLiteral("Qo'shish"));
}
