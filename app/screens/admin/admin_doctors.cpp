/*
 * Shows the doctors with their debts and takes payments on a doctor's unpaid jobs. DoctorsScreen
 * loads the whole list once into doctors_ and derives shown_ from it by mode and search; the
 * table, the cards and the CSV export all read shown_. Opening a row makes a DoctorDebtScreen for
 * that telephone, which rebuilds its column from each answer. A click on a job goes through
 * askPayment to AdminApi::orderPayment, and paymentMessage words the result.
 */
#include "screens/admin/admin_doctors.h"

#include "screens/admin/admin_api.h"
#include "kit/form_dialog.h"
#include "kit/loading_page.h"
#include "kit/page_body.h"
#include "kit/responsive_list.h"
#include "widgets/avatar.h"
#include "widgets/desk_table.h"
#include "widgets/icon_tile.h"
#include "widgets/list_card.h"
#include "widgets/money.h"
#include "widgets/page_frame.h"
#include "widgets/scroll_column.h"
#include "widgets/search_row.h"
#include "widgets/segmented.h"
#include "widgets/snack.h"
#include "widgets/table_csv.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

QString doctorName(const DoctorRow &doctor)
{
    return doctor.name.isEmpty() ? doctor.phone : doctor.name;
}

bool inDebt(const DoctorRow &doctor)
{
    // Zero and a negative balance both count as no debt; the filter, the mark and the export share
    // this test.
    return doctor.debt > 0;
}

QList<DoctorRow> filterDoctors(const QList<DoctorRow> &doctors, bool paymentMode, const QString &query)
{
    // Starts from every doctor, which is also the result in payment mode when nobody owes. With
    // debts 0, 50 and 0, payment mode leaves only the second.
    QList<DoctorRow> shown = doctors;
    if (paymentMode) {
        QList<DoctorRow> owing;
        for (const DoctorRow &d : doctors)
            if (inDebt(d))
                owing.append(d);
        // Nobody in debt: an empty page would look broken, so every doctor is offered.
        if (!owing.isEmpty())
            shown = owing;
    }
    // The search runs after the choice of debtors, so a search that matches none of them gives an
    // empty list and does not bring the other doctors back. Case and outer spaces do not count,
    // and a match may lie anywhere in the name, telephone or clinic.
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return shown;
    QList<DoctorRow> found;
    for (const DoctorRow &d : std::as_const(shown))
        if (d.name.toLower().contains(needle) || d.phone.toLower().contains(needle) || d.clinic.toLower().contains(needle))
            found.append(d);
    return found;
}

QString jobTitle(const DebtJob &job)
{
    // Job "17" without a patient is titled "17", with no separator left hanging.
    return job.patient.isEmpty() ? job.jobId : job.jobId + QStringLiteral(" · ") + job.patient;
}

QString jobSubtitle(const DebtJob &job)
{
    // The three texts go into one arg() call, which replaces all markers in one pass; a "%1"
    // inside the status would be shown as it is.
    return QStringLiteral("Jami %1 · To'langan %2 · %3").arg(Money::m(job.total), Money::m(job.paid), job.status);
}

QString paymentMessage(const PaymentResult &result)
{
    // The message speaks of what the server took, not of what was typed. With 300 paid and a
    // remainder of 50, it reports 300 as accepted and then 50 as refused; with no remainder the
    // middle part is left out.
    QString message = QStringLiteral("To'lov qabul qilindi: %1").arg(Money::m(result.paid));
    if (result.remainder > 0)
        message += QStringLiteral(". Ortiqcha %1 qabul QILINMADI (qarzdan ko'p)").arg(Money::m(result.remainder));
    message += result.notified ? QStringLiteral(". Doktorga xabar yuborildi.") : QStringLiteral(". (Doktorga TG xabari bormadi.)");
    return message;
}

// ---- Pages ---------------------------------------------------------------------------

namespace {

const QString kSearchHint = QStringLiteral("Qidirish: ism, telefon, klinika...");

// The debt at the end of a row: the amount in red, or a green check when nothing is owed.
QWidget *debtMark(const DoctorRow &doctor, bool table)
{
    if (!inDebt(doctor))
        return table ? newCheckCell() : new Glyph(Icon::CheckCircle, ink(&Palette::success), 20);
    const QString amount = fmtMoney(doctor.debt);
    if (table)
        return DeskCellText::money(amount, true);
    return new InkLabel(amount, themeFont(TypeScale::bodyHeavy), ink(&Palette::danger));
}

QString doctorSubtitle(const DoctorRow &doctor)
{
    // For a doctor without a name the telephone appears twice on the card, since doctorName falls
    // back to it as well.
    return doctor.clinic.isEmpty() ? doctor.phone : doctor.phone + QStringLiteral(" · ") + doctor.clinic;
}

} // namespace

DoctorsScreen::DoctorsScreen(bool paymentMode, QWidget *parent)
    : QWidget(parent), paymentMode_(paymentMode), load_(this)
{
    // The call also fills frame_, so the export button can only be added after it.
    body_ = newLoadingPage(this, paymentMode ? QStringLiteral("To'lov qabul") : QStringLiteral("Shifokorlar"), load_,
                           [this] { load(); }, &frame_);
    // csv() runs at the click, so the file holds the rows that the search leaves at that moment.
    frame_->addAction(newCsvButton(this, [this] {
        exportCsv(this, paymentMode_ ? QStringLiteral("qarzdor-shifokorlar.csv") : QStringLiteral("shifokorlar.csv"), csv());
    }));

    // The callbacks receive a row index into shown_, so the row count given to the list must match
    // that list's size; redraw() keeps the two together.
    list_ = new ResponsiveList({
        .tableFrom = kDoctorsTableFrom,
        .columns = {DeskCol::flexible(QStringLiteral("Ism"), 3), DeskCol::fixed(QStringLiteral("Telefon"), 130),
                    DeskCol::flexible(QStringLiteral("Klinika"), 2), DeskCol::fixed(QStringLiteral("Qarz"), 140, Qt::AlignRight)},
        .cells = [this](int index) { return cells(index); },
        .card = [this](int index) { return card(index); },
        .onOpen = [this](int index) { openDoctor(shown_.at(index)); },
        .searchHint = kSearchHint,
        .onSearch = [this](const QString &text) {
            // Typing filters the doctors already loaded; no request is sent.
            query_ = text;
            redraw();
        },
        .onPullRefresh = [this] { load(); },
    });
    body_->setContent(list_);
    // Comes last because the answer ends in redraw(), which needs list_.
    load();
}

Task<void> DoctorsScreen::load()
{
    // The list on screen stays until the new one arrives.
    Task<void> shown = load_.start(AdminApi::adminDoctors(), [this](const QJsonArray &doctors) {
        doctors_ = decodeList(doctors, decodeDoctorRow);
        redraw();
    });
    // The refresh mark is cleared when the load settles and not in the callback above, which needs
    // an answer to run.
    return stopWhenSettled(this, shown, [this] { list_->setRefreshing(false); });
}

void DoctorsScreen::redraw()
{
    // shown_ is replaced before the row count is set, because the list may ask for cells or cards
    // by the new indexes.
    shown_ = filterDoctors(doctors_, paymentMode_, query_);
    list_->searchRow()->setCount(int(shown_.size()));
    list_->setRowCount(int(shown_.size()));
}

QList<QWidget *> DoctorsScreen::cells(int index) const
{
    // The cells must follow the order of the columns set in the constructor: name, telephone,
    // clinic, debt.
    const DoctorRow &d = shown_.at(index);
    return {DeskCellText::body(doctorName(d)), DeskCellText::muted(d.phone), DeskCellText::muted(d.clinic), debtMark(d, true)};
}

QWidget *DoctorsScreen::card(int index)
{
    // A copy, because the click handler below may run after shown_ has been replaced; an index or
    // a reference could then mean another doctor.
    const DoctorRow d = shown_.at(index);
    auto *card = new ListCard;
    card->setLeading(new UserAvatar(QString(), d.name, 20));
    card->setTexts(doctorName(d), doctorSubtitle(d));
    card->setTrailing(debtMark(d, false));
    card->setClickable(true);
    connect(card, &ListCard::clicked, this, [this, d] { openDoctor(d); });
    return card;
}

QByteArray DoctorsScreen::csv() const
{
    QList<QStringList> rows;
    // The debt is written in the plain money form, and as "0" for a doctor who owes nothing or has
    // a negative balance.
    for (const DoctorRow &d : shown_)
        rows << QStringList{doctorName(d), d.phone, d.clinic, inDebt(d) ? fmtMoney(d.debt, MoneyForm::Plain) : QStringLiteral("0")};
    return csvDocument({QStringLiteral("Ism"), QStringLiteral("Telefon"), QStringLiteral("Klinika"), QStringLiteral("Qarz")}, rows);
}

void DoctorsScreen::openDoctor(const DoctorRow &doctor)
{
    // The list is loaded again after the detail, since a payment taken there changes the debts
    // shown here.
    openDetailThenReload(this, new DoctorDebtScreen(doctor.phone, doctorName(doctor)), [this] { load(); }, 680);
}

// ---- One doctor's debt ---------------------------------------------------------------

DoctorDebtScreen::DoctorDebtScreen(const QString &phone, const QString &doctorName, QWidget *parent)
    : QWidget(parent), phone_(phone), load_(this), action_(this, [this] { return load(); })
{
    body_ = newLoadingPage(this, doctorName, load_, [this] { load(); });
    content_ = new QWidget;
    body_->setContent(content_);
    auto *column = newScrollColumn(content_, 760, QMargins(16, 16, 16, 24));
    column_ = new QVBoxLayout(column);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    // Must follow the creation of column_, which redraw() empties and fills.
    load();
}

Task<void> DoctorDebtScreen::load()
{
    return load_.start(AdminApi::adminDoctorDebtJobs(phone_), [this](const QJsonObject &data) {
        data_ = decodeDoctorDebt(data);
        redraw();
    });
}

void DoctorDebtScreen::redraw()
{
    // takeAt() hands the item over to the caller, and deleting a layout item does not delete its
    // widget, so both are deleted. For spacing and stretch widget() is null, and deleting null
    // does nothing. The loop ends when the layout is empty and takeAt() returns null.
    while (QLayoutItem *item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *host = column_->parentWidget();
    column_->addWidget(new DebtSummary(data_.total, host));

    // The old debt belongs to no job, so it gets a note and no card to click.
    if (data_.opening > 0) {
        auto *note = new QLabel(
            QStringLiteral("Shundan eski (tizimsiz) qarz: %1 — uni web-paneldan kiritish mumkin").arg(Money::m(data_.opening)),
            host);
        note->setProperty("role", "muted");
        note->setWordWrap(true);
        column_->addWidget(note);
    }

    // Tests the jobs alone: the total and the old debt can still stand above this line.
    if (data_.jobs.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("Qarzli ish yo'q ✅"), host);
        none->setAlignment(Qt::AlignCenter);
        none->setProperty("role", "muted");
        column_->addSpacing(24);
        column_->addWidget(none);
    }
    for (const DebtJob &job : std::as_const(data_.jobs)) {
        auto *card = new ListCard(host);
        card->setTexts(jobTitle(job), jobSubtitle(job));
        card->subtitle()->setWordWrap(false);
        card->setTrailing(new InkLabel(Money::m(job.debt), themeFont(TypeScale::bodyHeavy), ink(&Palette::danger)));
        card->setClickable(true);
        card->setAccessibleName(job.jobId);
        // The handler keeps its own copy of the job, as the next load replaces data_.
        connect(card, &ListCard::clicked, this, [this, job] { acceptPayment(job); });
        column_->addWidget(card);
    }
    column_->addStretch(1);
}

void DoctorDebtScreen::acceptPayment(const DebtJob &job)
{
    // While an action is running a click does nothing, so a second payment dialog is not opened
    // over it.
    if (action_.busy())
        return;
    // The payment path is built from the order number, so a job without one stops here. The check
    // must stay ahead of the dereference of job.orderId below.
    if (!job.orderId) {
        snack(this, QStringLiteral("Bu ish buyurtmaga bog'lanmagan — to'lovni web-paneldan kiriting"));
        return;
    }
    // The order number is copied now because the dialog answers later, when the job may be gone.
    // No choice means the dialog was not accepted, and nothing is sent.
    askPayment(this, job).then(this, [this, order = *job.orderId](const std::optional<PaymentChoice> &choice) {
        if (!choice)
            return;
        // The request is passed as a function, so nothing is sent until action_ calls it, and it
        // carries its own copies of the order and the choice.
        action_.run({.request = [order, choice = *choice] { return AdminApi::orderPayment(order, choice.kind, choice.amount); },
                     .successFrom = [](const QJsonObject &answer) { return paymentMessage(decodePaymentResult(answer)); }});
    }, [](const Failure &) {});
}

// ---- The payment dialog and the summary card -------------------------------------------

DebtSummary::DebtSummary(double total, QWidget *parent) : QFrame(parent)
{
    // The total is fixed at construction; DoctorDebtScreen::redraw() makes a new card for each
    // answer.
    setProperty("summary", true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 18, 20, 18);
    auto *label = new QLabel(QStringLiteral("Umumiy qarz"), this);
    label->setProperty("role", "onSummary");
    auto *amount = new QLabel(Money::m(total), this);
    amount->setProperty("role", "onSummaryLarge");
    amount->setAccessibleName(QStringLiteral("Umumiy qarz"));
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(amount);
}

Task<std::optional<PaymentChoice>> askPayment(QWidget *context, const DebtJob &job)
{
    auto *form = new FormDialog(context, QStringLiteral("To'lov — %1").arg(job.jobId));
    // Prefilled with the whole debt, in the plain form. A larger amount is not stopped by this
    // dialog; the server's answer names the part it refused.
    QLineEdit *amount = form->addNumber(QStringLiteral("Summa (so'm)"), fmtMoney(job.debt, MoneyForm::Plain));
    form->addNote(QStringLiteral("Qarz: %1").arg(fmtMoney(job.debt)));
    SegmentedChoice *kind = form->addChoice(QString(), {QStringLiteral("Naqd"), QStringLiteral("Karta")});
    // Only a positive amount can be taken; anything else keeps the dialog from answering.
    form->setValidator([amount] { return bool(parsePositiveAmount(amount->text())); });
    // The values are read as the dialog accepts, while its fields still exist.
    auto chosen = std::make_shared<std::optional<PaymentChoice>>();
    // The choice goes through a shared pointer, since it is written here and read in the map()
    // below. For a debt of 500 with 200 typed and the second segment selected, it holds 200 and
    // "karta"; the first segment gives "naqd".
    QObject::connect(form, &QDialog::accepted, form, [chosen, amount, kind] {
        if (const std::optional<double> typed = parsePositiveAmount(amount->text()))
            *chosen = PaymentChoice{*typed, kind->selected() == 1 ? QStringLiteral("karta") : QStringLiteral("naqd")};
    });
    Task<bool> asked = form->ask(QStringLiteral("Qabul qilish"));
    // The prefilled amount is selected so that typing replaces it and does not add digits to it.
    amount->setFocus();
    amount->selectAll();
    // A dialog that was not accepted gives none, which acceptPayment takes as a cancelled payment.
    return asked.map<std::optional<PaymentChoice>>(context, [chosen](bool yes) {
        return yes ? *chosen : std::optional<PaymentChoice>();
    });
}
