#pragma once

#include "kit/form_send.h"
#include "widgets/busy_button.h" // FormSend::setButton needs the whole type
#include "kit/page_load.h"
#include "screens/orders/orders_answers.h"

// The worker's proposals to the doctor after a design: variants of the job, each a
// service with how many items of five part kinds it includes and an optional note.
// The variants are collected here as drafts and sent in one request.

#include "net/json_body.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>

class Failure;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The part kinds in their fixed order; the keys are also the labels.
const QStringList &partKinds();

// A count field's text as a whole number; 0 when it is not one.
int countFrom(const QString &text);

// A draft's subtitle: "{part} ×{count}" for each count above 0, then the note, joined by " · ".
QString draftSubtitle(const QList<int> &counts, const QString &note);

// One element of the proposals request: "xizmat_id", the five counts (zeros too), then
// "izoh" when the note is not empty.
JsonBody proposalItem(qint64 serviceId, const QList<int> &counts, const QString &note);

// A service as the drop-down lists it: "{nomi} — {narx} so'm", the price whole and ungrouped.
QString serviceChoiceText(const ServiceRow &service);

class ProposalScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProposalScreen(int orderId, QWidget *parent = nullptr);

    int draftCount() const { return int(drafts_.size()); }
    bool isSubmitting() const { return submitting_; }
    QString errorText() const;

private:
    struct Draft {
        qint64 serviceId = 0;
        QString serviceName;
        QList<int> counts; // one per part kind, in order
        QString note;
    };

    Task<void> loadServices();
    void addDraft();
    void removeDraft(int index);
    void submit();
    void setSubmitting(bool submitting);
    void setError(const QString &error);
    void rebuildDrafts();
    void resetEntry();

    int orderId_;
    QList<Draft> drafts_;
    PageLoad load_;
    FormSend sender_; // a retry of the same content is the same action
    bool submitting_ = false;

    QWidget *draftsCard_;
    QLabel *draftsTitle_;
    QVBoxLayout *draftRows_;
    QComboBox *service_;
    QList<QLineEdit *> countFields_;
    QLineEdit *note_;
    QPushButton *add_;
    QLabel *error_;
    QPushButton *send_;
};
