// The doctors, workers, users and settings an administrator manages on the lab server:
// one account per telephone (compared by digits) and per username (whatever its case),
// texts stored whole or refused, telephones of digits only that travel as one path
// segment, and the routes only a superadmin may use.

#include "lab_fixture.h"

#include <QTest>
#include <QUrl>

// Qt Test runs the slots in the order they are declared, and all of them share one server.
// Accounts made by one test are still there for the next: telephonesAreComparedByDigits needs the
// doctor that telephoneTravelsAsOneSegment adds. New tests therefore need usernames and telephones
// not yet used here.
class TestLabAccounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void doctorsAndTheirDebts();
    void duplicateTelephoneOrUsernameIsRefused_data();
    void duplicateTelephoneOrUsernameIsRefused();
    void longTextIsRefusedNotCut_data();
    void longTextIsRefusedNotCut();
    void longTextOnEditKeepsTheOldValue();
    void telephoneTravelsAsOneSegment();
    void telephoneIsDigitsOnly_data();
    void telephoneIsDigitsOnly();
    void telephonesAreComparedByDigits_data();
    void telephonesAreComparedByDigits();
    void usernamesAreOneWhateverTheirCase_data();
    void usernamesAreOneWhateverTheirCase();
    void signingInIgnoresTheUsernamesCase();
    void adminIsRefusedOnSuperadminRoutes_data();
    void adminIsRefusedOnSuperadminRoutes();

private:
    HttpAnswer post(const QString &user, const QString &path, const QJsonObject &body);
    QJsonObject newUser(const QString &role, const QString &username, const QString &phone) const;
    QJsonObject userByName(const QString &username);
    LabFixture lab_;
};

// Runs before the other slots. When it fails, Qt Test runs none of them, so no test reaches a
// client that was never made.
void TestLabAccounts::initTestCase()
{
    QVERIFY(lab_.ok());
}

// Posts with the user's token in their first role; the cached token saves a sign-in per request.
HttpAnswer TestLabAccounts::post(const QString &user, const QString &path, const QJsonObject &body)
{
    return lab_.http->post(path, body, lab_.token(user));
}

// A full account form with a fixed password and name; optional fields are sent as empty texts.
// Tests turn it into an edit by removing the role and emptying the password, which leaves the
// stored password alone.
QJsonObject TestLabAccounts::newUser(const QString &role, const QString &username, const QString &phone) const
{
    return {{QStringLiteral("role"), role},           {QStringLiteral("username"), username},
            {QStringLiteral("password"), QStringLiteral("parol123")}, {QStringLiteral("full_name"), QStringLiteral("Sinov Foydalanuvchi")},
            {QStringLiteral("telefon"), phone},         {QStringLiteral("klinika"), QString()},
            {QStringLiteral("chegirma_percent"), QString()}, {QStringLiteral("telegram_id"), QString()},
            {QStringLiteral("oylik_stavka"), QString()},  {QStringLiteral("salary_mode"), false}};
}

// Reads the list as superadmin, because an administrator is refused there. The name is compared
// exactly, case included, and an unknown one gives an empty object; tests use that to show that a
// refused account was not stored.
QJsonObject TestLabAccounts::userByName(const QString &username)
{
    const QJsonArray users = lab_.http->get(QStringLiteral("/admin/users"), lab_.token(demo::super)).json.value(QStringLiteral("users")).toArray();
    for (const QJsonValue &u : users)
        if (u.toObject().value(QStringLiteral("username")).toString() == username)
            return u.toObject();
    return {};
}

void TestLabAccounts::doctorsAndTheirDebts()
{
    const QString admin = lab_.token(demo::admin);
    const QJsonArray doctors = lab_.http->get(QStringLiteral("/admin/doctors"), admin).json.value(QStringLiteral("doctors")).toArray();
    QVERIFY(!doctors.isEmpty());
    // missingKeys returns what is absent, so an empty result means the doctor has all four fields.
    for (const QJsonValue &d : doctors)
        QVERIFY(missingKeys(d.toObject(), {QStringLiteral("ism"), QStringLiteral("telefon"), QStringLiteral("klinika"), QStringLiteral("qarz")}).isEmpty());

    // A doctor with an old job from before the system: that job has no order.
    const HttpAnswer debt = lab_.http->get(QStringLiteral("/admin/doctors/%1/debt_jobs").arg(demo::doctor), admin);
    QCOMPARE(debt.status, 200);
    // The "jobs[]." paths also fail on an empty list, so the loop below surely has jobs to look
    // at. order_id may be null, but the key has to be there.
    QVERIFY(missingKeys(debt.json, {QStringLiteral("total_debt"), QStringLiteral("opening_debt"),
                                    QStringLiteral("jobs[].job_id"), QStringLiteral("jobs[].order_id"), QStringLiteral("jobs[].jami"),
                                    QStringLiteral("jobs[].tolangan"), QStringLiteral("jobs[].qarz"), QStringLiteral("jobs[].holat")})
                .isEmpty());
    int linked = 0, unlinked = 0;
    // The sum starts from the opening debt, since the total covers it along with what is owed on
    // the jobs.
    double sum = debt.json.value(QStringLiteral("opening_debt")).toDouble();
    for (const QJsonValue &j : debt.json.value(QStringLiteral("jobs")).toArray()) {
        const QJsonObject job = j.toObject();
        (job.value(QStringLiteral("order_id")).isNull() ? unlinked : linked)++;
        // Jobs paid in full don't belong in this list.
        QVERIFY(job.value(QStringLiteral("qarz")).toDouble() > 0);
        sum += job.value(QStringLiteral("qarz")).toDouble();
    }
    QVERIFY(linked > 0);
    // Exactly one job of this demo doctor has no order; a change to the demo data can break this
    // count.
    QCOMPARE(unlinked, 1);
    QCOMPARE(sum, debt.json.value(QStringLiteral("total_debt")).toDouble());
    // A well-formed number that belongs to no doctor is not found, rather than a doctor without
    // debts.
    QCOMPARE(lab_.http->get(QStringLiteral("/admin/doctors/998000000000/debt_jobs"), admin).status, 404);
}

// In each row one value is taken and the other is free, so the refusal can be traced to that one
// value. The demo doctors' telephones serve as their usernames too.
void TestLabAccounts::duplicateTelephoneOrUsernameIsRefused_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("phone");
    QTest::newRow("another doctor's telephone") << QStringLiteral("yangi.doktor") << demo::doctor;
    QTest::newRow("a telephone that is a username") << QStringLiteral("yangi.doktor2") << demo::doctor2;
    QTest::newRow("an existing username") << demo::worker << QStringLiteral("998900000001");
}

void TestLabAccounts::duplicateTelephoneOrUsernameIsRefused()
{
    QFETCH(QString, username);
    QFETCH(QString, phone);
    // The number of accounts is compared after the refusal, to show that nothing was added along
    // with the 409.
    const int before = lab_.http->get(QStringLiteral("/admin/users"), lab_.token(demo::super)).json.value(QStringLiteral("users")).toArray().size();
    const HttpAnswer created = post(demo::super, QStringLiteral("/admin/users"), newUser(QStringLiteral("doctor"), username, phone));
    QCOMPARE(created.status, 409);
    // Either message will do: that the login is taken ("band") or that the telephone is.
    QVERIFY(created.error().contains(QStringLiteral("band")) || created.error().contains(QStringLiteral("telefon")));
    QCOMPARE(lab_.http->get(QStringLiteral("/admin/users"), lab_.token(demo::super)).json.value(QStringLiteral("users")).toArray().size(), before);

    // The same on an edit of another account; the account keeps its values.
    const QJsonObject before2 = userByName(demo::worker2);
    QJsonObject edit = newUser(QStringLiteral("worker"), username, phone);
    edit.remove(QStringLiteral("role"));
    // An empty password means "keep the old one" on an edit, so the password can't be the reason
    // for the refusal.
    edit.insert(QStringLiteral("password"), QString());
    QCOMPARE(post(demo::super, QStringLiteral("/admin/users/%1/edit").arg(before2.value(QStringLiteral("id")).toInteger()), edit).status, 409);
    QCOMPARE(userByName(demo::worker2), before2);
}

// Each text is longer than its limit: 70 letters against 60 for the username, and one too many
// elsewhere (121 against 120, 81 against 80, 501 against 500). A field and its limit are both
// expected in the message, so changing a limit on the server means changing its row here.
void TestLabAccounts::longTextIsRefusedNotCut_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("listPath"); // an answer that must not change

    QJsonObject user = newUser(QStringLiteral("worker"), QString(70, QLatin1Char('u')), QString());
    QTest::newRow("username") << QStringLiteral("/admin/users") << user << QStringLiteral("Username") << 60 << QStringLiteral("/admin/users");
    // A short, unused username from here on, so that the long field is what gets refused.
    user = newUser(QStringLiteral("worker"), QStringLiteral("uzun.ism"), QString());
    user.insert(QStringLiteral("full_name"), QString(121, QLatin1Char('a')));
    QTest::newRow("full name") << QStringLiteral("/admin/users") << user << QStringLiteral("To'liq ism") << 120 << QStringLiteral("/admin/users");
    user = newUser(QStringLiteral("doctor"), QStringLiteral("uzun.klinika"), QString());
    user.insert(QStringLiteral("klinika"), QString(121, QLatin1Char('k')));
    QTest::newRow("clinic") << QStringLiteral("/admin/users") << user << QStringLiteral("Klinika") << 120 << QStringLiteral("/admin/users");
    QTest::newRow("service name") << QStringLiteral("/admin/services")
                                  << QJsonObject{{QStringLiteral("nomi"), QString(121, QLatin1Char('x'))}, {QStringLiteral("narx"), 1000}}
                                  << QStringLiteral("Xizmat nomi") << 120 << QStringLiteral("/admin/services");
    // The list is read with period=all, so that the comparison doesn't depend on the current date
    // range.
    QTest::newRow("expense category") << QStringLiteral("/admin/expenses/categories")
                                      << QJsonObject{{QStringLiteral("nomi"), QString(81, QLatin1Char('c'))}, {QStringLiteral("turi"), QStringLiteral("material")}}
                                      << QStringLiteral("Kategoriya nomi") << 80 << QStringLiteral("/admin/expenses?period=all");
    // The summary is what a booked operation of 1000 would change, so comparing it shows that no
    // money moved.
    QTest::newRow("cash desk note") << QStringLiteral("/admin/finance/kassa_op")
                                    << QJsonObject{{QStringLiteral("tur"), QStringLiteral("adjust")}, {QStringLiteral("summa"), 1000},
                                                   {QStringLiteral("usul"), QStringLiteral("naqd")}, {QStringLiteral("yon"), QStringLiteral("plus")},
                                                   {QStringLiteral("direction"), QStringLiteral("naqd_karta")},
                                                   {QStringLiteral("izoh"), QString(501, QLatin1Char('n'))}}
                                    << QStringLiteral("Izoh") << 500 << QStringLiteral("/admin/finance/summary?period=all");
}

void TestLabAccounts::longTextIsRefusedNotCut()
{
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    QFETCH(QString, field);
    QFETCH(int, limit);
    QFETCH(QString, listPath);
    // Taken as raw bytes: any added or shortened entry, and any changed sum, would make the two
    // answers differ.
    const QByteArray before = lab_.http->get(listPath, lab_.token(demo::super)).body;
    const HttpAnswer answer = post(demo::super, path, body);
    QCOMPARE(answer.status, 400);
    // On failure the server's own message is printed, since the label or the number alone may be
    // what is missing.
    QVERIFY2(answer.error().contains(field) && answer.error().contains(QString::number(limit)), qPrintable(answer.error()));
    QCOMPARE(lab_.http->get(listPath, lab_.token(demo::super)).body, before);
}

// An edit is taken whole or not at all. The new full name would be fine by itself, but it comes
// with a username of 70 letters, so neither may be stored.
void TestLabAccounts::longTextOnEditKeepsTheOldValue()
{
    const QJsonObject before = userByName(demo::worker2);
    QJsonObject edit{{QStringLiteral("username"), QString(70, QLatin1Char('o'))}, {QStringLiteral("password"), QString()},
                     {QStringLiteral("full_name"), QStringLiteral("Boshqa Ism")}, {QStringLiteral("telefon"), QString()},
                     {QStringLiteral("klinika"), QString()}, {QStringLiteral("salary_mode"), false}};
    const HttpAnswer answer = post(demo::super, QStringLiteral("/admin/users/%1/edit").arg(before.value(QStringLiteral("id")).toInteger()), edit);
    QCOMPARE(answer.status, 400);
    QVERIFY(answer.error().contains(QStringLiteral("60")));
    // Compares the full record, which would show the new name if the edit had been saved in part.
    QCOMPARE(userByName(demo::worker2), before);
}

void TestLabAccounts::telephoneTravelsAsOneSegment()
{
    // A "+" is kept and travels percent-encoded as one segment; the same number without it
    // finds the same doctor.
    const QString phone = QStringLiteral("+998907771100");
    // This account stays on the server; a later test expects its number to be taken.
    QCOMPARE(post(demo::super, QStringLiteral("/admin/users"), newUser(QStringLiteral("doctor"), QStringLiteral("belgili.doktor"), phone)).status, 200);
    // Encoded, the number is "%2B998907771100". It is put into the path by a single arg(); a
    // second arg() after it would take the "%2" for a place marker.
    for (const QString &segment : {QString::fromLatin1(QUrl::toPercentEncoding(phone)), QStringLiteral("998907771100")}) {
        const HttpAnswer debt = lab_.http->get(QStringLiteral("/admin/doctors/%1/debt_jobs").arg(segment), lab_.token(demo::admin));
        QCOMPARE(debt.status, 200);
        // The name set by newUser, which proves that the doctor found is the one just added.
        QCOMPARE(debt.json.value(QStringLiteral("ism")).toString(), QStringLiteral("Sinov Foydalanuvchi"));
        QCOMPARE(debt.json.value(QStringLiteral("total_debt")).toDouble(), 0.0);
    }
    // Stored as it was typed, plus included; leaving the plus out matters for comparing, not for
    // keeping.
    QCOMPARE(userByName(QStringLiteral("belgili.doktor")).value(QStringLiteral("telefon")).toString(), phone);
    // The role filter is a query value: encoded, it is the same role.
    QCOMPARE(lab_.http->get(QStringLiteral("/admin/users?role=super%5Fadmin"), lab_.token(demo::super)).status, 200);
}

// The accepted form is an optional leading plus and then 7 to 15 digits from 0 to 9. Both ends are
// tested on both sides: 6 and 16 digits are refused, 7 and 15 accepted, where the plus doesn't
// count as a digit. Accepted rows leave accounts behind, so their numbers have to differ from each
// other and from those used elsewhere.
void TestLabAccounts::telephoneIsDigitsOnly_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("slash") << QStringLiteral("99890/1234567") << false;
    QTest::newRow("question mark") << QStringLiteral("998901234567?") << false;
    QTest::newRow("hash") << QStringLiteral("#998901234567") << false;
    QTest::newRow("percent") << QStringLiteral("99890%2F34567") << false;
    QTest::newRow("parent folder") << QStringLiteral("../998901234") << false;
    QTest::newRow("letters") << QStringLiteral("99890abc4567") << false;
    QTest::newRow("blanks") << QStringLiteral("+998 90 123 45 67") << false;
    QTest::newRow("dashes") << QStringLiteral("998-90-1234567") << false;
    QTest::newRow("plus inside") << QStringLiteral("998+901234567") << false;
    QTest::newRow("six digits") << QStringLiteral("123456") << false;
    QTest::newRow("sixteen digits") << QStringLiteral("1234567890123456") << false;
    // Unicode calls these digits as well, so a check such as QChar::isDigit would let them
    // through.
    QTest::newRow("arabic-indic digits") << QStringLiteral("٩٩٨٩٠١٢٣٤٥٦٧") << false;
    QTest::newRow("with plus") << QStringLiteral("+998901230001") << true;
    QTest::newRow("digits") << QStringLiteral("998901230002") << true;
    QTest::newRow("seven digits") << QStringLiteral("2001234") << true;
    QTest::newRow("fifteen digits") << QStringLiteral("+998901230003456") << true;
}

void TestLabAccounts::telephoneIsDigitsOnly()
{
    QFETCH(QString, phone);
    QFETCH(bool, accepted);
    // Made from the row's name, "with plus" giving "tel.with.plus", so that no row fails because
    // an earlier one took its username.
    const QString username = QStringLiteral("tel.%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('.')));
    const HttpAnswer created = post(demo::super, QStringLiteral("/admin/users"), newUser(QStringLiteral("doctor"), username, phone));
    if (accepted) {
        QCOMPARE(created.status, 200);
        QCOMPARE(userByName(username).value(QStringLiteral("telefon")).toString(), phone);
        // The rest is about refused numbers; an accepted row ends here.
        return;
    }
    QCOMPARE(created.status, 400);
    QVERIFY2(created.error().startsWith(QStringLiteral("Telefon raqami")), qPrintable(created.error()));
    // An empty object means the account was not stored, in spite of a valid username.
    QVERIFY(userByName(username).isEmpty());
    // An edit is held to the same form and leaves the account as it was.
    const QJsonObject before = userByName(demo::worker2);
    // The account keeps its own username, so the telephone is left as the reason for the refusal.
    // The body also carries another full name, which must not be stored either.
    QJsonObject edit = newUser(QStringLiteral("worker"), demo::worker2, phone);
    edit.remove(QStringLiteral("role"));
    edit.insert(QStringLiteral("password"), QString());
    QCOMPARE(post(demo::super, QStringLiteral("/admin/users/%1/edit").arg(before.value(QStringLiteral("id")).toInteger()), edit).status, 400);
    QCOMPARE(userByName(demo::worker2), before);
}

// The numbers belong to existing accounts but are written the other way: with a plus where the
// stored one has none, or without it where it has. The last row needs the account added by
// telephoneTravelsAsOneSegment, so this test can't be run alone.
void TestLabAccounts::telephonesAreComparedByDigits_data()
{
    QTest::addColumn<QString>("phone");
    QTest::newRow("a doctor's telephone with a plus") << QStringLiteral("+") + demo::doctor;
    QTest::newRow("a worker's telephone with a plus") << QStringLiteral("+998901234567"); // jasur's
    QTest::newRow("a plus-written telephone without it") << QStringLiteral("998907771100"); // belgili.doktor's
}

void TestLabAccounts::telephonesAreComparedByDigits()
{
    QFETCH(QString, phone);
    // The username is free, so the conflict can only come from the telephone, as the message has
    // to say.
    const HttpAnswer created = post(demo::super, QStringLiteral("/admin/users"), newUser(QStringLiteral("doctor"), QStringLiteral("raqam.egasi"), phone));
    QCOMPARE(created.status, 409);
    QVERIFY(created.error().contains(QStringLiteral("telefon")));
    // Nor may a username be another account's number written with a plus.
    QCOMPARE(post(demo::super, QStringLiteral("/admin/users"), newUser(QStringLiteral("doctor"), phone, QString())).status, 409);
    // The same username is tried in each row, so it has to be still free after each refusal.
    QVERIFY(userByName(QStringLiteral("raqam.egasi")).isEmpty());
}

// Existing usernames in other spellings; the accounts themselves are stored in lower case.
void TestLabAccounts::usernamesAreOneWhateverTheirCase_data()
{
    QTest::addColumn<QString>("username");
    QTest::newRow("capitals") << QStringLiteral("ADMIN");
    QTest::newRow("first capital") << QStringLiteral("Admin");
    QTest::newRow("mixed") << QStringLiteral("JaSuR");
    QTest::newRow("another account's telephone name") << QStringLiteral("SuperAdmin");
}

void TestLabAccounts::usernamesAreOneWhateverTheirCase()
{
    QFETCH(QString, username);
    // No telephone is sent, so the username is the one value that can be taken.
    const HttpAnswer created = post(demo::super, QStringLiteral("/admin/users"), newUser(QStringLiteral("worker"), username, QString()));
    QCOMPARE(created.status, 409);
    QCOMPARE(created.error(), QStringLiteral("Bu login band"));
    // userByName compares exactly, so "ADMIN" would be found only if a second account had been
    // stored under that spelling.
    QVERIFY(userByName(username).isEmpty());
    // Renaming another account to it is refused the same way.
    const QJsonObject before = userByName(demo::worker2);
    QJsonObject edit = newUser(QStringLiteral("worker"), username, QString());
    edit.remove(QStringLiteral("role"));
    edit.insert(QStringLiteral("password"), QString());
    QCOMPARE(post(demo::super, QStringLiteral("/admin/users/%1/edit").arg(before.value(QStringLiteral("id")).toInteger()), edit).status, 409);
    // Reading the record anew in each row matters: the accepted edits below replace the full name,
    // so a copy from an earlier row would no longer match.
    QCOMPARE(userByName(demo::worker2), before);
    // An account may change the case of its own name.
    QJsonObject own = newUser(QStringLiteral("worker"), demo::worker2.toUpper(), before.value(QStringLiteral("telefon")).toString());
    // The comparison without case has to leave out the account being edited, or "OTABEK" would
    // collide with its own "otabek". Its present telephone is sent back so that it is kept.
    own.remove(QStringLiteral("role"));
    own.insert(QStringLiteral("password"), QString());
    QCOMPARE(post(demo::super, QStringLiteral("/admin/users/%1/edit").arg(before.value(QStringLiteral("id")).toInteger()), own).status, 200);
    // Puts the old spelling back. The next row and other tests look this account up by its exact
    // name.
    own.insert(QStringLiteral("username"), demo::worker2);
    QCOMPARE(post(demo::super, QStringLiteral("/admin/users/%1/edit").arg(before.value(QStringLiteral("id")).toInteger()), own).status, 200);
}

// Each entry holds the name as typed, its password and the name as stored. The answer has to carry
// the stored spelling, so a client never sees the one that was typed.
void TestLabAccounts::signingInIgnoresTheUsernamesCase()
{
    for (const auto &[typed, password, stored] : {std::tuple{QStringLiteral("ADMIN"), QStringLiteral("admin123"), demo::admin},
                                                  std::tuple{QStringLiteral("Jasur"), QStringLiteral("worker123"), demo::worker},
                                                  std::tuple{demo::doctor, QStringLiteral("doctor123"), demo::doctor}}) {
        const HttpAnswer a = lab_.http->post(QStringLiteral("/auth/login"),
                                             {{QStringLiteral("username"), typed}, {QStringLiteral("password"), password},
                                              {QStringLiteral("device"), QStringLiteral("test")}});
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json.value(QStringLiteral("username")).toString(), stored);
    }
    // Only the username is compared without case: the right password in capitals is refused.
    QCOMPARE(lab_.http->post(QStringLiteral("/auth/login"), {{QStringLiteral("username"), QStringLiteral("ADMIN")},
                                                             {QStringLiteral("password"), QStringLiteral("ADMIN123")}}).status, 401);
}

// The routes are tried with an administrator's token. Reading is refused as well as writing, and
// "/admin/users" appears once for each verb because the two are separate routes.
void TestLabAccounts::adminIsRefusedOnSuperadminRoutes_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::newRow("users") << QByteArray("GET") << QStringLiteral("/admin/users");
    QTest::newRow("add user") << QByteArray("POST") << QStringLiteral("/admin/users");
    QTest::newRow("edit user") << QByteArray("POST") << QStringLiteral("/admin/users/1/edit");
    QTest::newRow("toggle user") << QByteArray("POST") << QStringLiteral("/admin/users/1/toggle");
    QTest::newRow("settings") << QByteArray("GET") << QStringLiteral("/admin/settings");
    QTest::newRow("save settings") << QByteArray("POST") << QStringLiteral("/admin/settings");
    QTest::newRow("price history") << QByteArray("GET") << QStringLiteral("/admin/price_history");
}

void TestLabAccounts::adminIsRefusedOnSuperadminRoutes()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    // An empty object has none of the fields these forms need, yet the answer must be 403 and not
    // 400: the role is settled before the content. A GET goes without body and content type.
    const HttpAnswer answer = lab_.http->send(verb, path, verb == "POST" ? QByteArray("{}") : QByteArray(),
                                              verb == "POST" ? QByteArray("application/json") : QByteArray(), lab_.token(demo::admin));
    QCOMPARE(answer.status, 403);
    // A refusal also carries a message in the JSON body, not just a status.
    QVERIFY(!answer.error().isEmpty());
}

// The macro creates the application object first and the test object after it, which the fixture's
// network classes need for their events. The .moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestLabAccounts)
#include "test_labserver_accounts.moc"
