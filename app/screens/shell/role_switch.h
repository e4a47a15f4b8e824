#pragma once

// Roles as the user sees them, and the switch between the roles a user holds.

#include "core/roles.h"
#include "core/task.h"

#include <QString>

#include <functional>

class QWidget;


// The dialog "Rol tanlang": one option per held role, in the session's order, the
// active one marked. Answers the chosen role, or "" when closed without a choice.
Task<QString> chooseRole(QWidget *context);

// The whole switch, as the shell and the menu run it: the dialog; for a role other
// than the active one the switch on the server, then `onReload`, then the message
// "Rol almashtirildi: {label}". A refusal shows the server's message and keeps the
// role; other failures are not reported.
void runRoleSwitch(QWidget *context, std::function<void()> onReload);
