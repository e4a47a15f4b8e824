/*
 * Shows the PDFs waiting for approval as cards and lets the user open, approve or reject each one.
 * A load decodes the answer into approvals_, and redraw builds the cards from it. Approving and
 * rejecting go through one PageAction per approval, which is given load as its reload step, while
 * viewing downloads the file first and passes the decision made on the PDF page back to the same
 * two methods. busy_ and buttons_, both keyed by approval id, tie this together: the first
 * outlives a redraw, the second describes the cards now standing.
 */
#include "screens/orders/approvals.h"

#include "api.h"
#include "core/failure_text.h"
#include "kit/form_dialog.h"
#include "kit/loading_page.h"
#include "kit/page_body.h"
#include "screens/orders/orders_api.h"
#include "screens/orders/pdf_page.h"
#include "screens/shell/auth_guard.h"
#include "theme.h"
#include "widgets/form_parts.h"
#include "widgets/icon_button.h"
#include "widgets/ink_label.h"
#include "widgets/money.h"
#include "widgets/page_frame.h"
#include "widgets/side_sheet.h"
#include "widgets/snack.h"
#include "widgets/soft_badge.h"
#include "widgets/virtual_list.h"
#include "widgets/wrap_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Tasdiqlash (PDF)");
const QString kEmpty = QStringLiteral("Tekshiruv kutayotgan PDF yo'q ✅");

QWidget *emptyText()
{
    auto *label = new QLabel(kEmpty);
    label->setProperty("role", "muted");
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(24, 96, 24, 24);
    return label;
}

} // namespace

QString approvalDoctorLine(const ApprovalRow &approval)
{
    QString line = QStringLiteral("Doktor: %1").arg(approval.doctor);
    // A count that is present is shown even when it is 0; only an absent one drops the part.
    // Formatting it separately also keeps a percent sign in the doctor's name from being taken for
    // a placeholder.
    if (approval.implantCount)
        line += QStringLiteral(" · %1 implant").arg(*approval.implantCount);
    return line;
}

QString approvalProposalLine(const ApprovalProposal &proposal)
{
    // Passing both values to one arg call fills them in a single pass, so a service name
    // containing "%2" is not replaced by the price.
    QString line = QStringLiteral("• %1 — %2").arg(proposal.service, Money::m(proposal.price));
    if (!proposal.note.isEmpty())
        line += QStringLiteral(" (%1)").arg(proposal.note);
    return line;
}

ApprovalsScreen::ApprovalsScreen(QWidget *parent) : QWidget(parent), load_(this)
{
    PageFrame *frame = nullptr;
    body_ = newLoadingPage(this, kTitle, load_, [this] { load(); }, &frame);
    auto *refresh = new IconButton(Icon::Refresh, ink(&Palette::iconInk), 22, QStringLiteral("Yangilash"), this);
    connect(refresh, &QToolButton::clicked, this, [this] { load(); });
    frame->addAction(refresh);
    // The cards differ in height; they stand in one column that is the list's one row, so
    // that the list, empty or not, can be pulled down to reload.
    list_ = new VirtualList;
    list_->setPullToRefresh(true);
    connect(list_, &VirtualList::refreshRequested, this, [this] { load(); });
    body_->setContent(list_);
    // The first load comes last because its callbacks use list_, which must exist by then.
    load();
}

ApprovalsScreen::~ApprovalsScreen() = default;

// Returns the task so that a PageAction can follow the reload after its request. The pull
// indicator is switched off once the load settles, whether the pull, the refresh button or an
// action started it.
Task<void> ApprovalsScreen::load()
{
    Task<void> shown = load_.start(OrdersApi::approvals(), [this](const QJsonObject &answer) {
        approvals_ = decodeApprovals(answer);
        redraw();
    });
    return stopWhenSettled(this, shown, [this] { list_->setRefreshing(false); });
}

void ApprovalsScreen::redraw()
{
    // The stored pointers belong to the cards about to be replaced, so they are dropped first;
    // cardOf fills the map again as the row is built. busy_ is left alone, since a request may
    // still be running.
    buttons_.clear();
    list_->setRows(1, [this](int) -> QWidget * {
        if (approvals_.isEmpty())
            return emptyText();
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(kPageEdge, 10, kPageEdge, 24);
        layout->setSpacing(10);
        for (const ApprovalRow &approval : std::as_const(approvals_))
            layout->addWidget(cardOf(approval));
        return column;
    });
}

QWidget *ApprovalsScreen::cardOf(const ApprovalRow &approval)
{
    QVBoxLayout *column = nullptr;
    QFrame *card = newFormCard(nullptr, &column);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    auto *title = new WrapLabel(QStringLiteral("%1 · %2").arg(approval.orderNo, approval.patient), card);
    title->setFont(themeFont(TypeScale::labelHeavy));
    header->addWidget(title, 1);
    header->addWidget(new SoftBadge(QStringLiteral("v%1").arg(approval.revision), ::palette().accent), 0, Qt::AlignTop);
    column->addLayout(header);
    auto *doctor = (new WrapLabel(approvalDoctorLine(approval), card))->withRole("muted");
    column->addWidget(doctor);
    if (!approval.proposals.isEmpty()) {
        auto *label = new QLabel(QStringLiteral("Ishchi takliflari:"), card);
        label->setFont(themeFont(TypeScale::label));
        column->addWidget(label);
        for (const ApprovalProposal &proposal : approval.proposals)
            column->addWidget(new WrapLabel(approvalProposalLine(proposal), card));
    }

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    auto *pdf = new QPushButton(QStringLiteral("PDF"), card);
    pdf->setProperty("variant", "outlined");
    pdf->setIcon(themeIcon(Icon::PictureAsPdf, &Palette::iconInk, 18));
    auto *reject = new IconButton(Icon::Close, ink(&Palette::danger), 22, QStringLiteral("Rad qilish"), card);
    auto *approve = new QPushButton(QStringLiteral("Tasdiqlash"), card);
    approve->setProperty("variant", "success");
    // The cards' buttons share their texts: the accessible name tells which order.
    pdf->setAccessibleName(QStringLiteral("PDF: %1").arg(approval.orderNo));
    reject->setAccessibleName(QStringLiteral("Rad qilish: %1").arg(approval.orderNo));
    approve->setAccessibleName(QStringLiteral("Tasdiqlash: %1").arg(approval.orderNo));
    buttons->addWidget(pdf);
    buttons->addStretch(1);
    buttons->addWidget(reject);
    buttons->addWidget(approve);
    column->addLayout(buttons);

    const qint64 id = approval.id;
    // Registers the buttons before setting their state, so that setBusy can reach them later. If a
    // reload rebuilds the card during a request for this id, the new buttons start disabled too.
    buttons_.insert(id, {pdf, reject, approve});
    for (QAbstractButton *b : buttons_.value(id))
        b->setEnabled(!busy_.contains(id));
    // The row is copied into each handler because a reload replaces approvals_ and would leave a
    // reference dangling. The explicit this-> is needed where local button variables hide the
    // methods of the same name.
    connect(pdf, &QPushButton::clicked, this, [this, approval] { this->pdf(approval); });
    connect(reject, &QToolButton::clicked, this, [this, approval] { this->reject(approval); });
    connect(approve, &QPushButton::clicked, this, [this, approval] { this->approve(approval); });
    return card;
}

// Creates the action on first use and keeps it for the life of the map entry, so approve and
// reject for one id share it. Each id has its own, with a busy callback that touches that card
// alone.
PageAction &ApprovalsScreen::actionFor(qint64 id)
{
    std::unique_ptr<PageAction> &action = actions_[id];
    if (!action)
        action = std::make_unique<PageAction>(this, [this] { return load(); }, [this, id](bool busy) { setBusy(id, busy); });
    return *action;
}

// The id is recorded even when no card stands for it: value() then yields an empty list and the
// loop does nothing, but a card built later still reads the state from busy_.
void ApprovalsScreen::setBusy(qint64 id, bool busy)
{
    if (busy)
        busy_.insert(id);
    else
        busy_.remove(id);
    for (QAbstractButton *b : buttons_.value(id))
        b->setEnabled(!busy);
}

void ApprovalsScreen::approve(const ApprovalRow &approval)
{
    // Disabled buttons are not enough here, because the PDF page's answer also calls this method
    // directly.
    if (busy_.contains(approval.id))
        return;
    const qint64 id = approval.id;
    // The lambdas hold the id by value, as the request starts only after the question is answered,
    // when the row passed in may be gone.
    actionFor(id).run({
        .request = [id] { return OrdersApi::approvalApprove(id); },
        .successFrom = [](const QJsonObject &answer) { return approvedMessage(answer); },
        .confirm = Question{QStringLiteral("%1 — tasdiqlash").arg(approval.orderNo),
                            QStringLiteral("PDF tekshiruvdan o'tdi deb belgilanadi va doktorga (Telegram orqali, "
                                           "variantlar bilan) yuboriladi. Davom etasizmi?"),
                            QStringLiteral("Tasdiqlash")},
    });
}

void ApprovalsScreen::reject(const ApprovalRow &approval)
{
    if (busy_.contains(approval.id))
        return;
    auto *form = new FormDialog(this, QStringLiteral("%1 — rad qilish").arg(approval.orderNo));
    QPlainTextEdit *reason = form->addMultiline(QStringLiteral("Rad sababi (ishchiga yuboriladi)"));
    const qint64 id = approval.id;
    // The reason is read as the dialog confirms, before it closes and goes.
    connect(form, &QDialog::accepted, this, [this, id, reason] {
        // A reason of blanks alone counts as empty: a notice appears and no request is sent.
        // Otherwise the trimmed text is copied into the request, which then no longer depends on
        // the dialog's field.
        const QString text = reason->toPlainText().trimmed();
        if (text.isEmpty()) {
            snack(this, QStringLiteral("Sabab majburiy"));
            return;
        }
        actionFor(id).run({
            .request = [id, text] { return OrdersApi::approvalReject(id, text); },
            .successFrom = [](const QJsonObject &answer) { return rejectedMessage(answer); },
        });
    });
    form->ask(QStringLiteral("Rad qilish"), QStringLiteral("Bekor"), true);
}

void ApprovalsScreen::pdf(const ApprovalRow &approval)
{
    if (busy_.contains(approval.id))
        return;
    // Marks the card busy for the download, which blocks a second download and both decisions for
    // this approval; other cards stay usable.
    setBusy(approval.id, true);
    Api::I().approvalPdfDownload(approval.id, approval.pdfName).then(this, [this, approval](const QString &path) {
        // Must be released before the PDF page opens: approve and reject return at once for a busy
        // id, so a decision made there would otherwise be lost.
        setBusy(approval.id, false);
        snack(this, QStringLiteral("PDF yuklab olindi: %1").arg(path));
        auto *page = new PdfPage(QStringLiteral("%1 · v%2").arg(approval.orderNo).arg(approval.revision), path,
                                 PdfPage::Decision::ApproveOrReject);
        openDetail(this, page, 900).then(this, [this, approval](const QVariant &answer) {
            // The page's answer is compared with its two decision words. Any other answer, such as
            // an empty one, changes nothing. Approving from here still asks the confirming
            // question, and rejecting still asks for a reason.
            if (answer.toString() == QLatin1String(kPdfApprove))
                approve(approval);
            else if (answer.toString() == QLatin1String(kPdfReject))
                reject(approval);
        }, [](const Failure &) {});
    }, [this, id = approval.id](const Failure &failure) {
        // The buttons come back before the failure is examined, so the card is usable again
        // whatever the cause. When kickIfUnauthorized handles the failure, no notice follows.
        setBusy(id, false);
        if (kickIfUnauthorized(this, failure))
            return;
        snack(this, failureText(failure, failure.toString()));
    });
}
