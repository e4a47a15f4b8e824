/*
 * Covers a host widget with a dimmed layer, slides a page in along its right or bottom edge, and
 * hands the page's answer back through a task. One number, progress_, drives the entry: each
 * animation step goes through setProgress, which updates the panel's opacity, its offset and the
 * barrier's tint. A barrier press, Escape and the page itself all end in closePage, whose body
 * runs once per layer. The entry duration is read when a layer is built, the listener at each
 * notice, and both are shared by all layers.
 */
#include "widgets/modal_overlay.h"

#include "theme.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <chrono>

namespace {

constexpr double kBarrierAlpha = 0.35;
constexpr double kSideRadius = 18;
constexpr double kSheetRadius = 20;
constexpr int kSheetMaxWidth = 640;

// The panel: surface behind the page, rounded on the sides that face the content.
class OverlayPanel : public QWidget {
public:
    OverlayPanel(ModalOverlay::Edge edge, QWidget *parent) : QWidget(parent), edge_(edge)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
    // A press that the page leaves unhandled stops here instead of travelling on to the layer
    // below the panel.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

    // The mask depends on the size alone, so the moves of the entry animation leave it valid.
    void resizeEvent(QResizeEvent *) override
    {
        // The page is clipped to the rounded shape.
        setMask(QRegion(shape().toFillPolygon().toPolygon()));
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape(), ::palette().surface);
    }

private:
    QPainterPath shape() const
    {
        const QRectF r = rect();
        const double radius = edge_ == ModalOverlay::Edge::Right ? kSideRadius : kSheetRadius;
        QPainterPath path;
        if (edge_ == ModalOverlay::Edge::Right) {
            // Left corners rounded, right edge straight against the window.
            path.moveTo(r.right() + 1, r.top());
            path.lineTo(r.left() + radius, r.top());
            // The corner itself is the control point, so the curve leaves one side and meets the
            // other `radius` away from it.
            path.quadTo(r.left(), r.top(), r.left(), r.top() + radius);
            path.lineTo(r.left(), r.bottom() + 1 - radius);
            path.quadTo(r.left(), r.bottom() + 1, r.left() + radius, r.bottom() + 1);
            path.lineTo(r.right() + 1, r.bottom() + 1);
        } else {
            path.moveTo(r.left(), r.bottom() + 1);
            path.lineTo(r.left(), r.top() + radius);
            path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
            path.lineTo(r.right() + 1 - radius, r.top());
            path.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + radius);
            path.lineTo(r.right() + 1, r.bottom() + 1);
        }
        path.closeSubpath();
        return path;
    }

    ModalOverlay::Edge edge_;
};

std::chrono::milliseconds entryDuration{ModalOverlay::kEntryMs};
std::function<void(QWidget *)> layerListener;

void notifyLayers(QWidget *window)
{
    if (layerListener)
        layerListener(window);
}

} // namespace

void ModalOverlay::setEntryDuration(std::chrono::milliseconds duration)
{
    entryDuration = duration;
}

void ModalOverlay::setLayerListener(std::function<void(QWidget *window)> listener)
{
    layerListener = std::move(listener);
}

// Climbs until the parent is a navigator, so the result is that navigator's direct child, possibly
// `context` itself. With nested navigators the innermost one decides. Null comes back only for a
// null context.
QWidget *ModalOverlay::hostFor(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (qobject_cast<Navigator *>(w->parentWidget()))
            return w;
    }
    return context ? context->window() : nullptr;
}

ModalOverlay::ModalOverlay(QWidget *host, QWidget *page, Edge edge, int width)
    : QWidget(host), host_(host), page_(page), edge_(edge), width_(width)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new OverlayPanel(edge, this);
    // The layout makes the page a child of the panel, so the page is deleted along with the layer.
    panel_->layout()->addWidget(page);
    panel_->setAutoFillBackground(false);

    setGeometry(host->rect());
    // A child widget does not follow its parent's size by itself; eventFilter keeps the layer
    // covering the host.
    host->installEventFilter(this);

    // Fade in while sliding into place, on an ease-out cubic.
    auto *fade = new QGraphicsOpacityEffect(panel_);
    fade->setOpacity(0);
    panel_->setGraphicsEffect(fade);
    entry_ = new QPropertyAnimation(this, "progress", this);
    entry_->setStartValue(0.0);
    entry_->setEndValue(1.0);
    entry_->setEasingCurve(QEasingCurve::OutCubic);
    entry_->setDuration(int(entryDuration.count()));
    // The effect serves the fade alone. setGraphicsEffect(nullptr) deletes it, which is why
    // setProgress checks for one before setting the opacity.
    connect(entry_, &QPropertyAnimation::finished, this, [this] { panel_->setGraphicsEffect(nullptr); });

    // Placed before show(), so the panel has its starting position at the first paint; the layer
    // is still hidden, so this call sends no notice.
    place();
    show();
    raise();
    page->show();
    // With the focus inside the page, a key it leaves unhandled climbs through its parents to
    // keyPressEvent here.
    page->setFocus();
    entry_->start();
    notifyLayers(window());
}

void ModalOverlay::setProgress(double progress)
{
    progress_ = progress;
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(panel_->graphicsEffect()))
        fade->setOpacity(progress);
    place();
    update();
}

QRect ModalOverlay::panelRect() const
{
    const int w = width();
    const int h = height();
    if (edge_ == Edge::Right) {
        // The inner qMax keeps the upper bound from falling below 360. In a host 1000 wide, a
        // width_ of 500 stays 500 and 0 becomes 360; in a host 400 wide the bound would be 320, so
        // the panel takes 360.
        const int panelWidth = qBound(360, width_, qMax(360, w - 80));
        return QRect(w - panelWidth, 0, panelWidth, h);
    }
    const int panelWidth = qMin(w, kSheetMaxWidth);
    // Wrapped content changes height with its width, so the page is asked with the final panel
    // width. In an 800 by 600 host that is 640, and a wish for 700 is cut to 540, leaving the
    // panel at (80, 60).
    const int wanted = page_->hasHeightForWidth() ? page_->heightForWidth(panelWidth) : page_->sizeHint().height();
    const int panelHeight = qMin(wanted, int(h * 0.9));
    return QRect((w - panelWidth) / 2, h - panelHeight, panelWidth, panelHeight);
}

void ModalOverlay::place()
{
    QRect target = panelRect();
    // The share of the way still to go. A right panel 500 wide starts 30 pixels off its place and
    // is 15 off at half progress; a sheet starts its full height lower, just below the host.
    const double rest = 1.0 - progress_;
    if (edge_ == Edge::Right)
        target.translate(qRound(rest * 0.06 * target.width()), 0);
    else
        target.translate(0, qRound(rest * target.height()));
    panel_->setGeometry(target);
    // A message bar of the window moves beside or above this layer.
    if (isVisible())
        notifyLayers(window());
}

void ModalOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // At full progress the value is 255 × 0.35 = 89.25, rounded to 89.
    painter.fillRect(rect(), blackTint(qRound(255 * kBarrierAlpha * progress_)));
}

void ModalOverlay::mousePressEvent(QMouseEvent *event)
{
    // Presses that the page leaves unhandled bubble up here too; only the barrier closes.
    event->accept();
    if (!panel_->geometry().contains(event->position().toPoint()))
        dismiss();
}

void ModalOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ModalOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == host_ && event->type() == QEvent::Resize) {
        setGeometry(host_->rect());
        // Uses the current progress_, so a resize during the entry keeps the panel on its way.
        place();
    }
    // False lets the host handle its own resize as well.
    return false;
}

void ModalOverlay::dismiss()
{
    closePage(page_, {});
}

void ModalOverlay::closePage(QWidget *page, const QVariant &answer)
{
    // A second close, or one for another page, changes nothing, so the answer is resolved a single
    // time.
    if (closed_ || page != page_)
        return;
    closed_ = true;
    entry_->stop();
    if (host_)
        host_->removeEventFilter(this);
    retire(page_);
    hide();
    // Sent after hide(), so the listener finds the layer no longer visible.
    notifyLayers(window());
    // Deferred, because the call may come from an event handler of this layer or its page, which
    // must still return.
    deleteLater();
    answer_.resolve(answer);
}

Task<QVariant> openBottomSheet(QWidget *context, QWidget *content)
{
    QWidget *host = ModalOverlay::hostFor(context);
    if (!host) {
        // The content is taken over in either case; with no layer to own it, it is deleted here
        // and the answer is empty.
        delete content;
        return Task<QVariant>::resolved({});
    }
    auto *overlay = new ModalOverlay(host, content, ModalOverlay::Edge::Bottom);
    return overlay->answer();
}
