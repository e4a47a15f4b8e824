#pragma once

// A PDF on a page of its own (a side panel on wide windows): the design a reviewer
// decides on, or a PDF of an order's files. With a decision, "Rad qilish" and
// "Tasdiqlash" close the page answering "reject" or "approve", and the page that opened
// it carries on as if its own buttons had been pressed.

#include <QWidget>

class PdfPane;

class PdfPage : public QWidget {
    Q_OBJECT
public:
    enum class Decision { None, ApproveOrReject };
    PdfPage(const QString &title, const QString &path, Decision decision = Decision::None, QWidget *parent = nullptr);

    PdfPane *pane() const { return pane_; }

private:
    PdfPane *pane_;
};

// What a PdfPage with a decision answers.
inline const char *const kPdfApprove = "approve";
inline const char *const kPdfReject = "reject";

// True for a file an order lists as a PDF: by its kind ("pdf", "application/pdf"),
// else by its name.
bool isPdfFile(const QString &kind, const QString &fileName);
