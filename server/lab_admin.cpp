// Administration: doctors and their unpaid jobs, workers, services with their price
// log, users (superadmin) and the system settings with the approvers (superadmin).

#include "lab.h"

#include <QRegularExpression>

namespace lab {

namespace {

// Role names as the client's user records spell them. They go through roleFromRecord before they
// are compared with the roles column, and stored names go back through recordRole. listUsers
// accepts these as filters and gives a count for each, and addUser refuses a role outside the
// list.
const QStringList kRecordRoles{QStringLiteral("super_admin"), QStringLiteral("admin"), QStringLiteral("doctor"),
                               QStringLiteral("worker")};
// The settings these routes may touch: settings() sends these keys and updateSettings refuses
// others, except kApprovers. A new setting has to be added here before it can be read or changed
// through them.
const QStringList kSettingKeys{
    QStringLiteral("system_name"), QStringLiteral("currency"), QStringLiteral("contact_phone"), QStringLiteral("web_app_url"),
    QStringLiteral("workers_group_id"), QStringLiteral("done_group_id"), QStringLiteral("dist_group_id"),
    QStringLiteral("electron_group_id"), QStringLiteral("weather_city"), QStringLiteral("weather_lat"),
    QStringLiteral("weather_lon"), QStringLiteral("madel_butun_name"), QStringLiteral("madel_butun_price"),
    QStringLiteral("madel_yarim_name"), QStringLiteral("madel_yarim_price")};
// Kept out of kSettingKeys because its value is a comma-separated list of Telegram IDs: it has its
// own format check and is also answered as a list of people.
const QString kApprovers = QStringLiteral("admin_users");
constexpr Som kMaxRate = 100'000'000'000; // a monthly rate far beyond any salary

// The roles column is one text with commas: "admin,worker" gives two entries. Empty parts are
// skipped, so a user with no role gets an empty list rather than one empty name. Parts are not
// trimmed, so the column must hold no spaces around the commas.
QStringList rolesOf(const QVariantMap &user)
{
    return user.value(QStringLiteral("roles")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// An empty role selects every user, which listUsers uses when there is no filter. Disabled users
// are included, so callers that care must look at "active" themselves.
QList<QVariantMap> usersWithRole(Lab &lab, const QString &role)
{
    QList<QVariantMap> out;
    // The filter runs here and not in the SQL because roles is a list inside a text: comparing
    // whole entries keeps a role from matching another whose name merely contains it. The id in
    // the ordering keeps people with the same name in a steady order.
    for (const QVariantMap &u : lab.db.all(QStringLiteral("SELECT * FROM users ORDER BY full_name, id")))
        if (role.isEmpty() || rolesOf(u).contains(role))
            out.append(u);
    return out;
}

// The first name that is not empty wins, in the order of the array, so a user with only a username
// is still shown under something. The result is empty when all three are.
QString nameOf(const QVariantMap &u)
{
    for (const char *key : {"full_name", "display_name", "username"})
        if (!u.value(QLatin1String(key)).toString().isEmpty())
            return u.value(QLatin1String(key)).toString();
    return QString();
}

// ---- Doctors and workers -------------------------------------------------------

Reply doctors(Ctx &c)
{
    // Disabled doctors stay in the list with their "active" flag, so what they owe remains
    // visible. doctorDebt is worked out anew for each doctor, and only its total is used here;
    // debtJobs shows the parts.
    QJsonArray list;
    for (const QVariantMap &u : usersWithRole(c.lab, QStringLiteral("doctor"))) {
        QJsonObject row = rowJson(u, {{"id", As::Int}, {"telefon"}, {"klinika"}, {"active", As::Flag}});
        row.insert(QStringLiteral("ism"), nameOf(u));
        row.insert(QStringLiteral("qarz"), money(doctorDebt(c.lab, u.value(QStringLiteral("id")).toLongLong()).total));
        list.append(row);
    }
    return Reply::json({{QStringLiteral("doctors"), list}});
}

// Finds a doctor by the text in the path, as an exact username or as a telephone, and lists the
// jobs not yet paid in full. Only users with the doctor role are searched, so another user's
// number ends in "not found".
Reply debtJobs(Ctx &c)
{
    // Telephones are the same number whatever their "+": they are compared by digits.
    const QString phone = c.arg();
    // An argument without digits gives an empty text here. The isEmpty test below then rules out
    // the telephone comparison, which would otherwise match the first doctor who has no telephone
    // stored.
    const QString digits = telephoneDigits(phone);
    QVariantMap doctor;
    for (const QVariantMap &u : usersWithRole(c.lab, QStringLiteral("doctor")))
        if (u.value(QStringLiteral("username")).toString() == phone
            || (!digits.isEmpty() && telephoneDigits(u.value(QStringLiteral("telefon")).toString()) == digits)) {
            doctor = u;
            break;
        }
    if (doctor.isEmpty())
        notFound(QStringLiteral("Doktor topilmadi"));
    const DoctorDebt debt = doctorDebt(c.lab, doctor.value(QStringLiteral("id")).toLongLong());
    QJsonArray jobs;
    // Jobs paid in full or overpaid are left out of the list only. The total and the opening debt
    // below are taken from doctorDebt as they are, so a client should not expect the listed jobs
    // to add up to total_debt.
    for (const DebtJob &job : debt.jobs) {
        if (job.qarz() <= 0)
            continue;
        // A job without an order gets a JSON null for order_id, because converting the null value
        // to a number would give 0 and look like a real id.
        jobs.append(QJsonObject{{QStringLiteral("job_id"), job.jobId},
                                {QStringLiteral("order_id"), job.orderId.isNull() ? QJsonValue() : QJsonValue(job.orderId.toLongLong())},
                                {QStringLiteral("patient_name"), job.patient},
                                {QStringLiteral("jami"), money(job.jami)},
                                {QStringLiteral("tolangan"), money(job.tolangan)},
                                {QStringLiteral("qarz"), money(job.qarz())},
                                {QStringLiteral("holat"), job.holat}});
    }
    return Reply::json({{QStringLiteral("ism"), nameOf(doctor)},
                        {QStringLiteral("total_debt"), money(debt.total)},
                        {QStringLiteral("opening_debt"), money(debt.opening)},
                        {QStringLiteral("jobs"), jobs}});
}

Reply workers(Ctx &c)
{
    QJsonArray list;
    for (const QVariantMap &u : usersWithRole(c.lab, QStringLiteral("worker"))) {
        QJsonObject row = rowJson(u, {{"id", As::Int}, {"telefon"}});
        row.insert(QStringLiteral("ism"), nameOf(u));
        // Only whether a Telegram ID is stored is told, not the ID itself, since these routes are
        // open to Staff while the user records are for Super.
        row.insert(QStringLiteral("tg_bor"), !u.value(QStringLiteral("telegram_id")).toString().isEmpty());
        row.insert(QStringLiteral("balans"), money(workerBalance(c.lab, u.value(QStringLiteral("id")).toLongLong())));
        list.append(row);
    }
    return Reply::json({{QStringLiteral("workers"), list}});
}

// ---- Services --------------------------------------------------------------------

QVariantMap serviceByName(Lab &lab, const QString &name)
{
    return found(lab.db, QStringLiteral("SELECT * FROM services WHERE nomi = ?"), {name}, QStringLiteral("Xizmat topilmadi"));
}

Reply adminServices(Ctx &c)
{
    const QJsonArray list = rowsJson(c.lab.db.all(QStringLiteral("SELECT * FROM services ORDER BY kategoriya, id")),
                                     {{"id", As::Int}, {"nomi"}, {"kategoriya"}, {"narx", As::Money}, {"aktiv", As::Flag}});
    return Reply::json({{QStringLiteral("services"), list}});
}

// Changes the price and writes the change to the log that priceHistory shows. Everything from the
// request is checked before the transaction opens.
Reply setServicePrice(Ctx &c)
{
    const Body b = c.body();
    const QVariantMap s = serviceByName(c.lab, b.text(QStringLiteral("nomi")));
    const Som price = b.price(QStringLiteral("narx"));
    const QString reason = limited(b.optText(QStringLiteral("sabab")).trimmed(), 300, QStringLiteral("Sabab"));
    Db::Tx tx(c.lab.db);
    // The row s was read before this update, so s still holds the old price for the log: going
    // from 50000 to 60000 stores eski_narx 50000 and yangi_narx 60000. Reading the service again
    // after the update would log the new price twice.
    c.lab.db.run(QStringLiteral("UPDATE services SET narx = ? WHERE id = ?"), {price, s.value(QStringLiteral("id"))});
    // The log keeps the service's name and the name of the signed-in person as text, not ids, so
    // an entry can be read without looking up either one. Both statements are committed together:
    // no price changes without its log entry.
    c.lab.db.run(QStringLiteral("INSERT INTO price_history(xizmat_nomi, eski_narx, yangi_narx, sabab, admin, vaqt) VALUES(?, ?, ?, ?, ?, ?)"),
                 {s.value(QStringLiteral("nomi")), s.value(QStringLiteral("narx")), price, reason, c.session.name,
                  c.lab.nowText()});
    tx.commit();
    return Reply::ok({{QStringLiteral("narx"), money(price)}});
}

Reply toggleService(Ctx &c)
{
    const QVariantMap s = serviceByName(c.lab, c.body().text(QStringLiteral("nomi")));
    // The flip is done inside the database, and it relies on aktiv being 0 or 1. The answer is
    // derived from the row read before: a service that had 1 now has 0, and the client gets false.
    c.lab.db.run(QStringLiteral("UPDATE services SET aktiv = 1 - aktiv WHERE id = ?"), {s.value(QStringLiteral("id"))});
    return Reply::ok({{QStringLiteral("aktiv"), s.value(QStringLiteral("aktiv")).toInt() == 0}});
}

Reply createService(Ctx &c)
{
    const Body b = c.body();
    const QString name = limited(b.trimmed(QStringLiteral("nomi")), 120, QStringLiteral("Xizmat nomi"));
    const Som price = b.price(QStringLiteral("narx"));
    // The default covers a request without the key; the test below covers a category that was sent
    // but is blank after trimming. Both end in the same category, so a service is not stored
    // without one.
    QString category = limited(b.optText(QStringLiteral("kategoriya"), QStringLiteral("Boshqa")).trimmed(), 60,
                                QStringLiteral("Kategoriya"));
    if (category.isEmpty())
        category = QStringLiteral("Boshqa");
    // The name is compared after trimming, exactly as it will be stored. Without this test
    // serviceByName could find two rows, and a price change might reach the wrong one.
    if (c.lab.db.value(QStringLiteral("SELECT count(*) FROM services WHERE nomi = ?"), {name}).toInt() > 0)
        conflict(QStringLiteral("Bunday nomli xizmat bor"));
    // aktiv is not given, so a new service starts with the column's default. No price_history
    // entry is written here: the log begins with the first change of price.
    const qint64 id = c.lab.db.insert(QStringLiteral("INSERT INTO services(nomi, narx, kategoriya) VALUES(?, ?, ?)"),
                                      {name, price, category});
    return Reply::ok({{QStringLiteral("id"), id}});
}

Reply priceHistory(Ctx &c)
{
    // Newest first, with the id deciding between changes logged at the same time. Older entries
    // than the latest 200 stay in the table but are not sent.
    const QJsonArray list = rowsJson(
        c.lab.db.all(QStringLiteral("SELECT * FROM price_history ORDER BY vaqt DESC, id DESC LIMIT 200")),
        {{"xizmat_nomi"}, {"eski_narx", As::Money}, {"yangi_narx", As::Money}, {"sabab"}, {"admin"}, {"vaqt"}});
    return Reply::json({{QStringLiteral("history"), list}});
}

// ---- Users ------------------------------------------------------------------------

QJsonObject userRecord(const QVariantMap &u)
{
    const QStringList roles = rolesOf(u);
    QJsonArray recordRoles;
    for (const QString &r : roles)
        recordRoles.append(recordRole(r));
    // Numbers are sent as text for a text field: 0 becomes "", 10 becomes "10" and 12.5 becomes
    // "12.50". typedNumber and typedSom read "" as 0 again, so a record can be sent back
    // unchanged. The 'f' format keeps a large rate from turning into exponent notation.
    const auto number = [&](const char *key) {
        const double v = u.value(QLatin1String(key)).toDouble();
        return v == 0 ? QString() : QString::number(v, 'f', v == std::floor(v) ? 0 : 2);
    };
    QJsonObject record = rowJson(u, {{"id", As::Int}, {"username"}, {"full_name"}, {"telefon"}, {"klinika"}, {"telegram_id"},
                                     {"salary_mode", As::Flag}, {"active", As::Flag}});
    record.insert(QStringLiteral("role"), recordRole(roles.value(0)));
    record.insert(QStringLiteral("roles"), recordRoles);
    record.insert(QStringLiteral("chegirma_percent"), number("chegirma"));
    record.insert(QStringLiteral("oylik_stavka"), number("oylik_stavka"));
    return record;
}

Reply listUsers(Ctx &c)
{
    const QString filter = c.query(QStringLiteral("role"));
    // The name is checked before it is converted, so an unknown role is an error and not an empty
    // list. Only 30 characters of it are repeated in the message.
    if (!filter.isEmpty() && !kRecordRoles.contains(filter))
        badRequest(QStringLiteral("Noma'lum rol: %1").arg(filter.left(30)));
    QJsonObject counts;
    // The counts ignore the filter, so they stay the same whichever role is being shown. A user
    // with two roles is counted under both, and the counts may add up to more than the number of
    // users. Each count reads the users table again.
    for (const QString &r : kRecordRoles)
        counts.insert(r, int(usersWithRole(c.lab, roleFromRecord(r)).size()));
    QJsonArray list;
    for (const QVariantMap &u : usersWithRole(c.lab, roleFromRecord(filter)))
        list.append(userRecord(u));
    return Reply::json({{QStringLiteral("users"), list}, {QStringLiteral("counts"), counts}});
}

// A number typed in a text field ("" for none = 0), or a JSON number.
double typedNumber(const Body &b, const QString &key, double max)
{
    if (!b.has(key))
        return 0;
    const QJsonValue v = b.object().value(key);
    // A blank text field means zero, so it is settled before decimal() has to read it as a number.
    if (v.isString() && v.toString().trimmed().isEmpty())
        return 0;
    const double n = b.decimal(key, false);
    // The limit itself is allowed: with a maximum of 100, a discount of 100 passes and 100.5 is
    // refused.
    if (n > max)
        badRequest(QStringLiteral("\"%1\" ko'pi bilan %2 bo'lishi kerak").arg(key).arg(max));
    return n;
}

// A whole so'm figure typed in a text field ("" for none = 0), or a JSON number; a
// fraction of a so'm is refused.
Som typedSom(const Body &b, const QString &key, Som max)
{
    if (!b.has(key))
        return 0;
    const QJsonValue v = b.object().value(key);
    // The same rule for blanks as in typedNumber, but the figure is then read by price() and stays
    // in Som, so it is not carried through a double here.
    if (v.isString() && v.toString().trimmed().isEmpty())
        return 0;
    const Som n = b.price(key);
    if (n > max)
        badRequest(QStringLiteral("\"%1\" ko'pi bilan %2 bo'lishi kerak").arg(key).arg(max));
    return n;
}

// Accepts the ID as text or as a JSON number, and an empty text for none. A double holds whole
// numbers exactly only up to 2^53, so longer IDs should be sent as text.
QString telegramId(const Body &b)
{
    const QJsonValue v = b.object().value(QStringLiteral("telegram_id"));
    // Going through qint64 writes all the digits: 1234567890 stays "1234567890", where a double
    // would be printed with an exponent. A negative number keeps its minus sign and is refused by
    // the pattern below.
    const QString id = v.isDouble() ? QString::number(qint64(v.toDouble())) : b.optText(QStringLiteral("telegram_id")).trimmed();
    static const QRegularExpression digits(QStringLiteral("^\\d{0,20}$"));
    if (!digits.match(id).hasMatch())
        badRequest(QStringLiteral("Telegram ID faqat raqamlardan iborat bo'lishi kerak"));
    return id;
}

// self is the user being edited, whose own name must not count as taken. addUser passes 0, which
// relies on no user having that id.
QString freeUsername(Lab &lab, const Body &b, qint64 self)
{
    const QString username = limited(b.trimmed(QStringLiteral("username")), 60, QStringLiteral("Username"));
    // "Admin" beside "admin" would be two accounts a person cannot tell apart at sign-in.
    const QString folded = username.toCaseFolded();
    // The comparison is done in Qt so that letters outside ASCII are folded as well. The folded
    // form is used only for this test; the username is stored with the case it was typed in.
    for (const QVariantMap &u : lab.db.all(QStringLiteral("SELECT id, username FROM users WHERE id <> ?"), {self}))
        if (u.value(QStringLiteral("username")).toString().toCaseFolded() == folded)
            conflict(QStringLiteral("Bu login band"));
    return username;
}

// The telephone identifies a doctor in the debt path and in technical orders, and a
// doctor signs in with it: no two accounts may answer to the same number.
QString freeTelephone(Lab &lab, const Body &b, qint64 self)
{
    // The format is checked before the search for another owner, so a malformed number is reported
    // as such and not as taken. userWithTelephone leaves out self and gives 0 when nobody else has
    // the number.
    const QString phone = checkedTelephone(b.optText(QStringLiteral("telefon")).trimmed());
    if (userWithTelephone(lab, phone, self) != 0)
        conflict(QStringLiteral("Bu telefon raqami boshqa foydalanuvchida bor"));
    return phone;
}

// The texts of a user record, checked against their limits before anything is stored.
struct UserTexts {
    // Filled by userTexts alone, already trimmed and checked, so addUser and editUser can store
    // them as they stand.
    QString username, phone, fullName, clinic;
};

// The checks shared by adding and editing. The first one that fails ends the request, and as
// nothing is written here, no part of the record is left behind.
UserTexts userTexts(Lab &lab, const Body &b, qint64 self)
{
    UserTexts t;
    t.username = freeUsername(lab, b, self);
    t.phone = freeTelephone(lab, b, self);
    t.fullName = limited(b.optText(QStringLiteral("full_name")).trimmed(), 120, QStringLiteral("To'liq ism"));
    t.clinic = limited(b.optText(QStringLiteral("klinika")).trimmed(), 120, QStringLiteral("Klinika"));
    // A doctor's username is their telephone: it must not be another account's number either.
    static const QRegularExpression phoneLike(QRegularExpression::anchoredPattern(QStringLiteral("\\+?[0-9]+")));
    // A username such as "123456" or "+123456" looks like a telephone and is searched among the
    // others' numbers, while "anna1" is not. Passing self lets a doctor have their own number as
    // username.
    if (phoneLike.match(t.username).hasMatch() && userWithTelephone(lab, t.username, self) != 0)
        conflict(QStringLiteral("Bu login boshqa foydalanuvchining telefon raqami"));
    return t;
}

Reply addUser(Ctx &c)
{
    const Body b = c.body();
    const QString record = b.text(QStringLiteral("role"));
    if (!kRecordRoles.contains(record))
        badRequest(QStringLiteral("Noma'lum rol: %1").arg(record.left(30)));
    // 0 stands for "no user yet", so names and telephones are compared with every existing
    // account.
    const UserTexts t = userTexts(c.lab, b, 0);
    const QString password = b.text(QStringLiteral("password"));
    if (password.size() < 6)
        badRequest(QStringLiteral("Parol kamida 6 belgi bo'lishi kerak"));
    // The discount, the rate and the Telegram ID are checked while this argument list is built, so
    // a refused value still stops the request before the row is written. Just one role is stored,
    // and editUser leaves the roles alone.
    const qint64 id = c.lab.db.insert(
        QStringLiteral("INSERT INTO users(username, pass, full_name, roles, telefon, klinika, chegirma, oylik_stavka, telegram_id,"
                       " salary_mode, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {t.username, hashPassword(password, passwordIterations()), t.fullName, roleFromRecord(record), t.phone, t.clinic,
         typedNumber(b, QStringLiteral("chegirma_percent"), 100),
         typedSom(b, QStringLiteral("oylik_stavka"), kMaxRate), telegramId(b),
         b.optFlag(QStringLiteral("salary_mode")).value_or(false) ? 1 : 0, c.lab.nowText()});
    return Reply::ok({{QStringLiteral("id"), id}});
}

Reply editUser(Ctx &c)
{
    // The user is read first: an unknown id is answered before the body is looked at, and the row
    // supplies the values for what the request leaves out.
    const QVariantMap u = rowById(c.lab.db, QStringLiteral("users"), c.id(), QStringLiteral("Foydalanuvchi topilmadi"));
    const Body b = c.body();
    const UserTexts t = userTexts(c.lab, b, c.id());
    const QString password = b.optText(QStringLiteral("password"));
    // An empty password means "keep the present one", so the length counts only when something was
    // typed.
    if (!password.isEmpty() && password.size() < 6)
        badRequest(QStringLiteral("Parol kamida 6 belgi bo'lishi kerak"));
    // Left-out numbers keep their stored value.
    const double discount = b.has(QStringLiteral("chegirma_percent")) ? typedNumber(b, QStringLiteral("chegirma_percent"), 100)
                                                                       : u.value(QStringLiteral("chegirma")).toDouble();
    const Som rate = b.has(QStringLiteral("oylik_stavka")) ? typedSom(b, QStringLiteral("oylik_stavka"), kMaxRate)
                                                            : u.value(QStringLiteral("oylik_stavka")).toLongLong();
    const QString tg = b.has(QStringLiteral("telegram_id")) ? telegramId(b) : u.value(QStringLiteral("telegram_id")).toString();
    Db::Tx tx(c.lab.db);
    // The roles and the active flag are not part of this update; toggleUser changes the latter. A
    // left-out salary_mode keeps its stored value, as the numbers do.
    c.lab.db.run(QStringLiteral("UPDATE users SET username = ?, full_name = ?, telefon = ?, klinika = ?, chegirma = ?,"
                                " oylik_stavka = ?, telegram_id = ?, salary_mode = ? WHERE id = ?"),
                 {t.username, t.fullName, t.phone, t.clinic, discount, rate, tg, b.optFlag(QStringLiteral("salary_mode")).value_or(u.value(QStringLiteral("salary_mode")).toInt() == 1) ? 1 : 0,
                  c.id()});
    QJsonObject answer;
    if (!password.isEmpty()) {
        c.lab.db.run(QStringLiteral("UPDATE users SET pass = ? WHERE id = ?"), {hashPassword(password, passwordIterations()), c.id()});
        // The session making the request is spared, which matters when superadmins change their
        // own password: they stay signed in. For another user that id matches none of their
        // sessions, so all of them are closed.
        c.lab.db.run(QStringLiteral("UPDATE sessions SET revoked = 1 WHERE user_id = ? AND id <> ?"), {c.id(), c.session.id});
        answer.insert(QStringLiteral("note"), QStringLiteral("Parol yangilandi — foydalanuvchining boshqa sessiyalari yopildi"));
    }
    tx.commit();
    // The test uses the ID just stored, not the old one. It is a warning and not an error: the
    // changes are already committed, and a worker may exist without Telegram.
    if (rolesOf(u).contains(QStringLiteral("worker")) && tg.isEmpty())
        answer.insert(QStringLiteral("warning"), QStringLiteral("Telegram ID kiritilmagan — bot bu ishchiga xabar yubora olmaydi"));
    return Reply::ok(answer);
}

Reply toggleUser(Ctx &c)
{
    const QVariantMap u = rowById(c.lab.db, QStringLiteral("users"), c.id(), QStringLiteral("Foydalanuvchi topilmadi"));
    // Without this test a superadmin could disable the account in use and close the very session
    // needed to enable it again.
    if (c.id() == c.uid())
        badRequest(QStringLiteral("O'zingizni o'chira olmaysiz"));
    // Anything but 1 counts as disabled, the same reading that login has, so toggling such a user
    // enables them.
    const bool active = u.value(QStringLiteral("active")).toInt() != 1;
    Db::Tx tx(c.lab.db);
    c.lab.db.run(QStringLiteral("UPDATE users SET active = ? WHERE id = ?"), {active ? 1 : 0, c.id()});
    // login looks at "active" only at sign-in, so sessions already open are closed along with the
    // flag. Enabling the user later does not bring them back; a new sign-in is needed.
    if (!active)
        c.lab.db.run(QStringLiteral("UPDATE sessions SET revoked = 1 WHERE user_id = ?"), {c.id()});
    tx.commit();
    return Reply::ok({{QStringLiteral("active"), active}});
}

// ---- Settings ----------------------------------------------------------------------

QJsonObject person(const QString &telegram, const QVariantMap &u)
{
    return {{QStringLiteral("id"), telegram},
            {QStringLiteral("name"), u.isEmpty() ? QStringLiteral("TG %1").arg(telegram) : nameOf(u)},
            {QStringLiteral("role"), u.isEmpty() ? QString() : roleLabel(rolesOf(u).value(0))}};
}

Reply settings(Ctx &c)
{
    QJsonObject values;
    for (const QString &key : kSettingKeys)
        values.insert(key, c.lab.setting(key));
    const QStringList approverIds = c.lab.setting(kApprovers).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Joining the split list again drops empty parts: ",12,,34" is sent as "12,34".
    values.insert(kApprovers, approverIds.join(QLatin1Char(',')));
    QJsonArray approvers;
    // Nothing in this code makes telegram_id unique, so the user with the lowest id is taken when
    // several share one. Disabled users are found here too, unlike among the candidates below.
    for (const QString &id : approverIds)
        approvers.append(person(id, c.lab.db.one(QStringLiteral("SELECT * FROM users WHERE telegram_id = ? ORDER BY id LIMIT 1"), {id})));
    QJsonArray candidates;
    for (const QVariantMap &u : c.lab.db.all(
             QStringLiteral("SELECT * FROM users WHERE telegram_id <> '' AND active = 1 ORDER BY full_name, id"))) {
        const QString id = u.value(QStringLiteral("telegram_id")).toString();
        if (!approverIds.contains(id))
            candidates.append(person(id, u));
    }
    return Reply::json({{QStringLiteral("settings"), values},
                        {QStringLiteral("approvers"), approvers},
                        {QStringLiteral("approver_candidates"), candidates}});
}

Reply updateSettings(Ctx &c)
{
    const QJsonObject o = c.body().object();
    // All keys are checked before the first one is written, so one bad entry leaves every setting
    // as it was. Values must be texts even where they hold a number, such as a price or a
    // latitude.
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!kSettingKeys.contains(it.key()) && it.key() != kApprovers)
            badRequest(QStringLiteral("Noma'lum sozlama: %1").arg(it.key().left(40)));
        if (!it.value().isString())
            badRequest(QStringLiteral("\"%1\" matn bo'lishi kerak").arg(it.key()));
        if (it.value().toString().size() > 500)
            badRequest(QStringLiteral("\"%1\" juda uzun").arg(it.key()));
    }
    // Either empty, for no approvers, or IDs with single commas: "12,34" passes, while "12, 34",
    // "12,,34" and "12," are refused. Spaces around the whole text are trimmed first, and it is
    // stored trimmed too.
    static const QRegularExpression ids(QStringLiteral("^(\\d{1,20}(,\\d{1,20})*)?$"));
    if (o.contains(kApprovers) && !ids.match(o.value(kApprovers).toString().trimmed()).hasMatch())
        badRequest(QStringLiteral("Tasdiqlovchilar Telegram ID lari vergul bilan yozilishi kerak"));
    int updated = 0;
    Db::Tx tx(c.lab.db);
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString value = it.value().toString().trimmed();
        // Unchanged values are not written, so "updated" counts real changes: a form sent back as
        // it was answers 0.
        if (c.lab.setting(it.key()) != value) {
            c.lab.setSetting(it.key(), value);
            ++updated;
        }
    }
    tx.commit();
    return Reply::ok({{QStringLiteral("updated"), updated}});
}

} // namespace

// The handlers reach the Lab through their Ctx, so the parameter is not needed. The part of a path
// marked {} arrives as c.arg() for a doctor and c.id() for a user.
void addAdminRoutes(Router &r, Lab &)
{
    r.add("GET", QStringLiteral("/admin/doctors"), Staff, doctors);
    r.add("GET", QStringLiteral("/admin/doctors/{}/debt_jobs"), Staff, debtJobs);
    r.add("GET", QStringLiteral("/admin/workers"), Staff, workers);
    r.add("GET", QStringLiteral("/admin/services"), Staff, adminServices);
    r.add("POST", QStringLiteral("/admin/services"), Staff, createService);
    r.add("POST", QStringLiteral("/admin/services/price"), Staff, setServicePrice);
    r.add("POST", QStringLiteral("/admin/services/toggle"), Staff, toggleService);
    // From here on the routes are for Super: Staff may change a price but not read the log of the
    // changes.
    r.add("GET", QStringLiteral("/admin/price_history"), Super, priceHistory);
    r.add("GET", QStringLiteral("/admin/users"), Super, listUsers);
    r.add("POST", QStringLiteral("/admin/users"), Super, addUser);
    r.add("POST", QStringLiteral("/admin/users/{}/edit"), Super, editUser);
    r.add("POST", QStringLiteral("/admin/users/{}/toggle"), Super, toggleUser);
    r.add("GET", QStringLiteral("/admin/settings"), Super, settings);
    r.add("POST", QStringLiteral("/admin/settings"), Super, updateSettings);
}

} // namespace lab
