/*
 * Computes window rectangles from screen areas alone: one function centres a new window, the other
 * fits a saved one onto a screen.
 */
#include "core/window_place.h"

QRect firstWindowGeometry(const QRect &available, const QSize &preferred)
{
    const QSize size = preferred.boundedTo(available.size());
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(available.center());
    // moveCenter rounds towards the top left; keep the window inside on odd sizes.
    placed.moveTopLeft(QPoint(qMax(available.left(), placed.left()), qMax(available.top(), placed.top())));
    return placed;
}

QRect keptOnScreen(const QRect &saved, const QList<QRect> &availableAreas)
{
    if (availableAreas.isEmpty() || !saved.isValid())
        return saved;
    QRect area = availableAreas.first();
    qint64 best = 0;
    for (const QRect &candidate : availableAreas) {
        const QRect shared = candidate.intersected(saved);
        const qint64 size = qint64(shared.width()) * shared.height();
        if (!shared.isEmpty() && size > best) {
            best = size;
            area = candidate;
        }
    }
    QRect kept(saved.topLeft(), saved.size().boundedTo(area.size()));
    // The size is already cut to the area, so pulling in the left and top edges afterwards cannot
    // push the far edges out. In an area spanning x 0 to 1919, a 1280-wide window saved at x 1000
    // ends at 2279 and moves to x 640.
    if (kept.right() > area.right())
        kept.moveRight(area.right());
    if (kept.bottom() > area.bottom())
        kept.moveBottom(area.bottom());
    if (kept.left() < area.left())
        kept.moveLeft(area.left());
    if (kept.top() < area.top())
        kept.moveTop(area.top());
    return kept;
}
