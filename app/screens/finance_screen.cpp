/*
 * Picks the finance page's view from the answer's role and words its narrow rows from the server's
 * fields.
 */
#include "screens/finance_screen.h"

#include "json_text.h"
#include "widgets/money.h"

#include <QStringList>

FinanceView financeViewFor(const QJsonObject &data)
{
    const QString role = textOf(data.value(QLatin1String("role")));
    if (role == QLatin1String("doctor"))
        return FinanceView::Doctor;
    if (role == QLatin1String("worker"))
        return FinanceView::Worker;
    return FinanceView::Admin;
}

QString doctorOrderSubtitle(const QJsonObject &order)
{
    // Both amounts go in through one arg() call, so text from the first is never searched for
    // placeholders.
    return QStringLiteral("Jami: %1 · To'landi: %2")
        .arg(fmtSom(order.value(QLatin1String("jami"))), fmtSom(order.value(QLatin1String("tolangan"))));
}

QString paymentTitle(const QJsonObject &payment, const char *whoKey)
{
    // The caller names the field that holds the other party, so payments that store it under
    // different keys share one title.
    return fmtSom(payment.value(QLatin1String("summa"))) + QStringLiteral(" · ")
         + textOf(payment.value(QLatin1String(whoKey)));
}

QString paymentSubtitle(const QJsonObject &payment)
{
    // A part the server left out is left out here too, with its separator.
    QStringList parts;
    for (const char *key : {"job_id", "vaqt"}) {
        const QString text = textOf(payment.value(QLatin1String(key)));
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(QStringLiteral(" · "));
}
