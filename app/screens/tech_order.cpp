/*
 * Checks a draft order, builds its request body and words the server's answer, along with the
 * labels and names shown for doctors and catalogue entries. techOrderProblem belongs before
 * techOrderBody, which adds the phone and patient name without testing them. The functions share
 * no state and leave their arguments unchanged.
 */
#include "tech_order.h"

#include "json_text.h"

namespace {

// Two is the least width, not a limit: 7 gives "07", while 12 stays "12".
QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString operationText(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // Each arg call fills the lowest-numbered markers still left, so the year must come first; 7
    // March 2025, 9:05 gives "2025-03-07 09:05". Seconds and the time zone are dropped.
    return QStringLiteral("%1-%2-%3 %4:%5").arg(d.year()).arg(two(d.month()), two(d.day()), two(t.hour()), two(t.minute()));
}

QString operationLine(const std::optional<QDateTime> &when)
{
    if (!when)
        return QStringLiteral("Operatsiya vaqti (ixtiyoriy)");
    const QDate d = when->date();
    const QTime t = when->time();
    return QStringLiteral("Operatsiya: %1.%2.%3 %4:%5")
        .arg(two(d.day()), two(d.month()))
        .arg(d.year())
        .arg(two(t.hour()), two(t.minute()));
}

std::optional<QString> techOrderProblem(const TechOrderDraft &draft)
{
    if (draft.doctorPhone.isEmpty() || draft.patient.trimmed().isEmpty())
        return QStringLiteral("Doktor va bemor majburiy");
    return std::nullopt;
}

JsonBody techOrderBody(const TechOrderDraft &draft)
{
    JsonBody body;
    body.add(QStringLiteral("doktor_tel"), draft.doctorPhone).add(QStringLiteral("patient_name"), draft.patient.trimmed());
    // Optional keys are left out when empty, so no empty strings are sent for them.
    if (!draft.implantSystem.isEmpty())
        body.add(QStringLiteral("implant_system"), draft.implantSystem);
    if (!draft.surgicalKit.isEmpty())
        body.add(QStringLiteral("surgical_kit"), draft.surgicalKit);
    if (!draft.note.trimmed().isEmpty())
        body.add(QStringLiteral("izoh"), draft.note.trimmed());
    if (draft.operation)
        body.add(QStringLiteral("operation_dt"), operationText(*draft.operation));
    return body;
}

QString techOrderMessage(const QJsonObject &answer)
{
    const QString tail = isTrue(answer.value(QStringLiteral("tg_sent")))
                             ? QStringLiteral(" — biriktirish guruhiga tushdi, fayllarni o'sha yerda reply qiling")
                             : QStringLiteral(" (guruhga yuborilmadi!)");
    return textOf(answer.value(QStringLiteral("order_no"))) + QStringLiteral(" yaratildi") + tail;
}

QString techDoctorLabel(const QJsonObject &doctor)
{
    return QStringLiteral("%1 (%2)").arg(textOf(doctor.value(QStringLiteral("ism"))),
                                         textOf(doctor.value(QStringLiteral("telefon"))));
}

QStringList techCatalogueNames(const QJsonArray &entries)
{
    QStringList names;
    for (const QJsonValue &e : entries) {
        // The server lists catalogue entries as objects with "nomi"; a plain text is its own name.
        const QString name = e.isObject() ? textOf(e.toObject().value(QStringLiteral("nomi"))) : textOf(e);
        // Nameless entries are dropped, so positions in the result may not match those in the
        // input.
        if (!name.isEmpty())
            names << name;
    }
    return names;
}
