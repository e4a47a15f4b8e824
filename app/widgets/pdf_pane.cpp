/*
 * Shows a PDF in a QPdfView under a bar of page and zoom buttons, and swaps the view for an error
 * label when loading fails. The label's text doubles as the pane's error state: while it is not
 * empty, pageCount gives 0 and the bar goes blank. Page changes from the buttons go through
 * goToPage, and the navigator's and document's signals bring other changes back to refreshBar.
 * Code that changes the error text has to call refreshBar afterwards, since no signal tells of it.
 */
#include "widgets/pdf_pane.h"

#include "theme.h"
#include "widgets/icon_button.h"
#include "widgets/ink_label.h"
#include "widgets/page_frame.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 8.0;
constexpr double kZoomStep = 1.25;

// The reason alone, without a full stop: open adds the stop and the file's path. Errors without a
// case of their own share the general text.
QString readError(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("Fayl topilmadi");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("Bu PDF fayl emas yoki u buzilgan");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("PDF parol bilan himoyalangan");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("PDF himoyasi qo'llab-quvvatlanmaydi");
    default:
        return QStringLiteral("PDF ochilmadi");
    }
}

} // namespace

PdfPane::PdfPane(QWidget *parent) : QWidget(parent), document_(new QPdfDocument(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(kPageEdge, 6, kPageEdge, 6);
    row->setSpacing(2);
    const Ink icons = ink(&Palette::iconInk);
    previous_ = new IconButton(Icon::ChevronLeft, icons, 22, QStringLiteral("Oldingi sahifa"), bar);
    pages_ = new InkLabel(QString(), themeFont(TypeScale::label), ink(&Palette::titleInk), bar);
    pages_->setAccessibleName(QStringLiteral("Sahifalar"));
    next_ = new IconButton(Icon::ChevronRight, icons, 22, QStringLiteral("Keyingi sahifa"), bar);
    auto *zoomOut = new IconButton(Icon::ZoomOut, icons, 22, QStringLiteral("Kichraytirish"), bar);
    auto *zoomIn = new IconButton(Icon::ZoomIn, icons, 22, QStringLiteral("Kattalashtirish"), bar);
    auto *width = new IconButton(Icon::SwapHoriz, icons, 22, QStringLiteral("Eni bo'yicha"), bar);
    auto *page = new IconButton(Icon::FitScreen, icons, 22, QStringLiteral("Butun sahifa"), bar);
    continuous_ = new IconButton(Icon::ViewAgenda, icons, 22, QStringLiteral("Uzluksiz ko'rish"), bar);
    continuous_->setCheckable(true);
    for (QWidget *w : std::initializer_list<QWidget *>{previous_, pages_, next_})
        row->addWidget(w);
    row->addSpacing(12);
    for (QWidget *w : std::initializer_list<QWidget *>{zoomOut, zoomIn, width, page, continuous_})
        row->addWidget(w);
    row->addStretch(1);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(8);
    row->addLayout(actions_);
    column->addWidget(bar);

    stack_ = new QStackedWidget(this);
    view_ = new QPdfView(stack_);
    view_->setDocument(document_);
    view_->setPageSpacing(12);
    view_->setDocumentMargins(QMargins(12, 12, 12, 12));
    // Wheel events of a scroll area arrive at its viewport, so the filter for Ctrl+wheel sits
    // there and not on the view.
    view_->viewport()->installEventFilter(this);
    stack_->addWidget(view_);
    error_ = new InkLabel(QString(), themeFont(TypeScale::body), ink(&Palette::danger), stack_);
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignCenter);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_->setContentsMargins(24, 24, 24, 24);
    stack_->addWidget(error_);
    column->addWidget(stack_, 1);

    connect(previous_, &QToolButton::clicked, this, [this] { goToPage(currentPage() - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { goToPage(currentPage() + 1); });
    connect(zoomOut, &QToolButton::clicked, this, [this] { zoomBy(1 / kZoomStep); });
    connect(zoomIn, &QToolButton::clicked, this, [this] { zoomBy(kZoomStep); });
    connect(width, &QToolButton::clicked, this, &PdfPane::fitWidth);
    connect(page, &QToolButton::clicked, this, &PdfPane::fitPage);
    // toggled also fires when setContinuous itself sets the button; the check there ends the
    // round.
    connect(continuous_, &QToolButton::toggled, this, &PdfPane::setContinuous);
    connect(view_->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &PdfPane::refreshBar);
    connect(document_, &QPdfDocument::pageCountChanged, this, &PdfPane::refreshBar);

    // A design is read page by page at the width of the pane first.
    fitWidth();
    // With no document yet this leaves the page text empty and both arrows disabled.
    refreshBar();
}

PdfPane::~PdfPane()
{
    // The document and the view tell of their end as they go, after this part of the
    // pane is gone: nothing of it may hear that.
    document_->disconnect(this);
    view_->pageNavigator()->disconnect(this);
}

bool PdfPane::open(const QString &path)
{
    // Pdfium reads the pages as they are shown: opening reads little of a large file.
    const QPdfDocument::Error error = document_->load(path);
    // Signals sent during load reach refreshBar while the label still holds the previous outcome,
    // so both branches set the text first and refresh the bar after it.
    if (error != QPdfDocument::Error::None) {
        error_->setText(QStringLiteral("%1.\n%2").arg(readError(error), QDir::toNativeSeparators(path)));
        stack_->setCurrentWidget(error_);
        refreshBar();
        return false;
    }
    // Cleared before goToPage, whose refreshBar would otherwise still count 0 pages after an
    // earlier failure.
    error_->clear();
    stack_->setCurrentWidget(view_);
    goToPage(0);
    // Needed besides the call in goToPage, which returns before its own refresh when the document
    // has no pages.
    refreshBar();
    return true;
}

// Counts what the user can see: 0 while the error label holds a text, whatever the document
// reports.
int PdfPane::pageCount() const
{
    return errorText().isEmpty() ? document_->pageCount() : 0;
}

int PdfPane::currentPage() const
{
    return view_->pageNavigator()->currentPage();
}

QString PdfPane::errorText() const
{
    return error_->text();
}

QString PdfPane::pageText() const
{
    // The navigator counts from 0 and the user from 1: page 1 of 5 reads "2 / 5".
    return pageCount() > 0 ? QStringLiteral("%1 / %2").arg(currentPage() + 1).arg(pageCount()) : QString();
}

void PdfPane::setContinuous(bool continuous)
{
    // Taken before the mode changes, so that the same page can be brought back into view in the
    // new layout.
    const int page = currentPage();
    view_->setPageMode(continuous ? QPdfView::PageMode::MultiPage : QPdfView::PageMode::SinglePage);
    // Keeps the button in step when the call comes from code. setChecked then emits toggled and
    // runs this method once more; that inner call finds the two equal and goes no further round.
    if (continuous_->isChecked() != continuous)
        continuous_->setChecked(continuous);
    goToPage(page);
}

bool PdfPane::isContinuous() const
{
    return view_->pageMode() == QPdfView::PageMode::MultiPage;
}

void PdfPane::fitWidth()
{
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
}

void PdfPane::fitPage()
{
    view_->setZoomMode(QPdfView::ZoomMode::FitInView);
}

void PdfPane::zoomBy(double factor)
{
    // From a fitted zoom, the steps start at what the fit shows now.
    const double now = view_->zoomFactor();
    view_->setZoomMode(QPdfView::ZoomMode::Custom);
    // The result is clamped, not refused: 7.0 times 1.25 would be 8.75 and becomes 8.0, and
    // further steps in stay there.
    view_->setZoomFactor(std::clamp(now * factor, kMinZoom, kMaxZoom));
}

double PdfPane::zoom() const
{
    return view_->zoomFactor();
}

void PdfPane::goToPage(int page)
{
    // Pages outside the document are ignored, so the arrows may ask for -1 or for one past the end
    // without checking first.
    if (page < 0 || page >= document_->pageCount())
        return;
    // Only a custom zoom is passed along. A fitted mode passes 0, the default of jump, because its
    // scale follows the size of the pane and not a stored factor.
    view_->pageNavigator()->jump(page, QPointF(), view_->zoomMode() == QPdfView::ZoomMode::Custom ? view_->zoomFactor() : 0);
    refreshBar();
}

bool PdfPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // One notch of a common wheel is 120. A delta of 240 gives 2 steps and a factor of
            // 1.5625, -120 gives -1 and 0.8, and 60 gives 0 steps and no zoom.
            const int steps = wheel->angleDelta().y() / 120;
            if (steps != 0)
                zoomBy(std::pow(kZoomStep, steps));
            // Consumed even when no step came of it, so that the view does not scroll while Ctrl
            // is held.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PdfPane::refreshBar()
{
    const int count = pageCount();
    pages_->setText(pageText());
    previous_->setEnabled(count > 0 && currentPage() > 0);
    // The last page has no next: with 5 pages and page 4 in view, 4 + 1 < 5 is false.
    next_->setEnabled(count > 0 && currentPage() + 1 < count);
}
