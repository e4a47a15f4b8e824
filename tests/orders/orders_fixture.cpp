/*
 * Builds order JSON in the server's shape from plain arguments and sends one left click to the
 * centre of a widget.
 */
#include "orders_fixture.h"

#include <QTest>

namespace orderstest {

QJsonObject summary(int id, const QString &orderNo, const QString &patient, const QString &service,
                    const QString &status, const QString &implant, const QString &operation)
{
    return QJsonObject{{"id", id},
                       {"order_no", orderNo},
                       {"patient_name", patient},
                       {"service_name", service},
                       {"implant_system", implant},
                       {"operation_dt", operation},
                       {"status", status}};
}

QJsonObject ordersAnswer(const QJsonArray &orders)
{
    return QJsonObject{{"orders", orders}};
}

void click(QWidget *widget)
{
    // Integer halves in the widget's own coordinates: one 101 wide and 30 high is clicked at (50,
    // 15).
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
}

} // namespace orderstest
