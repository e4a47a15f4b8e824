#pragma once

// The auth guard through which every page reacts to a rejected session.

struct ApiException;
class Failure;
class QWidget;

// Installs the guard's reaction into the page kit: called once at start-up (and by
// the tests' set-up), so that the kit's loads and actions sign out on a 401 too.
void installAuthGuard();

// For status 401: signs out locally (no request) and, if the page of `context` is
// still shown, replaces the whole navigation stack with a fresh sign-in page. Answers
// true then, and the caller stops at once and changes nothing more. For any other
// failure it does nothing and answers false; the caller shows its message.
bool kickIfUnauthorized(QWidget *context, const Failure &failure);
bool kickIfUnauthorized(QWidget *context, const ApiException &exception);
