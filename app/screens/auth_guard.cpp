#include "auth_guard.h"

#include "api.h"
#include "screens/login.h"
#include "widgets/navigator.h"

namespace {

bool kick(QWidget *context, int status)
{
    if (status != 401)
        return false;
    auto toSignIn = [context] {
        if (Navigator *nav = Navigator::of(context))
            nav->replaceAll(new LoginScreen);
    };
    // Signed out whatever the store says; the page goes only if it is still shown.
    Api::I().logout().then(context, toSignIn, [toSignIn](const Failure &) { toSignIn(); });
    return true;
}

} // namespace

bool kickIfUnauthorized(QWidget *context, const Failure &failure)
{
    return kick(context, failure.status());
}

bool kickIfUnauthorized(QWidget *context, const ApiException &exception)
{
    return kick(context, exception.status);
}
