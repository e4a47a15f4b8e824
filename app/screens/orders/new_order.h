#pragma once

#include "kit/form_send.h"
#include "widgets/busy_button.h" // FormSend::setButton needs the whole type
#include "screens/orders/orders_answers.h"

// The doctor's new-order form. An order is full (the lab designs and prints) or print
// only (the doctor sends a finished STL and picks a print service). Chosen files are
// uploaded one after another with the verified chunked upload, then the order is
// created in one request that lists their upload ids.

#include "net/json_body.h"
#include "transfer/transfer_journal.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

class BusyButton;
class Failure;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TransferMeter;
class QPushButton;
class QTimer;
class QVBoxLayout;
class SegmentedChoice;

// The upload kind of a file by its name: "dicom" for archives (.zip, .rar), "stl" for
// surface models (.stl, .ply, .obj), "other" for anything else; case does not matter.
QString kindOf(const QString &fileName);

// "2026-03-05 14:05": the operation's local date and time, 09:00 when no time was
// chosen; nothing without a date.
std::optional<QString> operationDt(const std::optional<QDate> &date, const std::optional<QTime> &time);

// The date button's text: "5.3.2026" (no leading zeros), or "Operatsiya sanasi".
QString dateButtonText(const std::optional<QDate> &date);

// What the user entered, as the order request needs it.
struct NewOrderForm {
    bool printOnly = false;
    QString patientName;
    QString note;
    std::optional<QString> implantSystem;
    std::optional<QString> surgicalKit;
    std::optional<QString> printService; // the chosen print service's "nomi"
    std::optional<QDate> date;
    std::optional<QTime> time;
};

// What the page underneath shows once the order is made.
QString createdOrderMessage(const CreatedOrder &answer, bool printOnly);

// The first thing that stops the order, or "" when it can be sent.
QString validateNewOrder(const NewOrderForm &form, qsizetype fileCount);

// The body of the create-order request, keys in the server's order. Choices of the
// other mode stay out.
JsonBody newOrderBody(const NewOrderForm &form, const QStringList &uploadIds);

// The services of the category "Pechat".
QList<ServiceRow> printServices(const QList<ServiceRow> &services);
// A print service as its drop-down lists it: "{nomi} — 1 500 000 so'm".
QString printServiceText(const ServiceRow &service);

class NewOrderScreen : public QWidget {
    Q_OBJECT
public:
    explicit NewOrderScreen(QWidget *parent = nullptr);

    bool isSubmitting() const { return submitting_; }
    QString errorText() const;
    // What the form holds at this moment.
    NewOrderForm form() const;
    // Fills the form with what an earlier send held: its fields, the files of `paths`
    // still on disk, and `message` on the error line.
    void restore(const NewOrderForm &form, const QStringList &paths, const QString &message);

private:
    struct PickedFile {
        QString file;
        QString name;
        qint64 size = 0;
        QString kind;
        double progress = 0;
        QString status = QStringLiteral("kutilmoqda");
    };
    // The widgets of one file's block.
    struct FileRow {
        QWidget *block = nullptr;
        QWidget *remove = nullptr;
        TransferMeter *progress = nullptr;
    };

    void loadCatalogs();
    void loadServices();
    void applyRestoredChoices();
    void pickFiles();
    void addFiles(const QStringList &paths);
    void removeFile(int index);
    void submit();
    void uploadFrom(int index, NewOrderForm form, QStringList uploadIds);
    void createOrder(const NewOrderForm &form, const QStringList &uploadIds);
    // The send under way is kept in the transfer journal until the order is made or the
    // form shows why not (order_draft.h).
    void keepDraft(const NewOrderForm &form);
    void updateDraft(const std::function<void(OrderDraft &)> &change);
    void dropDraft();
    void fail(const Failure &failure);

    void pickDate();
    void pickTime();
    void setMode(bool printOnly);
    void setSubmitting(bool submitting);
    void setError(const QString &error);
    void rebuildFiles();
    void refreshFile(int index);
    void refreshIcons();

    bool printOnly_ = false;
    std::optional<QDate> date_;
    std::optional<QTime> time_;
    QList<PickedFile> files_;
    FormSend sender_; // a retry of the same content is the same action
    QString draft_;   // the journal key of the send under way
    std::optional<NewOrderForm> restoring_; // choices waiting for their drop-downs
    bool submitting_ = false;

    SegmentedChoice *mode_;
    QLabel *modeHint_;
    QLineEdit *patient_;
    QWidget *printBlock_;
    QWidget *fullBlock_;
    QComboBox *printService_;
    QComboBox *implant_;
    QComboBox *kit_;
    QPushButton *dateButton_;
    QPushButton *timeButton_;
    QPlainTextEdit *note_;
    QLabel *filesTitle_;
    QPushButton *chooseButton_;
    QVBoxLayout *fileColumn_;
    QList<FileRow> fileRows_;
    QLabel *error_;
    QPushButton *send_;
    QTimer *spin_;
    int spinAngle_ = 0;
};
