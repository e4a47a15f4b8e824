#pragma once

// What the user reads of a failure, for every layer: the server's message for a
// refusal, else `offlineText`, or when there is none, "Xatolik: " and the failure's
// own words. (kit/page_load.h adds the form that takes a page's load policy.)

#include "core/failure.h"

#include <QString>

#include <optional>

QString failureText(const Failure &failure, const std::optional<QString> &offlineText);
