/*
 * Keeps the off-screen mark as a dynamic property; the check climbs the parent chain, so marking
 * one object also covers everything inside it.
 */
#include "core/task.h"

namespace {
constexpr char kRetired[] = "zorvel_retired";
}

namespace detail {

bool contextRetired(const QObject *context)
{
    for (const QObject *o = context; o; o = o->parent()) {
        if (o->property(kRetired).toBool())
            return true;
    }
    return false;
}

} // namespace detail

void retire(QObject *page)
{
    if (page)
        page->setProperty(kRetired, true);
}
