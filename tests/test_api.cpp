/*
 * Runs the process-wide Api client and the OrdersApi calls against a scripted local HTTP server,
 * then checks the outcome, the session state and the exact bytes that went out. init() gives every
 * test and data row a new server and a reset client. A test registers its routes, runs a task
 * through await(), then reads Api::I(), QSettings or the recorded requests. Slots ending in _data
 * build the table whose rows the test of the same name fetches. Since Api::I() is one shared
 * object, a changed time scale, base URL or secret store outlives the statement that set it and
 * has to be replaced for later tests.
 */
#include "api.h"
#include "screens/orders/orders_api.h"
#include "core/secret_store.h"
#include "test_env.h"
#include "test_server.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using testenv::await;

// Qt Test calls the private slots by name: initTestCase() once, then init() and cleanup() around
// each test or data row. A plain private method such as signIn() is not run as a test.
class TestApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void decodesAnswers_data();
    void decodesAnswers();
    void nonTextErrorIsShownAsText();
    void bearerHeader_data();
    void bearerHeader();
    void jsonPostKeepsKeyOrder();
    void getTimesOutAfterItsLimit();
    void postWaitsLongerThanGet();
    void refusedConnectionIsANetworkFailure();

    void loginStoresTheSession();
    void loginWithoutTextTokenChangesNothing_data();
    void loginWithoutTextTokenChangesNothing();
    void loginRefusalIsTheServersMessage();
    void refreshMeKeepsOrClears();
    void refreshMeRejectsRolesThatAreNotAList();
    void switchRolePostsThenRefreshes();
    void logoutEmptiesTheStore();
    void restoreReadsTheStore();
    void signedOutStartDoesNotAskTheCredentialStore();
    void serverLogoutAlwaysSignsOut_data();
    void serverLogoutAlwaysSignsOut();

    void orderOperationsSendTheirRequests_data();
    void orderOperationsSendTheirRequests();
    void ordersMustBeAList_data();
    void ordersMustBeAList();
    void proposalsKeepTheirKeyOrder();

    void serverUrlRules_data();
    void serverUrlRules();
    void refusedBaseUrlIsNotUsed();
    void picturesOnlyFromServerAddresses_data();
    void picturesOnlyFromServerAddresses();
    void untrustedCertificateFails();

private:
    void signIn(const QString &token = QStringLiteral("tok"));
    // Created in init() and deleted in cleanup(). Null in tests that have shut the server down
    // themselves to make it unreachable, so code running after that has to check it.
    TestServer *server_ = nullptr;
};

void TestApi::initTestCase()
{
    testenv::init();
}

// The server has to exist before reset() is called, because reset() is given it. The scale of
// 0.001 shrinks the client's limits: the 60 s of a GET become 60 ms and the 300 s of a POST become
// 300 ms. Tests that measure time set a larger scale afterwards.
void TestApi::init()
{
    server_ = new TestServer(this);
    testenv::reset(server_);
    Api::I().setTimeScale(0.001);
}

// Also runs after a failed check. Deleting a null pointer does nothing, so tests that already
// removed the server need no special case.
void TestApi::cleanup()
{
    delete server_;
    server_ = nullptr;
}

// Logs in through the real login call, so token, role and stored session are set as in normal use.
// The role "doctor" and the name "Ali" are the starting values that later checks compare with.
void TestApi::signIn(const QString &token)
{
    server_->on("POST", "/auth/login", Reply::json({{"token", token}, {"role", "doctor"}, {"name", "Ali"}}));
    QVERIFY(await(Api::I().login("u", "p")).ok());
    // Forgets the login request, so that callers can count from zero: the role switch expects
    // exactly two requests and the local logout expects none.
    server_->clearRequests();
}

// The "fails" column picks the branch in the test. An error status gives a failure, while a 200
// whose body is not a JSON object still counts as a success, with the message placed under "error"
// in the answer.
void TestApi::decodesAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("text"); // the failure's message, or the answer's "error"/"v"

    QTest::newRow("500 with error text") << 500 << QByteArray(R"({"error":"Ichki xato"})") << QByteArray("application/json")
                                         << true << "Ichki xato";
    // A body that is not JSON is not shown to the user; the message names the status instead. A
    // JSON object without a usable "error" gets the other wording, as the 403 and 401 rows show.
    QTest::newRow("502 with html") << 502 << QByteArray("<html><body>Bad gateway</body></html>") << QByteArray("text/html")
                                   << true << "Server javobi tushunarsiz (502)";
    QTest::newRow("403 with empty object") << 403 << QByteArray("{}") << QByteArray("application/json") << true
                                           << "Xatolik (403)";
    QTest::newRow("401 with null error") << 401 << QByteArray(R"({"error":null})") << QByteArray("application/json")
                                         << true << "Xatolik (401)";
    QTest::newRow("200 empty body") << 200 << QByteArray() << QByteArray("application/json") << false
                                    << "Server javobi tushunarsiz (200)";
    // A list is valid JSON but not an object, so it gets the same substitute answer as an empty
    // body.
    QTest::newRow("200 json list") << 200 << QByteArray("[1,2]") << QByteArray("application/json") << false
                                   << "Server javobi tushunarsiz (200)";
    // The bytes CA BB are one character in UTF-8 but would become two if the latin1 label were
    // believed. The hex escape ends before the "z" because that is not a hex digit.
    QTest::newRow("utf-8 whatever the charset") << 200 << QByteArray("{\"v\":\"O\xCA\xBBzbek\"}")
                                                << QByteArray("application/json; charset=latin1") << false
                                                << QString::fromUtf8("O\xCA\xBBzbek");
}

void TestApi::decodesAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, fails);
    QFETCH(QString, text);

    server_->on("GET", "/x", Reply::raw(status, body, contentType));
    const auto outcome = await(Api::I().transport().get("/x"));
    if (fails) {
        const std::optional<Failure> f = outcome.failure;
        QVERIFY(f);
        QVERIFY(f->api());
        QCOMPARE(f->api()->status, status);
        QCOMPARE(f->api()->message(), text);
        QCOMPARE(f->toString(), text);
    } else {
        QVERIFY(outcome.ok());
        const QJsonObject answer = *outcome.value;
        // Rows with a decoded "v" are compared on that; the others on the message the client put
        // under "error".
        QCOMPARE(answer.value(answer.contains("v") ? "v" : "error").toString(), text);
    }
}

// An "error" that is a number is turned into text, so 42 reads "42" and does not fall back to the
// general message with the status.
void TestApi::nonTextErrorIsShownAsText()
{
    server_->on("GET", "/x", Reply::json(400, {{"error", 42}}));
    const std::optional<Failure> f = await(Api::I().transport().get("/x")).failure;
    QVERIFY(f && f->api());
    QCOMPARE(f->toString(), QStringLiteral("42"));
}

void TestApi::bearerHeader_data()
{
    // The dash is a marker that makes the test skip the login, which leaves the client without a
    // token. An empty string could not serve as the marker because it is a token value under test.
    QTest::addColumn<QString>("token"); // "-" for no token
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("no token") << "-" << false << QByteArray();
    QTest::newRow("empty token") << "" << true << QByteArray("Bearer");
    QTest::newRow("token") << "abc" << true << QByteArray("Bearer abc");
}

void TestApi::bearerHeader()
{
    QFETCH(QString, token);
    QFETCH(bool, present);
    QFETCH(QByteArray, value);
    if (token != "-")
        signIn(token);
    server_->on("GET", "/x", Reply::json({}));
    await(Api::I().transport().get("/x"));
    const RecordedRequest request = server_->requestsTo("GET", "/x").value(0);
    // Presence is checked apart from the value, since header() returns an empty array for a header
    // that was not sent.
    QCOMPARE(request.hasHeader("authorization"), present);
    QCOMPARE(request.header("authorization"), value);
}

// Compares raw bytes because parsing the body would lose the order. A QJsonObject sorts its keys
// and would send alpha, mid, zeta; JsonBody has to keep zeta, alpha, mid as written.
void TestApi::jsonPostKeepsKeyOrder()
{
    server_->on("POST", "/y", Reply::json({}));
    await(Api::I().transport().post("/y", JsonBody{{"zeta", 1}, {"alpha", "a"}, {"mid", true}}));
    // value(0) returns a blank record when nothing arrived, so the comparison below fails normally
    // instead of reading past the end of the list.
    const RecordedRequest request = server_->requestsTo("POST", "/y").value(0);
    QCOMPARE(request.body, QByteArray(R"({"zeta":1,"alpha":"a","mid":true})"));
    QCOMPARE(request.header("content-type"), QByteArray("application/json"));
}

void TestApi::getTimesOutAfterItsLimit()
{
    Api::I().setTimeScale(0.01); // 60 s → 600 ms
    // The server takes the request and stays silent, so the client's own limit is what ends the
    // call.
    server_->on("GET", "/slow", Reply::hang());
    QElapsedTimer clock;
    clock.start();
    const std::optional<Failure> f = await(Api::I().transport().get("/slow"), 5000).failure;
    QVERIFY(f);
    QCOMPARE(f->kind(), Failure::Kind::Timeout);
    // The lower bound shows that the failure came from the 600 ms limit and not from an earlier
    // error; 10 ms are left for timer inaccuracy.
    QVERIFY2(clock.elapsed() >= 590, qPrintable(QString::number(clock.elapsed())));
}

void TestApi::postWaitsLongerThanGet()
{
    Api::I().setTimeScale(0.01); // GET 600 ms, POST 3 s
    // 900 ms lies between the two limits: a POST held to the GET limit of 600 ms would fail here,
    // while one with its own 3 s succeeds.
    server_->on("POST", "/slow", Reply::json({{"ok", true}}).after(900ms));
    QVERIFY(await(Api::I().transport().post("/slow", {}), 5000).ok());
    // The second half shows that a POST does have a limit: without an answer it has to end as a
    // timeout, and not before about 3 s.
    server_->on("POST", "/never", Reply::hang());
    QElapsedTimer clock;
    clock.start();
    const std::optional<Failure> f = await(Api::I().transport().post("/never", {}), 8000).failure;
    QVERIFY(f);
    QCOMPARE(f->kind(), Failure::Kind::Timeout);
    QVERIFY2(clock.elapsed() >= 2990, qPrintable(QString::number(clock.elapsed())));
}

void TestApi::refusedConnectionIsANetworkFailure()
{
    // The address is read while the server still exists. Once it is deleted nothing listens on
    // that port, so the connection is refused.
    const QUrl url = server_->baseUrl();
    delete server_;
    server_ = nullptr;
    Api::I().setBaseUrl(url);
    const std::optional<Failure> f = await(Api::I().transport().get("/x")).failure;
    QVERIFY(f);
    QCOMPARE(f->kind(), Failure::Kind::Network);
    // No HTTP answer came, so there is no status to report, yet the user still has to get some
    // text.
    QVERIFY(!f->api());
    QVERIFY(!f->toString().isEmpty());
}

// Follows a login to the three places it reaches: the fields of Api, the plain settings for role
// and name, and the secret store for the token. The blanks in the password check that it is sent
// untrimmed.
void TestApi::loginStoresTheSession()
{
    server_->on("POST", "/auth/login", Reply::json({{"token", "t-1"}, {"role", "worker"}, {"name", "Vali"}}));
    QVERIFY(await(Api::I().login("998901234567", " p a s s ")).ok());
    const RecordedRequest request = server_->requestsTo("POST", "/auth/login").value(0);
    QCOMPARE(request.body, QByteArray(R"({"username":"998901234567","password":" p a s s ","device":"windows"})"));
    QVERIFY(Api::I().authed());
    QCOMPARE(*Api::I().token(), QStringLiteral("t-1"));
    QCOMPARE(Api::I().role(), QStringLiteral("worker"));
    QCOMPARE(Api::I().name(), QStringLiteral("Vali"));
    QSettings settings;
    QCOMPARE(settings.value("role").toString(), QStringLiteral("worker"));
    QCOMPARE(settings.value("name").toString(), QStringLiteral("Vali"));
    QVERIFY2(!settings.contains("token"), "the token never goes to the plain settings file");
    const auto stored = await(Api::I().secretStore()->readToken());
    // Two layers of optional: the outer one is the task's result, the inner one says whether a
    // token is stored. value_or() turns a missing token into an empty string, which then fails the
    // comparison.
    QCOMPARE(stored.value->value_or(QString()), QStringLiteral("t-1"));
}

// All three bodies arrive with status 200, so the rejection has to come from the token check. A
// number is not converted to text, and null counts as missing.
void TestApi::loginWithoutTextTokenChangesNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("missing") << QByteArray(R"({"role":"admin","name":"X"})");
    QTest::newRow("number") << QByteArray(R"({"token":12345,"role":"admin","name":"X"})");
    QTest::newRow("null") << QByteArray(R"({"token":null,"role":"admin"})");
}

void TestApi::loginWithoutTextTokenChangesNothing()
{
    QFETCH(QByteArray, body);
    server_->on("POST", "/auth/login", Reply::raw(200, body, "application/json"));
    const std::optional<Failure> f = await(Api::I().login("u", "p")).failure;
    QVERIFY(f);
    QCOMPARE(f->kind(), Failure::Kind::Format);
    QVERIFY(!Api::I().authed());
    // The answers offer the role "admin". Finding it neither in memory nor in the settings shows
    // that the token is checked before anything is taken over.
    QCOMPARE(Api::I().role(), QString());
    QCOMPARE(Api::I().name(), QString());
    QVERIFY(QSettings().value("role").toString().isEmpty());
}

void TestApi::loginRefusalIsTheServersMessage()
{
    server_->on("POST", "/auth/login", Reply::json(401, {{"error", "Login yoki parol noto'g'ri"}}));
    const std::optional<Failure> f = await(Api::I().login("u", "bad")).failure;
    QVERIFY(f && f->api());
    QCOMPARE(f->status(), 401);
    QCOMPARE(f->toString(), QStringLiteral("Login yoki parol noto'g'ri"));
    QVERIFY(!Api::I().authed());
}

// Covers how each field of /me treats a missing or null value, which differs between fields. Role
// and name keep the held value, while avatar, username and roles are emptied.
void TestApi::refreshMeKeepsOrClears()
{
    signIn();
    server_->on("GET", "/me", Reply::json({{"name", "Ali Valiyev"}, {"avatar", "preset:🦷:#2FA9C6"},
                                           {"username", "998901"}, {"roles", QJsonArray{"doctor", "admin"}}}));
    QVERIFY(await(Api::I().refreshMe()).ok());
    QCOMPARE(Api::I().role(), QStringLiteral("doctor")); // no "role": the held one stays
    QCOMPARE(Api::I().name(), QStringLiteral("Ali Valiyev"));
    QCOMPARE(Api::I().avatar(), QStringLiteral("preset:🦷:#2FA9C6"));
    QCOMPARE(Api::I().roles(), (QStringList{"doctor", "admin"}));

    // Registering the same method and path again replaces the earlier reply, so the second refresh
    // starts from the state that the first one left.
    server_->on("GET", "/me", Reply::json({{"role", "admin"}, {"name", QJsonValue::Null}, {"roles", QJsonValue::Null}}));
    QVERIFY(await(Api::I().refreshMe()).ok());
    QCOMPARE(Api::I().role(), QStringLiteral("admin"));
    QCOMPARE(Api::I().name(), QStringLiteral("Ali Valiyev")); // null keeps the held name
    QCOMPARE(Api::I().avatar(), QString());                    // missing clears the avatar
    QCOMPARE(Api::I().username(), QString());
    QVERIFY(Api::I().roles().isEmpty());
    QCOMPARE(QSettings().value("role").toString(), QStringLiteral("admin"));
}

// A null "roles" is accepted as an empty list, but a plain string is a format failure and is not
// wrapped into a list of one.
void TestApi::refreshMeRejectsRolesThatAreNotAList()
{
    signIn();
    server_->on("GET", "/me", Reply::json({{"role", "admin"}, {"roles", "admin"}}));
    const std::optional<Failure> f = await(Api::I().refreshMe()).failure;
    QVERIFY(f);
    QCOMPARE(f->kind(), Failure::Kind::Format);
}

// The POST is answered with an empty object, so the new role can only come from the /me request
// that follows. The order of the two requests matters, and the token stays as it was.
void TestApi::switchRolePostsThenRefreshes()
{
    signIn();
    server_->on("POST", "/auth/switch_role", Reply::json({}));
    server_->on("GET", "/me", Reply::json({{"role", "admin"}, {"roles", QJsonArray{"doctor", "admin"}}}));
    QVERIFY(await(Api::I().switchRole("admin")).ok());
    const auto requests = server_->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].path, QStringLiteral("/auth/switch_role"));
    QCOMPARE(requests[0].body, QByteArray(R"({"role":"admin"})"));
    QCOMPARE(requests[1].path, QStringLiteral("/me"));
    QCOMPARE(Api::I().role(), QStringLiteral("admin"));
    QCOMPARE(*Api::I().token(), QStringLiteral("tok"));
}

// logout() is purely local and sends nothing, unlike serverLogout(). The restore() at the end
// shows that the stored token is gone too: if it were still there, the user would be signed in
// again.
void TestApi::logoutEmptiesTheStore()
{
    signIn();
    QVERIFY(await(Api::I().logout()).ok());
    QVERIFY(server_->requests().isEmpty());
    QVERIFY(!Api::I().authed());
    QSettings settings;
    QCOMPARE(settings.value("role").toString(), QString());
    QCOMPARE(settings.value("name").toString(), QString());
    QVERIFY(await(Api::I().restore()).ok());
    QVERIFY(!Api::I().authed());
}

void TestApi::restoreReadsTheStore()
{
    signIn(QStringLiteral("kept"));
    // Memory still holds "Ali" from the login. Changing the stored name makes it visible that
    // restore() really reads the settings, since token and role would match even if it did
    // nothing.
    QSettings().setValue("name", "Stored Name");
    QVERIFY(await(Api::I().restore()).ok());
    QVERIFY(Api::I().authed());
    QCOMPARE(*Api::I().token(), QStringLiteral("kept"));
    QCOMPARE(Api::I().role(), QStringLiteral("doctor"));
    QCOMPARE(Api::I().name(), QStringLiteral("Stored Name"));
}

// Counts how often the credential store is asked for the token.
class CountingStore : public MemorySecretStore {
public:
    int reads = 0;
    Task<std::optional<QString>> readSecret(const QString &name) override
    {
        // The comparison adds 1 for the token and 0 for other names, so reads of other secrets do
        // not disturb the count.
        reads += name == QLatin1String("token");
        return MemorySecretStore::readSecret(name);
    }
};

// Expected token reads after each restore(): 0 when nobody has signed in, 1 after a login, still 1
// after a logout. A signed-out start therefore has to be recognised without asking the store.
void TestApi::signedOutStartDoesNotAskTheCredentialStore()
{
    auto *store = new CountingStore;
    // Set before signIn(), so that the login writes its token into this store and the later
    // restore() finds it there.
    Api::I().setSecretStore(store);
    QVERIFY(await(Api::I().restore()).ok());
    QCOMPARE(store->reads, 0);
    QVERIFY(!Api::I().authed());
    signIn(QStringLiteral("kept"));
    QVERIFY(await(Api::I().restore()).ok());
    QCOMPARE(store->reads, 1);
    QVERIFY(Api::I().authed());
    QVERIFY(await(Api::I().logout()).ok());
    QVERIFY(await(Api::I().restore()).ok());
    QCOMPARE(store->reads, 1);
    // Api::I() outlives this test, so a plain store is put back. The counting store is not touched
    // through the local pointer after this.
    Api::I().setSecretStore(new MemorySecretStore);
}

void TestApi::serverLogoutAlwaysSignsOut_data()
{
    QTest::addColumn<int>("mode"); // 0 answer, 1 server error, 2 hang, 3 unreachable
    QTest::newRow("answered") << 0;
    QTest::newRow("server error") << 1;
    QTest::newRow("no answer") << 2;
    QTest::newRow("unreachable") << 3;
}

// Signing out on this machine has to work whatever the server does. The call reports success in
// all four modes, and a server error or missing answer is not passed on as a failure.
void TestApi::serverLogoutAlwaysSignsOut()
{
    QFETCH(int, mode);
    signIn();
    if (mode == 0)
        server_->on("POST", "/auth/logout", Reply::json({}));
    if (mode == 1)
        server_->on("POST", "/auth/logout", Reply::json(500, {{"error", "x"}}));
    if (mode == 2)
        server_->on("POST", "/auth/logout", Reply::hang());
    // Deleting the server closes its port, which makes the logout request fail at the connection.
    // The pointer is cleared for the check below and for cleanup().
    if (mode == 3) {
        delete server_;
        server_ = nullptr;
    }
    QVERIFY(await(Api::I().serverLogout(), 5000).ok());
    QVERIFY(!Api::I().authed());
    QCOMPARE(Api::I().role(), QString());
    // Skipped when the server is gone. In the hanging mode the request was still recorded, so its
    // body can be checked there too.
    if (server_)
        QCOMPARE(server_->requestsTo("POST", "/auth/logout").value(0).body, QByteArray("{}"));
}

using Operation = std::function<Task<QJsonObject>()>;
// Makes the alias known to Qt's meta-type system, through which the test table stores and fetches
// the values of its columns.
Q_DECLARE_METATYPE(Operation)

void TestApi::orderOperationsSendTheirRequests_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("target"); // path and query as sent
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // The name serves as both the row title and the last part of the path: "take_design" with
    // order 42 expects a POST to /orders/42/take_design with an empty JSON object as its body.
    const struct {
        const char *name;
        Task<QJsonObject> (*action)(int);
    } actions[] = {
        {"take_design", &OrdersApi::takeDesign}, {"take_print", &OrdersApi::takePrint},
        {"start_design", &OrdersApi::startDesign}, {"start_print", &OrdersApi::startPrint},
        {"design_finish", &OrdersApi::designFinish}, {"print_finish", &OrdersApi::printFinish},
    };
    // The lambda copies the entry because it runs in the test itself, after this function has
    // returned and its local array is gone.
    for (const auto &a : actions) {
        QTest::newRow(a.name) << Operation([a] { return a.action(42); }) << QByteArray("POST")
                              << QStringLiteral("/orders/42/%1").arg(a.name) << QByteArray("application/json")
                              << QByteArray("{}");
    }
    // A GET has no body, so no content type is expected either.
    QTest::newRow("detail") << Operation([] { return OrdersApi::orderDetail(7); }) << QByteArray("GET")
                            << QStringLiteral("/orders/7") << QByteArray() << QByteArray();
    // The file name has to stay a single query value. Unescaped, "1&2=ok.pdf" would break into two
    // parameters at the "&", so the space, "&" and "=" are expected as %20, %26 and %3D.
    QTest::newRow("design pdf with an awkward name")
        << Operation([] { return OrdersApi::designPdf(7, "%PDF-1.4", QStringLiteral("loyiha 1&2=ok.pdf")); })
        << QByteArray("POST") << QStringLiteral("/orders/7/design_pdf?name=loyiha%201%262%3Dok.pdf")
        << QByteArray("application/pdf") << QByteArray("%PDF-1.4");
    // The length of 4 covers the byte 0x89 and the letters P, N, G. That first byte is not valid
    // text on its own, so the row also shows that the body is sent as raw bytes.
    QTest::newRow("print photo") << Operation([] { return OrdersApi::printPhoto(7, QByteArray("\x89PNG", 4)); })
                                 << QByteArray("POST") << QStringLiteral("/orders/7/print_photo")
                                 << QByteArray("image/jpeg") << QByteArray("\x89PNG", 4);
    QTest::newRow("catalogs") << Operation([] { return OrdersApi::catalogs(); }) << QByteArray("GET")
                              << QStringLiteral("/catalogs") << QByteArray() << QByteArray();
    QTest::newRow("create order") << Operation([] {
        return OrdersApi::createOrder(JsonBody{{"patient_name", "Ali"}, {"upload_ids", QJsonArray{}}});
    }) << QByteArray("POST") << QStringLiteral("/orders") << QByteArray("application/json")
       << QByteArray(R"({"patient_name":"Ali","upload_ids":[]})");
}

void TestApi::orderOperationsSendTheirRequests()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, target);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    RecordedRequest seen;
    // Connected before the operation starts, so the request is captured while the call is being
    // awaited.
    connect(server_, &TestServer::requestReceived, this, [&seen](const RecordedRequest &r) { seen = r; });
    // Routes match on the path alone, so the query is cut from the target here and compared
    // separately below.
    server_->on(method, QUrl(target).path(), Reply::json({{"ok", true}}));
    QVERIFY(await(operation()).ok());
    QCOMPARE(seen.method, method);
    QString sent = seen.path;
    // Rebuilds the target in its encoded form. A decoded query would show a plain "&" inside the
    // file name and could not be told from a separator.
    if (!seen.query.isEmpty())
        sent += '?' + seen.query.toString(QUrl::FullyEncoded);
    QCOMPARE(sent, target);
    QCOMPARE(seen.header("content-type"), contentType);
    QCOMPARE(seen.body, body);
}

void TestApi::ordersMustBeAList_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::newRow("list") << QByteArray(R"({"orders":[{"id":1}]})") << true;
    QTest::newRow("missing") << QByteArray(R"({})") << false;
    QTest::newRow("text") << QByteArray(R"({"orders":"none"})") << false;
}

// A missing or wrongly typed "orders" is a format failure, so a broken answer is not mistaken for
// having no orders.
void TestApi::ordersMustBeAList()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    server_->on("GET", "/orders", Reply::raw(200, body, "application/json"));
    const auto outcome = await(OrdersApi::orders());
    QCOMPARE(outcome.ok(), ok);
    if (!ok)
        QCOMPARE(outcome.failure->kind(), Failure::Kind::Format);
    // The services list, by contrast, may be missing.
    server_->on("GET", "/services", Reply::raw(200, "{}", "application/json"));
    const auto services = await(OrdersApi::services());
    QVERIFY(services.ok() && services.value->isEmpty());
}

// Checks the order of keys inside a nested JsonBody. A sorted object would put "izoh" first, while
// add() has to append it at the end. The outer "proposals" and "done" are supplied by
// sendProposals().
void TestApi::proposalsKeepTheirKeyOrder()
{
    server_->on("POST", "/orders/9/proposals", Reply::json({}));
    JsonBody first{{"xizmat_id", 3}, {"pin", 1}, {"vtulka", 0}, {"vint", 0}, {"sverlo", 0}, {"vintovod", 2}};
    first.add("izoh", "tez");
    QVERIFY(await(OrdersApi::sendProposals(9, {first})).ok());
    QCOMPARE(server_->requestsTo("POST", "/orders/9/proposals").value(0).body,
             QByteArray(R"({"proposals":[{"xizmat_id":3,"pin":1,"vtulka":0,"vint":0,"sverlo":0,"vintovod":2,"izoh":"tez"}],"done":true})"));
}

// https is accepted for a remote host, plain http just for this machine. An address in the private
// network is still another machine and is refused.
void TestApi::serverUrlRules_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://lab.example.uz/api/v1" << true;
    QTest::newRow("http loopback ip") << "http://127.0.0.1:8717/api/v1" << true;
    QTest::newRow("http localhost") << "http://localhost:8717/api/v1" << true;
    QTest::newRow("http ipv6 loopback") << "http://[::1]:8717/api/v1" << true;
    QTest::newRow("http remote") << "http://lab.example.uz/api/v1" << false;
    QTest::newRow("http private lan") << "http://192.168.1.10/api/v1" << false;
    // The whole host name has to match; a test for names beginning with "localhost" would let this
    // one through.
    QTest::newRow("http localhost lookalike") << "http://localhost.evil.uz/api/v1" << false;
    QTest::newRow("ftp") << "ftp://lab.example.uz/api/v1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestApi::serverUrlRules()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(Api::isAllowedServerUrl(QUrl(url)), allowed);
}

// A refused address is reported by the return value and leaves the old one in use, for the API
// base as well as for the site address.
void TestApi::refusedBaseUrlIsNotUsed()
{
    const QUrl before = Api::I().baseUrl();
    QVERIFY(!Api::I().setBaseUrl(QUrl("http://lab.example.uz/api/v1")));
    QCOMPARE(Api::I().baseUrl(), before);
    QCOMPARE(Api::I().siteUrl(), server_->siteUrl());
}

void TestApi::picturesOnlyFromServerAddresses_data()
{
    // The words in braces are filled in by the test, because the server's port and the temporary
    // folder are not known before it runs.
    QTest::addColumn<QString>("address"); // {file}: a real picture on this machine
    QTest::addColumn<bool>("fetched");
    QTest::newRow("the lab's site") << "{site}/p.png" << true;
    QTest::newRow("local file") << "{file}" << false;
    // The scheme of a URL does not depend on case, so the upper-case spelling has to be refused
    // like the lower-case one.
    QTest::newRow("local file, upper case") << "FILE://{path}" << false;
    QTest::newRow("plain http to another host") << "http://pictures.example.uz/p.png" << false;
    QTest::newRow("data") << "data:image/png;base64,{base64}" << false;
}

void TestApi::picturesOnlyFromServerAddresses()
{
    // Picture addresses are read from answers: only the web may be reached through them.
    QFETCH(QString, address);
    QFETCH(bool, fetched);
    // The file and data rows lead to a picture that really exists and can be decoded. A failure
    // there therefore means that the address was refused, not that the picture was unreadable.
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && red.save(&buffer, "PNG"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    QVERIFY(red.save(path));
    server_->on("GET", "/p.png", Reply::raw(200, png, "image/png"));
    // Replaces the placeholders a row contains; an address without them passes through unchanged.
    address.replace(QLatin1String("{site}"), server_->siteUrl().toString())
        .replace(QLatin1String("{file}"), QUrl::fromLocalFile(path).toString())
        .replace(QLatin1String("{path}"), path)
        .replace(QLatin1String("{base64}"), QString::fromLatin1(png.toBase64()));
    const auto outcome = await(Api::I().fetchImage(QUrl(address)));
    QCOMPARE(outcome.ok(), fetched);
    if (!fetched) {
        // A refused address has the same kind as an unreachable host, so the beginning of the text
        // is what tells the two apart.
        QCOMPARE(outcome.failure->kind(), Failure::Kind::Network);
        QVERIFY2(outcome.failure->toString().startsWith(QStringLiteral("Manzil xavfsiz emas")),
                 qPrintable(outcome.failure->toString()));
    }
}

void TestApi::untrustedCertificateFails()
{
    // A TLS server with a self-signed certificate: the client must refuse it.
    QFile certFile(QStringLiteral(ZORVEL_TEST_DATA "/selfsigned.crt"));
    QFile keyFile(QStringLiteral(ZORVEL_TEST_DATA "/selfsigned.key"));
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(certFile.readAll()));
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    QSslServer tls;
    tls.setSslConfiguration(config);
    QVERIFY(tls.listen(QHostAddress::LocalHost, 0));
    // Counts reads of decrypted data. readyRead comes after the handshake has let application data
    // through, so a value of 0 means that no request reached the server.
    int answered = 0;
    connect(&tls, &QSslServer::pendingConnectionAvailable, this, [&] {
        while (QTcpSocket *s = tls.nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, s, [s, &answered] {
                s->readAll();
                ++answered;
                s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
            });
        }
    });
    QVERIFY(Api::I().setBaseUrl(QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(tls.serverPort()))));
    // The GET limit becomes 6 s, below the 8000 given to await(). With the 60 ms from init() a
    // slow handshake could end as a timeout, and the check for a network failure would not hold.
    Api::I().setTimeScale(0.1); // a handshake under the sanitizers may take longer than 60 ms
    const std::optional<Failure> f = await(Api::I().transport().get("/me"), 8000).failure;
    QVERIFY(f);
    QCOMPARE(f->kind(), Failure::Kind::Network);
    QCOMPARE(answered, 0);
}

// Supplies main(), which creates the application object and runs the slots. The moc file is
// included below because a Q_OBJECT class defined in a .cpp file needs its generated code in the
// same unit.
QTEST_MAIN(TestApi)
#include "test_api.moc"
