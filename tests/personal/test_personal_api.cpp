// The personal endpoints as the server sees them: paths, bodies byte for byte, the
// picture's content type and time, the profile re-read after each change, and
// sign-out everywhere that ends signed out locally whatever the server does.

#include "api.h"
#include "screens/personal/personal_api.h"
#include "test_env.h"
#include "test_server.h"

#include <QTest>

using namespace std::chrono_literals;

// Lets Reply travel in a QVariant, which addColumn and QFETCH need for the "reply" column. It has
// to stand at global scope, before the first use of that column type.
Q_DECLARE_METATYPE(Reply)

class TestPersonalApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls initTestCase once before all tests, and init and cleanup around each test and
    // each data row.
    void initTestCase();
    void init();
    void cleanup();

    void notificationsAndMarkingRead();
    void passwordChangeBody();
    void logoutAllEndsSignedOut_data();
    void logoutAllEndsSignedOut();
    void profileChangesReReadTheSession_data();
    void profileChangesReReadTheSession();
    void ownPictureIsRawJpegWithTwoMinutes();
    void refusedChangeDoesNotReReadTheSession();

private:
    // Lives for one test or data row: made in init() and destroyed in cleanup(), so routes and
    // recorded requests do not carry over.
    std::unique_ptr<TestServer> server_;
};

void TestPersonalApi::initTestCase()
{
    testenv::init();
}

// The order matters. The server must exist before the test environment is pointed at it, and the
// sign-in leaves requests of its own. Clearing them last lets the tests expect exact numbers, such
// as two requests in all for a profile change.
void TestPersonalApi::init()
{
    server_ = std::make_unique<TestServer>();
    testenv::reset(server_.get());
    testenv::signIn(*server_, QStringLiteral("doctor"));
    server_->clearRequests();
}

void TestPersonalApi::cleanup()
{
    // The Api object is shared by all tests, so the picture test's slower scale of 0.01 is put
    // back to 0.001 here, also when that test stops at a failed check.
    Api::I().setTimeScale(0.001);
    server_.reset();
}

void TestPersonalApi::notificationsAndMarkingRead()
{
    // An answer without the "notifications" key counts as an empty list, not as a failure.
    server_->on("GET", "/notifications", Reply::json({{"other", 1}}));
    const auto list = testenv::await(PersonalApi::notifications());
    QVERIFY(list.ok());
    QVERIFY(list.value->isEmpty());
    QCOMPARE(server_->requests().last().query.queryItemValue(QStringLiteral("limit")), QStringLiteral("50"));

    // A key that is present but holds a text is a Format failure, so a malformed answer is told
    // apart from an empty list.
    server_->on("GET", "/notifications", Reply::json({{"notifications", "many"}}));
    QCOMPARE(testenv::await(PersonalApi::notifications()).failure->kind(), Failure::Kind::Format);

    server_->on("POST", "/notifications/read", Reply::json({{"marked", 3}}));
    QVERIFY(testenv::await(PersonalApi::notifMarkRead()).ok());
    // Marking as read sends an empty JSON object, not an empty body.
    QCOMPARE(server_->requestsTo("POST", "/notifications/read").last().body, QByteArray("{}"));
}

void TestPersonalApi::passwordChangeBody()
{
    server_->on("POST", "/auth/change_password", Reply::json({{"ok", true}}));
    // The spaces around the old password must arrive as typed; trimming them would change the
    // password.
    QVERIFY(testenv::await(PersonalApi::changePassword(QStringLiteral(" old "), QStringLiteral("yangi1"))).ok());
    // The comparison includes the order of the keys. QJsonObject sorts its keys, which would put
    // new_password first, so a body built through one would not match.
    QCOMPARE(server_->requestsTo("POST", "/auth/change_password").last().body,
             QByteArray(R"({"old_password":" old ","new_password":"yangi1"})"));

    server_->on("POST", "/auth/change_password", Reply::json(400, {{"error", "Joriy parol noto'g'ri"}}));
    // An empty old password is still sent; the refusal and its wording come from the server.
    const auto refused = testenv::await(PersonalApi::changePassword(QString(), QStringLiteral("yangi1")));
    QVERIFY(refused.failure && refused.failure->api());
    QCOMPARE(refused.failure->api()->message(), QStringLiteral("Joriy parol noto'g'ri"));
}

// The replies cover success, a server error, a rejected session, a cut connection and silence. All
// five must end the same way, so the table has no column for an expected result.
void TestPersonalApi::logoutAllEndsSignedOut_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::newRow("accepted") << Reply::json({{"ok", true}});
    QTest::newRow("refused") << Reply::json(500, {{"error", "Ichki xato"}});
    QTest::newRow("rejected session") << Reply::json(401, {{"error", "Sessiya tugagan"}});
    QTest::newRow("connection reset") << Reply::drop();
    QTest::newRow("no answer") << Reply::hang();
}

void TestPersonalApi::logoutAllEndsSignedOut()
{
    QFETCH(Reply, reply);
    server_->on("POST", "/auth/logout_all", reply);
    QVERIFY(Api::I().authed());
    // Success is reported whatever the reply was, because the user's wish, to be signed out here,
    // is met in each case.
    QVERIFY(testenv::await(PersonalApi::logoutAll(), 10000).ok());
    QVERIFY(!Api::I().authed());
    // The request must carry the token of the session being ended. If the local session were
    // cleared before sending, this header would be missing.
    const RecordedRequest sent = server_->requestsTo("POST", "/auth/logout_all").last();
    QCOMPARE(sent.body, QByteArray("{}"));
    QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok-doctor"));
}

void TestPersonalApi::profileChangesReReadTheSession_data()
{
    // Picks the call in the test: 0 sends a name, 1 an empty name, 2 a preset avatar.
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("name") << 0 << "/profile" << QByteArray(R"({"display_name":"Aziz"})");
    // An empty name is sent as an empty text, not left out of the body.
    QTest::newRow("empty name") << 1 << "/profile" << QByteArray(R"({"display_name":""})");
    QTest::newRow("brand avatar") << 2 << "/profile/avatar" << QByteArray(R"({"preset":"brand:4-6"})");
}

void TestPersonalApi::profileChangesReReadTheSession()
{
    QFETCH(int, which);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    server_->on("POST", path, Reply::json({{"ok", true}}));
    QJsonObject me = testenv::meAnswer(QStringLiteral("doctor"), {}, QStringLiteral("Aziz"));
    me.insert(QStringLiteral("avatar"), QStringLiteral("/avatar/4-6.png"));
    server_->on("GET", "/me", Reply::json(me));
    // The conditional evaluates one branch, so one change is sent for each row.
    const Task<void> change = which == 0   ? PersonalApi::updateProfile(QStringLiteral("Aziz"))
                            : which == 1 ? PersonalApi::updateProfile(QString())
                                         : PersonalApi::setAvatarPreset(QStringLiteral("brand:4-6"));
    QVERIFY(testenv::await(change).ok());
    const QList<RecordedRequest> sent = server_->requests();
    // Exactly the change and one read of /me, in that order; reading first would bring back the
    // old profile.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).path, path);
    QCOMPARE(sent.at(0).body, body);
    QCOMPARE(sent.at(0).header("content-type"), QByteArray("application/json"));
    QCOMPARE(sent.at(1).path, QStringLiteral("/me"));
    // The name is the one /me answered, not the one sent: the "empty name" row sends "" and still
    // expects "Aziz".
    QCOMPARE(Api::I().name(), QStringLiteral("Aziz"));
    QCOMPARE(Api::I().avatar(), QStringLiteral("/avatar/4-6.png"));
}

void TestPersonalApi::ownPictureIsRawJpegWithTwoMinutes()
{
    Api::I().setTimeScale(0.01); // 120 s → 1.2 s; the default GET time-out would be 0.6 s
    // 27 is the exact number of bytes: 8 of the PNG signature and 19 of text. They go out
    // unchanged as image/jpeg, so the content type does not depend on what the bytes hold.
    const QByteArray png("\x89PNG\r\n\x1a\n-some-picture-bytes", 27);
    // 900 ms lies between the default 0.6 s and the picture's 1.2 s, so the send succeeds only
    // with the longer time-out.
    server_->on("POST", "/profile/avatar", Reply::json({{"ok", true}}).after(900ms));
    QVERIFY(testenv::await(PersonalApi::setAvatarImage(png)).ok());
    const RecordedRequest sent = server_->requestsTo("POST", "/profile/avatar").last();
    QCOMPARE(sent.header("content-type"), QByteArray("image/jpeg"));
    QCOMPARE(sent.body, png);
    QCOMPARE(server_->count("GET", "/me"), 1);

    // The longer time-out still has an end: with no answer the send fails as a Timeout.
    server_->on("POST", "/profile/avatar", Reply::hang());
    const auto late = testenv::await(PersonalApi::setAvatarImage(png));
    QVERIFY(late.failure);
    QCOMPARE(late.failure->kind(), Failure::Kind::Timeout);
}

void TestPersonalApi::refusedChangeDoesNotReReadTheSession()
{
    server_->on("POST", "/profile/avatar", Reply::json(400, {{"error", "Rasm emas"}}));
    const auto refused = testenv::await(PersonalApi::setAvatarImage("xyz"));
    QVERIFY(refused.failure && refused.failure->api());
    QCOMPARE(refused.failure->api()->message(), QStringLiteral("Rasm emas"));
    // The count starts from the cleared list in init(). The profile did not change, so there is
    // nothing to read again.
    QCOMPARE(server_->count("GET", "/me"), 0);
}

QTEST_MAIN(TestPersonalApi)
#include "test_personal_api.moc"
