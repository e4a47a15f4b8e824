/*
 * Shows one PDF in a pane inside a titled frame and, when a decision is asked for, adds two
 * buttons to the pane's own action row. Either button closes the page with its answer, which the
 * opener receives as text.
 */
#include "screens/orders/pdf_page.h"

#include "widgets/navigator.h"
#include "widgets/page_frame.h"
#include "widgets/pdf_pane.h"

#include <QHBoxLayout>
#include <QPdfView>
#include <QPushButton>
#include <QVBoxLayout>

PdfPage::PdfPage(const QString &title, const QString &path, Decision decision, QWidget *parent) : QWidget(parent)
{
    auto *frame = new PageFrame(title, this);
    auto *column = new QVBoxLayout(frame->body());
    column->setContentsMargins(0, 0, 0, 0);
    pane_ = new PdfPane(frame->body());
    column->addWidget(pane_);
    if (decision == Decision::ApproveOrReject) {
        auto *reject = new QPushButton(QStringLiteral("Rad qilish"), pane_);
        reject->setProperty("variant", "danger");
        auto *approve = new QPushButton(QStringLiteral("Tasdiqlash"), pane_);
        approve->setProperty("variant", "success");
        pane_->actions()->addWidget(reject);
        pane_->actions()->addWidget(approve);
        connect(reject, &QPushButton::clicked, this, [this] { closePage(this, QString::fromLatin1(kPdfReject)); });
        connect(approve, &QPushButton::clicked, this, [this] { closePage(this, QString::fromLatin1(kPdfApprove)); });
    }
    pane_->open(path);
    // Focus given to the page lands on the PDF view, so the keyboard works on the document at
    // once.
    setFocusProxy(pane_->view());
}

// Any one match is enough, whatever the case: kind "document" with the name "Scan.PDF" still
// counts.
bool isPdfFile(const QString &kind, const QString &fileName)
{
    return kind.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0
           || kind.compare(QLatin1String("application/pdf"), Qt::CaseInsensitive) == 0
           || fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}
