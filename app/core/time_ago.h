#pragma once

#include <QDateTime>
#include <QString>

// How long ago `at` was, as lists and bars say it: "hozir" under a minute (and for any
// time ahead of `now`), "{n} daq oldin", "{n} soat oldin", "{n} kun oldin" below 7 days
// (whole units, cut), then the date as dd.MM.yyyy.
QString timeAgo(const QDateTime &at, const QDateTime &now);
