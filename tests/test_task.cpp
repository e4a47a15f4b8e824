/*
 * Fixes the contract of Task and TaskSource: an outcome is delivered through the event loop, at
 * most once, and not at all when its context was destroyed or retired. The tests settle the
 * sources by hand, which lets them choose the exact order of settling, retiring and delivery.
 * Expected calls are awaited with QTRY, while calls that must not happen get a short wait to show
 * up in. A core event loop is enough, hence the guiless main.
 */
#include "core/task.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

class TestTask : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deliversThroughTheEventLoopOnce();
    void firstOutcomeWins();
    void settledBeforeThenStillDelivers();
    void destroyedContextDropsTheResult();
    void retiredContextDropsTheResult();
    void retiredParentDropsTheResult();
    void mapPassesFailuresThrough();
    void bothWaitsForTheSecondAndFailsWithTheFirstFailure();
};

void TestTask::deliversThroughTheEventLoopOnce()
{
    TaskSource<int> source;
    QObject context;
    int calls = 0;
    int seen = 0;
    // Both handlers count, so a failure delivered on top of the value would show up as a second
    // call.
    source.task().then(&context, [&](int v) { ++calls; seen = v; }, [&](const Failure &) { ++calls; });
    source.resolve(7);
    QCOMPARE(calls, 0); // never inside resolve
    QTRY_COMPARE(calls, 1);
    QCOMPARE(seen, 7);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
}

void TestTask::firstOutcomeWins()
{
    TaskSource<void> source;
    QObject context;
    QString outcome;
    // Outcomes are appended, not assigned: a second delivery would leave a text such as "lateok"
    // instead of "late".
    source.task().then(&context, [&] { outcome += QStringLiteral("ok"); },
                       [&](const Failure &f) { outcome += f.toString(); });
    source.reject(Failure::timeout(QStringLiteral("late")));
    source.resolve();
    source.reject(Failure::network(QStringLiteral("again")));
    QTRY_COMPARE(outcome, QStringLiteral("late"));
    QCoreApplication::processEvents();
    QCOMPARE(outcome, QStringLiteral("late"));
}

void TestTask::settledBeforeThenStillDelivers()
{
    QObject context;
    bool failed = false;
    // The task has failed before anyone listens, so the outcome has to be kept until then is
    // called.
    Task<int>::failed(Failure::server({500, {}})).then(&context, [](int) {}, [&](const Failure &f) {
        failed = f.isServer() && f.status() == 500;
    });
    QTRY_VERIFY(failed);
}

void TestTask::destroyedContextDropsTheResult()
{
    TaskSource<int> source;
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto context = std::make_unique<QObject>();
    bool called = false;
    source.task().then(context.get(), [&](int) { called = true; }, [&](const Failure &) { called = true; });
    source.resolve(1);
    context.reset(); // the page is gone before the event loop runs
    QTest::qWait(20);
    QVERIFY(!called);
}

void TestTask::retiredContextDropsTheResult()
{
    TaskSource<int> source;
    QObject page;
    bool called = false;
    source.task().then(&page, [&](int) { called = true; }, [&](const Failure &) { called = true; });
    // The page stays alive on the stack while the loop runs, so the result can be dropped only
    // because of the retiring, not because of a destroyed object.
    retire(&page);
    source.resolve(1);
    QTest::qWait(20);
    QVERIFY(!called);
}

void TestTask::retiredParentDropsTheResult()
{
    TaskSource<int> source;
    QObject page;
    // Only the parent is retired below, so the check has to look beyond the context to the objects
    // above it.
    auto *child = new QObject(&page);
    bool called = false;
    source.task().then(child, [&](int) { called = true; }, [&](const Failure &) { called = true; });
    source.resolve(1);
    retire(&page); // after the result was posted, before it is delivered
    QTest::qWait(20);
    QVERIFY(!called);
}

void TestTask::mapPassesFailuresThrough()
{
    QObject context;
    TaskSource<int> ok;
    TaskSource<int> bad;
    QString seen;
    ok.task().map<QString>(&context, [](int v) { return QString::number(v * 2); })
        .then(&context, [&](const QString &s) { seen += s; }, [&](const Failure &) { seen += QStringLiteral("?"); });
    // The mapping function has no value to work on here, so the failure has to pass by it and
    // arrive unchanged.
    bad.task().map<QString>(&context, [](int v) { return QString::number(v); })
        .then(&context, [&](const QString &) { seen += QStringLiteral("!"); }, [&](const Failure &f) { seen += f.toString(); });
    ok.resolve(21);
    bad.reject(Failure::file(QStringLiteral("x")));
    // 21 doubled gives "42" and the failure gives "x", three characters in all. Their order is
    // left open, so each part is looked for on its own. A "?" or "!" would mean that the wrong
    // handler ran.
    QTRY_COMPARE(seen.size(), 3);
    QVERIFY(seen.contains(QStringLiteral("42")));
    QVERIFY(seen.contains(QStringLiteral("x")));
}

void TestTask::bothWaitsForTheSecondAndFailsWithTheFirstFailure()
{
    QObject context;
    TaskSource<int> a;
    TaskSource<QString> b;
    std::optional<std::pair<int, QString>> both;
    whenBoth(&context, a.task(), b.task()).then(&context, [&](const std::pair<int, QString> &p) { both = p; },
                                                [](const Failure &) { QFAIL("no failure expected"); });
    b.resolve(QStringLiteral("ikki")); // the second comes first
    QTest::qWait(10);
    QVERIFY(!both);
    a.resolve(1);
    QTRY_VERIFY(both);
    // The pair follows the order of the arguments, not the order in which the tasks were settled.
    QCOMPARE(both->first, 1);
    QCOMPARE(both->second, QStringLiteral("ikki"));

    TaskSource<int> slow;
    TaskSource<int> refused;
    QString outcome;
    whenBoth(&context, slow.task(), refused.task())
        .then(&context, [&](const std::pair<int, int> &) { outcome += QStringLiteral("ok"); },
              [&](const Failure &f) { outcome += f.toString(); });
    refused.reject(Failure::network(QStringLiteral("uzildi")));
    QTRY_COMPARE(outcome, QStringLiteral("uzildi")); // without waiting for the other
    slow.resolve(2);
    QTest::qWait(10);
    // The late value must not add "ok" after the failure has already been delivered.
    QCOMPARE(outcome, QStringLiteral("uzildi"));
}

QTEST_GUILESS_MAIN(TestTask)
#include "test_task.moc"
