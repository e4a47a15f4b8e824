#include "screens/admin/admin_doctors.h"

#include "screens/admin/admin_api.h"
#include "core/json_text.h"
#include "kit/loading_page.h"
#include "kit/page_body.h"
#include "kit/responsive_list.h"
#include "widgets/avatar.h"
#include "widgets/confirm_dialog.h"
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
#include "widgets/text_field.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

QString doctorName(const QJsonObject &doctor)
{
    for (const char *key : {"ism", "telefon"}) {
        const QString text = textOf(doctor.value(QLatin1String(key)));
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

bool inDebt(const QJsonObject &doctor)
{
    return numberOf(doctor.value(QStringLiteral("qarz"))) > 0;
}

QJsonArray filterDoctors(const QJsonArray &doctors, bool paymentMode, const QString &query)
{
    QJsonArray shown = doctors;
    if (paymentMode) {
        QJsonArray owing;
        for (const QJsonValue &d : doctors)
            if (inDebt(d.toObject()))
                owing.append(d);
        // Nobody in debt: an empty page would look broken, so every doctor is offered.
        if (!owing.isEmpty())
            shown = owing;
    }
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return shown;
    QJsonArray found;
    for (const QJsonValue &d : std::as_const(shown)) {
        const QJsonObject doctor = d.toObject();
        for (const char *key : {"ism", "telefon", "klinika"})
            if (textOf(doctor.value(QLatin1String(key))).toLower().contains(needle)) {
                found.append(d);
                break;
            }
    }
    return found;
}

QString jobTitle(const QJsonObject &job)
{
    const QString patient = textOf(job.value(QStringLiteral("patient_name")));
    const QString id = textOf(job.value(QStringLiteral("job_id")));
    return patient.isEmpty() ? id : id + QStringLiteral(" · ") + patient;
}

QString jobSubtitle(const QJsonObject &job)
{
    return QStringLiteral("Jami %1 · To'langan %2 · %3")
        .arg(Money::m(numberOf(job.value(QStringLiteral("jami")))), Money::m(numberOf(job.value(QStringLiteral("tolangan")))),
             textOf(job.value(QStringLiteral("holat"))));
}

QString paymentPrefill(const QJsonValue &debt)
{
    return QString::number(qint64(std::round(numberOf(debt))));
}

std::optional<double> paymentAmount(const QString &text)
{
    bool ok = false;
    const double amount = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(amount) || amount <= 0)
        return std::nullopt;
    return amount;
}

QString paymentMessage(const QJsonObject &answer)
{
    QString message = QStringLiteral("To'lov qabul qilindi: %1").arg(Money::m(numberOf(answer.value(QStringLiteral("paid")))));
    const QJsonValue remainder = answer.value(QStringLiteral("remainder"));
    if (numberOf(remainder) > 0)
        message += QStringLiteral(". Ortiqcha %1 qabul QILINMADI (qarzdan ko'p)").arg(Money::m(numberOf(remainder)));
    message += isTrue(answer.value(QStringLiteral("notified"))) ? QStringLiteral(". Doktorga xabar yuborildi.")
                                                                : QStringLiteral(". (Doktorga TG xabari bormadi.)");
    return message;
}

// ---- Pages ---------------------------------------------------------------------------

namespace {

const QString kSearchHint = QStringLiteral("Qidirish: ism, telefon, klinika...");

// The debt at the end of a row: the amount in red, or a green check when nothing is owed.
QWidget *debtMark(const QJsonObject &doctor, bool table)
{
    if (!inDebt(doctor))
        return table ? newCheckCell() : new Glyph(Icon::CheckCircle, ink(&Palette::success), 20);
    const QString amount = fmtMoney(numberOf(doctor.value(QStringLiteral("qarz"))));
    if (table)
        return DeskCellText::money(amount, true);
    return new InkLabel(amount, themeFont(TypeScale::bodyHeavy), ink(&Palette::danger));
}

QString doctorSubtitle(const QJsonObject &doctor)
{
    const QString clinic = textOf(doctor.value(QStringLiteral("klinika")));
    const QString phone = textOf(doctor.value(QStringLiteral("telefon")));
    return clinic.isEmpty() ? phone : phone + QStringLiteral(" · ") + clinic;
}

} // namespace

DoctorsScreen::DoctorsScreen(bool paymentMode, QWidget *parent)
    : QWidget(parent), paymentMode_(paymentMode), load_(this)
{
    body_ = newLoadingPage(this, paymentMode ? QStringLiteral("To'lov qabul") : QStringLiteral("Shifokorlar"), load_,
                           [this] { load(); }, &frame_);
    frame_->addAction(newCsvButton(this, [this] {
        exportCsv(this, paymentMode_ ? QStringLiteral("qarzdor-shifokorlar.csv") : QStringLiteral("shifokorlar.csv"), csv());
    }));

    list_ = new ResponsiveList({
        .tableFrom = kDoctorsTableFrom,
        .columns = {DeskCol::flexible(QStringLiteral("Ism"), 3), DeskCol::fixed(QStringLiteral("Telefon"), 130),
                    DeskCol::flexible(QStringLiteral("Klinika"), 2), DeskCol::fixed(QStringLiteral("Qarz"), 140, Qt::AlignRight)},
        .cells = [this](int index) { return cells(index); },
        .card = [this](int index) { return card(index); },
        .onOpen = [this](int index) { openDoctor(shown_.at(index).toObject()); },
        .searchHint = kSearchHint,
        .onSearch = [this](const QString &text) {
            query_ = text;
            redraw();
        },
        .onPullRefresh = [this] { load(); },
    });
    body_->setContent(list_);
    load();
}

Task<void> DoctorsScreen::load()
{
    // The list on screen stays until the new one arrives.
    Task<void> shown = load_.start(AdminApi::adminDoctors(), [this](const QJsonArray &doctors) {
        doctors_ = doctors;
        redraw();
    });
    return stopWhenSettled(this, shown, [this] { list_->setRefreshing(false); });
}

void DoctorsScreen::redraw()
{
    shown_ = filterDoctors(doctors_, paymentMode_, query_);
    list_->searchRow()->setCount(int(shown_.size()));
    list_->setRowCount(int(shown_.size()));
}

QList<QWidget *> DoctorsScreen::cells(int index) const
{
    const QJsonObject d = shown_.at(index).toObject();
    return {DeskCellText::body(doctorName(d)), DeskCellText::muted(textOf(d.value(QStringLiteral("telefon")))),
            DeskCellText::muted(textOf(d.value(QStringLiteral("klinika")))), debtMark(d, true)};
}

QWidget *DoctorsScreen::card(int index)
{
    const QJsonObject d = shown_.at(index).toObject();
    auto *card = new ListCard;
    card->setLeading(new UserAvatar(QString(), textOf(d.value(QStringLiteral("ism"))), 20));
    card->setTexts(doctorName(d), doctorSubtitle(d));
    card->setTrailing(debtMark(d, false));
    card->setClickable(true);
    connect(card, &ListCard::clicked, this, [this, d] { openDoctor(d); });
    return card;
}

QByteArray DoctorsScreen::csv() const
{
    QList<QStringList> rows;
    for (const QJsonValue &v : shown_) {
        const QJsonObject d = v.toObject();
        rows << QStringList{doctorName(d), textOf(d.value(QStringLiteral("telefon"))), textOf(d.value(QStringLiteral("klinika"))),
                            inDebt(d) ? fmtMoney(numberOf(d.value(QStringLiteral("qarz"))), MoneyForm::Plain) : QStringLiteral("0")};
    }
    return csvDocument({QStringLiteral("Ism"), QStringLiteral("Telefon"), QStringLiteral("Klinika"), QStringLiteral("Qarz")}, rows);
}

void DoctorsScreen::openDoctor(const QJsonObject &doctor)
{
    auto *debt = new DoctorDebtScreen(textOf(doctor.value(QStringLiteral("telefon"))), doctorName(doctor));
    openDetailThenReload(this, debt, [this] { load(); }, 680);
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
    load();
}

Task<void> DoctorDebtScreen::load()
{
    return load_.start(AdminApi::adminDoctorDebtJobs(phone_), [this](const QJsonObject &data) {
        data_ = data;
        redraw();
    });
}

void DoctorDebtScreen::redraw()
{
    while (QLayoutItem *item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *host = column_->parentWidget();

    auto *summary = new DebtSummary(numberOf(data_.value(QStringLiteral("total_debt"))), host);
    column_->addWidget(summary);

    const double opening = numberOf(data_.value(QStringLiteral("opening_debt")));
    if (opening > 0) {
        auto *note = new QLabel(
            QStringLiteral("Shundan eski (tizimsiz) qarz: %1 — uni web-paneldan kiritish mumkin").arg(Money::m(opening)), host);
        note->setProperty("role", "muted");
        note->setWordWrap(true);
        column_->addWidget(note);
    }

    const QJsonArray jobs = data_.value(QStringLiteral("jobs")).toArray();
    if (jobs.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("Qarzli ish yo'q ✅"), host);
        none->setAlignment(Qt::AlignCenter);
        none->setProperty("role", "muted");
        column_->addSpacing(24);
        column_->addWidget(none);
    }
    for (const QJsonValue &v : jobs) {
        const QJsonObject job = v.toObject();
        auto *card = new ListCard(host);
        card->setTexts(jobTitle(job), jobSubtitle(job));
        card->subtitle()->setWordWrap(false);
        card->setTrailing(new InkLabel(Money::m(numberOf(job.value(QStringLiteral("qarz")))), themeFont(TypeScale::bodyHeavy), ink(&Palette::danger)));
        card->setClickable(true);
        card->setAccessibleName(textOf(job.value(QStringLiteral("job_id"))));
        connect(card, &ListCard::clicked, this, [this, job] { acceptPayment(job); });
        column_->addWidget(card);
    }
    column_->addStretch(1);
}

void DoctorDebtScreen::acceptPayment(const QJsonObject &job)
{
    if (action_.busy())
        return;
    const QJsonValue orderId = job.value(QStringLiteral("order_id"));
    if (!integerOf(orderId)) {
        snack(this, QStringLiteral("Bu ish buyurtmaga bog'lanmagan — to'lovni web-paneldan kiriting"));
        return;
    }
    const qint64 order = *integerOf(orderId);
    askPayment(this, textOf(job.value(QStringLiteral("job_id"))), job.value(QStringLiteral("qarz")))
        .then(this, [this, order](const std::optional<PaymentChoice> &choice) {
            if (!choice)
                return;
            const std::optional<double> amount = paymentAmount(choice->amountText);
            if (!amount)
                return;
            action_.run({.request = [order, kind = choice->kind, value = *amount] { return AdminApi::orderPayment(order, kind, value); },
                         .successFrom = [](const QJsonObject &answer) { return paymentMessage(answer); }});
        }, [](const Failure &) {});
}

// ---- The payment dialog and the summary card -------------------------------------------

DebtSummary::DebtSummary(double total, QWidget *parent) : QFrame(parent)
{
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

Task<std::optional<PaymentChoice>> askPayment(QWidget *context, const QString &jobId, const QJsonValue &debt)
{
    QVBoxLayout *column = nullptr;
    QDialog *dialog = newDialog(context, QStringLiteral("To'lov — %1").arg(jobId), &column);
    column->addWidget(newFieldLabel(QStringLiteral("Summa (so'm)"), dialog));
    auto *amount = new QLineEdit(paymentPrefill(debt), dialog);
    amount->setAccessibleName(QStringLiteral("Summa (so'm)"));
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(amount);
    auto *hint = new QLabel(QStringLiteral("Qarz: %1").arg(fmtMoney(numberOf(debt))), dialog);
    hint->setProperty("role", "muted");
    column->addWidget(hint);
    auto *kind = new SegmentedChoice({QStringLiteral("Naqd"), QStringLiteral("Karta")}, 0, dialog);
    column->addWidget(kind);
    addOkCancel(dialog, column, QStringLiteral("Qabul qilish"));

    TaskSource<std::optional<PaymentChoice>> answer;
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, amount, kind](int result) {
        if (result != QDialog::Accepted) {
            answer.resolve(std::nullopt);
            return;
        }
        answer.resolve(PaymentChoice{amount->text(), kind->selected() == 1 ? QStringLiteral("karta") : QStringLiteral("naqd")});
    });
    dialog->open();
    amount->setFocus();
    amount->selectAll();
    return answer.task();
}
