/*
 * Keeps a page's mark as a direct child found by object name, and lets widgets below look it up
 * through their parents. Turning it on compares the page's buttons before and after changed(true),
 * and gives those that listeners disabled an explaining tooltip.
 */
#include "kit/kept_mark.h"

#include <QAbstractButton>
#include <QWidget>

namespace {

// The controls of `page` a user could press now.
QList<QWidget *> enabledControls(QWidget *page)
{
    QList<QWidget *> controls;
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>())
        if (button->isEnabled())
            controls << button;
    return controls;
}

} // namespace

KeptMark::KeptMark(QWidget *page) : QObject(page), page_(page)
{
    setObjectName(QStringLiteral("keptMark"));
}

KeptMark *KeptMark::of(QWidget *page)
{
    if (auto *mark = page->findChild<KeptMark *>(QStringLiteral("keptMark"), Qt::FindDirectChildrenOnly))
        return mark;
    return new KeptMark(page);
}

KeptMark *KeptMark::near(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *mark = w->findChild<KeptMark *>(QStringLiteral("keptMark"), Qt::FindDirectChildrenOnly))
            return mark;
    return nullptr;
}

void KeptMark::set(bool on)
{
    if (!on && !on_)
        return;
    on_ = on;
    if (!on) {
        // A control may have been deleted since it was dimmed, which leaves its pointer null.
        for (const auto &[control, tooltip] : std::as_const(dimmed_))
            if (control)
                control->setToolTip(tooltip);
        dimmed_.clear();
        emit changed(false);
        return;
    }
    // Taken before the signal, so buttons already disabled for another reason keep their own
    // tooltip.
    const QList<QWidget *> before = enabledControls(page_);
    emit changed(true);
    for (QWidget *control : before)
        if (!control->isEnabled() && control->toolTip() != kUnavailable) {
            dimmed_.append({control, control->toolTip()});
            control->setToolTip(kUnavailable);
        }
}
