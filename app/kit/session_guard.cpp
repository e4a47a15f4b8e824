/*
 * Keeps one process-wide reaction and runs it for failures with status 401.
 */
#include "kit/session_guard.h"

#include "core/failure.h"

namespace SessionGuard {
namespace {
Reaction &reaction()
{
    // Empty, and so false when tested, until install assigns it.
    static Reaction installed;
    return installed;
}
} // namespace

void install(Reaction r)
{
    reaction() = std::move(r);
}

bool kickIfUnauthorized(QWidget *context, const Failure &failure)
{
    if (failure.status() != 401 || !reaction())
        return false;
    reaction()(context);
    return true;
}

} // namespace SessionGuard
