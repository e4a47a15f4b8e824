/*
 * Picks how a detail page opens, from the window's width and the presence of a navigator, and
 * returns the task that carries its answer.
 */
#include "widgets/side_sheet.h"

#include "widgets/modal_overlay.h"
#include "widgets/navigator.h"

#include <QWidget>

Task<QVariant> openDetail(QWidget *context, QWidget *page, int width)
{
    QWidget *window = context ? context->window() : nullptr;
    // Without a window the page is deleted at once, so a caller must not touch it after this call.
    if (!window) {
        delete page;
        return Task<QVariant>::resolved({});
    }
    Navigator *nav = Navigator::of(context);
    // A narrow window without a navigator still gets the overlay.
    if (window->width() < kDetailPanelFrom && nav)
        return nav->push(page);
    auto *overlay = new ModalOverlay(ModalOverlay::hostFor(context), page, ModalOverlay::Edge::Right, width);
    return overlay->answer();
}
