#pragma once

// The technical order: an administrator puts a job into the production flow for a
// doctor who does not use the Telegram bot (TechOrderScreen). Services and prices come
// later with the workers' proposals; files are added in the bot's group.

#include "kit/form_send.h"
#include "widgets/busy_button.h" // FormSend::setButton needs the whole type
#include "kit/page_load.h"
#include "net/json_body.h"
#include "screens/orders/orders_answers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QWidget>

#include <optional>

class BusyButton;
class PageBody;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

struct TechOrderDraft {
    QString doctorPhone; // empty: no doctor chosen (or one without a telephone)
    QString patient;
    QString implantSystem; // empty: none chosen
    QString surgicalKit;   // empty: none chosen
    QString note;
    std::optional<QDateTime> operation;
};

// "yyyy-M-d"-style with zero-padded month, day, hour and minute: "2026-03-05 09:07".
QString operationText(const QDateTime &when);
// The date line: "Operatsiya vaqti (ixtiyoriy)", or "Operatsiya: 05.03.2026 09:07".
QString operationLine(const std::optional<QDateTime> &when);
// "Doktor va bemor majburiy" when the doctor or the trimmed patient is missing.
std::optional<QString> techOrderProblem(const TechOrderDraft &draft);
// "doktor_tel", "patient_name", then "implant_system", "surgical_kit", "izoh" and
// "operation_dt" only when they have a value.
JsonBody techOrderBody(const TechOrderDraft &draft);
// "{order_no} yaratildi" and where the job went.
QString techOrderMessage(const CreatedOrder &answer);
inline QString techOrderMessage(const QJsonObject &answer) { return techOrderMessage(decodeCreatedOrder(answer)); }
// A doctor as the drop-down lists it: "{ism} ({telefon})".
QString techDoctorLabel(const DoctorChoice &doctor);
inline QString techDoctorLabel(const QJsonObject &doctor) { return techDoctorLabel(decodeDoctorChoice(doctor)); }
// The names of a catalogue list (decodeCatalogueNames).
inline QStringList techCatalogueNames(const QJsonArray &entries) { return decodeCatalogueNames(entries); }

class TechOrderScreen : public QWidget {
    Q_OBJECT
public:
    explicit TechOrderScreen(QWidget *parent = nullptr);

    // What the form holds now.
    TechOrderDraft draft() const;
    // The operation's date and time, as the pickers set it.
    void setOperation(const QDateTime &when);

private:
    Task<void> load();
    void pickDt();
    void submit();
    void refreshIcons();

    PageLoad load_;
    FormSend send_;
    std::optional<QDateTime> operation_;
    QComboBox *doctor_;
    QLineEdit *patient_;
    QComboBox *implant_;
    QComboBox *kit_;
    QPushButton *when_;
    QPlainTextEdit *note_;
    QLabel *error_;
    BusyButton *submit_;
};
