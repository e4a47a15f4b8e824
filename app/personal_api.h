#pragma once

// The personal area of the server: what a signed-in user sees of their own (the
// unread count, and the dashboard, finance, notifications, sessions and profile).

#include "task.h"

namespace PersonalApi {

// The number of unread notifications. Never fails: every failure, 401 included,
// gives 0, so that the shell's poll can never sign anyone out.
Task<int> notifUnreadCount();

} // namespace PersonalApi
