// Notifications on the lab server: a notice about an order reaches only those who may
// open that order, names the order only to them, and a queue notice leaves the workers
// who can no longer take the job.

#include "lab_fixture.h"

#include <QTest>

class TestLabNotifications : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void everyListedOrderOpensForItsReader_data();
    void everyListedOrderOpensForItsReader();
    void newDoctorSeesNoOtherDoctorsOrder();
    void newOrderIsAnnouncedOnlyToThoseWhoMaySeeIt();
    void queueNoticeLeavesWorkersOnceTheJobIsTaken();

private:
    QJsonArray notices(const QString &token);
    QList<qint64> noticesAbout(const QString &token, qint64 orderId);
    qint64 unread(const QString &token);
    qint64 newOrder(const QString &doctor, const QString &patient);
    LabFixture lab_;
};

void TestLabNotifications::initTestCase()
{
    QVERIFY(lab_.ok());
}

QJsonArray TestLabNotifications::notices(const QString &token)
{
    const HttpAnswer a = lab_.http->get(QStringLiteral("/notifications?limit=200"), token);
    return a.status == 200 ? a.json.value(QStringLiteral("notifications")).toArray() : QJsonArray();
}

QList<qint64> TestLabNotifications::noticesAbout(const QString &token, qint64 orderId)
{
    QList<qint64> ids;
    for (const QJsonValue &n : notices(token))
        if (n.toObject().value(QStringLiteral("order_id")).toInteger() == orderId)
            ids.append(n.toObject().value(QStringLiteral("id")).toInteger());
    return ids;
}

qint64 TestLabNotifications::unread(const QString &token)
{
    return lab_.http->get(QStringLiteral("/notifications/unread_count"), token).json.value(QStringLiteral("count")).toInteger(-1);
}

qint64 TestLabNotifications::newOrder(const QString &doctor, const QString &patient)
{
    const HttpAnswer created = lab_.http->post(QStringLiteral("/orders"),
                                               {{QStringLiteral("patient_name"), patient}, {QStringLiteral("upload_ids"), QJsonArray{}}},
                                               lab_.token(doctor));
    return created.status == 200 ? created.json.value(QStringLiteral("id")).toInteger() : 0;
}

void TestLabNotifications::everyListedOrderOpensForItsReader_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("role");
    for (const LabServer::DemoAccount &a : LabServer::demoAccounts())
        for (const QString &role : a.roles)
            QTest::newRow(qPrintable(a.username + QLatin1Char('/') + role)) << a.username << role;
}

void TestLabNotifications::everyListedOrderOpensForItsReader()
{
    QFETCH(QString, username);
    QFETCH(QString, role);
    const QString token = lab_.token(username, role);
    qint64 unreadListed = 0;
    for (const QJsonValue &v : notices(token)) {
        const QJsonObject n = v.toObject();
        unreadListed += n.value(QStringLiteral("unread")).toBool() ? 1 : 0;
        if (!n.contains(QStringLiteral("order_id"))) {
            QVERIFY(!n.contains(QStringLiteral("order_no")));
            QVERIFY(!n.contains(QStringLiteral("patient_name")));
            continue;
        }
        // The order a notice names is one its reader may open, and it is that order.
        const HttpAnswer order = lab_.http->get(QStringLiteral("/orders/%1").arg(n.value(QStringLiteral("order_id")).toInteger()), token);
        QVERIFY2(order.status == 200, qPrintable(n.value(QStringLiteral("order_no")).toString()));
        QCOMPARE(at(order.json, QStringLiteral("order.order_no")), n.value(QStringLiteral("order_no")));
        QCOMPARE(at(order.json, QStringLiteral("order.patient_name")), n.value(QStringLiteral("patient_name")));
    }
    // The unread count counts what the list shows, nothing hidden.
    QCOMPARE(unread(token), unreadListed);
}

void TestLabNotifications::newDoctorSeesNoOtherDoctorsOrder()
{
    const QJsonArray list = notices(lab_.token(demo::doctorNew));
    QVERIFY(!list.isEmpty()); // the shop and the lab's own notices are still there
    for (const QJsonValue &n : list) {
        QVERIFY(!n.toObject().contains(QStringLiteral("order_id")));
        QVERIFY(!n.toObject().contains(QStringLiteral("patient_name")));
    }
}

void TestLabNotifications::newOrderIsAnnouncedOnlyToThoseWhoMaySeeIt()
{
    const qint64 order = newOrder(demo::doctor, QStringLiteral("Maxfiy Bemor"));
    QVERIFY(order > 0);
    QCOMPARE(noticesAbout(lab_.token(demo::doctor), order).size(), 1);
    QCOMPARE(noticesAbout(lab_.token(demo::admin), order).size(), 1);
    QCOMPARE(noticesAbout(lab_.token(demo::worker), order).size(), 1); // the design queue
    for (const QString &other : {demo::doctor2, demo::doctorNew, demo::doctorNoTg}) {
        QVERIFY2(noticesAbout(lab_.token(other), order).isEmpty(), qPrintable(other));
        for (const QJsonValue &n : notices(lab_.token(other)))
            QVERIFY(n.toObject().value(QStringLiteral("patient_name")).toString() != QLatin1String("Maxfiy Bemor"));
    }
    // The doctor-and-administrator sees the administrators' notice in the administrator
    // role only: as a doctor that order is not theirs.
    QCOMPARE(noticesAbout(lab_.token(demo::dual, QStringLiteral("admin")), order).size(), 1);
    QVERIFY(noticesAbout(lab_.token(demo::dual, QStringLiteral("doctor")), order).isEmpty());

    // A file added to the order is announced to its doctor, not to others.
    const QString upload = lab_.upload(lab_.token(demo::admin), "skan", QStringLiteral("qo'shimcha.zip"),
                                       QStringLiteral("doktor_fayl"), order);
    QVERIFY(!upload.isEmpty());
    QCOMPARE(noticesAbout(lab_.token(demo::doctor), order).size(), 2);
    QVERIFY(noticesAbout(lab_.token(demo::doctor2), order).isEmpty());
}

void TestLabNotifications::queueNoticeLeavesWorkersOnceTheJobIsTaken()
{
    const qint64 order = newOrder(demo::doctor2, QStringLiteral("Navbat Bemor"));
    QVERIFY(order > 0);
    const QString first = lab_.token(demo::worker);
    const QString second = lab_.token(demo::worker2);
    QCOMPARE(noticesAbout(second, order).size(), 1);
    const qint64 secondUnread = unread(second);

    QCOMPARE(lab_.http->post(QStringLiteral("/orders/%1/take_design").arg(order), {}, first).status, 200);
    // The worker who took it keeps the notice; the other no longer has a job to open.
    QCOMPARE(noticesAbout(first, order).size(), 1);
    QVERIFY(noticesAbout(second, order).isEmpty());
    QCOMPARE(unread(second), secondUnread - 1);
    QCOMPARE(lab_.http->get(QStringLiteral("/orders/%1").arg(order), second).status, 404);
}

QTEST_MAIN(TestLabNotifications)
#include "test_labserver_notifications.moc"
