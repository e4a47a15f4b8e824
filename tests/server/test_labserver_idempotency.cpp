// Idempotency keys on the lab server: a state-changing request with "Idempotency-Key" is
// done at most once per user and key for 24 hours; a repeat gets the first answer.

#include "lab_fixture.h"

#include <QTest>

// Sends requests with the same or different keys and tells a replay from a new action in two ways:
// by the Idempotent-Replayed header and by counting rows in the server's own tables. The tests
// share one server and one order, chosen in initTestCase(). Payments therefore pile up from test
// to test, so each test that counts them takes its own count first and compares with that. Each
// test also uses key texts of its own, because a stored key would turn a later request into a
// replay.
class TestLabIdempotency : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void repeatedKeyGetsTheFirstAnswer();
    void refusalIsAnsweredAgain();
    void keysBelongToOneUser();
    void keyOfAnotherRequestIsRefused();
    void keysLastADay();
    void malformedKeyIsRefused_data();
    void malformedKeyIsRefused();
    void withoutAKeyEachRequestCounts();
    void readsAndSignInAreLeftOut();

private:
    HttpAnswer pay(const QString &user, const QByteArray &key, qint64 summa = 1000);
    int payments() const;
    int keysStored(const QByteArray &key) const;

    LabFixture lab_;
    qint64 order_ = 0;
};

// The debt is the price less the payments so far; coalesce turns the missing sum of an unpaid
// order into 0, as the difference would otherwise be NULL. The id breaks ties, so the choice is
// stable. A failure here skips the other tests.
void TestLabIdempotency::initTestCase()
{
    QVERIFY(lab_.ok());
    // The order that owes the most: every payment here is taken whole.
    order_ = lab_.server
                 ->queryValue(QStringLiteral(
                     "SELECT o.id FROM orders o WHERE o.status NOT IN ('bekor', 'rad') ORDER BY"
                     " o.price - coalesce((SELECT sum(p.summa) FROM payments p WHERE p.order_id = o.id), 0) DESC, o.id"
                     " LIMIT 1"))
                 .toLongLong();
    QVERIFY(order_ > 0);
}

// The body depends on summa alone, so two calls with the same key and sum send identical requests.
HttpAnswer TestLabIdempotency::pay(const QString &user, const QByteArray &key, qint64 summa)
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    // A null key sends no header at all; an empty key that is not null would still send one.
    if (!key.isNull())
        headers.append({"Idempotency-Key", key});
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("summa"), summa},
                                                      {QStringLiteral("turi"), QStringLiteral("naqd")}})
                                .toJson(QJsonDocument::Compact);
    return lab_.http->send("POST", QStringLiteral("/orders/%1/payment").arg(order_), body, "application/json",
                           lab_.token(user), headers);
}

int TestLabIdempotency::payments() const
{
    return lab_.server->queryValue(QStringLiteral("SELECT count(*) FROM payments WHERE order_id = ?"), {order_}).toInt();
}

// Counts the key across users, which is how keysBelongToOneUser() can expect two rows.
int TestLabIdempotency::keysStored(const QByteArray &key) const
{
    return lab_.server
        ->queryValue(QStringLiteral("SELECT count(*) FROM idempotency_keys WHERE idem_key = ?"), {QString::fromLatin1(key)})
        .toInt();
}

void TestLabIdempotency::repeatedKeyGetsTheFirstAnswer()
{
    const int before = payments();
    const HttpAnswer first = pay(demo::admin, "a1b2c3d4-0001");
    QCOMPARE(first.status, 200);
    // The header marks a replay, so the first answer must not carry it.
    QVERIFY(first.header("Idempotent-Replayed").isEmpty());
    const HttpAnswer again = pay(demo::admin, "a1b2c3d4-0001");
    QCOMPARE(again.status, 200);
    QCOMPARE(again.body, first.body);
    QCOMPARE(again.header("Content-Type"), first.header("Content-Type"));
    QCOMPARE(again.header("Idempotent-Replayed"), QByteArray("true"));
    // Two successful answers but one payment: the second came from the stored answer.
    QCOMPARE(payments(), before + 1);
    QCOMPARE(keysStored("a1b2c3d4-0001"), 1);
}

void TestLabIdempotency::refusalIsAnsweredAgain()
{
    // The first answer was a refusal (no such supplier): the repeat gets it again, even
    // though the work might now succeed or fail otherwise.
    QList<std::pair<QByteArray, QByteArray>> headers{{"Idempotency-Key", "refused-0001"}};
    const QByteArray body = R"({"summa": "1000", "to_lov_turi": "naqd"})";
    const HttpAnswer first = lab_.http->send("POST", QStringLiteral("/admin/suppliers/999/pay"), body, "application/json",
                                             lab_.token(demo::admin), headers);
    QCOMPARE(first.status, 404);
    const HttpAnswer again = lab_.http->send("POST", QStringLiteral("/admin/suppliers/999/pay"), body, "application/json",
                                             lab_.token(demo::admin), headers);
    QCOMPARE(again.status, 404);
    QCOMPARE(again.body, first.body);
    QCOMPARE(again.header("Idempotent-Replayed"), QByteArray("true"));
}

void TestLabIdempotency::keysBelongToOneUser()
{
    // The same key from two users is two actions.
    const int before = payments();
    QCOMPARE(pay(demo::admin, "shared-key-0001").status, 200);
    QCOMPARE(pay(demo::super, "shared-key-0001").status, 200);
    QCOMPARE(pay(demo::super, "shared-key-0001").header("Idempotent-Replayed"), QByteArray("true"));
    QCOMPARE(payments(), before + 2);
    QCOMPARE(keysStored("shared-key-0001"), 2);
}

// A key is tied to the content of its request. The same key with 2000 in place of 1000 is neither
// replayed nor carried out, but refused with 422.
void TestLabIdempotency::keyOfAnotherRequestIsRefused()
{
    const int before = payments();
    QCOMPARE(pay(demo::admin, "other-request-0001", 1000).status, 200);
    const HttpAnswer other = pay(demo::admin, "other-request-0001", 2000);
    QCOMPARE(other.status, 422);
    QVERIFY(!other.error().isEmpty());
    QCOMPARE(payments(), before + 1);
}

void TestLabIdempotency::keysLastADay()
{
    const int before = payments();
    QCOMPARE(pay(demo::admin, "day-old-0001").status, 200);
    // The server's clock is moved instead of waiting: 23 hours is 82,800 seconds, just inside the
    // day of 86,400, and 25 hours is 90,000, just past it.
    lab_.server->setClockOffset(23 * 3600);
    QCOMPARE(pay(demo::admin, "day-old-0001").header("Idempotent-Replayed"), QByteArray("true"));
    QCOMPARE(payments(), before + 1);
    // A day and an hour later the key is forgotten: the same request is a new action.
    lab_.server->setClockOffset(25 * 3600);
    const HttpAnswer later = pay(demo::admin, "day-old-0001");
    // Set back before the checks, because a failing QCOMPARE returns at once and would leave the
    // shared server a day ahead for the later tests.
    lab_.server->setClockOffset(0);
    QCOMPARE(later.status, 200);
    QVERIFY(later.header("Idempotent-Replayed").isEmpty());
    QCOMPARE(payments(), before + 2);
    // Still one row: the new action took the place of the expired one.
    QCOMPARE(keysStored("day-old-0001"), 1);
}

void TestLabIdempotency::malformedKeyIsRefused_data()
{
    QTest::addColumn<QByteArray>("key");
    // Long but otherwise plain, so that the length alone is the reason for the refusal.
    QTest::newRow("too long") << QByteArray(256, 'k');
    QTest::newRow("a space") << QByteArray("two words");
    QTest::newRow("not ASCII") << QByteArray("kalit-\xc5\x9f");
}

void TestLabIdempotency::malformedKeyIsRefused()
{
    QFETCH(QByteArray, key);
    const int before = payments();
    QCOMPARE(pay(demo::admin, key).status, 400);
    // The key is checked before the payment is stored, although the rest of the request is valid.
    QCOMPARE(payments(), before);
}

void TestLabIdempotency::withoutAKeyEachRequestCounts()
{
    // A client that sends no key gets the old behaviour.
    const int before = payments();
    // A null array, so that pay() leaves the header out.
    QCOMPARE(pay(demo::admin, QByteArray()).status, 200);
    QCOMPARE(pay(demo::admin, QByteArray()).status, 200);
    QCOMPARE(payments(), before + 2);
}

void TestLabIdempotency::readsAndSignInAreLeftOut()
{
    // A GET with a key is just a GET.
    const QList<std::pair<QByteArray, QByteArray>> headers{{"Idempotency-Key", "read-0001"}};
    QCOMPARE(lab_.http->send("GET", QStringLiteral("/orders"), {}, {}, lab_.token(demo::admin), headers).status, 200);
    // The key of a read is not even stored, so a later request could still use it.
    QCOMPARE(keysStored("read-0001"), 0);
    // A key belongs to a user: a sign-in (no session yet) is not covered, and each one
    // opens a session of its own.
    const QList<std::pair<QByteArray, QByteArray>> signInKey{{"Idempotency-Key", "login-0001"}};
    const QByteArray body = R"({"username": "admin", "password": "admin123", "device": "windows"})";
    const HttpAnswer first = lab_.http->send("POST", QStringLiteral("/auth/login"), body, "application/json", {}, signInKey);
    const HttpAnswer second = lab_.http->send("POST", QStringLiteral("/auth/login"), body, "application/json", {}, signInKey);
    QCOMPARE(first.status, 200);
    QCOMPARE(second.status, 200);
    // A replayed sign-in would hand out the first token again; different tokens show that both
    // were carried out.
    QVERIFY(first.json.value(QStringLiteral("token")).toString() != second.json.value(QStringLiteral("token")).toString());
    QCOMPARE(keysStored("login-0001"), 0);
}

QTEST_MAIN(TestLabIdempotency)
#include "test_labserver_idempotency.moc"
