// Sign-in and sessions on the lab server: tokens that end on sign-out, on expiry and on
// a password change; passwords kept only as salted hashes; the reset by code; role
// switching; the profile; and the client's own Api talking to the real server.

#include "api.h"
#include "lab_fixture.h"
#include "test_env.h"

#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QTest>

// Runs sign-in and session checks over HTTP against one lab server that lab_ holds for the whole
// run. A typical test gets a token from login or straight from the server's issueToken, changes
// something through one endpoint, then asks a protected endpoint with that token to see whether
// the session still stands. Accounts, passwords and sessions carry over from one slot to the next,
// and only the clock offset and token lifetime are put back by init(). A test that changes a
// shared account must therefore restore it, or use an account that later slots do not rely on.
class TestLabAuth : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void everyDemoAccountSignsIn_data();
    void everyDemoAccountSignsIn();
    void refusedSignIns_data();
    void refusedSignIns();
    void passwordsAreStoredOnlyAsSaltedHashes();
    void signOutEndsOnlyThatSession();
    void signOutEverywhereEndsEverySession();
    void tokensExpire();
    void changingThePasswordClosesTheOtherSessions();
    void resetByCode();
    void resetCodeExpiresAndLimitsAttempts();
    void roleSwitchNeedsTheRole();
    void profileNameAndAvatar();
    void clientApiAgainstTheServer();

private:
    QString me(const QString &token, const QString &key);
    LabFixture lab_;
};

// A failed QVERIFY here makes Qt Test skip the remaining tests, so none of them runs against a
// server that did not start.
void TestLabAuth::initTestCase()
{
    testenv::init();
    QVERIFY(lab_.ok());
}

// Qt Test calls this before each test function and each data row. tokensExpire finishes with the
// clock 61 seconds ahead and a 60 second lifetime, and a failed QCOMPARE leaves its function
// early, so the reset belongs here and not at the end of a test.
void TestLabAuth::init()
{
    lab_.server->setClockOffset(0);
    lab_.server->setTokenLifetime(30 * 24 * 3600);
}

// Reads one field of the signed-in user's record as text. Any status but 200 comes back as a
// string such as "HTTP 401", so a failed comparison in the caller shows the status instead of an
// empty value. Going through QVariant lets a number or boolean turn into text as well.
QString TestLabAuth::me(const QString &token, const QString &key)
{
    const HttpAnswer a = lab_.http->get(QStringLiteral("/me"), token);
    return a.status == 200 ? a.json.value(key).toVariant().toString() : QStringLiteral("HTTP %1").arg(a.status);
}

void TestLabAuth::everyDemoAccountSignsIn_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("role");
    // Makes one row per demo account, named after its username. The first entry in the role list
    // is the role expected right after sign-in, so the list must not be empty.
    for (const LabServer::DemoAccount &a : LabServer::demoAccounts())
        QTest::newRow(qPrintable(a.username)) << a.username << a.password << a.roles.first();
}

void TestLabAuth::everyDemoAccountSignsIn()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, role);
    const HttpAnswer a = lab_.http->post(QStringLiteral("/auth/login"),
                                         {{QStringLiteral("username"), username}, {QStringLiteral("password"), password},
                                          {QStringLiteral("device"), QStringLiteral("windows")}});
    QCOMPARE(a.status, 200);
    const QString token = a.json.value(QStringLiteral("token")).toString();
    // A lower bound only: the token may be longer than 32 characters.
    QVERIFY(token.size() >= 32);
    QCOMPARE(a.json.value(QStringLiteral("role")).toString(), role);
    QVERIFY(!a.json.value(QStringLiteral("name")).toString().isEmpty());
    // The session carries the device the client named.
    const QJsonArray sessions = lab_.http->get(QStringLiteral("/auth/sessions"), token).json.value(QStringLiteral("sessions")).toArray();
    // The list may hold other sessions of the same account, so only the entry marked current is
    // compared. This flag fails the test when no entry is marked, since the comparison inside the
    // loop would then never run.
    bool current = false;
    for (const QJsonValue &s : sessions)
        if (s.toObject().value(QStringLiteral("current")).toBool()) {
            current = true;
            QCOMPARE(s.toObject().value(QStringLiteral("device")).toString(), QStringLiteral("windows"));
        }
    QVERIFY(current);
}

void TestLabAuth::refusedSignIns_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::newRow("wrong password") << demo::doctor << "doctor124" << 401;
    // An unknown user gets the same 401 as a wrong password, so the status does not reveal whether
    // the account exists.
    QTest::newRow("unknown user") << "998000000000" << "doctor123" << 401;
    QTest::newRow("empty fields") << "" << "" << 401;
    // A switched-off account is told apart by 403, where the other rows expect 401.
    QTest::newRow("switched-off account") << "998900000099" << "doctor123" << 403;
}

void TestLabAuth::refusedSignIns()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(int, status);
    const HttpAnswer a = lab_.http->post(QStringLiteral("/auth/login"),
                                         {{QStringLiteral("username"), username}, {QStringLiteral("password"), password},
                                          {QStringLiteral("device"), QStringLiteral("windows")}});
    QCOMPARE(a.status, status);
    // Each refusal must carry an error text and no token field at all, not even an empty one.
    QVERIFY(!a.error().isEmpty());
    QVERIFY(!a.json.contains(QStringLiteral("token")));
}

void TestLabAuth::passwordsAreStoredOnlyAsSaltedHashes()
{
    // Joins the bytes of each file whose path contains "lab.sqlite". The substring match also
    // takes in SQLite's side files, such as a write-ahead log, where recent writes may sit before
    // they reach the main file.
    QByteArray stored;
    for (QDirIterator it(lab_.dir.path(), QDir::Files); it.hasNext();) {
        QFile f(it.next());
        if (f.fileName().contains(QStringLiteral("lab.sqlite")) && f.open(QIODevice::ReadOnly))
            stored += f.readAll();
    }
    // Guards the loop below: if nothing had been read, the search for plain passwords would find
    // none and pass without proving anything.
    QVERIFY(stored.contains("pbkdf2_sha256$"));
    for (const LabServer::DemoAccount &a : LabServer::demoAccounts())
        QVERIFY2(!stored.contains(a.password.toUtf8()), qPrintable(a.username));
    // Two users with the same password have different hashes (a salt each).
    const QByteArray marker = "pbkdf2_sha256$";
    QSet<QByteArray> hashes;
    // Takes 90 bytes from each marker on, the 14 of the marker and the 76 after it. Equal slices
    // merge in the set, so accounts sharing one hash would lower the count. Searching on from at +
    // 1 is what moves the loop past the current match.
    for (qsizetype at = stored.indexOf(marker); at >= 0; at = stored.indexOf(marker, at + 1))
        hashes.insert(stored.mid(at, 90));
    QVERIFY(hashes.size() >= LabServer::demoAccounts().size());
}

void TestLabAuth::signOutEndsOnlyThatSession()
{
    // Both tokens belong to the same account, so the checks below show that signing out works on
    // one session and not on the user.
    const QString first = lab_.http->login(demo::doctor2, QStringLiteral("doctor123"));
    const QString second = lab_.http->login(demo::doctor2, QStringLiteral("doctor123"));
    QCOMPARE(lab_.http->post(QStringLiteral("/auth/logout"), {}, first).status, 200);
    QCOMPARE(lab_.http->get(QStringLiteral("/me"), first).status, 401);
    QCOMPARE(lab_.http->get(QStringLiteral("/orders"), first).status, 401);
    QCOMPARE(me(second, QStringLiteral("username")), demo::doctor2);
}

// The request is made with the second token, yet the first must end too. The session of another
// worker shows that the effect stops at the account.
void TestLabAuth::signOutEverywhereEndsEverySession()
{
    const QString first = lab_.http->login(demo::worker2, QStringLiteral("worker123"));
    const QString second = lab_.http->login(demo::worker2, QStringLiteral("worker123"));
    const QString other = lab_.http->login(demo::worker, QStringLiteral("worker123"));
    QCOMPARE(lab_.http->post(QStringLiteral("/auth/logout_all"), {}, second).status, 200);
    QCOMPARE(lab_.http->get(QStringLiteral("/dashboard"), first).status, 401);
    QCOMPARE(lab_.http->get(QStringLiteral("/dashboard"), second).status, 401);
    QCOMPARE(lab_.http->get(QStringLiteral("/dashboard"), other).status, 200);
}

void TestLabAuth::tokensExpire()
{
    const QString token = lab_.server->issueToken(demo::admin);
    QCOMPARE(lab_.http->get(QStringLiteral("/me"), token).status, 200);
    // 31 days against the 30 day lifetime set in init(), so the token is one day past its end.
    lab_.server->setClockOffset(31 * 24 * 3600);
    const HttpAnswer expired = lab_.http->get(QStringLiteral("/admin/doctors"), token);
    QCOMPARE(expired.status, 401);
    QVERIFY(!expired.error().isEmpty());
    // Back to unshifted time before the next token is issued, so that the offsets 59 and 61 below
    // count from its issue.
    lab_.server->setClockOffset(0);

    // The lifetime is set before the token is issued. With 60 seconds, the token is still accepted
    // at an offset of 59 and refused at 61.
    lab_.server->setTokenLifetime(60);
    const QString shortLived = lab_.server->issueToken(demo::admin);
    lab_.server->setClockOffset(59);
    QCOMPARE(lab_.http->get(QStringLiteral("/me"), shortLived).status, 200);
    lab_.server->setClockOffset(61);
    QCOMPARE(lab_.http->get(QStringLiteral("/me"), shortLived).status, 401);
}

void TestLabAuth::changingThePasswordClosesTheOtherSessions()
{
    const QString here = lab_.http->login(demo::doctorNoTg, QStringLiteral("doctor123"));
    const QString elsewhere = lab_.http->login(demo::doctorNoTg, QStringLiteral("doctor123"));
    // Each call goes out with the token of the here session, which makes that the session expected
    // to survive.
    const auto change = [&](const QString &old, const QString &fresh) {
        return lab_.http->post(QStringLiteral("/auth/change_password"),
                               {{QStringLiteral("old_password"), old}, {QStringLiteral("new_password"), fresh}}, here);
    };
    // A wrong current password is a 400, so the client's session is not ended.
    const HttpAnswer wrong = change(QStringLiteral("nope"), QStringLiteral("yangi-parol"));
    QCOMPARE(wrong.status, 400);
    QVERIFY(!wrong.error().isEmpty());
    // The current password is right this time, but a new one of five characters is refused.
    QCOMPARE(change(QStringLiteral("doctor123"), QStringLiteral("12345")).status, 400);
    // Neither refused attempt may close the other session; only a successful change does.
    QCOMPARE(lab_.http->get(QStringLiteral("/me"), elsewhere).status, 200);

    QCOMPARE(change(QStringLiteral("doctor123"), QStringLiteral("yangi-parol")).status, 200);
    QCOMPARE(lab_.http->get(QStringLiteral("/me"), here).status, 200);
    QCOMPARE(lab_.http->get(QStringLiteral("/me"), elsewhere).status, 401);
    QVERIFY(lab_.http->login(demo::doctorNoTg, QStringLiteral("doctor123")).isEmpty());
    QVERIFY(!lab_.http->login(demo::doctorNoTg, QStringLiteral("yangi-parol")).isEmpty());
    // Puts the original password back because the account is shared with the other tests. It also
    // shows that the here session can still make changes.
    QCOMPARE(change(QStringLiteral("yangi-parol"), QStringLiteral("doctor123")).status, 200);
}

void TestLabAuth::resetByCode()
{
    const QString user = QStringLiteral("nodira");
    // Opened before the reset so that its closing can be checked afterwards.
    const QString session = lab_.http->login(user, QStringLiteral("worker123"));
    const auto request = [&](const QString &phone) {
        return lab_.http->post(QStringLiteral("/auth/request_reset"), {{QStringLiteral("phone"), phone}});
    };
    // The field is called phone, but the username is sent in it and the server finds the account
    // by it.
    const auto confirm = [&](const QString &code, const QString &password) {
        return lab_.http->post(QStringLiteral("/auth/confirm_reset"),
                               {{QStringLiteral("phone"), user}, {QStringLiteral("code"), code},
                                {QStringLiteral("new_password"), password}});
    };
    // The same answer whether or not the account exists.
    const HttpAnswer unknown = request(QStringLiteral("998000000001"));
    QCOMPARE(unknown.status, 200);
    const HttpAnswer known = request(user);
    QCOMPARE(known.status, 200);
    QCOMPARE(known.json.value(QStringLiteral("message")), unknown.json.value(QStringLiteral("message")));
    // The code is read from the server object, not from the HTTP answer.
    const QString code = lab_.server->lastResetCode(user);
    // Six digits kept as text, so a code with leading zeros such as 004217 keeps its length.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{6}$")).match(code).hasMatch());

    // Picks a code sure to differ from the real one: 000000, or 000001 when the real code happens
    // to be 000000.
    const QString wrongCode = code == QLatin1String("000000") ? QStringLiteral("000001") : QStringLiteral("000000");
    // The order matters: a wrong code, then the right code with a password that is too short.
    // Neither may spend the code, or the third call could not succeed with it.
    QCOMPARE(confirm(wrongCode, QStringLiteral("tiklangan1")).status, 400);
    QCOMPARE(confirm(code, QStringLiteral("12345")).status, 400);
    QCOMPARE(confirm(code, QStringLiteral("tiklangan1")).status, 200);
    // The code is spent, every session closed, the new password works.
    QCOMPARE(confirm(code, QStringLiteral("tiklangan2")).status, 400);
    QCOMPARE(lab_.http->get(QStringLiteral("/me"), session).status, 401);
    QVERIFY(!lab_.http->login(user, QStringLiteral("tiklangan1")).isEmpty());
    QVERIFY(lab_.http->login(user, QStringLiteral("worker123")).isEmpty());
}

void TestLabAuth::resetCodeExpiresAndLimitsAttempts()
{
    const QString user = QStringLiteral("otabek");
    const auto confirm = [&](const QString &code) {
        return lab_.http->post(QStringLiteral("/auth/confirm_reset"),
                               {{QStringLiteral("phone"), user}, {QStringLiteral("code"), code},
                                {QStringLiteral("new_password"), QStringLiteral("boshqa-parol")}}).status;
    };
    lab_.http->post(QStringLiteral("/auth/request_reset"), {{QStringLiteral("phone"), user}});
    const QString late = lab_.server->lastResetCode(user);
    // Eleven minutes after the request the code must no longer be accepted.
    lab_.server->setClockOffset(11 * 60);
    QCOMPARE(confirm(late), 400);
    // The clock goes back before a new code is requested, so the refusals that follow come from
    // wrong guesses and not from age.
    lab_.server->setClockOffset(0);

    lab_.http->post(QStringLiteral("/auth/request_reset"), {{QStringLiteral("phone"), user}});
    const QString code = lab_.server->lastResetCode(user);
    const QString wrong = code == QLatin1String("111111") ? QStringLiteral("222222") : QStringLiteral("111111");
    for (int i = 0; i < 5; ++i)
        QCOMPARE(confirm(wrong), 400);
    // Guessing is over: even the right code no longer works.
    QCOMPARE(confirm(code), 400);
    // The old password still signs in, so none of the refused confirmations changed it.
    QVERIFY(!lab_.http->login(user, QStringLiteral("worker123")).isEmpty());
}

// The same token is used throughout, so the switch acts on the existing session and needs no new
// sign-in. The account holds doctor and admin and starts as doctor.
void TestLabAuth::roleSwitchNeedsTheRole()
{
    const QString token = lab_.http->login(demo::dual, QStringLiteral("dual1234"));
    QCOMPARE(me(token, QStringLiteral("role")), QStringLiteral("doctor"));
    // 403 and not 401: the token is valid, but the active role may not open this page.
    QCOMPARE(lab_.http->get(QStringLiteral("/admin/doctors"), token).status, 403);
    QCOMPARE(lab_.http->post(QStringLiteral("/auth/switch_role"), {{QStringLiteral("role"), QStringLiteral("admin")}}, token).status, 200);
    QCOMPARE(me(token, QStringLiteral("role")), QStringLiteral("admin"));
    QCOMPARE(lab_.http->get(QStringLiteral("/admin/doctors"), token).status, 200);
    QCOMPARE(lab_.http->post(QStringLiteral("/auth/switch_role"), {{QStringLiteral("role"), QStringLiteral("superadmin")}}, token).status,
             403);
    // A refused switch leaves the active role as it was.
    QCOMPARE(me(token, QStringLiteral("role")), QStringLiteral("admin"));
}

void TestLabAuth::profileNameAndAvatar()
{
    const QString token = lab_.server->issueToken(demo::doctor2);
    // Spaces around the name are trimmed, so "  Malika opa " is read back as "Malika opa". The
    // three spaces sent further down trim to nothing and count as empty.
    QCOMPARE(lab_.http->post(QStringLiteral("/profile"), {{QStringLiteral("display_name"), QStringLiteral("  Malika opa ")}}, token).status, 200);
    QCOMPARE(me(token, QStringLiteral("name")), QStringLiteral("Malika opa"));
    // An empty name falls back to the full name from the user records.
    lab_.http->post(QStringLiteral("/profile"), {{QStringLiteral("display_name"), QStringLiteral("   ")}}, token);
    QCOMPARE(me(token, QStringLiteral("name")), QStringLiteral("Dr. Malika Yusupova"));

    // The preset "brand:4-6" turns into the path /avatar/4-6.png, which is then fetched without a
    // token.
    QCOMPARE(lab_.http->post(QStringLiteral("/profile/avatar"), {{QStringLiteral("preset"), QStringLiteral("brand:4-6")}}, token).status, 200);
    QCOMPARE(me(token, QStringLiteral("avatar")), QStringLiteral("/avatar/4-6.png"));
    QCOMPARE(lab_.http->get(QStringLiteral("site:/avatar/4-6.png")).status, 200);

    // A picture of its own, sent as "image/jpeg" whatever it is (here a PNG).
    QImage picture(64, 48, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer has to be open for writing before save(), which puts the encoded bytes into png.
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QCOMPARE(lab_.http->send("POST", QStringLiteral("/profile/avatar"), png, "image/jpeg", token).status, 200);
    const QString avatar = me(token, QStringLiteral("avatar"));
    // The rest of the path is chosen by the server, so only its beginning is checked.
    QVERIFY2(avatar.startsWith(QStringLiteral("/media/avatar/")), qPrintable(avatar));
    const HttpAnswer served = lab_.http->get(QStringLiteral("site:") + avatar);
    QCOMPARE(served.status, 200);
    // Decoding the served bytes shows that they are still an image, as a failed decode gives a
    // size of 0 by 0. The unequal sides would reveal a square crop or a swap of width and height.
    QCOMPARE(QImage::fromData(served.body).size(), QSize(64, 48));
}

// Signs in through the client, then uses the plain HTTP helper with the client's token to check
// that the server agrees with what the client reports.
void TestLabAuth::clientApiAgainstTheServer()
{
    testenv::reset();
    QVERIFY(Api::I().setBaseUrl(lab_.server->baseUrl()));
    QVERIFY(testenv::await(Api::I().login(demo::dual, QStringLiteral("dual1234"))).ok());
    QCOMPARE(Api::I().role(), QStringLiteral("doctor"));
    QCOMPARE(Api::I().name(), QStringLiteral("Dr. Shoira Nazarova"));
    QVERIFY(testenv::await(Api::I().refreshMe()).ok());
    QCOMPARE(Api::I().roles(), (QStringList{QStringLiteral("doctor"), QStringLiteral("admin")}));
    QCOMPARE(Api::I().username(), demo::dual);

    QVERIFY(testenv::await(Api::I().switchRole(QStringLiteral("admin"))).ok());
    QCOMPARE(Api::I().role(), QStringLiteral("admin"));
    // Copied before the sign-out, because the client is no longer signed in afterwards and the old
    // token is still needed to show that the server refuses it.
    const QString token = *Api::I().token();
    QCOMPARE(lab_.http->get(QStringLiteral("/admin/workers"), token).status, 200);

    QVERIFY(testenv::await(Api::I().serverLogout()).ok());
    QVERIFY(!Api::I().authed());
    QCOMPARE(lab_.http->get(QStringLiteral("/me"), token).status, 401);

    const auto refused = testenv::await(Api::I().login(demo::dual, QStringLiteral("wrong")));
    // Checked before failure is read, since a failed QVERIFY leaves the function and the lines
    // below need a failure to look at.
    QVERIFY(!refused.ok());
    QCOMPARE(refused.failure->status(), 401);
    // Looks for part of the server's Uzbek message, so the text must reach the caller with its
    // plain apostrophes unchanged.
    QVERIFY(refused.failure->toString().contains(QStringLiteral("noto'g'ri")));
}

QTEST_MAIN(TestLabAuth)
#include "test_labserver_auth.moc"
