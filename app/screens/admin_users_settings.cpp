/*
 * Converts between the server's JSON and the texts of the user and settings forms, without keeping
 * any state besides two constant tables. A user record becomes a draft through userDraftFrom(),
 * and the edited draft becomes a request through userCreateBody() or userEditBody(), which differ
 * in what they leave out. Approvers travel as a list of ids: approverIds() reads them,
 * withApprover() or withoutApprover() makes the changed list, and approversBody() packs the whole
 * of it.
 */
#include "admin_users_settings.h"

#include "json_text.h"

// ---- Users -----------------------------------------------------------------------

const QList<UserRole> &userRoles()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const QList<UserRole> roles{{QStringLiteral("super_admin"), QStringLiteral("Super admin")},
                                       {QStringLiteral("admin"), QStringLiteral("Administrator")},
                                       {QStringLiteral("doctor"), QStringLiteral("Shifokor")},
                                       {QStringLiteral("worker"), QStringLiteral("Ishchi")}};
    return roles;
}

QString userRoleLabel(const QString &code)
{
    for (const UserRole &role : userRoles())
        if (role.code == code)
            return role.label;
    // An unknown code is shown as it is, so a role added on the server still has a visible name.
    return code;
}

QString roleChipLabel(const UserRole &role, const QJsonObject &counts)
{
    // A role missing from the counts is shown as zero, for example "Shifokor (0)".
    return QStringLiteral("%1 (%2)").arg(role.label).arg(integerOf(counts.value(role.code)).value_or(0));
}

QString userSubtitle(const QJsonObject &user)
{
    // Role and username always take their places; only the telephone is optional.
    QStringList parts{userRoleLabel(textOf(user.value(QStringLiteral("role")))), textOf(user.value(QStringLiteral("username")))};
    const QString phone = textOf(user.value(QStringLiteral("telefon")));
    if (!phone.isEmpty())
        parts << phone;
    return parts.join(QStringLiteral(" · "));
}

UserDraft userDraftFrom(const QJsonObject &user)
{
    // The password is not read from the record, so the draft keeps its default there. A record
    // without a role becomes a "doctor".
    UserDraft d;
    const QString role = textOf(user.value(QStringLiteral("role")));
    d.role = role.isEmpty() ? QStringLiteral("doctor") : role;
    d.username = textOf(user.value(QStringLiteral("username")));
    d.fullName = textOf(user.value(QStringLiteral("full_name")));
    d.phone = textOf(user.value(QStringLiteral("telefon")));
    d.clinic = textOf(user.value(QStringLiteral("klinika")));
    // The numbers stay text so that an empty field remains distinct from "0"; userEditBody()
    // relies on that difference.
    d.discount = textOf(user.value(QStringLiteral("chegirma_percent")));
    d.telegramId = textOf(user.value(QStringLiteral("telegram_id")));
    d.salaryRate = textOf(user.value(QStringLiteral("oylik_stavka")));
    d.salaryMode = isTrue(user.value(QStringLiteral("salary_mode")));
    return d;
}

JsonBody userCreateBody(const UserDraft &d)
{
    // Each field is sent, even when blank, including the three numbers that an edit leaves out.
    // The role is sent only here.
    JsonBody body;
    body.add(QStringLiteral("role"), d.role)
        .add(QStringLiteral("username"), d.username.trimmed())
        .add(QStringLiteral("password"), d.password.trimmed())
        .add(QStringLiteral("full_name"), d.fullName.trimmed())
        .add(QStringLiteral("telefon"), d.phone.trimmed())
        .add(QStringLiteral("klinika"), d.clinic.trimmed())
        .add(QStringLiteral("chegirma_percent"), d.discount.trimmed())
        .add(QStringLiteral("telegram_id"), d.telegramId.trimmed())
        .add(QStringLiteral("oylik_stavka"), d.salaryRate.trimmed())
        .add(QStringLiteral("salary_mode"), d.salaryMode);
    return body;
}

JsonBody userEditBody(const UserDraft &d)
{
    // The draft's role is not part of an edit. The five texts, password included, are sent even
    // when blank.
    JsonBody body;
    body.add(QStringLiteral("username"), d.username.trimmed())
        .add(QStringLiteral("password"), d.password.trimmed())
        .add(QStringLiteral("full_name"), d.fullName.trimmed())
        .add(QStringLiteral("telefon"), d.phone.trimmed())
        .add(QStringLiteral("klinika"), d.clinic.trimmed());
    // An empty number is left out, so the server keeps the stored one.
    const std::pair<QString, QString> numbers[] = {{QStringLiteral("chegirma_percent"), d.discount},
                                                   {QStringLiteral("telegram_id"), d.telegramId},
                                                   {QStringLiteral("oylik_stavka"), d.salaryRate}};
    // The test is on the trimmed text, not the value: "0" is sent and sets zero, while "  " is
    // skipped.
    for (const auto &[key, text] : numbers)
        if (!text.trimmed().isEmpty())
            body.add(key, text.trimmed());
    // Sent in both states, because false is a choice of its own and not a missing value.
    body.add(QStringLiteral("salary_mode"), d.salaryMode);
    return body;
}

QString userEditMessage(const QJsonObject &answer)
{
    // The order sets the priority: with both texts present the warning is shown and the note is
    // dropped.
    for (const char *key : {"warning", "note"}) {
        const QString text = textOf(answer.value(QLatin1String(key)));
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("Yangilandi");
}

// ---- System settings ----------------------------------------------------------------

const QList<SettingField> &settingFields()
{
    // The group names must be defined before the table, whose entries copy them. Entries of one
    // group stand next to each other, so keep a new setting beside its group.
    static const QString system = QStringLiteral("Tizim");
    static const QString groups = QStringLiteral("Telegram guruhlar");
    static const QString weather = QStringLiteral("Ob-havo (dashboard)");
    static const QString model = QStringLiteral("Madel (model) narxlari");
    static const QList<SettingField> fields{
        {system, QStringLiteral("system_name"), QStringLiteral("Tizim nomi")},
        {system, QStringLiteral("currency"), QStringLiteral("Valyuta")},
        {system, QStringLiteral("contact_phone"), QStringLiteral("Aloqa telefoni (sayt)")},
        {system, QStringLiteral("web_app_url"), QStringLiteral("Web-app URL")},
        {groups, QStringLiteral("workers_group_id"), QStringLiteral("Ishchilar guruhi ID")},
        {groups, QStringLiteral("done_group_id"), QStringLiteral("Tayyor guruhi ID")},
        {groups, QStringLiteral("dist_group_id"), QStringLiteral("Taqsimot guruhi ID")},
        {groups, QStringLiteral("electron_group_id"), QStringLiteral("Elektron guruhi ID")},
        {weather, QStringLiteral("weather_city"), QStringLiteral("Shahar nomi")},
        {weather, QStringLiteral("weather_lat"), QStringLiteral("Kenglik (lat)")},
        {weather, QStringLiteral("weather_lon"), QStringLiteral("Uzunlik (lon)")},
        {model, QStringLiteral("madel_butun_name"), QStringLiteral("Butun model nomi")},
        {model, QStringLiteral("madel_butun_price"), QStringLiteral("Butun model narxi")},
        {model, QStringLiteral("madel_yarim_name"), QStringLiteral("Yarim model nomi")},
        {model, QStringLiteral("madel_yarim_price"), QStringLiteral("Yarim model narxi")},
    };
    return fields;
}

JsonBody settingsBody(const QList<std::pair<QString, QString>> &values)
{
    // Blank values are sent as empty strings, unlike the numbers in userEditBody(), so clearing a
    // field reaches the server.
    JsonBody body;
    for (const auto &[key, text] : values)
        body.add(key, text.trimmed());
    return body;
}

QStringList approverIds(const QJsonArray &approvers)
{
    // Gives one id per approver, in the same order, without dropping duplicates.
    QStringList ids;
    for (const QJsonValue &a : approvers)
        ids << textOf(a.toObject().value(QStringLiteral("id")));
    return ids;
}

QStringList withoutApprover(const QStringList &ids, const QString &removed)
{
    // Compares exactly, without trimming: removing "5" from "5", "7", "5" leaves "7".
    QStringList kept;
    for (const QString &id : ids)
        if (id != removed)
            kept << id;
    return kept;
}

std::optional<QStringList> withApprover(const QStringList &ids, const QString &added)
{
    // Trimming comes before the duplicate test, so " 7 " added to "5", "7" is recognised. The
    // result is then the unchanged list, not none; only a blank id gives none.
    const QString id = added.trimmed();
    if (id.isEmpty())
        return std::nullopt;
    QStringList out = ids;
    if (!out.contains(id))
        out << id;
    return out;
}

JsonBody approversBody(const QStringList &ids)
{
    // The ids go as one comma-separated string, such as "5,7". It holds the complete list and not
    // the change, so callers must pass the approvers that stay as well; an empty list sends an
    // empty string.
    return JsonBody{{QStringLiteral("admin_users"), ids.join(QLatin1Char(','))}};
}

QString approverLabel(const QJsonObject &person)
{
    const QString name = textOf(person.value(QStringLiteral("name")));
    const QString role = textOf(person.value(QStringLiteral("role")));
    // Name and role are filled in one pass, so a "%2" inside a name is not taken for the role's
    // place.
    return role.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, role);
}

QString candidateLabel(const QJsonObject &person)
{
    // The id closes the label, which keeps two candidates with the same name and role apart.
    return QStringLiteral("%1 (%2) · %3")
        .arg(textOf(person.value(QStringLiteral("name"))), textOf(person.value(QStringLiteral("role"))),
             textOf(person.value(QStringLiteral("id"))));
}
