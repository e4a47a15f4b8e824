// Sign-in, sessions, password change and reset, and the user's own profile.

#include "lab.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QRegularExpression>

namespace lab {

namespace {

const QString kResetSent = QStringLiteral("Agar akkaunt bo'lsa, Telegram'ga kod yuborildi.");
// One text for an unknown account, a missing or expired code, too many attempts and a wrong code,
// so the caller is not told which it was.
const QString kBadReset = QStringLiteral("Kod noto'g'ri yoki muddati o'tgan");
constexpr int kResetMinutes = 10;
// Counts wrong codes only. After the fifth one even the right code is refused, until requestReset
// issues a new one and sets the count back to 0.
constexpr int kResetAttempts = 5;

QString shortPasswordError()
{
    return QStringLiteral("Yangi parol kamida 6 belgi bo'lishi kerak");
}

QJsonArray rolesJson(const QStringList &roles)
{
    QJsonArray out;
    for (const QString &r : roles)
        out.append(r);
    return out;
}

// The username goes first and the telephone is the fallback, so both ways of naming an account
// work for a reset. An empty row means nobody was found; an empty login is never searched as a
// telephone.
QVariantMap userByLogin(Lab &lab, const QString &login)
{
    QVariantMap user = userByUsername(lab, login);
    if (user.isEmpty() && !login.isEmpty()) {
        if (const qint64 id = userWithTelephone(lab, login); id != 0)
            user = lab.db.one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {id});
    }
    return user;
}

// Revokes a user's open sessions and tells how many. The default of 0 for exceptSession spares
// none. Because already revoked rows are left out, the count covers just the sessions closed by
// this call.
int closeSessions(Lab &lab, qint64 userId, qint64 exceptSession = 0)
{
    return lab.db.run(QStringLiteral("UPDATE sessions SET revoked = 1 WHERE user_id = ? AND id <> ? AND revoked = 0"),
                      {userId, exceptSession})
        .numRowsAffected();
}

// Only replaces the hash. Closing sessions is left to the caller, which does both in one
// transaction so that a new password never stands beside old sessions.
void setPassword(Lab &lab, qint64 userId, const QString &password)
{
    lab.db.run(QStringLiteral("UPDATE users SET pass = ? WHERE id = ?"),
               {hashPassword(password, passwordIterations()), userId});
}

Reply login(Ctx &c)
{
    const Body b = c.body();
    const QString username = b.text(QStringLiteral("username")).trimmed();
    const QString password = b.text(QStringLiteral("password"));
    const QString device = b.optText(QStringLiteral("device")).trimmed().left(60);
    // The username is matched whatever its case; usernames are unique that way too.
    const QVariantMap user = userByUsername(c.lab, username);
    // An unknown name costs as much as a wrong password, so the answer time tells nothing.
    static const QString dummy = hashPassword(QStringLiteral("-"), passwordIterations());
    const bool good = verifyPassword(password, user.isEmpty() ? dummy : user.value(QStringLiteral("pass")).toString());
    if (user.isEmpty() || !good)
        fail(401, QStringLiteral("Login yoki parol noto'g'ri"));
    // Tested after the password, so only someone who knows it learns that the account is disabled.
    if (user.value(QStringLiteral("active")).toInt() != 1)
        forbidden(QStringLiteral("Hisobingiz o'chirilgan. Administratorga murojaat qiling."));
    const qint64 id = user.value(QStringLiteral("id")).toLongLong();
    const QStringList roles = user.value(QStringLiteral("roles")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The session starts in the first role of the list, and switchRole can change it later. A user
    // without roles gets an empty one, as value(0) gives an empty text for an empty list.
    const QString token = createSession(c.lab, id, roles.value(0), device.isEmpty() ? QStringLiteral("noma'lum") : device);
    return Reply::json({
        {QStringLiteral("token"), token},
        {QStringLiteral("role"), roles.value(0)},
        {QStringLiteral("name"), c.lab.userName(id)},
        {QStringLiteral("roles"), rolesJson(roles)},
        {QStringLiteral("username"), user.value(QStringLiteral("username")).toString()},
        {QStringLiteral("avatar"), user.value(QStringLiteral("avatar")).toString()},
    });
}

// The profile fields are read afresh from the users table, while the name, the current role and
// the role list come from the session.
Reply me(Ctx &c)
{
    const QVariantMap u = c.lab.db.one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {c.uid()});
    QJsonObject answer = rowJson(u, {{"username"}, {"full_name"}, {"avatar"}, {"telefon"}});
    answer.insert(QStringLiteral("id"), c.uid());
    answer.insert(QStringLiteral("name"), c.session.name);
    answer.insert(QStringLiteral("role"), c.session.role);
    answer.insert(QStringLiteral("roles"), rolesJson(c.session.roles));
    return Reply::json(answer);
}

Reply switchRole(Ctx &c)
{
    const QString role = c.body().text(QStringLiteral("role"));
    if (!c.session.roles.contains(role))
        forbidden(QStringLiteral("Sizda bunday rol yo'q"));
    // The choice is stored in the session row, so other devices of the same user keep the role
    // they are in.
    c.lab.db.run(QStringLiteral("UPDATE sessions SET role = ? WHERE id = ?"), {role, c.session.id});
    return Reply::json({{QStringLiteral("role"), role}, {QStringLiteral("name"), c.session.name}});
}

Reply logout(Ctx &c)
{
    c.lab.db.run(QStringLiteral("UPDATE sessions SET revoked = 1 WHERE id = ?"), {c.session.id});
    return Reply::ok();
}

Reply logoutAll(Ctx &c)
{
    // No session is spared, so the one making this request is closed and counted as well.
    const int closed = closeSessions(c.lab, c.uid());
    return Reply::ok({{QStringLiteral("closed"), closed}});
}

Reply sessions(Ctx &c)
{
    // Expiry is compared as text, which works only while the stored times and nowText() share a
    // format that sorts in order of time.
    const auto rows = c.lab.db.all(
        QStringLiteral("SELECT id, device, created_at, last_used_at FROM sessions"
                       " WHERE user_id = ? AND revoked = 0 AND expires_at > ? ORDER BY last_used_at DESC, id DESC"),
        {c.uid(), c.lab.nowText()});
    QJsonArray list;
    for (const QVariantMap &row : rows) {
        QJsonObject entry = rowJson(row, {{"id", As::Int}, {"device"}, {"created_at"}, {"last_used_at", As::Minute}});
        // Marks the session that asks, so the client can tell this device from the others.
        entry.insert(QStringLiteral("current"), row.value(QStringLiteral("id")).toLongLong() == c.session.id);
        list.append(entry);
    }
    return Reply::json({{QStringLiteral("sessions"), list}});
}

Reply changePassword(Ctx &c)
{
    const Body b = c.body();
    const QString oldPassword = b.text(QStringLiteral("old_password"));
    const QString newPassword = b.text(QStringLiteral("new_password"));
    // The length is taken without outer spaces, so six spaces are refused; the password itself is
    // stored as it was typed.
    if (newPassword.trimmed().size() < 6)
        badRequest(shortPasswordError());
    const QString stored = c.lab.db.value(QStringLiteral("SELECT pass FROM users WHERE id = ?"), {c.uid()}).toString();
    // 400, not 401: a wrong current password must not end the session in the client.
    if (!verifyPassword(oldPassword, stored))
        badRequest(QStringLiteral("Joriy parol noto'g'ri"));
    Db::Tx tx(c.lab.db);
    setPassword(c.lab, c.uid(), newPassword);
    // This device stays signed in, the others do not. The count goes back to the client.
    const int closed = closeSessions(c.lab, c.uid(), c.session.id);
    tx.commit();
    return Reply::ok({{QStringLiteral("closed"), closed}});
}

// The user's id is part of the hashed text, "7:012345" for user 7, so the same code gives
// different hashes for two users and fits only the account it was issued for.
QString resetHash(qint64 userId, const QString &code)
{
    return sha256Hex(QByteArray::number(userId) + ':' + code.toUtf8());
}

Reply requestReset(Ctx &c)
{
    const QString phone = c.body().text(QStringLiteral("phone")).trimmed();
    if (phone.isEmpty())
        badRequest(QStringLiteral("Telefon raqamini kiriting"));
    // Despite its name the field may also hold a username, since userByLogin tries that first.
    const QVariantMap user = userByLogin(c.lab, phone);
    if (!user.isEmpty() && user.value(QStringLiteral("active")).toInt() == 1) {
        const QByteArray r = randomBytes(4);
        // Four random bytes make one 32-bit number. The quint8 casts are needed because a plain
        // char may be negative, and widening it would set all the higher bits.
        const quint32 n = (quint32(quint8(r[0])) << 24) | (quint32(quint8(r[1])) << 16)
                        | (quint32(quint8(r[2])) << 8) | quint32(quint8(r[3]));
        // The last six digits, padded with zeros: 3000000042 gives 42 and so "000042". Without the
        // padding the code would differ in length from time to time.
        const QString code = QStringLiteral("%1").arg(n % 1000000, 6, 10, QLatin1Char('0'));
        const qint64 id = user.value(QStringLiteral("id")).toLongLong();
        // There is one row for each user: a new request replaces the earlier code, starts the ten
        // minutes again and clears the wrong attempts. Only the hash goes into the table.
        c.lab.db.run(QStringLiteral("INSERT INTO reset_codes(user_id, code_hash, expires_at, attempts) VALUES(?, ?, ?, 0)"
                                    " ON CONFLICT(user_id) DO UPDATE SET code_hash = excluded.code_hash,"
                                    " expires_at = excluded.expires_at, attempts = 0"),
                     {id, resetHash(id, code), timeText(c.lab.now().addSecs(kResetMinutes * 60))});
        const QString username = user.value(QStringLiteral("username")).toString();
        c.lab.lastResetCodes.insert(username, code);
        // There is no Telegram bot here: the code the bot would send is printed instead.
        qInfo("labserver: parolni tiklash kodi (%s): %s", qPrintable(username), qPrintable(code));
    }
    // The same answer whether or not the account exists.
    return Reply::json({{QStringLiteral("message"), kResetSent}});
}

Reply confirmReset(Ctx &c)
{
    const Body b = c.body();
    const QString phone = b.text(QStringLiteral("phone")).trimmed();
    const QString code = b.text(QStringLiteral("code")).trimmed();
    const QString password = b.text(QStringLiteral("new_password"));
    if (password.size() < 6)
        badRequest(shortPasswordError());
    const QVariantMap user = userByLogin(c.lab, phone);
    if (user.isEmpty())
        badRequest(kBadReset);
    const qint64 id = user.value(QStringLiteral("id")).toLongLong();
    const QVariantMap reset = c.lab.db.one(QStringLiteral("SELECT * FROM reset_codes WHERE user_id = ?"), {id});
    // A code is already expired at the very moment in expires_at. The attempts are tested before
    // the code is compared, so a blocked code does not count any further.
    if (reset.isEmpty() || reset.value(QStringLiteral("expires_at")).toString() <= c.lab.nowText()
        || reset.value(QStringLiteral("attempts")).toInt() >= kResetAttempts)
        badRequest(kBadReset);
    if (reset.value(QStringLiteral("code_hash")).toString() != resetHash(id, code)) {
        // Written outside the transaction below and before badRequest ends the request, so the
        // failed attempt stays counted.
        c.lab.db.run(QStringLiteral("UPDATE reset_codes SET attempts = attempts + 1 WHERE user_id = ?"), {id});
        badRequest(kBadReset);
    }
    // The new password, the removal of the used code and the closing of all sessions take effect
    // together. Deleting the row makes the code good for one use, and the user has to sign in
    // again on every device.
    Db::Tx tx(c.lab.db);
    setPassword(c.lab, id, password);
    c.lab.db.run(QStringLiteral("DELETE FROM reset_codes WHERE user_id = ?"), {id});
    closeSessions(c.lab, id);
    tx.commit();
    c.lab.lastResetCodes.remove(user.value(QStringLiteral("username")).toString());
    return Reply::ok();
}

Reply updateProfile(Ctx &c)
{
    const QString name = c.body().text(QStringLiteral("display_name")).trimmed();
    if (name.size() > 80)
        badRequest(QStringLiteral("Ism juda uzun (ko'pi bilan 80 belgi)"));
    c.lab.db.run(QStringLiteral("UPDATE users SET display_name = ? WHERE id = ?"), {name, c.uid()});
    // The name is read back through userName, so the client gets the one login would show.
    return Reply::ok({{QStringLiteral("name"), c.lab.userName(c.uid())}});
}

// The database is changed before the old file is removed, so the row does not point at a deleted
// picture.
void replaceAvatar(Ctx &c, const QString &reference)
{
    const QString old = c.lab.db.value(QStringLiteral("SELECT avatar FROM users WHERE id = ?"), {c.uid()}).toString();
    c.lab.db.run(QStringLiteral("UPDATE users SET avatar = ? WHERE id = ?"), {reference, c.uid()});
    static const QString own = QStringLiteral("/media/avatar/");
    // Only uploads begin with this prefix. Presets live under "/avatar/" and are shared, so they
    // are not deleted. If the new reference equals the old one, the file is still in use and
    // stays.
    if (old.startsWith(own) && old != reference)
        QFile::remove(c.lab.mediaDir() + QStringLiteral("/avatar/") + old.mid(own.size()));
}

Reply setAvatar(Ctx &c)
{
    const QByteArray type = c.req.value("content-type").toLower();
    const QByteArray raw = c.raw();
    QString reference;
    // JSON is recognised by its content type, or by a leading brace when the type does not say
    // image. Anything else is taken as the bytes of a picture.
    if (type.startsWith("application/json") || (!type.startsWith("image/") && raw.trimmed().startsWith('{'))) {
        const QString preset = c.body().text(QStringLiteral("preset"));
        static const QRegularExpression brand(QStringLiteral("^brand:([1-9])-([1-6])$"));
        const auto m = brand.match(preset);
        if (!m.hasMatch())
            badRequest(QStringLiteral("Avatar belgisi noto'g'ri (brand:1-1 ... brand:9-6)"));
        // "brand:3-2" becomes "/avatar/3-2.png". Both parts are single digits by the pattern, so
        // no other text from the request gets into the path.
        reference = QStringLiteral("/avatar/%1-%2.png").arg(m.captured(1), m.captured(2));
    } else {
        reference = QStringLiteral("/media/avatar/") + storePicture(c.lab, raw, QStringLiteral("avatar"), 512);
    }
    replaceAvatar(c, reference);
    return Reply::ok({{QStringLiteral("avatar"), reference}});
}

} // namespace

// Gives back the plain token, which exists only in this answer: the table holds its hash, so a
// lost token cannot be read from there and needs a new sign-in.
QString createSession(Lab &lab, qint64 userId, const QString &role, const QString &device)
{
    const QString token = randomHex(32);
    const QString now = lab.nowText();
    lab.db.run(QStringLiteral("INSERT INTO sessions(user_id, token_hash, role, device, created_at, last_used_at, expires_at)"
                              " VALUES(?, ?, ?, ?, ?, ?, ?)"),
               {userId, sha256Hex(token.toLatin1()), role, device, now, now,
                timeText(lab.now().addSecs(lab.tokenLifetime))});
    return token;
}

void addAuthRoutes(Router &r, Lab &)
{
    // These three are open because they serve people without a session; their handlers must not
    // use c.session or c.uid(). The routes added below all depend on one.
    r.open("POST", QStringLiteral("/auth/login"), login);
    r.open("POST", QStringLiteral("/auth/request_reset"), requestReset);
    r.open("POST", QStringLiteral("/auth/confirm_reset"), confirmReset);
    r.add("POST", QStringLiteral("/auth/logout"), AnyRole, logout);
    r.add("POST", QStringLiteral("/auth/logout_all"), AnyRole, logoutAll);
    r.add("POST", QStringLiteral("/auth/switch_role"), AnyRole, switchRole);
    r.add("GET", QStringLiteral("/auth/sessions"), AnyRole, sessions);
    r.add("POST", QStringLiteral("/auth/change_password"), AnyRole, changePassword);
    r.add("GET", QStringLiteral("/me"), AnyRole, me);
    r.add("POST", QStringLiteral("/profile"), AnyRole, updateProfile);
    // The picture is sent as the body itself, so this route is given a size limit of its own.
    r.add("POST", QStringLiteral("/profile/avatar"), AnyRole, setAvatar, kImageMax);
}

} // namespace lab
