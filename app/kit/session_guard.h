#pragma once

// What the kit does when the server rejects a page's session (status 401). The kit
// cannot know the sign-in page, so the shell installs the reaction once at start-up
// (installAuthGuard); until then a 401 is a message like any other.

#include <functional>

class Failure;
class QWidget;

namespace SessionGuard {

// Signs out and takes `context`'s window back to sign-in; only ever called for a 401.
using Reaction = std::function<void(QWidget *context)>;
void install(Reaction reaction);

// For status 401, when a reaction is installed: runs it and answers true, and the
// caller stops at once and changes nothing more. Otherwise answers false and the
// caller shows the failure's text.
bool kickIfUnauthorized(QWidget *context, const Failure &failure);

} // namespace SessionGuard
