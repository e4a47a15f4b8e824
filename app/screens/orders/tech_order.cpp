#include "screens/orders/tech_order.h"

#include "screens/admin/admin_api.h"
#include "core/json_text.h"
#include "kit/page_action.h"
#include "kit/page_load.h"
#include "screens/orders/orders_api.h"
#include "screens/shell/auth_guard.h"
#include "theme.h"
#include "widgets/busy_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/form_parts.h"
#include "widgets/page_frame.h"
#include "widgets/scroll_column.h"
#include "widgets/snack.h"
#include "widgets/text_field.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString operationText(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return QStringLiteral("%1-%2-%3 %4:%5").arg(d.year()).arg(two(d.month()), two(d.day()), two(t.hour()), two(t.minute()));
}

QString operationLine(const std::optional<QDateTime> &when)
{
    if (!when)
        return QStringLiteral("Operatsiya vaqti (ixtiyoriy)");
    const QDate d = when->date();
    const QTime t = when->time();
    return QStringLiteral("Operatsiya: %1.%2.%3 %4:%5")
        .arg(two(d.day()), two(d.month()))
        .arg(d.year())
        .arg(two(t.hour()), two(t.minute()));
}

std::optional<QString> techOrderProblem(const TechOrderDraft &draft)
{
    if (draft.doctorPhone.isEmpty() || draft.patient.trimmed().isEmpty())
        return QStringLiteral("Doktor va bemor majburiy");
    return std::nullopt;
}

JsonBody techOrderBody(const TechOrderDraft &draft)
{
    JsonBody body;
    body.add(QStringLiteral("doktor_tel"), draft.doctorPhone).add(QStringLiteral("patient_name"), draft.patient.trimmed());
    if (!draft.implantSystem.isEmpty())
        body.add(QStringLiteral("implant_system"), draft.implantSystem);
    if (!draft.surgicalKit.isEmpty())
        body.add(QStringLiteral("surgical_kit"), draft.surgicalKit);
    if (!draft.note.trimmed().isEmpty())
        body.add(QStringLiteral("izoh"), draft.note.trimmed());
    if (draft.operation)
        body.add(QStringLiteral("operation_dt"), operationText(*draft.operation));
    return body;
}

QString techOrderMessage(const QJsonObject &answer)
{
    const QString tail = isTrue(answer.value(QStringLiteral("tg_sent")))
                             ? QStringLiteral(" — biriktirish guruhiga tushdi, fayllarni o'sha yerda reply qiling")
                             : QStringLiteral(" (guruhga yuborilmadi!)");
    return textOf(answer.value(QStringLiteral("order_no"))) + QStringLiteral(" yaratildi") + tail;
}

QString techDoctorLabel(const QJsonObject &doctor)
{
    return QStringLiteral("%1 (%2)").arg(textOf(doctor.value(QStringLiteral("ism"))),
                                         textOf(doctor.value(QStringLiteral("telefon"))));
}

QStringList techCatalogueNames(const QJsonArray &entries)
{
    QStringList names;
    for (const QJsonValue &e : entries) {
        // The server lists catalogue entries as objects with "nomi"; a plain text is its own name.
        const QString name = e.isObject() ? textOf(e.toObject().value(QStringLiteral("nomi"))) : textOf(e);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// ---- Page ------------------------------------------------------------------------------

namespace {

// A modal picker that answers through a Task: a calendar (date) or a time field.
Task<std::optional<QDate>> askDate(QWidget *context, QDate from, QDate to)
{
    QVBoxLayout *column = nullptr;
    QDialog *dialog = newDialog(context, QStringLiteral("Operatsiya kuni"), &column);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setDateRange(from, to);
    calendar->setSelectedDate(QDate::currentDate());
    calendar->setAccessibleName(QStringLiteral("Operatsiya kuni"));
    column->addWidget(calendar);
    addOkCancel(dialog, column, QStringLiteral("Tanlash"));
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    TaskSource<std::optional<QDate>> answer;
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, calendar](int result) {
        answer.resolve(result == QDialog::Accepted ? std::optional<QDate>(calendar->selectedDate()) : std::nullopt);
    });
    dialog->open();
    return answer.task();
}

Task<std::optional<QTime>> askTime(QWidget *context, QTime start)
{
    QVBoxLayout *column = nullptr;
    QDialog *dialog = newDialog(context, QStringLiteral("Operatsiya vaqti"), &column);
    auto *time = new QTimeEdit(start, dialog);
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    time->setAccessibleName(QStringLiteral("Operatsiya vaqti"));
    column->addWidget(time);
    addOkCancel(dialog, column, QStringLiteral("Tanlash"));
    TaskSource<std::optional<QTime>> answer;
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, time](int result) {
        answer.resolve(result == QDialog::Accepted ? std::optional<QTime>(time->time()) : std::nullopt);
    });
    dialog->open();
    return answer.task();
}

void fill(QComboBox *box, const QStringList &items, const QStringList &data)
{
    box->clear();
    box->addItem(QStringLiteral("—"), QString());
    for (qsizetype i = 0; i < items.size(); ++i)
        box->addItem(items.at(i), data.at(i));
}

} // namespace

TechOrderScreen::TechOrderScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto *frame = new PageFrame(QStringLiteral("Texnik ish"), this);
    QWidget *column = newScrollColumn(frame->body(), 620, QMargins(16, 16, 16, 24));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *hint = new QLabel(QStringLiteral("Xizmat/narx keyin ishchi TAKLIF tizimi orqali kiritiladi — bu forma faqat ishni oqimga "
                                           "qo'yadi (web \"Yangi ish\" bilan bir xil)."),
                            column);
    hint->setProperty("role", "muted");
    hint->setWordWrap(true);
    layout->addWidget(hint);

    const auto dropDown = [&](const QString &label) {
        layout->addWidget(newFieldLabel(label, column));
        QComboBox *box = newDropDown(label, column);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(12);
        fill(box, {}, {});
        layout->addWidget(box);
        return box;
    };
    doctor_ = dropDown(QStringLiteral("Doktor *"));
    layout->addWidget(newFieldLabel(QStringLiteral("Bemor ismi *"), column));
    patient_ = new QLineEdit(column);
    patient_->setAccessibleName(QStringLiteral("Bemor ismi *"));
    layout->addWidget(patient_);
    implant_ = dropDown(QStringLiteral("Implant tizimi (ixtiyoriy)"));
    kit_ = dropDown(QStringLiteral("Xirurgik kit (ixtiyoriy)"));

    when_ = new QPushButton(operationLine(std::nullopt), column);
    when_->setProperty("variant", "outlined");
    when_->setIcon(makeIcon(Icon::CalendarToday, ::palette().iconInk, 18));
    when_->setLayoutDirection(Qt::RightToLeft); // the calendar at the line's right end
    when_->setStyleSheet(QStringLiteral("text-align: left;"));
    connect(when_, &QPushButton::clicked, this, [this] { pickDt(); });
    layout->addSpacing(6);
    layout->addWidget(when_);

    layout->addWidget(newFieldLabel(QStringLiteral("Izoh (ixtiyoriy)"), column));
    note_ = new QPlainTextEdit(column);
    note_->setAccessibleName(QStringLiteral("Izoh (ixtiyoriy)"));
    note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 2 + 24);
    layout->addWidget(note_);
    error_ = newErrorLine(column);
    layout->addWidget(error_);
    submit_ = new BusyButton(QStringLiteral("Yaratish"), column);
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    layout->addWidget(submit_);
    layout->addStretch(1);
    load();
}

void TechOrderScreen::load()
{
    AdminApi::adminDoctors()
        .andThen<std::pair<QJsonArray, QJsonObject>>(this, [this](const QJsonArray &doctors) {
            return OrdersApi::catalogs().map<std::pair<QJsonArray, QJsonObject>>(
                this, [doctors](const QJsonObject &catalogs) { return std::make_pair(doctors, catalogs); });
        })
        .then(
            this,
            [this](const std::pair<QJsonArray, QJsonObject> &loaded) {
                QStringList labels, phones;
                for (const QJsonValue &v : loaded.first) {
                    labels << techDoctorLabel(v.toObject());
                    phones << textOf(v.toObject().value(QStringLiteral("telefon")));
                }
                fill(doctor_, labels, phones);
                const QStringList implants = techCatalogueNames(loaded.second.value(QStringLiteral("implant_systems")).toArray());
                const QStringList kits = techCatalogueNames(loaded.second.value(QStringLiteral("surgical_kits")).toArray());
                fill(implant_, implants, implants);
                fill(kit_, kits, kits);
            },
            [this](const Failure &failure) {
                if (kickIfUnauthorized(this, failure))
                    return;
                // The lists stay empty; say why, so the form does not look merely empty.
                showError(error_, failureText(failure, LoadPolicy{}));
            });
}

void TechOrderScreen::pickDt()
{
    const QDate today = QDate::currentDate();
    askDate(this, today.addDays(-1), today.addDays(90))
        .andThen<std::optional<QDateTime>>(this, [this](const std::optional<QDate> &day) {
            if (!day)
                return Task<std::optional<QDateTime>>::resolved(std::nullopt);
            return askTime(this, QTime(10, 0)).map<std::optional<QDateTime>>(this, [day](const std::optional<QTime> &time) {
                return time ? std::optional<QDateTime>(QDateTime(*day, *time)) : std::nullopt;
            });
        })
        .then(this, [this](const std::optional<QDateTime> &when) {
            // A cancelled picker keeps the earlier choice.
            if (when)
                setOperation(*when);
        }, [](const Failure &) {});
}

void TechOrderScreen::setOperation(const QDateTime &when)
{
    operation_ = when;
    when_->setText(operationLine(operation_));
}

TechOrderDraft TechOrderScreen::draft() const
{
    TechOrderDraft d;
    d.doctorPhone = doctor_->currentData().toString();
    d.patient = patient_->text();
    d.implantSystem = implant_->currentData().toString();
    d.surgicalKit = kit_->currentData().toString();
    d.note = note_->toPlainText();
    d.operation = operation_;
    return d;
}

void TechOrderScreen::submit()
{
    if (submit_->isBusy())
        return;
    const TechOrderDraft d = draft();
    if (const std::optional<QString> problem = techOrderProblem(d)) {
        snack(this, *problem);
        return;
    }
    showError(error_, QString());
    const JsonBody body = techOrderBody(d);
    submitAndClose(this, {.request = [body] { return AdminApi::createTechOrder(body); },
                          .success = [](const QJsonObject &answer) { return techOrderMessage(answer); },
                          .showError = [this](const QString &text) { showError(error_, text); },
                          .onBusy = [this](bool busy) {
                              submit_->setBusy(busy);
                              submit_->setEnabled(!busy);
                          },
                          // Without an answer: the failure's own words.
                          .offlineText = std::nullopt});
}
