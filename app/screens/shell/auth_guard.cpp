/*
 * Sends a user whose session was rejected to a new sign-in page. Both kickIfUnauthorized overloads
 * pass their status to kick, and the page kit is given the same signOutToLogin, so a 401 ends
 * alike on either route.
 */
#include "screens/shell/auth_guard.h"

#include "api.h"
#include "kit/session_guard.h"
#include "screens/shell/login.h"
#include "widgets/navigator.h"

namespace {

void signOutToLogin(QWidget *context)
{
    auto toSignIn = [context] {
        // With no Navigator around the context, only the sign-out takes place.
        if (Navigator *nav = Navigator::of(context))
            nav->replaceAll(new LoginScreen);
    };
    // Signed out whatever the store says; the page goes only if it is still shown.
    Api::I().logout().then(context, toSignIn, [toSignIn](const Failure &) { toSignIn(); });
}

bool kick(QWidget *context, int status)
{
    if (status != 401)
        return false;
    signOutToLogin(context);
    return true;
}

} // namespace

void installAuthGuard()
{
    SessionGuard::install(signOutToLogin);
}

bool kickIfUnauthorized(QWidget *context, const Failure &failure)
{
    return kick(context, failure.status());
}

bool kickIfUnauthorized(QWidget *context, const ApiException &exception)
{
    return kick(context, exception.status);
}
