/*
 * Turns amounts into text and typed text back into amounts. fmtMoney does the rounding and
 * grouping; fmtUsd and Money::m add their currency mark to its result, and parsePositiveAmount
 * narrows what parseAmount accepts.
 */
#include "widgets/money.h"

#include <QRegularExpression>

#include <cmath>

QString fmtMoney(double amount, MoneyForm form)
{
    if (!std::isfinite(amount))
        amount = 0;
    if (form == MoneyForm::Exact) {
        const double hundredths = std::round(amount * 100);
        QString text = QString::number(hundredths / 100, 'f', 2);
        // Two decimals guarantee a point, where the loop stops: 100.00 loses its decimals but
        // keeps the zeros of 100.
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text == QLatin1String("-0") ? QStringLiteral("0") : text;
    }
    const double rounded = std::round(amount); // halves away from zero
    QString digits = QString::number(std::fabs(rounded), 'f', 0);
    // Working from the right keeps the remaining positions valid: 1234568 gets spaces at 4, then
    // at 1.
    if (form == MoneyForm::Grouped)
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
            digits.insert(at, QLatin1Char(' '));
    // The sign comes from the rounded value, so -0.4 gives "0".
    return rounded < 0 ? QLatin1Char('-') + digits : digits;
}

QString fmtUsd(double amount)
{
    QString text = fmtMoney(amount, MoneyForm::Exact);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text + QLatin1Char('$');
}

QString Money::m(double amount, MoneyForm form)
{
    return fmtMoney(amount, form) + QStringLiteral(" so'm");
}

std::optional<double> parseAmount(const QString &typed)
{
    static const QRegularExpression shape(QStringLiteral("^[+-]?\\d+([.,]\\d+)?$"));
    QString text = typed.trimmed();
    text.remove(QLatin1Char(' '));
    text.remove(QChar(0x00A0)); // a no-break space pasted from a grouped amount
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Catches digit strings too large for a double.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> parsePositiveAmount(const QString &typed)
{
    const std::optional<double> value = parseAmount(typed);
    return value && *value > 0 ? value : std::nullopt;
}
