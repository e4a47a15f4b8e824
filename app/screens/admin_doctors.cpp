/*
 * Turns the server's JSON for doctors, jobs and payments into the texts and lists to be shown, and
 * reads the typed amount back. The functions keep no state. A payment passes through three of
 * them: paymentPrefill() gives the first text, paymentAmount() checks what was typed, and
 * paymentMessage() words the answer.
 */
#include "admin_doctors.h"

#include "json_text.h"
#include "widgets/money.h"

#include <cmath>

QString doctorName(const QJsonObject &doctor)
{
    for (const char *key : {"ism", "telefon"}) {
        const QString text = textOf(doctor.value(QLatin1String(key)));
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

bool inDebt(const QJsonObject &doctor)
{
    return amountOf(doctor.value(QStringLiteral("qarz"))) > 0;
}

QJsonArray filterDoctors(const QJsonArray &doctors, bool paymentMode, const QString &query)
{
    // The fallback to every doctor is settled before the search, so a query that matches no debtor
    // gives an empty list while someone else owes.
    QJsonArray shown = doctors;
    if (paymentMode) {
        QJsonArray owing;
        for (const QJsonValue &d : doctors)
            if (inDebt(d.toObject()))
                owing.append(d);
        // Nobody in debt: an empty page would look broken, so every doctor is offered.
        if (!owing.isEmpty())
            shown = owing;
    }
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return shown;
    QJsonArray found;
    for (const QJsonValue &d : std::as_const(shown)) {
        const QJsonObject doctor = d.toObject();
        for (const char *key : {"ism", "telefon", "klinika"})
            if (textOf(doctor.value(QLatin1String(key))).toLower().contains(needle)) {
                found.append(d);
                // Stops at the first matching field, so a doctor matching by both name and clinic
                // is listed once.
                break;
            }
    }
    return found;
}

QString jobTitle(const QJsonObject &job)
{
    const QString patient = textOf(job.value(QStringLiteral("patient_name")));
    const QString id = textOf(job.value(QStringLiteral("job_id")));
    return patient.isEmpty() ? id : id + QStringLiteral(" · ") + patient;
}

QString jobSubtitle(const QJsonObject &job)
{
    // One arg() call fills all three places in a single pass, so a "%1" inside the status text
    // stays as it is.
    return QStringLiteral("Jami %1 · To'langan %2 · %3")
        .arg(fmtSom(job.value(QStringLiteral("jami"))), fmtSom(job.value(QStringLiteral("tolangan"))),
             textOf(job.value(QStringLiteral("holat"))));
}

QString paymentPrefill(const QJsonValue &debt)
{
    // Going through an integer avoids exponent notation: 1250000 as a double would print as
    // "1.25e+06". A debt of 0.4 gives "0", which paymentAmount() refuses.
    return QString::number(qint64(std::round(amountOf(debt))));
}

std::optional<double> paymentAmount(const QString &text)
{
    bool ok = false;
    const double amount = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(amount) || amount <= 0)
        return std::nullopt;
    return amount;
}

QString paymentMessage(const QJsonObject &answer)
{
    QString message = QStringLiteral("To'lov qabul qilindi: %1").arg(fmtSom(answer.value(QStringLiteral("paid"))));
    const QJsonValue remainder = answer.value(QStringLiteral("remainder"));
    if (amountOf(remainder) > 0)
        message += QStringLiteral(". Ortiqcha %1 qabul QILINMADI (qarzdan ko'p)").arg(fmtSom(remainder));
    message += isTrue(answer.value(QStringLiteral("notified"))) ? QStringLiteral(". Doktorga xabar yuborildi.")
                                                                : QStringLiteral(". (Doktorga TG xabari bormadi.)");
    return message;
}
