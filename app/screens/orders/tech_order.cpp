/*
 * Builds the form for a technical order and sends what it holds. The free functions turn a
 * TechOrderDraft into an error text, a request body or display text without touching a widget,
 * while the screen gathers the draft and shows the results. The constructor lays out the form and
 * then calls load(), which fills the three drop-downs. submit() takes a draft, checks it, and
 * hands the body to send_, whose success handler closes the page with a message. The operation
 * time is kept in operation_, and the button's text is only its display.
 */
#include "screens/orders/tech_order.h"

#include "icons.h"
#include "kit/close_with_message.h"
#include "kit/loading_page.h"
#include "kit/page_body.h"
#include "screens/admin/admin_api.h"
#include "screens/orders/orders_api.h"
#include "theme.h"
#include "widgets/busy_button.h"
#include "widgets/date_time_pickers.h"
#include "widgets/form_parts.h"
#include "widgets/scroll_column.h"
#include "widgets/snack.h"
#include "widgets/text_field.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Pads on the left to two digits in base 10: 5 gives "05" and 12 stays "12". A longer number is
// not cut.
QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString operationText(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // The first arg() call puts the year into %1 as a plain number; the second fills %2 to %5 in
    // one pass. The date and time are written as they stand, with no seconds and no time zone.
    return QStringLiteral("%1-%2-%3 %4:%5").arg(d.year()).arg(two(d.month()), two(d.day()), two(t.hour()), two(t.minute()));
}

QString operationLine(const std::optional<QDateTime> &when)
{
    if (!when)
        return QStringLiteral("Operatsiya vaqti (ixtiyoriy)");
    const QDate d = when->date();
    const QTime t = when->time();
    // Each arg() call fills the lowest-numbered places still open, so the calls must follow the
    // order of the numbers: day and month, then the year, then hour and minute.
    return QStringLiteral("Operatsiya: %1.%2.%3 %4:%5")
        .arg(two(d.day()), two(d.month()))
        .arg(d.year())
        .arg(two(t.hour()), two(t.minute()));
}

std::optional<QString> techOrderProblem(const TechOrderDraft &draft)
{
    // A patient name made only of spaces counts as missing. The telephone is compared untrimmed
    // because it comes from the drop-down's data, where the "—" entry carries an empty string.
    if (draft.doctorPhone.isEmpty() || draft.patient.trimmed().isEmpty())
        return QStringLiteral("Doktor va bemor majburiy");
    return std::nullopt;
}

// The patient and the note are trimmed here, not in draft(). The patient is trimmed the same way
// in techOrderProblem(), so a draft that passed the check cannot send a blank name. An optional
// value that is empty leaves its key out of the body.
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

QString techOrderMessage(const CreatedOrder &answer)
{
    const QString tail = answer.sentToGroup
                             ? QStringLiteral(" — biriktirish guruhiga tushdi, fayllarni o'sha yerda reply qiling")
                             : QStringLiteral(" (guruhga yuborilmadi!)");
    return answer.orderNo + QStringLiteral(" yaratildi") + tail;
}

QString techDoctorLabel(const DoctorChoice &doctor)
{
    return QStringLiteral("%1 (%2)").arg(doctor.name, doctor.phone);
}

// ---- Page ------------------------------------------------------------------------------

namespace {

const QString kDayTitle = QStringLiteral("Operatsiya kuni");
const QString kTimeTitle = QStringLiteral("Operatsiya vaqti");

// Replaces the whole list, so an earlier choice falls back to "—", whose data is the empty string
// that the draft reads as "none chosen". Both lists must have the same length, since data is read
// at each index of items.
void fill(QComboBox *box, const QStringList &items, const QStringList &data)
{
    box->clear();
    box->addItem(QStringLiteral("—"), QString());
    for (qsizetype i = 0; i < items.size(); ++i)
        box->addItem(items.at(i), data.at(i));
}

} // namespace

TechOrderScreen::TechOrderScreen(QWidget *parent)
    : QWidget(parent), load_(this, nullptr, LoadPolicy{.offlineText = std::nullopt}), send_(this)
{
    // The form shows once its choices (the doctors, the catalogues) are there; a failed
    // load says why, with "Qayta urinish".
    PageBody *body = newLoadingPage(this, QStringLiteral("Texnik ish"), load_, [this] { load(); });
    auto *form = new QWidget;
    QWidget *column = newScrollColumn(form, 620, QMargins(16, 16, 16, 24));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *hint = new QLabel(QStringLiteral("Xizmat/narx keyin ishchi TAKLIF tizimi orqali kiritiladi — bu forma faqat ishni oqimga "
                                           "qo'yadi (web \"Yangi ish\" bilan bir xil)."),
                            column);
    hint->setProperty("role", "muted");
    hint->setWordWrap(true);
    layout->addWidget(hint);

    // Each box starts with just the "—" entry, so draft() can read it before the lists have come.
    const auto dropDown = [&](const QString &label) {
        layout->addWidget(newFieldLabel(label, column));
        QComboBox *box = newDropDown(label, column);
        // Sizes the box by the minimum length set below instead of by its longest entry, so a long
        // doctor's name cannot widen the form.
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
    when_->setLayoutDirection(Qt::RightToLeft); // the calendar at the line's right end
    when_->setStyleSheet(QStringLiteral("text-align: left;")); // no colour: the theme's sheet paints it
    connect(when_, &QPushButton::clicked, this, [this] { pickDt(); });
    layout->addSpacing(6);
    layout->addWidget(when_);

    layout->addWidget(newFieldLabel(QStringLiteral("Izoh (ixtiyoriy)"), column));
    note_ = new QPlainTextEdit(column);
    note_->setAccessibleName(QStringLiteral("Izoh (ixtiyoriy)"));
    // Two text lines plus 24 pixels for the space around them: a line spacing of 18 gives a height
    // of 60.
    note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 2 + 24);
    layout->addWidget(note_);
    error_ = newErrorLine(column);
    layout->addWidget(error_);
    submit_ = new BusyButton(QStringLiteral("Yaratish"), column);
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    layout->addWidget(submit_);
    layout->addStretch(1);
    body->setContent(form);

    send_.setButton(submit_);
    send_.setOnBusy([this](bool busy) { submit_->setEnabled(!busy); });
    refreshIcons();
    connect(&themeModeNotifier(), &ThemeModeNotifier::changed, this, &TechOrderScreen::refreshIcons);
    // Comes last because the load's handler fills the three boxes created above.
    load();
}

// Runs once from the constructor and again on each theme change, so that the icon is made anew for
// the current theme.
void TechOrderScreen::refreshIcons()
{
    when_->setIcon(themeIcon(Icon::CalendarToday, &Palette::iconInk, 18));
}

Task<void> TechOrderScreen::load()
{
    // Both lists at once; the form fills when both have come.
    return load_.start(whenBoth(this, AdminApi::adminDoctors(), OrdersApi::catalogs()),
                       [this](const std::pair<QJsonArray, QJsonObject> &loaded) {
                           // Labels and telephones grow in the same loop, so entry i of one
                           // belongs to entry i of the other, as fill() needs. For the catalogues
                           // the name serves as both label and data.
                           QStringList labels, phones;
                           for (const DoctorChoice &doctor : decodeList(loaded.first, decodeDoctorChoice)) {
                               labels << techDoctorLabel(doctor);
                               phones << doctor.phone;
                           }
                           fill(doctor_, labels, phones);
                           const Catalogues catalogues = decodeCatalogues(loaded.second);
                           fill(implant_, catalogues.implantSystems, catalogues.implantSystems);
                           fill(kit_, catalogues.surgicalKits, catalogues.surgicalKits);
                       });
}

// One reading of the date serves as start day and as base for both limits, so they agree even
// around midnight. On 5 March the range runs from 4 March to 3 June. The day is captured by value
// for the time picker's handler, and nothing is stored until that handler runs.
void TechOrderScreen::pickDt()
{
    // The day (yesterday to 90 days ahead), then its time from 10:00; cancelling either
    // keeps the earlier choice.
    const QDate today = QDate::currentDate();
    ::pickDate(this, kDayTitle, today.addDays(-1), today.addDays(90), today, [this](QDate day) {
        ::pickTime(this, kTimeTitle, QTime(10, 0), [this, day](QTime time) { setOperation(QDateTime(day, time)); });
    });
}

// Sets the value and the button's text together; changing operation_ elsewhere would leave the
// button showing an old time.
void TechOrderScreen::setOperation(const QDateTime &when)
{
    operation_ = when;
    when_->setText(operationLine(operation_));
}

// Copies the fields as typed, without trimming or checking. The telephone and the catalogue names
// come from the entries' data, not from their visible labels.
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
    // A second guard beside the disabled button: nothing is read or sent while a request is under
    // way.
    if (send_.busy())
        return;
    const TechOrderDraft d = draft();
    // A missing field is reported in a snack and ends here, before any request; errors from
    // sending go to the error line instead.
    if (const std::optional<QString> problem = techOrderProblem(d)) {
        snack(this, *problem);
        return;
    }
    // Clears the message of an earlier attempt before the new one starts.
    showError(error_, QString());
    // Built once and captured by value, so the content given to send_ and the body of the request
    // stay the same even if the fields are edited meanwhile.
    const JsonBody body = techOrderBody(d);
    // The same content sent again after a lost answer is the same order: its key stays.
    send_.send({.content = body.toJson(),
                .request = [body](const ActionKey &key) { return OrdersApi::createTechOrder(body, key); },
                .onSuccess = [this](const QJsonObject &answer) {
                    closeWithMessage(this, techOrderMessage(decodeCreatedOrder(answer)));
                },
                .showError = [this](const QString &text) { showError(error_, text); },
                // Without an answer: the failure's own words.
                .offlineText = std::nullopt});
}
