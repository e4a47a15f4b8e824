#pragma once

// The reviewers' page (ApprovalsScreen): the design PDFs waiting for review, each with
// its order, doctor and the worker's proposals; "PDF" downloads the file and shows it
// in place (pdf_page.h), where the reviewer may decide as well; approve (the server then
// sends it to the doctor) and reject with a reason (it goes to the worker). Each card
// has its own busy state: one PDF may download while another is approved.

#include "kit/page_action.h"
#include "kit/page_load.h"
#include "screens/orders/orders_answers.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <map>
#include <memory>

class PageBody;
class QAbstractButton;
class VirtualList;

// The card's doctor line: "Doktor: {doctor}", with " · {n} implant" when known.
QString approvalDoctorLine(const ApprovalRow &approval);
// One proposal's line: "• {service} — {narx} so'm", " ({izoh})" when there is one.
QString approvalProposalLine(const ApprovalProposal &proposal);

class ApprovalsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ApprovalsScreen(QWidget *parent = nullptr);
    ~ApprovalsScreen() override;

    const QList<ApprovalRow> &approvals() const { return approvals_; }
    bool isBusy(qint64 id) const { return busy_.contains(id); }

private:
    Task<void> load();
    void redraw();
    QWidget *cardOf(const ApprovalRow &approval);
    void approve(const ApprovalRow &approval);
    void reject(const ApprovalRow &approval);
    void pdf(const ApprovalRow &approval);
    PageAction &actionFor(qint64 id);
    void setBusy(qint64 id, bool busy);

    QList<ApprovalRow> approvals_;
    PageLoad load_;
    PageBody *body_;
    VirtualList *list_;
    // One action runner per card, so that cards are busy one by one.
    std::map<qint64, std::unique_ptr<PageAction>> actions_;
    QSet<qint64> busy_;
    QHash<qint64, QList<QAbstractButton *>> buttons_;
};
