#include "widgets/money.h"

#include <cmath>

QString fmtMoney(double amount)
{
    const double rounded = std::round(amount); // halves away from zero
    QString digits = QString::number(std::fabs(rounded), 'f', 0);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return rounded < 0 ? QLatin1Char('-') + digits : digits;
}

QString fmtSom(double amount)
{
    return fmtMoney(amount) + QStringLiteral(" so'm");
}

double amountOf(const QJsonValue &amount)
{
    if (amount.isDouble())
        return amount.toDouble();
    if (amount.isString()) {
        bool ok = false;
        const double value = amount.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(value) ? value : 0.0;
    }
    return 0.0;
}

QString fmtSom(const QJsonValue &amount)
{
    return fmtSom(amountOf(amount));
}
