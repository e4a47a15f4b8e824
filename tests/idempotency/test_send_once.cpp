// A request that changes something reaches the server at most once.
//
// The client talks to the stand-in lab server through a FaultProxy that resets the
// connection once the server has begun to answer, before any byte of the answer gets
// through: the request arrived whole and was acted on, the client sees only a reset.
// Qt's HTTP layer would send such a request again by itself (the first tests show it
// doing so for a POST whose body it can read again, on a fresh connection as well); the
// Transport's requests are sent once, fail as a network failure, and a deliberate retry
// with the same ActionKey is answered by the server without doing the work again.

#include "api.h"
#include "fault_proxy.h"
#include "lab_server.h"
#include "screens/orders/orders_api.h"
#include "orders_fixture.h"
#include "screens/orders/new_order.h"
#include "screens/orders/order.h"
#include "screens/orders/proposals.h"
#include "screens/orders/tech_order.h"
#include "test_env.h"
#include "test_server.h"
#include "widgets/snack.h"
#include "zorvel_app.h"

#include <QComboBox>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>

using namespace orderstest;
using testenv::await;
using testenv::button;

namespace {

qint64 orderOf(const LabServer &lab, const char *patient)
{
    return lab.queryValue(QStringLiteral("SELECT id FROM orders WHERE patient_name = ?"), {QString::fromUtf8(patient)})
        .toLongLong();
}

// The order that owes the most (so that payments are taken whole).
qint64 orderInDebt(const LabServer &lab)
{
    return lab
        .queryValue(QStringLiteral("SELECT o.id FROM orders o WHERE o.status NOT IN ('bekor', 'rad') ORDER BY"
                                   " o.price - coalesce((SELECT sum(p.summa) FROM payments p WHERE p.order_id = o.id), 0)"
                                   " DESC, o.id LIMIT 1"))
        .toLongLong();
}

// One state-changing operation of the lab's server, sent as the client sends it.
struct Operation {
    const char *name;
    const char *user;
    // The path under /api/v1 and the body, from the server's demo data.
    std::function<QString(const LabServer &)> path;
    std::function<JsonBody(const LabServer &)> body;
    // A figure that changes each time the operation's work is done (a count of the rows
    // it writes, or the newest row's id), with its bound values (taken before the work).
    const char *mark;
    std::function<QVariantList(const LabServer &)> markArgs;
};

const QList<Operation> &operations()
{
    static const QList<Operation> list{
        {"workflow step: take the design", "jasur",
         [](const LabServer &lab) { return QStringLiteral("/orders/%1/take_design").arg(orderOf(lab, "Aliyev Sherzod")); },
         [](const LabServer &) { return JsonBody{}; },
         "SELECT count(*) FROM notifications WHERE order_id = ? AND action = 'Loyihalash ishi qabul qilindi'",
         [](const LabServer &lab) { return QVariantList{orderOf(lab, "Aliyev Sherzod")}; }},
        {"proposals sent", "jasur",
         [](const LabServer &lab) { return QStringLiteral("/orders/%1/proposals").arg(orderOf(lab, "Rashidova Gulnora")); },
         [](const LabServer &lab) {
             const qint64 service =
                 lab.queryValue(QStringLiteral("SELECT min(id) FROM services WHERE aktiv = 1")).toLongLong();
             JsonBody body;
             body.add(QStringLiteral("proposals"),
                      QList<JsonBody>{JsonBody{{QStringLiteral("xizmat_id"), service}, {QStringLiteral("pin"), 2}}})
                 .add(QStringLiteral("done"), true);
             return body;
         },
         "SELECT coalesce(max(id), 0) FROM proposals WHERE order_id = ?",
         [](const LabServer &lab) { return QVariantList{orderOf(lab, "Rashidova Gulnora")}; }},
        {"new order", "998901112233", [](const LabServer &) { return QStringLiteral("/orders"); },
         [](const LabServer &) {
             return JsonBody{{QStringLiteral("patient_name"), QStringLiteral("Takrorsiz Bemor")},
                             {QStringLiteral("upload_ids"), QJsonArray()}};
         },
         "SELECT count(*) FROM orders WHERE patient_name = ?",
         [](const LabServer &) { return QVariantList{QStringLiteral("Takrorsiz Bemor")}; }},
        {"doctor's payment", "admin",
         [](const LabServer &lab) { return QStringLiteral("/orders/%1/payment").arg(orderInDebt(lab)); },
         [](const LabServer &) {
             return JsonBody{{QStringLiteral("summa"), 100000}, {QStringLiteral("turi"), QStringLiteral("naqd")}};
         },
         "SELECT count(*) FROM payments WHERE order_id = ?",
         [](const LabServer &lab) { return QVariantList{orderInDebt(lab)}; }},
        {"supplier payment", "admin", [](const LabServer &) { return QStringLiteral("/admin/suppliers/2/pay"); },
         [](const LabServer &) {
             return JsonBody{{QStringLiteral("summa"), QStringLiteral("50000")},
                             {QStringLiteral("to_lov_turi"), QStringLiteral("naqd")}};
         },
         "SELECT count(*) FROM supplier_moves WHERE supplier_id = ?", [](const LabServer &) { return QVariantList{2}; }},
        {"shop checkout", "998901112233", [](const LabServer &) { return QStringLiteral("/shop/orders"); },
         [](const LabServer &lab) {
             const qint64 product =
                 lab.queryValue(QStringLiteral("SELECT min(id) FROM shop_products WHERE aktiv = 1")).toLongLong();
             return JsonBody{{QStringLiteral("items"),
                              QJsonArray{QJsonObject{{QStringLiteral("product_id"), product}, {QStringLiteral("qty"), 1}}}}};
         },
         "SELECT count(*) FROM shop_orders WHERE user_id = (SELECT id FROM users WHERE username = ?)",
         [](const LabServer &) { return QVariantList{QStringLiteral("998901112233")}; }},
    };
    return list;
}

// A form page whose send button creates something, driven through its widgets.
struct FormCase {
    const char *name;
    const char *user;
    const char *password;
    QString path; // under /api/v1
    std::function<QWidget *(const LabServer &)> page;
    // Waits for the page's choices, then fills it; `change` > 0 alters the content.
    std::function<void(QWidget *page, int change)> fill;
    std::function<QString(QWidget *page)> sendLabel;
    // How many times the form's work was done.
    std::function<qint64(const LabServer &)> made;
};

const QList<FormCase> &formCases()
{
    static const QList<FormCase> list{
        {"technical order", "admin", "admin123", QStringLiteral("/orders/tech"),
         [](const LabServer &) { return new TechOrderScreen; },
         [](QWidget *page, int change) {
             QComboBox *doctor = nullptr; // shown once the lists are there
             QTRY_VERIFY((doctor = testenv::dropDown(page, QStringLiteral("Doktor *"))) && doctor->count() > 1);
             doctor->setCurrentIndex(doctor->findData(QStringLiteral("998901112233")));
             testenv::field(page, QStringLiteral("Bemor ismi *"))->setText(QStringLiteral("Kalit Bemor %1").arg(change));
         },
         [](QWidget *) { return QStringLiteral("Yaratish"); },
         [](const LabServer &lab) {
             return lab.queryValue(QStringLiteral("SELECT count(*) FROM orders WHERE patient_name LIKE 'Kalit Bemor%'"))
                 .toLongLong();
         }},
        {"new order", "998901112233", "doctor123", QStringLiteral("/orders"),
         [](const LabServer &) { return new NewOrderScreen; },
         [](QWidget *page, int change) {
             // Its choices load one after the other, the print services last: once they are
             // there no load is left that the proxy's cut could meet instead of the send.
             QTRY_VERIFY(std::ranges::any_of(page->findChildren<QComboBox *>(), [](QComboBox *box) {
                 return box->accessibleName() == QStringLiteral("Pechat xizmati (narx)") && box->count() > 0;
             }));
             testenv::field(page, QStringLiteral("Bemor ismi *"))->setText(QStringLiteral("Kalit Bemor %1").arg(change));
         },
         [](QWidget *) { return QStringLiteral("Buyurtma yuborish"); },
         [](const LabServer &lab) {
             return lab.queryValue(QStringLiteral("SELECT count(*) FROM orders WHERE patient_name LIKE 'Kalit Bemor%'"))
                 .toLongLong();
         }},
        {"proposals", "jasur", "worker123", QString(),
         [](const LabServer &lab) { return new ProposalScreen(int(orderOf(lab, "Rashidova Gulnora"))); },
         [](QWidget *page, int change) {
             QComboBox *service = nullptr; // shown once the services are there
             QTRY_VERIFY((service = testenv::dropDown(page, QStringLiteral("Xizmat"))) && service->count() > 0);
             service->setCurrentIndex(0);
             testenv::field(page, QStringLiteral("Izoh (ixtiyoriy)"))->setText(QStringLiteral("variant %1").arg(change));
             click(testenv::button(page, QStringLiteral("Variant qo'shish")));
         },
         [](QWidget *page) {
             return QStringLiteral("Takliflarni yuborish (%1)").arg(static_cast<ProposalScreen *>(page)->draftCount());
         },
         [](const LabServer &lab) {
             return lab.queryValue(QStringLiteral("SELECT count(*) FROM proposals WHERE order_id = ?"),
                                   {orderOf(lab, "Rashidova Gulnora")})
                 .toLongLong();
         }},
    };
    return list;
}

} // namespace

class TestSendOnce : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // What the Transport guards against, and that the proxy's cut brings it about.
    void qtAloneSendsThePostAgain_data();
    void qtAloneSendsThePostAgain();

    void lostAnswerIsNotSentAgain_data();
    void lostAnswerIsNotSentAgain();
    void emptyBodyIsSentOnceToo();
    void anotherActionIsDoneAgain();
    void everyPostCarriesAKey();
    void keyHeaderOnTheWire();
    void getsMayBeSentAgain();
    void orderPageShowsTheFailure();
    void formsKeepTheirKeyForTheSameContent_data();
    void formsKeepTheirKeyForTheSameContent();

private:
    void signInAs(const QString &user);
    qint64 mark(const Operation &op, const QVariantList &args) const;
    // A POST of `body` with the session of `user` on a client of Qt's alone (no Transport).
    QNetworkReply *plainPost(QNetworkAccessManager &nam, const QString &user, const QString &path,
                             const QByteArray &body, bool connectionClose = false);

    QTemporaryDir data_;
    std::unique_ptr<LabServer> lab_;
    std::unique_ptr<FaultProxy> proxy_;
    std::unique_ptr<Stage> stage_;
};

void TestSendOnce::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
}

void TestSendOnce::init()
{
    testenv::reset();
    Api::I().setTimeScale(0.05);
    lab_ = std::make_unique<LabServer>(data_.path());
    lab_->seedDemo();
    QVERIFY(lab_->start());
    proxy_ = std::make_unique<FaultProxy>(lab_->port());
    QVERIFY(Api::I().setBaseUrl(proxy_->baseUrl()));
}

void TestSendOnce::cleanup()
{
    stage_.reset();
    Api::I().transport().setToken(std::nullopt);
    QTest::qWait(5);
    proxy_.reset();
    lab_.reset();
}

void TestSendOnce::signInAs(const QString &user)
{
    const QString token = lab_->issueToken(user);
    QVERIFY2(!token.isEmpty(), qPrintable(user));
    Api::I().transport().setToken(token);
}

qint64 TestSendOnce::mark(const Operation &op, const QVariantList &args) const
{
    return lab_->queryValue(QString::fromUtf8(op.mark), args).toLongLong();
}

QNetworkReply *TestSendOnce::plainPost(QNetworkAccessManager &nam, const QString &user, const QString &path,
                                       const QByteArray &body, bool connectionClose)
{
    QNetworkRequest request(QUrl(proxy_->baseUrl().toString() + path));
    request.setRawHeader("Authorization", "Bearer " + lab_->issueToken(user).toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (connectionClose)
        request.setRawHeader("Connection", "close");
    return nam.post(request, body);
}

void TestSendOnce::qtAloneSendsThePostAgain_data()
{
    QTest::addColumn<bool>("keptAlive");
    QTest::newRow("on a kept-alive connection") << true;
    QTest::newRow("on a fresh connection with Connection: close") << false;
}

void TestSendOnce::qtAloneSendsThePostAgain()
{
    // A payment posted with Qt's network manager alone, the body a byte array as usual:
    // the connection is reset after the server took the payment, and Qt sends it again
    // on a new connection by itself. The second answer gets through; the money is taken
    // twice. Neither a fresh connection nor "Connection: close" changes that.
    QFETCH(bool, keptAlive);
    const Operation &payment = operations().at(3);
    const QString path = payment.path(*lab_);
    const QVariantList args = payment.markArgs(*lab_);
    const qint64 before = mark(payment, args);
    QNetworkAccessManager nam;
    if (keptAlive) {
        QNetworkRequest read(QUrl(proxy_->baseUrl().toString() + QStringLiteral("/orders")));
        read.setRawHeader("Authorization", "Bearer " + lab_->issueToken(QStringLiteral("admin")).toLatin1());
        QNetworkReply *list = nam.get(read);
        QSignalSpy listed(list, &QNetworkReply::finished);
        QVERIFY(listed.wait(10000));
        list->deleteLater();
    }
    proxy_->cutBeforeAnswer(1);
    QNetworkReply *reply = plainPost(nam, payment.user, path, payment.body(*lab_).toJson(), !keptAlive);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(proxy_->cutsMade(), 1);
    QCOMPARE(proxy_->connectionsAccepted(), 2);
    QCOMPARE(lab_->requestCount("POST", QStringLiteral("/api/v1") + path), 2);
    QCOMPARE(mark(payment, args), before + 2);
    reply->deleteLater();
}

void TestSendOnce::lostAnswerIsNotSentAgain_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < operations().size(); ++i)
        QTest::newRow(operations().at(i).name) << i;
}

void TestSendOnce::lostAnswerIsNotSentAgain()
{
    QFETCH(int, index);
    const Operation &op = operations().at(index);
    signInAs(QString::fromUtf8(op.user));
    const QString path = op.path(*lab_);
    const JsonBody body = op.body(*lab_);
    const QString counted = QStringLiteral("/api/v1") + path;
    const QVariantList args = op.markArgs(*lab_);
    const qint64 before = mark(op, args);
    Transport &transport = Api::I().transport();

    // Every answer is cut: each send that Qt made would reach the server and be counted.
    proxy_->cutBeforeAnswer(-1);
    const ActionKey key;
    const auto lost = await(transport.post(path, body, key), 10000);
    QVERIFY(!lost.ok());
    QCOMPARE(lab_->requestCount("POST", counted), 1);
    QCOMPARE(lost.failure->kind(), Failure::Kind::Network);
    QCOMPARE(lost.failure->toString(), Transport::kLostAfterSending);
    QCOMPARE(proxy_->cutsMade(), 1);
    QCOMPARE(proxy_->connectionsAccepted(), 1);
    const qint64 done = mark(op, args);
    QVERIFY2(done != before, "the server did the work once");

    // The user's deliberate retry of the same action: answered, not done again.
    proxy_->disarm();
    const auto retry = await(transport.post(path, body, key), 10000);
    QVERIFY2(retry.ok(), retry.failure ? qPrintable(retry.failure->toString()) : "");
    QCOMPARE(lab_->requestCount("POST", counted), 2);
    QCOMPARE(mark(op, args), done);
    QCOMPARE(lab_->queryValue(QStringLiteral("SELECT count(*) FROM idempotency_keys WHERE idem_key = ?"),
                              {QString::fromLatin1(key.text())})
                 .toInt(),
             1);
}

void TestSendOnce::emptyBodyIsSentOnceToo()
{
    // A request whose whole content is its head.
    signInAs(QStringLiteral("jasur"));
    const QString path = QStringLiteral("/orders/%1/take_design").arg(orderOf(*lab_, "Aliyev Sherzod"));
    proxy_->cutBeforeAnswer(-1);
    const auto lost = await(Api::I().transport().postBytes(path, QByteArray(), "application/json",
                                                           std::chrono::seconds(60)),
                            10000);
    QVERIFY(!lost.ok());
    QCOMPARE(lab_->requestCount("POST", QStringLiteral("/api/v1") + path), 1);
    QCOMPARE(lost.failure->toString(), Transport::kLostAfterSending);
    // Without a fault such a request goes out as usual.
    proxy_->disarm();
    const auto again = await(Api::I().transport().postBytes(path, QByteArray(), "application/json",
                                                            std::chrono::seconds(60)),
                             10000);
    QVERIFY(again.ok() || again.failure->isServer());
    QCOMPARE(lab_->requestCount("POST", QStringLiteral("/api/v1") + path), 2);
}

void TestSendOnce::anotherActionIsDoneAgain()
{
    // The server tells actions apart by their key, not by their content: a second payment
    // of the same amount is a second payment.
    const Operation &payment = operations().at(3);
    signInAs(QString::fromUtf8(payment.user));
    const QString path = payment.path(*lab_);
    const QVariantList args = payment.markArgs(*lab_);
    const qint64 before = mark(payment, args);
    const ActionKey first;
    QVERIFY(await(Api::I().transport().post(path, payment.body(*lab_), first)).ok());
    QVERIFY(await(Api::I().transport().post(path, payment.body(*lab_), first)).ok());
    QCOMPARE(mark(payment, args), before + 1);
    QVERIFY(await(Api::I().transport().post(path, payment.body(*lab_), ActionKey())).ok());
    QCOMPARE(mark(payment, args), before + 2);
    // Without a key of its own each call is an action of its own.
    QVERIFY(await(Api::I().transport().post(path, payment.body(*lab_))).ok());
    QCOMPARE(mark(payment, args), before + 3);
}

void TestSendOnce::everyPostCarriesAKey()
{
    // The operations of the orders area pass their action's key on; without one, each
    // call makes a fresh key.
    signInAs(QStringLiteral("998901112233"));
    const JsonBody order{{QStringLiteral("patient_name"), QStringLiteral("Kalitli Bemor")},
                         {QStringLiteral("upload_ids"), QJsonArray()}};
    const ActionKey key;
    QVERIFY(await(OrdersApi::createOrder(order, key)).ok());
    QVERIFY(await(OrdersApi::createOrder(order, key)).ok());
    QVERIFY(await(OrdersApi::createOrder(order)).ok());
    QCOMPARE(lab_->queryValue(QStringLiteral("SELECT count(*) FROM orders WHERE patient_name = ?"),
                              {QStringLiteral("Kalitli Bemor")})
                 .toInt(),
             2);
    QCOMPARE(lab_->queryValue(QStringLiteral("SELECT count(*) FROM idempotency_keys")).toInt(), 2);
    QCOMPARE(lab_->queryValue(QStringLiteral("SELECT count(*) FROM idempotency_keys WHERE idem_key = ?"),
                              {QString::fromLatin1(key.text())})
                 .toInt(),
             1);
}

void TestSendOnce::keyHeaderOnTheWire()
{
    // The header as sent: the action's key, or a fresh random UUID; none on a GET.
    TestServer server;
    QVERIFY(Api::I().setBaseUrl(server.baseUrl()));
    Api::I().transport().setToken(QStringLiteral("t"));
    server.on("POST", "/orders", Reply::json({{"id", 1}, {"order_no", "Z-1"}}));
    server.on("GET", "/orders/1", Reply::json({{"id", 1}}));
    const JsonBody order{{QStringLiteral("patient_name"), QStringLiteral("Bemor")}};
    const ActionKey key;
    QVERIFY(await(OrdersApi::createOrder(order, key)).ok());
    QVERIFY(await(OrdersApi::createOrder(order)).ok());
    QVERIFY(await(OrdersApi::createOrder(order)).ok());
    QVERIFY(await(OrdersApi::orderDetail(1)).ok());
    const QList<RecordedRequest> posts = server.requestsTo("POST", "/orders");
    QCOMPARE(posts.size(), 3);
    QCOMPARE(posts.at(0).header("Idempotency-Key"), key.text());
    for (const RecordedRequest &post : posts) {
        const QUuid uuid = QUuid::fromString(QLatin1String(post.header("Idempotency-Key")));
        QVERIFY(!uuid.isNull());
        QCOMPARE(uuid.version(), QUuid::Random);
        QCOMPARE(post.json().value("patient_name").toString(), QStringLiteral("Bemor"));
    }
    QVERIFY(posts.at(1).header("Idempotency-Key") != posts.at(2).header("Idempotency-Key"));
    QVERIFY(posts.at(1).header("Idempotency-Key") != key.text());
    QVERIFY(!server.requestsTo("GET", "/orders/1").value(0).hasHeader("Idempotency-Key"));
}

void TestSendOnce::getsMayBeSentAgain()
{
    // A GET changes nothing: Qt may send it again after the reset, and the answer comes.
    signInAs(QStringLiteral("jasur"));
    const QString path = QStringLiteral("/orders/%1").arg(orderOf(*lab_, "Aliyev Sherzod"));
    proxy_->cutBeforeAnswer(1);
    const auto detail = await(Api::I().transport().get(path), 10000);
    QVERIFY2(detail.ok(), detail.failure ? qPrintable(detail.failure->toString()) : "");
    QCOMPARE(proxy_->cutsMade(), 1);
    QCOMPARE(lab_->requestCount("GET", QStringLiteral("/api/v1") + path), 2);
}

void TestSendOnce::orderPageShowsTheFailure()
{
    // The order page's "take the design": the answer is lost, the page says so, and the
    // server took the design once.
    QVERIFY(await(Api::I().login(QStringLiteral("jasur"), QStringLiteral("worker123"))).ok());
    const qint64 id = orderOf(*lab_, "Aliyev Sherzod");
    stage_ = std::make_unique<Stage>(1200, 800, new QWidget);
    auto *page = new OrderScreen(int(id));
    stage_->nav()->push(page);
    const QString label = QStringLiteral("Loyihalashni qabul qilish");
    QTRY_VERIFY_WITH_TIMEOUT(button(page, label) && button(page, label)->isEnabled(), 5000);

    proxy_->cutBeforeAnswer(-1);
    click(button(page, label));
    QTRY_COMPARE_WITH_TIMEOUT(currentSnack(page), QStringLiteral("Xatolik: ") + Transport::kLostAfterSending, 5000);
    QTRY_VERIFY(!page->isActing());
    const QString path = QStringLiteral("/api/v1/orders/%1/take_design").arg(id);
    QCOMPARE(lab_->requestCount("POST", path), 1);
    QCOMPARE(lab_->queryValue(QStringLiteral("SELECT design_worker_id FROM orders WHERE id = ?"), {id}).toLongLong(),
             lab_->userId(QStringLiteral("jasur")));
}

void TestSendOnce::formsKeepTheirKeyForTheSameContent_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("changed");
    for (int i = 0; i < formCases().size(); ++i) {
        QTest::addRow("%s, sent again as it was", formCases().at(i).name) << i << false;
        QTest::addRow("%s, changed before sending again", formCases().at(i).name) << i << true;
    }
}

void TestSendOnce::formsKeepTheirKeyForTheSameContent()
{
    // The answer to a form's send is lost; the user presses the button again. The same
    // content is the same action: the server sees its key again and does the work once.
    // Changed content is a new action with a new key.
    QFETCH(int, form);
    QFETCH(bool, changed);
    const FormCase &c = formCases().at(form);
    QVERIFY(await(Api::I().login(QString::fromUtf8(c.user), QString::fromUtf8(c.password))).ok());
    const QString path = QStringLiteral("/api/v1") + (c.path.isEmpty() ? QStringLiteral("/orders/%1/proposals").arg(orderOf(*lab_, "Rashidova Gulnora")) : c.path);
    const QVariantList user{lab_->userId(QString::fromUtf8(c.user))};
    const QString keysSql = QStringLiteral("SELECT count(*) FROM idempotency_keys WHERE user_id = ?");
    const qint64 keysBefore = lab_->queryValue(keysSql, user).toLongLong();
    const qint64 madeBefore = c.made(*lab_);

    stage_ = std::make_unique<Stage>(1200, 800);
    QWidget *page = c.page(*lab_);
    stage_->open(page);
    c.fill(page, 0);
    if (QTest::currentTestFailed())
        return;

    proxy_->cutBeforeAnswer(1);
    click(button(page, c.sendLabel(page)));
    QTRY_COMPARE_WITH_TIMEOUT(lab_->requestCount("POST", path), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(button(page, c.sendLabel(page)) && button(page, c.sendLabel(page))->isEnabled(), 5000);
    QVERIFY(!stage_->closed());
    QCOMPARE(c.made(*lab_), madeBefore + 1); // the work was done; only the answer was lost

    if (changed)
        c.fill(page, 1);
    click(button(page, c.sendLabel(page)));
    QTRY_VERIFY_WITH_TIMEOUT(stage_->closed() || lab_->requestCount("POST", path) == 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(lab_->requestCount("POST", path), 2, 5000);
    QCOMPARE(lab_->queryValue(keysSql, user).toLongLong(), keysBefore + (changed ? 2 : 1));
    if (!changed) {
        QTRY_VERIFY_WITH_TIMEOUT(stage_->closed(), 5000);
        QCOMPARE(c.made(*lab_), madeBefore + 1);
    }
}

QTEST_MAIN(TestSendOnce)
#include "test_send_once.moc"
