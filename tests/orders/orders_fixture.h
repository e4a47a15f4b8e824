#pragma once

// Shared by the orders tests: a window with a page stack to show pages in, order
// summaries and details as the server writes them, and small user actions.

#include "page_window.h"
#include "widgets/navigator.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <memory>

namespace orderstest {

using Stage = testenv::PageWindow;

// One order summary of GET /orders.
QJsonObject summary(int id, const QString &orderNo, const QString &patient, const QString &service = QString(),
                    const QString &status = QStringLiteral("yangi"), const QString &implant = QString(),
                    const QString &operation = QString());
QJsonObject ordersAnswer(const QJsonArray &orders);

// A click in the middle of `widget`.
void click(QWidget *widget);

} // namespace orderstest
