/*
 * Shows the lab's cash, money flow and profit for a chosen period, and records cash operations and
 * withdrawals. load() decodes the answer into data_ and then calls redraw(); choosePeriod()
 * empties data_ until the next answer, so redraw() relies on being called after a decode. The
 * dialogs show labels but send the server's words, paired by position in ChoiceSegments. Their
 * requests go through action_, which reloads with load() and switches the floating buttons off
 * while it is busy.
 */
#include "screens/money/admin_finance.h"

#include "api.h"
#include "kit/form_dialog.h"
#include "kit/loading_page.h"
#include "kit/page_body.h"
#include "kit/period_chips.h"
#include "screens/money/finance_report.h"
#include "screens/money/money_api.h"
#include "screens/money/money_parts.h"
#include "widgets/icon_button.h"
#include "widgets/icon_tile.h"
#include "widgets/list_card.h"
#include "widgets/money.h"
#include "widgets/page_frame.h"
#include "widgets/section_header.h"
#include "widgets/segmented.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

QColor Palette::*signRole(double amount)
{
    // Zero counts as good: 0 and 500 take the success colour, -1 the danger colour. The result
    // names a field of Palette and not a colour, so the caller can hand it to ink().
    return amount >= 0 ? &Palette::success : &Palette::danger;
}

QString takenPaymentTitle(const TakenPayment &payment)
{
    return QStringLiteral("%1 · %2").arg(payment.doctor.isEmpty() ? QStringLiteral("-") : payment.doctor,
                                         Money::m(payment.amount));
}

QString takenPaymentSubtitle(const TakenPayment &payment)
{
    return QStringLiteral("%1 · %2").arg(payment.kind, payment.date);
}

QString withdrawalSubtitle(const OwnerWithdrawal &withdrawal)
{
    // The three parts are joined as they are, so an empty note still keeps its place between two
    // separators.
    return QStringList{withdrawal.method, withdrawal.note, withdrawal.date}.join(QStringLiteral(" · "));
}

const ChoiceSegments &kassaKinds()
{
    // The first list holds the server's words and the second the labels, matched by position, so a
    // new kind goes into both at the same index. The list is built at the first call and shared by
    // reference afterwards.
    static const ChoiceSegments kinds{{QStringLiteral("adjust"), QStringLiteral("opening"), QStringLiteral("transfer")},
                                      {QStringLiteral("Tuzatish"), QStringLiteral("Boshlang'ich"), QStringLiteral("O'tkazma")}};
    return kinds;
}

const ChoiceSegments &kassaMethods()
{
    static const ChoiceSegments methods{{QStringLiteral("naqd"), QStringLiteral("karta")},
                                        {QStringLiteral("Naqd"), QStringLiteral("Karta")}};
    return methods;
}

const ChoiceSegments &kassaSigns()
{
    static const ChoiceSegments signs{{QStringLiteral("plus"), QStringLiteral("minus")},
                                      {QStringLiteral("+ Qo'shish"), QStringLiteral("− Ayirish")}};
    return signs;
}

const ChoiceSegments &kassaDirections()
{
    static const ChoiceSegments directions{{QStringLiteral("naqd_karta"), QStringLiteral("karta_naqd")},
                                           {QStringLiteral("Naqd→Karta"), QStringLiteral("Karta→Naqd")}};
    return directions;
}

KassaOpFields kassaOpFields(const QString &kind)
{
    const bool transfer = kind == QLatin1String("transfer");
    // A transfer asks only for a direction, "adjust" for a method and a sign, and "opening" for a
    // method alone. A kind not known here is treated like "opening".
    return {.direction = transfer, .method = !transfer, .sign = kind == QLatin1String("adjust")};
}

namespace {

// A segmented choice of the dialog without a heading, named for screen readers and tests.
SegmentedChoice *addSegments(FormDialog *form, const QString &name, const ChoiceSegments &segments, const QString &value)
{
    // indexOf gives -1 for a value that is not in the list, and qMax turns that into 0, so the
    // first segment is selected.
    SegmentedChoice *choice = form->addChoice(QString(), segments.labels, int(qMax(0, segments.values.indexOf(value))));
    choice->setAccessibleName(name);
    return choice;
}

QString valueOf(const SegmentedChoice *choice, const ChoiceSegments &segments)
{
    // The reverse of addSegments: the selected index leads back to the server's word. value()
    // gives an empty string for an index outside the list, where [] would be out of bounds.
    return segments.values.value(choice->selected());
}

QWidget *tile(const QString &label, double amount, Ink color = {})
{
    return new FigureTile(label, Money::m(amount), std::move(color));
}

QWidget *denseRow(Icon icon, Ink iconColor, const QString &title, const QString &subtitle)
{
    auto *card = new ListCard;
    card->setLeading(new Glyph(icon, std::move(iconColor), 22));
    card->setTexts(title, subtitle);
    card->setAccessibleName(title);
    return card;
}

} // namespace

FinanceAdminScreen::FinanceAdminScreen(QWidget *parent)
    // A load that fails without a server answer says so in the failure's own words.
    : QWidget(parent), load_(this, nullptr, LoadPolicy{.offlineText = std::nullopt}),
      action_(this, [this] { return load(); }, [this](bool busy) {
          // buttons_ is read each time the busy state changes, so the buttons appended later in
          // this constructor are covered too. as_const keeps the loop from detaching the list.
          for (QPushButton *button : std::as_const(buttons_))
              button->setEnabled(!busy);
      }, false)
{
    PageFrame *frame = nullptr;
    body_ = newLoadingPage(this, QStringLiteral("Moliya paneli"), load_, [this] { load(); }, &frame);
    // period_ is read when the button is pressed, not when it is made, so the report follows the
    // period chosen by then.
    frame->addAction(newPdfButton(this, [this] { exportFinanceReport(this, period_); }));
    frame->addAction(newRefreshButton(this, [this] { load(); }));

    // Room at the end, so that the floating buttons never hide the last row.
    column_ = newPeriodColumn(body_, period_, true, 160);
    connect(column_.chips, &PeriodChips::chosen, this, [this](const QString &value) { choosePeriod(value); });

    // Later buttons stand above: the withdrawal, when there is one, over the cash operation.
    QPushButton *kassa = addFloatingButton(this, Icon::PointOfSale, QStringLiteral("Kassa amali"), QStringLiteral("Kassa amali"));
    connect(kassa, &QPushButton::clicked, this, [this] { kassaOpDialog(); });
    buttons_.append(kassa);
    // The role is read once, while the page is built, so a role that changes later neither adds
    // nor removes this button.
    if (Api::I().role() == QLatin1String("superadmin")) {
        QPushButton *draw = addFloatingButton(this, Icon::Savings, QStringLiteral("Pul olish"), QStringLiteral("Pul olish"));
        connect(draw, &QPushButton::clicked, this, [this] { withdrawDialog(); });
        buttons_.append(draw);
    }
    load();
}

Task<void> FinanceAdminScreen::load()
{
    return load_.start(MoneyApi::financeSummary(period_), [this](const QJsonObject &answer) {
        // data_ has to be filled before redraw(), which reads through it without testing it.
        data_ = decodeFinanceSummary(answer);
        redraw();
    });
}

void FinanceAdminScreen::choosePeriod(const QString &period)
{
    // Stored before load(), which reads it for the request. The old summary is dropped as well, so
    // no figures of the former period remain in data_ while the new ones are on their way.
    period_ = period;
    column_.chips->setSelected(period);
    // Another period's figures are not these: the spinner shows until they come.
    data_.reset();
    body_->setAnswered(false);
    load();
}

void FinanceAdminScreen::redraw()
{
    // Everything under the chips is drawn anew from the answer.
    column_.clearRows();
    // data_ must hold a summary here. The handler in load() assigns it just before calling, and a
    // call made between choosePeriod() and the next answer would read an empty one.
    const FinanceSummary &d = *data_;
    const auto section = [this](const QString &title) { column_.rows->addWidget(new SectionHeader(title)); };
    const auto row = [this](const QList<QWidget *> &tiles) { column_.rows->addWidget(tileRow(tiles)); };
    section(QStringLiteral("Kassa (hozir)"));
    // The totals are shown as the answer gives them and are not added up here, so "Jami" is the
    // server's figure and not the sum of the two tiles beside it.
    row({tile(QStringLiteral("Naqd"), d.cashInHand), tile(QStringLiteral("Karta"), d.cashOnCard),
         tile(QStringLiteral("Jami"), d.cashTotal, ink(&Palette::accent))});
    section(QStringLiteral("Pul oqimi (davr)"));
    row({tile(QStringLiteral("Kirim"), d.moneyIn, ink(&Palette::success)),
         tile(QStringLiteral("Chiqim"), d.moneyOut, ink(&Palette::danger)),
         tile(QStringLiteral("Sof"), d.flowNet, ink(signRole(d.flowNet)))});
    section(QStringLiteral("Foyda-zarar (PnL)"));
    row({tile(QStringLiteral("Daromad"), d.revenue), tile(QStringLiteral("Material"), d.material)});
    row({tile(QStringLiteral("Ish haqi"), d.labor), tile(QStringLiteral("Sof foyda"), d.profit, ink(signRole(d.profit)))});
    section(QStringLiteral("Harajat va olishlar"));
    row({tile(QStringLiteral("Harajatlar"), d.expenses), tile(QStringLiteral("Owner olgan"), d.ownerDraw)});
    section(QStringLiteral("So'nggi to'lovlar"));
    for (const TakenPayment &payment : d.payments)
        column_.rows->addWidget(denseRow(Icon::Payments, ink(&Palette::success), takenPaymentTitle(payment), takenPaymentSubtitle(payment)));
    // The withdrawals' heading appears only with rows beneath it, whereas the payments' heading
    // above stays even when its list is empty.
    if (!d.withdrawals.isEmpty()) {
        section(QStringLiteral("Owner olishlari"));
        for (const OwnerWithdrawal &withdrawal : d.withdrawals)
            column_.rows->addWidget(denseRow(Icon::Savings, ink(&Palette::iconInk), Money::m(withdrawal.amount), withdrawalSubtitle(withdrawal)));
    }
    column_.rows->addStretch(1);
}

void FinanceAdminScreen::kassaOpDialog()
{
    if (action_.busy())
        return;
    // A default choice supplies the starting values, so the dialog opens on the same defaults that
    // KassaOpChoice itself carries.
    const MoneyApi::KassaOpChoice start;
    auto *form = new FormDialog(this, QStringLiteral("Kassa amali"));
    SegmentedChoice *kind = addSegments(form, QStringLiteral("Amal turi"), kassaKinds(), start.kind);
    QLineEdit *amount = form->addNumber(QStringLiteral("Summa (so'm)"));
    SegmentedChoice *direction = addSegments(form, QStringLiteral("Yo'nalish"), kassaDirections(), start.direction);
    SegmentedChoice *method = addSegments(form, QStringLiteral("To'lov turi"), kassaMethods(), start.method);
    SegmentedChoice *sign = addSegments(form, QStringLiteral("Ishora"), kassaSigns(), start.sign);
    QLineEdit *note = form->addText(QStringLiteral("Izoh"));
    // A hidden choice keeps its value: back from a transfer, the method and sign are as they were.
    const auto show = [=] {
        // The kind is read afresh at each change. Going from "adjust" to "transfer" hides the
        // method and the sign and shows the direction.
        const KassaOpFields fields = kassaOpFields(valueOf(kind, kassaKinds()));
        form->setFieldVisible(direction, fields.direction);
        form->setFieldVisible(method, fields.method);
        form->setFieldVisible(sign, fields.sign);
        // Fitted after the fields have changed, so that the dialog takes the height of those now
        // visible.
        form->adjustSize();
    };
    form->setOnChange(show);
    // Run once by hand, so that the fields already match the starting kind before the user changes
    // anything.
    show();
    // The choices are read as the dialog confirms, before it closes and goes.
    connect(form, &QDialog::accepted, this, [=, this] {
        // All four values are gathered, those of hidden fields too, so a transfer still carries a
        // method and a sign here. The kind goes with them, and kassaOpBody makes the request out
        // of the whole choice.
        const MoneyApi::KassaOpChoice choice{.kind = valueOf(kind, kassaKinds()),
                                   .method = valueOf(method, kassaMethods()),
                                   .sign = valueOf(sign, kassaSigns()),
                                   .direction = valueOf(direction, kassaDirections())};
        const JsonBody body = MoneyApi::kassaOpBody(choice, amount->text(), note->text());
        // A refusal of any status is a message: no sign-out, no reload.
        action_.run({.request = [body] { return MoneyApi::financeKassaOp(body); },
                     .success = QStringLiteral("Kassa amali yozildi"),
                     .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    form->ask(QStringLiteral("Yozish"));
}

void FinanceAdminScreen::withdrawDialog()
{
    if (action_.busy())
        return;
    auto *form = new FormDialog(this, QStringLiteral("Pul olish (owner)"));
    QLineEdit *amount = form->addNumber(QStringLiteral("Summa (so'm)"));
    // Opens on cash, and uses the same pairs as the cash operation, so both dialogs send the same
    // words for a method.
    SegmentedChoice *method = addSegments(form, QStringLiteral("To'lov turi"), kassaMethods(), QStringLiteral("naqd"));
    QLineEdit *note = form->addText(QStringLiteral("Izoh"));
    connect(form, &QDialog::accepted, this, [=, this] {
        // Built while the dialog's fields can still be read; the request then carries only this
        // body.
        const JsonBody body = MoneyApi::withdrawBody(amount->text(), valueOf(method, kassaMethods()), note->text());
        action_.run({.request = [body] { return MoneyApi::financeWithdraw(body); },
                     .success = QStringLiteral("Pul olish yozildi (kassadan chiqdi)"),
                     .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    // Shown after the accepted handler is connected, so that a confirmation always finds it in
    // place.
    form->ask(QStringLiteral("Yozish"));
}
