/*
 * Gathers the plumbing that request handlers share: refusals, row-to-JSON conversion, account
 * lookups, labels, exact money parsing, settings, notices, routing and sessions. Router::match
 * turns a method and path into a route with its arguments, authenticate turns a bearer header into
 * a Session, and a handler can then read input through Ctx and Body and answer with a Reply. Bad
 * input at any of these steps ends in fail(), which throws an HttpError, so the code after a check
 * may rely on it. Lab carries the shared state: the database, the data directory and a clock
 * offset that moves every time taken from Lab::now.
 */
#include "lab.h"

#include <QDir>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimeZone>

#include <cmath>

namespace lab {

// ---- Refusals ----------------------------------------------------------------

void fail(int status, const QString &message, const QJsonObject &extra)
{
    // Thrown, not returned: callers such as found() and Body::text() go straight on after a check
    // and count on never getting past a refusal.
    throw HttpError{status, message, extra};
}

void badRequest(const QString &message)
{
    fail(400, message);
}

void notFound(const QString &message)
{
    fail(404, message.isEmpty() ? QStringLiteral("Topilmadi") : message);
}

void forbidden(const QString &message)
{
    fail(403, message.isEmpty() ? QStringLiteral("Bu amal uchun ruxsatingiz yo'q") : message);
}

void conflict(const QString &message)
{
    fail(409, message);
}

QString limited(const QString &value, int max, const QString &what)
{
    // Exactly max passes. size() counts UTF-16 units, so a character outside the basic plane, such
    // as an emoji, counts as two.
    if (value.size() > max)
        badRequest(QStringLiteral("%1 juda uzun (ko'pi bilan %2 belgi)").arg(what).arg(max));
    return value;
}

// ---- Rows ----------------------------------------------------------------------

QVariantMap found(const Db &db, const QString &sql, const QVariantList &args, const QString &missing)
{
    // An empty map stands for "no such row", so a caller of found() never has to test the result.
    const QVariantMap row = db.one(sql, args);
    if (row.isEmpty())
        notFound(missing);
    return row;
}

// A placeholder cannot stand for a table name, so the name is pasted into the SQL and must come
// from the program itself, not from a request. The id is bound as a value.
QVariantMap rowById(const Db &db, const QString &table, const QVariant &id, const QString &missing)
{
    return found(db, QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id}, missing);
}

namespace {

// A column that is absent from the row arrives as an invalid QVariant and becomes "", 0 or false
// according to the requested form. Only As::Null turns it into a JSON null, so use that form where
// "no value" must differ from 0.
QJsonValue cell(const QVariant &v, As as)
{
    switch (as) {
    case As::Text: return v.toString();
    case As::Int: return v.toLongLong();
    case As::Money: return money(v.toLongLong());
    case As::Cents: return hundredths(v.toLongLong());
    case As::Amount: {
        const double d = v.toDouble();
        // Whole values go out as integers (3.0 as 3) and the rest as doubles (2.5). The limit lies
        // just under 2^53, up to which a double holds every integer exactly, and it also keeps the
        // cast in range.
        return d == std::floor(d) && std::fabs(d) < 9e15 ? QJsonValue(qint64(d)) : QJsonValue(d);
    }
    // Only 1 counts as true; another non-zero number gives false.
    case As::Flag: return v.toInt() == 1;
    case As::Iso: return isoText(v.toString());
    // Cuts "yyyy-MM-dd HH:mm:ss" after the minutes and, unlike As::Iso, keeps the separator as
    // stored.
    case As::Minute: return v.toString().left(16);
    case As::Null: return v.isNull() ? QJsonValue() : QJsonValue(v.toLongLong());
    }
    return QJsonValue();
}

} // namespace

QJsonObject rowJson(const QVariantMap &row, std::initializer_list<Col> cols)
{
    QJsonObject o;
    // A null c.column means that the JSON key is also the column name.
    for (const Col &c : cols)
        o.insert(QLatin1String(c.key), cell(row.value(QLatin1String(c.column ? c.column : c.key)), c.as));
    return o;
}

QJsonArray rowsJson(const QList<QVariantMap> &rows, std::initializer_list<Col> cols)
{
    QJsonArray list;
    for (const QVariantMap &row : rows)
        list.append(rowJson(row, cols));
    return list;
}

// ---- Accounts --------------------------------------------------------------------

QString checkedTelephone(const QString &typed)
{
    // Only digits and a leading "+": a telephone goes into paths and sign-in names, where
    // "/", "?", "#", "%" or blanks would change what they mean.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("\\+?[0-9]{7,15}")));
    // Empty input passes, so a caller that requires a telephone must check for that itself.
    if (!typed.isEmpty() && !form.match(typed).hasMatch())
        badRequest(QStringLiteral("Telefon raqami faqat raqamlardan iborat bo'lishi kerak (7–15 ta, boshida \"+\" bo'lishi mumkin)"));
    return typed;
}

// Reduces a number to its ASCII digits so that different spellings compare equal: "+12 345-67" and
// "1234567" both give "1234567".
QString telephoneDigits(const QString &phone)
{
    QString digits;
    for (const QChar ch : phone)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            digits.append(ch);
    return digits;
}

// Returns the lowest id whose telephone or telephone-like username has the same digits, or 0 if
// there is none. Stored spellings may differ in signs and blanks, so the comparison is made here
// over all users and not in SQL.
qint64 userWithTelephone(Lab &lab, const QString &phone, qint64 except)
{
    const QString digits = telephoneDigits(phone);
    // Without this, input with no digits would equal a stored telefon that has no digits either.
    if (digits.isEmpty())
        return 0;
    static const QRegularExpression phoneLike(QRegularExpression::anchoredPattern(QStringLiteral("\\+?[0-9]+")));
    for (const QVariantMap &u : lab.db.all(QStringLiteral("SELECT id, telefon, username FROM users ORDER BY id"))) {
        const qint64 id = u.value(QStringLiteral("id")).toLongLong();
        // Lets an existing user keep their own number without clashing with themselves.
        if (id == except)
            continue;
        const QString telefon = u.value(QStringLiteral("telefon")).toString();
        const QString username = u.value(QStringLiteral("username")).toString();
        // A username counts only if it is a number as a whole. "ali1234567" is not reduced to
        // 1234567, so it does not clash with that telephone.
        if ((!telefon.isEmpty() && telephoneDigits(telefon) == digits)
            || (phoneLike.match(username).hasMatch() && telephoneDigits(username) == digits))
            return id;
    }
    return 0;
}

// The exact match comes first, so if "Ali" and "ali" both exist, each finds its own account. Only
// a miss goes on to the case-insensitive pass, where the lowest id wins.
QVariantMap userByUsername(Lab &lab, const QString &username)
{
    if (username.isEmpty())
        return {};
    const QVariantMap exact = lab.db.one(QStringLiteral("SELECT * FROM users WHERE username = ?"), {username});
    if (!exact.isEmpty())
        return exact;
    // SQLite folds only ASCII letters; the comparison is made here for every script.
    const QString folded = username.toCaseFolded();
    // Reads the whole table, so each unknown name costs a full scan.
    for (const QVariantMap &u : lab.db.all(QStringLiteral("SELECT * FROM users ORDER BY id")))
        if (u.value(QStringLiteral("username")).toString().toCaseFolded() == folded)
            return u;
    return {};
}

// ---- Roles -------------------------------------------------------------------

unsigned roleBit(const QString &role)
{
    // The result is meant to be combined with a mask; an unknown role gives 0 and so matches no
    // mask.
    if (role == QLatin1String("doctor"))
        return Doctor;
    if (role == QLatin1String("worker"))
        return Worker;
    if (role == QLatin1String("admin"))
        return Admin;
    if (role == QLatin1String("superadmin"))
        return Super;
    return 0;
}

QString roleLabel(const QString &role)
{
    if (role == QLatin1String("doctor"))
        return QStringLiteral("Shifokor");
    if (role == QLatin1String("worker"))
        return QStringLiteral("Ishchi");
    if (role == QLatin1String("admin"))
        return QStringLiteral("Administrator");
    if (role == QLatin1String("superadmin"))
        return QStringLiteral("Super admin");
    return role;
}

// Records spell this one role "super_admin" while the rest of the code uses "superadmin". Text
// must pass through here on the way into a record and through roleFromRecord on the way out; other
// roles are unchanged.
QString recordRole(const QString &role)
{
    return role == QLatin1String("superadmin") ? QStringLiteral("super_admin") : role;
}

QString roleFromRecord(const QString &recordRole)
{
    return recordRole == QLatin1String("super_admin") ? QStringLiteral("superadmin") : recordRole;
}

QString statusLabel(const QString &status)
{
    // Built once, on first use. A status without an entry is shown as its own key, so a new status
    // appears raw until it is added here.
    static const QHash<QString, QString> labels{
        {QStringLiteral("yangi"), QStringLiteral("Yangi")},
        {QStringLiteral("korilmoqda"), QStringLiteral("Ko'rilmoqda")},
        {QStringLiteral("tasdiqlandi"), QStringLiteral("Tasdiqlandi")},
        {QStringLiteral("rad"), QStringLiteral("Rad etilgan")},
        {QStringLiteral("bekor"), QStringLiteral("Bekor")},
        {QStringLiteral("loyihalashda"), QStringLiteral("Loyihalashda")},
        {QStringLiteral("pechat_kutilmoqda"), QStringLiteral("Pechat navbatida")},
        {QStringLiteral("pechatda"), QStringLiteral("Pechatda")},
        {QStringLiteral("chiqarishda"), QStringLiteral("Jo'natish jarayonida")},
        {QStringLiteral("tayyor"), QStringLiteral("Tayyor")},
    };
    return labels.value(status, status);
}

QString shopStatusLabel(const QString &status)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("tolov_kutilmoqda"), QStringLiteral("To'lov kutilmoqda")},
        {QStringLiteral("tekshirilmoqda"), QStringLiteral("Chek tekshirilmoqda")},
        {QStringLiteral("tolov_ok"), QStringLiteral("To'lov OK — tayyorlanmoqda")},
        {QStringLiteral("yakunlandi"), QStringLiteral("Jo'natilgan (yakunlangan)")},
        {QStringLiteral("bekor"), QStringLiteral("Bekor qilingan")},
    };
    return labels.value(status, status);
}

// ---- Time and money ----------------------------------------------------------

QString timeText(const QDateTime &t)
{
    // Fixed width with the largest unit first, so comparing two such texts also compares their
    // times. The bounds made by Lab::period depend on this; changing the format would break
    // comparisons with rows already stored.
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString isoText(const QString &stored)
{
    QString s = stored;
    // Index 10 is the place between date and time. A bare date has only 10 characters and stays as
    // it is, as does text that already has a "T".
    if (s.size() > 10 && s.at(10) == QLatin1Char(' '))
        s[10] = QLatin1Char('T');
    return s;
}

QJsonValue money(Som amount)
{
    return QJsonValue(amount);
}

QJsonValue hundredths(qint64 cents)
{
    // Exact for every amount below 2^53 hundredths; the shortest text of the double is the decimal.
    return QJsonValue(double(cents) / 100.0);
}

// Returns the number times 10^places, worked out from its decimal text because binary arithmetic
// drifts: 0.29 * 100 is 28.999999999999996 as a double, while the text "0.29" with two places
// gives exactly 29. Malformed or oversized input gives nullopt; tooFine is set only when the
// number has too many decimal places, so callers can explain that case separately.
std::optional<qint64> exactDecimal(const QJsonValue &v, int places, bool *tooFine)
{
    if (tooFine)
        *tooFine = false;
    QString text;
    if (v.isDouble()) {
        if (!std::isfinite(v.toDouble()))
            return std::nullopt;
        // The shortest text that reads back as the same double: what the sender wrote.
        text = QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    } else if (v.isString()) {
        text = v.toString().trimmed();
    } else {
        return std::nullopt;
    }
    // Both digit groups may be empty so that "5." and ".5" are accepted; the test below then
    // refuses "", "+" and ".". An exponent in a string such as "1e3" is refused, but a JSON number
    // 1e3 passes because it was written out as "1000" above.
    static const QRegularExpression plain(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = plain.match(text);
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0))
        return std::nullopt;
    QString whole = m.captured(2);
    QString fraction = m.captured(3);
    // Trailing zeros carry no precision, so they go before the places are counted: "12.500" fits
    // two places, "12.345" does not.
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() > places) {
        if (tooFine)
            *tooFine = true;
        return std::nullopt;
    }
    // Leading zeros would otherwise count towards the length limit below. One digit is kept, so
    // "000" becomes "0".
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.size() > 13) // 10^13 so'm: far beyond any amount, and far below overflow
        return std::nullopt;
    qint64 value = whole.isEmpty() ? 0 : whole.toLongLong();
    // Appends one digit per place and fills with zeros: "12.5" with two places goes 12, 125, 1250.
    // Thirteen whole digits plus five places make 18 digits, which fits qint64; more places would
    // need a tighter limit on the whole part.
    for (int i = 0; i < places; ++i)
        value = value * 10 + (i < fraction.size() ? fraction.at(i).digitValue() : 0);
    return m.captured(1) == QLatin1String("-") ? -value : value;
}

QString somText(Som whole)
{
    QString digits = QString::number(qAbs(whole));
    // Works from the right so that an insertion does not shift the positions still to come:
    // 1234567 becomes "1234 567", then "1 234 567". Stopping at i > 0 avoids a leading blank in
    // 123456.
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return (whole < 0 ? QStringLiteral("-") : QString()) + digits + QStringLiteral(" so'm");
}

QDateTime Lab::now() const
{
    // Local time shifted by clockOffset seconds. Code that reads the system clock directly would
    // disagree with the periods computed below.
    return QDateTime::currentDateTime().addSecs(clockOffset);
}

// Gives bounds as text in the timeText format. The end is the first moment after the period, so it
// belongs in a "less than" comparison; with "less than or equal", a row at midnight would fall
// into two adjacent periods.
Period Lab::period(const QString &name) const
{
    const QDate today = now().date();
    const auto start = [](QDate d) { return timeText(d.startOfDay()); };
    const QString end = start(today.addDays(1));
    if (name == QLatin1String("today"))
        return {start(today), end};
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday: on a Wednesday 1 - 3 goes back two days
    // to Monday, and on a Monday the shift is 0.
    if (name == QLatin1String("week"))
        return {start(today.addDays(1 - today.dayOfWeek())), end};
    if (name == QLatin1String("month"))
        return {start(QDate(today.year(), today.month(), 1)), end};
    if (name == QLatin1String("lastmonth")) {
        // Steps back from the first of the month, so month lengths do not matter and January leads
        // to December of the previous year.
        const QDate first(today.year(), today.month(), 1);
        return {start(first.addMonths(-1)), start(first)};
    }
    if (name == QLatin1String("year"))
        return {start(QDate(today.year(), 1, 1)), end};
    // Not real times: as text, "0000" sorts before and "9999" after the timestamps in use, so the
    // same range query serves for everything.
    if (name == QLatin1String("all") || name.isEmpty())
        return {QStringLiteral("0000"), QStringLiteral("9999")};
    badRequest(QStringLiteral("Noma'lum davr: %1").arg(name));
}

QString Lab::filesDir() const
{
    return dataDir + QStringLiteral("/files");
}

QString Lab::mediaDir() const
{
    return dataDir + QStringLiteral("/media");
}

QString Lab::setting(const QString &key) const
{
    return db.value(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key}).toString();
}

void Lab::setSetting(const QString &key, const QString &value)
{
    // Inserts or overwrites in a single statement. ON CONFLICT(key) works only while the table
    // keeps a unique constraint on key.
    db.run(QStringLiteral("INSERT INTO settings(key, value) VALUES(?, ?)"
                          " ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
           {key, value});
}

void Lab::notify(qint64 userId, const QString &kind, const QString &action, qint64 orderId)
{
    // An id of 0 or less means there is nobody to tell, which is not an error.
    if (userId <= 0)
        return;
    // A notice about an order goes only to those who may open that order.
    if (orderId > 0 && !userMaySeeOrder(*this, userId, orderId))
        return;
    // A notice tied to no order stores NULL in order_id, not 0.
    db.run(QStringLiteral("INSERT INTO notifications(user_id, kind, action, order_id, created_at)"
                          " VALUES(?, ?, ?, ?, ?)"),
           {userId, kind, action, orderId > 0 ? QVariant(orderId) : QVariant(), nowText()});
}

// Lists active users who hold at least one role in the mask. The roles column is a comma-separated
// list, so it is split here; a blank after a comma would keep a role from being recognised.
QList<qint64> Lab::usersWithRoles(unsigned roles) const
{
    QList<qint64> ids;
    const auto rows = db.all(QStringLiteral("SELECT id, roles FROM users WHERE active = 1"));
    for (const QVariantMap &row : rows) {
        for (const QString &role : row.value(QStringLiteral("roles")).toString().split(QLatin1Char(','))) {
            if (roleBit(role) & roles) {
                ids.append(row.value(QStringLiteral("id")).toLongLong());
                // One matching role is enough; without the break, a user with "admin,superadmin"
                // would be listed twice for a mask holding both, and notified twice.
                break;
            }
        }
    }
    return ids;
}

void Lab::notifyRoles(unsigned roles, const QString &kind, const QString &action, qint64 orderId)
{
    // notify() still checks each user against the order, so holding the role alone does not
    // guarantee a notice.
    for (qint64 id : usersWithRoles(roles))
        notify(id, kind, action, orderId);
}

QString Lab::userName(qint64 userId) const
{
    const QVariantMap u = db.one(QStringLiteral("SELECT full_name, display_name, username FROM users WHERE id = ?"),
                                 {userId});
    // The order here sets the preference: display name, then full name, then username. An unknown
    // user ends in an empty string.
    for (const char *key : {"display_name", "full_name", "username"}) {
        const QString v = u.value(QLatin1String(key)).toString();
        if (!v.isEmpty())
            return v;
    }
    return QString();
}

bool Lab::hasTelegram(qint64 userId) const
{
    return !db.value(QStringLiteral("SELECT telegram_id FROM users WHERE id = ?"), {userId}).toString().isEmpty();
}

// ---- Body --------------------------------------------------------------------

namespace {

// Being noreturn, this lets the readers below use the value straight after the check, with no
// fallback return.
[[noreturn]] void missingKey(const QString &key)
{
    badRequest(QStringLiteral("\"%1\" maydoni kerak").arg(key));
}

[[noreturn]] void wrongType(const QString &key, const QString &what)
{
    badRequest(QStringLiteral("\"%1\" maydoni %2 bo'lishi kerak").arg(key, what));
}

// The same bound as for As::Amount: below it a double still tells neighbouring integers apart, and
// the cast to qint64 cannot overflow.
bool isWhole(double v)
{
    return std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 9e15;
}

} // namespace

// An empty string is accepted here; use trimmed() where blank text must be refused.
QString Body::text(const QString &key) const
{
    if (!has(key))
        missingKey(key);
    const QJsonValue v = o_.value(key);
    if (!v.isString())
        wrongType(key, QStringLiteral("matn"));
    return v.toString();
}

QString Body::optText(const QString &key, const QString &def) const
{
    // The default covers only an absent key. A value of the wrong type is still refused, not
    // replaced.
    return has(key) ? text(key) : def;
}

QString Body::trimmed(const QString &key) const
{
    const QString v = text(key).trimmed();
    if (v.isEmpty())
        badRequest(QStringLiteral("\"%1\" bo'sh bo'lmasligi kerak").arg(key));
    return v;
}

// 5 and 5.0 are the same JSON number and both pass; 5.5 and the string "5" are refused.
qint64 Body::integer(const QString &key) const
{
    if (!has(key))
        missingKey(key);
    const QJsonValue v = o_.value(key);
    if (!v.isDouble() || !isWhole(v.toDouble()))
        wrongType(key, QStringLiteral("butun son"));
    return qint64(v.toDouble());
}

// nullopt keeps "not sent" apart from a sent 0, which matters for partial updates.
std::optional<qint64> Body::optInteger(const QString &key) const
{
    if (!has(key))
        return std::nullopt;
    return integer(key);
}

double Body::number(const QString &key) const
{
    if (!has(key))
        missingKey(key);
    const QJsonValue v = o_.value(key);
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        wrongType(key, QStringLiteral("son"));
    return v.toDouble();
}

bool Body::flag(const QString &key) const
{
    if (!has(key))
        missingKey(key);
    const QJsonValue v = o_.value(key);
    if (!v.isBool())
        wrongType(key, QStringLiteral("true yoki false"));
    return v.toBool();
}

std::optional<bool> Body::optFlag(const QString &key) const
{
    if (!has(key))
        return std::nullopt;
    return flag(key);
}

double Body::decimal(const QString &key, bool positive) const
{
    if (!has(key))
        missingKey(key);
    const QJsonValue v = o_.value(key);
    double value = 0;
    bool ok = false;
    if (v.isDouble()) {
        value = v.toDouble();
        ok = true;
    } else if (v.isString()) {
        // Types other than number and string leave ok false and are refused below.
        value = v.toString().trimmed().toDouble(&ok);
    }
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1e13)
        badRequest(QStringLiteral("\"%1\" son bo'lishi kerak").arg(key));
    // Zero is refused only when positive is set; negative values are refused either way.
    if (positive ? value <= 0 : value < 0)
        badRequest(QStringLiteral("\"%1\" %2 bo'lishi kerak")
                       .arg(key, positive ? QStringLiteral("0 dan katta") : QStringLiteral("manfiy bo'lmagan son")));
    return value;
}

// Reads a number or its text as an exact integer count of 10^-places units, through exactDecimal.
qint64 Body::scaled(const QString &key, int places, bool positive) const
{
    if (!has(key))
        missingKey(key);
    bool tooFine = false;
    const std::optional<qint64> v = exactDecimal(o_.value(key), places, &tooFine);
    // Must come before the test of v: too many places also leaves v empty, and the sender would
    // get only the general "not a number" message.
    if (tooFine)
        badRequest(places == 0 ? QStringLiteral("\"%1\" butun son bo'lishi kerak").arg(key)
                               : QStringLiteral("\"%1\" ko'pi bilan %2 xonali kasr bo'lishi mumkin").arg(key).arg(places));
    if (!v)
        badRequest(QStringLiteral("\"%1\" son bo'lishi kerak").arg(key));
    if (positive ? *v <= 0 : *v < 0)
        badRequest(QStringLiteral("\"%1\" %2 bo'lishi kerak")
                       .arg(key, positive ? QStringLiteral("0 dan katta") : QStringLiteral("manfiy bo'lmagan son")));
    return *v;
}

// The first parse serves only to give 2.5 a message that speaks of the sum. Absent keys,
// non-numbers and negative values are left to scaled(), which parses again.
Som Body::amount(const QString &key) const
{
    bool tooFine = false;
    if (has(key) && !exactDecimal(o_.value(key), 0, &tooFine) && tooFine)
        badRequest(QStringLiteral("Summa butun so'mda bo'lishi kerak"));
    const Som v = scaled(key, 0, false);
    // scaled() was told to let 0 through so that it is refused here with the minimum named.
    if (v < 1)
        badRequest(QStringLiteral("Summa kamida 1 so'm bo'lishi kerak"));
    return v;
}

// Works like amount(), except that a price of 0 is allowed.
Som Body::price(const QString &key) const
{
    bool tooFine = false;
    if (has(key) && !exactDecimal(o_.value(key), 0, &tooFine) && tooFine)
        badRequest(QStringLiteral("Narx butun so'mda bo'lishi kerak"));
    return scaled(key, 0, false);
}

// Returns hundredths: 12.5 gives 1250, and 12.345 is refused rather than rounded.
qint64 Body::cents(const QString &key) const
{
    bool tooFine = false;
    if (has(key) && !exactDecimal(o_.value(key), 2, &tooFine) && tooFine)
        badRequest(QStringLiteral("\"%1\" narxi sentgacha bo'lishi kerak (ko'pi bilan 2 xonali kasr)").arg(key));
    return scaled(key, 2, false);
}

QJsonArray Body::array(const QString &key) const
{
    // Tests contains() directly, so a key sent as null counts as present and is refused by type,
    // not reported as missing.
    if (!o_.contains(key))
        missingKey(key);
    const QJsonValue v = o_.value(key);
    if (!v.isArray())
        wrongType(key, QStringLiteral("ro'yxat"));
    return v.toArray();
}

// ---- Ctx ---------------------------------------------------------------------

qint64 Ctx::id(int index) const
{
    bool ok = false;
    // An index past the end yields an empty string, which fails to parse. Like text, zero and
    // negative ids, it ends in 404, the same answer as for a row that does not exist.
    const qint64 v = args.value(index).toLongLong(&ok);
    if (!ok || v <= 0)
        notFound();
    return v;
}

QString Ctx::query(const QString &key) const
{
    // An absent key and an empty value both give an empty string; hasQuery() tells them apart.
    // QUrlQuery does not turn "+" into a blank, so clients must send %20.
    return req.query().queryItemValue(key, QUrl::FullyDecoded);
}

bool Ctx::hasQuery(const QString &key) const
{
    return req.query().hasQueryItem(key);
}

QByteArray Ctx::raw() const
{
    return req.body();
}

Body Ctx::body() const
{
    const QByteArray bytes = req.body();
    // A request without a body counts as one without fields, so an operation whose fields are all
    // optional can be called with nothing.
    if (bytes.trimmed().isEmpty())
        return Body();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        badRequest(QStringLiteral("So'rov tanasi yaroqli JSON emas"));
    if (!doc.isObject())
        badRequest(QStringLiteral("So'rov tanasi JSON obyekt bo'lishi kerak"));
    return Body(doc.object());
}

void Ctx::require(unsigned roles) const
{
    // Returns quietly or throws 403, so it has to run before the work it guards.
    if (!is(roles))
        forbidden();
}

QString Ctx::siteAddress() const
{
    QString host = QString::fromLatin1(req.value("host"));
    // Only a plain host[:port] is echoed back; anything else falls back to the socket's address.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9.\\-\\[\\]:]{1,200}$"));
    // QUrl::port() is -1 when the address names no port, and then no ":port" is added.
    if (!plain.match(host).hasMatch())
        host = req.url().host() + (req.url().port() > 0 ? QStringLiteral(":%1").arg(req.url().port()) : QString());
    const QString scheme = req.url().scheme().isEmpty() ? QStringLiteral("http") : req.url().scheme();
    return scheme + QStringLiteral("://") + host;
}

// ---- Reply -------------------------------------------------------------------

Reply Reply::json(const QJsonObject &object, int status)
{
    Reply r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

Reply Reply::ok(const QJsonObject &extra)
{
    QJsonObject o = extra;
    // Inserted last, so it replaces an "ok" that extra may already hold.
    o.insert(QStringLiteral("ok"), true);
    return json(o);
}

Reply Reply::bytes(const QByteArray &body, const QByteArray &contentType)
{
    Reply r;
    r.body = body;
    r.contentType = contentType;
    return r;
}

// Only notes the path and range; nothing is opened or checked here, so the file must still exist
// when the reply is sent.
Reply Reply::file(const QString &path, qint64 offset, qint64 length, const QByteArray &contentType)
{
    Reply r;
    r.filePath = path;
    r.offset = offset;
    r.length = length;
    r.contentType = contentType;
    return r;
}

// ---- Router ------------------------------------------------------------------

void Router::add(const QByteArray &method, const QString &pattern, unsigned roles, Handler handler, qint64 maxBody)
{
    // Empty parts are skipped here and in match(), so leading, trailing and doubled slashes make
    // no difference. Routes are tried in the order they were added: a fixed path such as
    // "/items/new" must be added before "/items/{}", or the latter takes it.
    routes_.append(Route{method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), false, roles, maxBody,
                         std::move(handler)});
}

// Takes no role mask; it stores AnyRole and sets the flag that add() leaves false.
void Router::open(const QByteArray &method, const QString &pattern, Handler handler, qint64 maxBody)
{
    routes_.append(Route{method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), true, AnyRole, maxBody,
                         std::move(handler)});
}

// There are three outcomes: a route with its arguments, no route but pathKnown set when the path
// exists under another method, or neither. A caller can thus tell a wrong method from an unknown
// path.
Router::Match Router::match(const QByteArray &method, const QString &path) const
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    Match found;
    for (const Route &route : routes_) {
        if (route.segments.size() != parts.size())
            continue;
        QStringList args;
        bool same = true;
        for (int i = 0; i < parts.size() && same; ++i) {
            // Decoding comes after the split, so "a%2Fb" stays one argument and arrives as "a/b".
            // For "/items/{}/parts", the path "/items/7/parts" gives the single argument "7".
            // Fixed segments are compared undecoded and case-sensitively.
            if (route.segments.at(i) == QLatin1String("{}"))
                args.append(QUrl::fromPercentEncoding(parts.at(i).toUtf8()));
            else
                same = route.segments.at(i) == parts.at(i);
        }
        if (!same)
            continue;
        if (route.method != method) {
            found.pathKnown = true;
            // The search goes on because a later route may have the same path with the right
            // method.
            continue;
        }
        // Points into routes_, and a later add() or open() may move its elements, so a Match must
        // not be kept across them.
        found.route = &route;
        found.args = args;
        return found;
    }
    return found;
}

// ---- Sessions ----------------------------------------------------------------

Session authenticate(Lab &lab, const QByteArray &authorization)
{
    // The scheme is compared case-sensitively, including the blank; a header with nothing after it
    // is refused as well.
    static const QByteArray prefix("Bearer ");
    if (!authorization.startsWith(prefix) || authorization.size() <= prefix.size())
        fail(401, QStringLiteral("Avtorizatsiya talab qilinadi. Tizimga qayta kiring."));
    // The sessions table is searched by the token's hash, so the token itself never enters the
    // query.
    const QString tokenHash = sha256Hex(authorization.mid(prefix.size()).trimmed());
    // Read once, so the expiry check and last_used_at agree.
    const QString now = lab.nowText();
    const QVariantMap row = lab.db.one(
        QStringLiteral("SELECT s.id, s.user_id, s.role, s.expires_at, s.revoked, u.active, u.roles, u.username"
                       " FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.token_hash = ?"),
        {tokenHash});
    // Unknown, revoked, expired and deactivated all get one answer. Expiry is compared as text, so
    // expires_at must be written in the nowText() format; a session expiring exactly now is
    // already over.
    if (row.isEmpty() || row.value(QStringLiteral("revoked")).toInt() != 0
        || row.value(QStringLiteral("active")).toInt() != 1
        || row.value(QStringLiteral("expires_at")).toString() <= now)
        fail(401, QStringLiteral("Sessiya tugagan yoki yopilgan. Tizimga qayta kiring."));
    Session s;
    s.id = row.value(QStringLiteral("id")).toLongLong();
    s.userId = row.value(QStringLiteral("user_id")).toLongLong();
    // The role comes from the session but the list of roles from the user row, so a change to a
    // user's roles shows from the next request on.
    s.role = row.value(QStringLiteral("role")).toString();
    s.roles = row.value(QStringLiteral("roles")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    s.username = row.value(QStringLiteral("username")).toString();
    s.name = lab.userName(s.userId);
    // Reached only by accepted sessions, so refused attempts leave last_used_at alone.
    lab.db.run(QStringLiteral("UPDATE sessions SET last_used_at = ? WHERE id = ?"), {now, s.id});
    return s;
}

} // namespace lab
