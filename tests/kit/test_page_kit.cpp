/*
 * Runs a small page against a scripted test server and checks what its user sees while it loads,
 * fails, retries, posts an action or is closed. KitPage starts loading as soon as it is built; its
 * PageLoad drives the PageBody, and its PageAction reloads through the same load(). A test of the
 * page therefore scripts the replies first, builds the page, and waits with the QTRY_ macros for a
 * request or a view before its next step. Where the order of answers matters, a ReplyGate holds a
 * reply until the test releases it. The server is made anew for each run, so replies and request
 * counts do not carry over.
 */
#include "api.h"
#include "kit/page_action.h"
#include "kit/page_body.h"
#include "kit/page_load.h"
#include "page_window.h"
#include "screens/shell/login.h"
#include "test_env.h"
#include "test_server.h"
#include "net/transport.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

using namespace testenv;
using namespace std::chrono_literals;

// Both types are columns in the data tables below, which QTest stores as QVariant. The macro has
// to stand at global scope, outside the namespace.
Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(ActionSpec::AfterRefusal)

namespace {

// The smallest page on the kit: loads "/thing", shows its "name", and has one action
// that posts "/thing/act" and reloads.
class KitPage : public QWidget {
public:
    // The load starts in the constructor body, so the server's replies must be registered before a
    // page is built. The action gets load() as its way to reload, which makes its reloads count in
    // `loads` too.
    explicit KitPage(LoadPolicy policy, bool actionSignsOut = true)
        : load_(this, nullptr, policy),
          action_(this, [this] { return load(); }, [this](bool busy) { busyChanges << busy; }, actionSignsOut)
    {
        auto *layout = new QVBoxLayout(this);
        body_ = new PageBody(this);
        body_->setRetry([this] { load(); });
        name_ = new QLabel;
        body_->setContent(name_);
        layout->addWidget(body_);
        // Comes before the first load(), so that the load has a body on which to show its state.
        load_.setBody(body_);
        firstLoad = load();
    }

    Task<void> load()
    {
        // Counts loads begun, not answers received: a load that fails or is overtaken by a newer
        // one counts as well.
        ++loads;
        return load_.start(Api::I().transport().get(QStringLiteral("/thing")), [this](const QJsonObject &answer) {
            name_->setText(answer.value(QLatin1String("name")).toString());
        });
    }

    // "/thing" and then "/more", "/thing" shown as soon as it comes.
    Task<void> loadInTurn()
    {
        ++loads;
        // The second request is made by a function, not passed ready-made, so "/more" is asked for
        // only once "/thing" has answered. The third argument shows the first answer at once; the
        // fourth runs when both are there.
        return load_.startInTurn<QJsonObject, QJsonObject>(
            Api::I().transport().get(QStringLiteral("/thing")),
            [](const QJsonObject &) { return Api::I().transport().get(QStringLiteral("/more")); },
            [this](const QJsonObject &thing) { name_->setText(thing.value(QLatin1String("name")).toString()); },
            [this](const QJsonObject &, const QJsonObject &more) { more_ = more.value(QLatin1String("name")).toString(); });
    }

    void act(ActionSpec::AfterRefusal afterRefusal = ActionSpec::AfterRefusal::Reload)
    {
        // The request is also a function: a run that is turned down because one is already busy
        // never posts anything.
        action_.run({.request = [] { return Api::I().transport().post(QStringLiteral("/thing/act"), JsonBody{}); },
                     .success = QStringLiteral("Bajarildi"),
                     .afterRefusal = afterRefusal});
    }

    PageBody *body() const { return body_; }
    QString shown() const { return name_->text(); }
    QString more() const { return more_; }

    int loads = 0;
    // Each change of the action's busy state in order; one complete run leaves {true, false}.
    QList<bool> busyChanges;
    // Kept so that a test can wait for the load the constructor began; empty until the constructor
    // body sets it.
    std::optional<Task<void>> firstLoad;

private:
    PageLoad load_;
    PageAction action_;
    PageBody *body_;
    QLabel *name_;
    QString more_;
};

QJsonObject named(const QString &name)
{
    return QJsonObject{{"name", name}};
}

} // namespace

// QTest calls init() and cleanup() around each row of a _data table, not just around each test
// function, so every row has its own server.
class TestPageKit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void viewPrecedence_data();
    void viewPrecedence();
    void failureTexts_data();
    void failureTexts();
    void unauthorized_data();
    void unauthorized();
    void staleAnswerIsDropped();
    void errorShowsOverOlderContentUntilRetried_data();
    void errorShowsOverOlderContentUntilRetried();
    void actions_data();
    void actions();
    void pageClosedMidLoad();
    void answersInTurn_data();
    void answersInTurn();
    void answersInTurnOfAnOlderLoadAreDropped();

private:
    KitPage *show(LoadPolicy policy = {}, bool actionSignsOut = true);

    // Declared before host_, so it is destroyed after it, the same order as in cleanup().
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<PageWindow> host_;
};

// The unqualified init() is the member function, which hides testenv::init(); the second call
// needs its namespace. QTest runs init() again before the first test, which replaces the server
// made here.
void TestPageKit::initTestCase()
{
    init();
    testenv::init();
}

void TestPageKit::init()
{
    server_ = std::make_unique<TestServer>();
    reset(server_.get());
    // Shortens waits to a hundredth. The rows with Reply::hang() depend on it: the 60 s time-out
    // they name becomes 0.6 s, well inside the 5 s that QTRY_COMPARE waits by default.
    Api::I().setTimeScale(0.01);
    signIn(*server_, QStringLiteral("admin"));
}

void TestPageKit::cleanup()
{
    // The window goes first, so that no page of the test outlives the server it talks to.
    host_.reset();
    server_.reset();
}

// The returned pointer is for use within the test only: the window is kept in host_, which
// cleanup() destroys and a second call replaces.
KitPage *TestPageKit::show(LoadPolicy policy, bool actionSignsOut)
{
    auto *page = new KitPage(policy, actionSignsOut);
    host_ = std::make_unique<PageWindow>(900, 700, page);
    return page;
}

// The rows fix an order: a failure wins over everything, then a missing answer means Loading, and
// only an answer without a failure is judged as Empty or Content.
void TestPageKit::viewPrecedence_data()
{
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("empty");
    // Views travel as int, which QTest can store and print without a metatype for the enum.
    QTest::addColumn<int>("view");
    using V = PageBody::View;
    QTest::newRow("before the first answer") << false << false << false << int(V::Loading);
    QTest::newRow("error before any answer") << true << false << false << int(V::Error);
    QTest::newRow("error over older content") << true << true << false << int(V::Error);
    QTest::newRow("error over an empty answer") << true << true << true << int(V::Error);
    QTest::newRow("content") << false << true << false << int(V::Content);
    QTest::newRow("empty") << false << true << true << int(V::Empty);
}

void TestPageKit::viewPrecedence()
{
    QFETCH(bool, failed);
    QFETCH(bool, answered);
    QFETCH(bool, empty);
    QFETCH(int, view);
    QCOMPARE(int(PageBody::viewFor(failed, answered, empty)), view);
}

void TestPageKit::failureTexts_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("ownWords");
    // The rows stream plain string literals; QTest stores a const char * as a QString, which
    // matches this column.
    QTest::addColumn<QString>("text");
    QTest::newRow("server message") << Reply::json(409, {{"error", "Band"}}) << false << "Band";
    // With no "error" in the body, the text falls back on the status code.
    QTest::newRow("server without a message") << Reply::json(500, {}) << false << "Xatolik (500)";
    QTest::newRow("server text that is no JSON") << Reply::raw(502, "<html>") << false
                                                 << "Server javobi tushunarsiz (502)";
    QTest::newRow("no connection: fixed text") << Reply::drop() << false << "Aloqa xatosi";
    QTest::newRow("time-out: fixed text") << Reply::hang() << false << "Aloqa xatosi";
    QTest::newRow("time-out: own words") << Reply::hang() << true << "Xatolik: Javob kutish vaqti tugadi (60 s)";
}

void TestPageKit::failureTexts()
{
    QFETCH(Reply, reply);
    QFETCH(bool, ownWords);
    QFETCH(QString, text);
    server_->on("GET", "/thing", reply);
    LoadPolicy policy;
    // offlineText is the fixed text for a failed connection. Without it the failure's own words
    // are shown, after "Xatolik: ".
    if (ownWords)
        policy.offlineText.reset();
    KitPage *page = show(policy);
    QTRY_COMPARE(int(page->body()->view()), int(PageBody::View::Error));
    QCOMPARE(page->body()->errorText(), text);
    QVERIFY(showsText(page, text));
    QVERIFY(button(page, "Qayta urinish"));
}

void TestPageKit::unauthorized_data()
{
    QTest::addColumn<bool>("signOut");
    QTest::newRow("signs out") << true;
    QTest::newRow("a message like any other") << false;
}

void TestPageKit::unauthorized()
{
    QFETCH(bool, signOut);
    server_->on("GET", "/thing", Reply::json(401, {{"error", "Sessiya tugagan"}}));
    KitPage *page = show(LoadPolicy{.signOutOn401 = signOut});
    // Copied out of the page, because signing out replaces the page and `page` may then no longer
    // be used.
    const Task<void> firstLoad = *page->firstLoad;
    Navigator *nav = host_->nav();
    if (signOut) {
        QTRY_VERIFY(qobject_cast<LoginScreen *>(nav->top()));
        // The login screen is the only page left, so there is no way back to the page that was
        // signed out.
        QCOMPARE(nav->depth(), 1);
        QVERIFY(!Api::I().authed());
        // Whoever waits for the load (a pull-to-refresh) is not left waiting.
        const auto waited = testenv::await(firstLoad, 1000);
        // Either outcome will do, success or failure. Only the test environment's own text for a
        // task still open after 1000 ms fails the check.
        QVERIFY(waited.ok() || waited.failure->toString() != QStringLiteral("test: the task did not settle"));
    } else {
        QTRY_COMPARE(page->body()->errorText(), QStringLiteral("Sessiya tugagan"));
        QVERIFY(Api::I().authed());
        QCOMPARE(nav->top(), page);
    }
}

void TestPageKit::staleAnswerIsDropped()
{
    // The first load's answer comes after the second's: only the second shows.
    auto first = std::make_shared<ReplyGate>();
    // Replies are handed out in the order of the requests: the first gets "eski" and waits at the
    // gate, the second gets "yangi" at once.
    server_->onSequence("GET", "/thing", {Reply::json(named("eski")).heldBy(first), Reply::json(named("yangi"))});
    KitPage *page = show();
    // The first request must have reached the server before the second load starts, or the two
    // could swap replies.
    QTRY_COMPARE(server_->count("GET", "/thing"), 1);
    page->load();
    QTRY_COMPARE(page->shown(), QStringLiteral("yangi"));
    first->release();
    // Nothing is expected to change, so there is no condition to wait for; the pause gives the
    // late answer time to arrive and do harm.
    QTest::qWait(100);
    QCOMPARE(page->shown(), QStringLiteral("yangi"));
    QCOMPARE(int(page->body()->view()), int(PageBody::View::Content));
}

void TestPageKit::errorShowsOverOlderContentUntilRetried_data()
{
    QTest::addColumn<bool>("clearErrorOnStart");
    QTest::addColumn<int>("viewWhileRetrying");
    QTest::newRow("error kept until the answer") << false << int(PageBody::View::Error);
    // Content and not Loading, because an earlier load has already answered: with the error gone,
    // viewFor(false, true, false) gives Content.
    QTest::newRow("error cleared when the load starts") << true << int(PageBody::View::Content);
}

void TestPageKit::errorShowsOverOlderContentUntilRetried()
{
    QFETCH(bool, clearErrorOnStart);
    QFETCH(int, viewWhileRetrying);
    auto retried = std::make_shared<ReplyGate>();
    server_->onSequence("GET", "/thing", {Reply::json(named("bir")), Reply::json(500, {{"error", "Buzildi"}}),
                                          Reply::json(named("ikki")).heldBy(retried)});
    KitPage *page = show(LoadPolicy{.clearErrorOnStart = clearErrorOnStart});
    QTRY_COMPARE(page->shown(), QStringLiteral("bir"));
    page->load();
    QTRY_COMPARE(int(page->body()->view()), int(PageBody::View::Error));
    QCOMPARE(page->body()->errorText(), QStringLiteral("Buzildi"));
    QAbstractButton *retry = button(page, "Qayta urinish");
    retry->click();
    // The third request is out but its reply is held, so the state between the press and the
    // answer stays still for the checks below.
    QTRY_COMPARE(server_->count("GET", "/thing"), 3);
    QCOMPARE(int(page->body()->view()), viewWhileRetrying);
    QVERIFY2(!retry->isEnabled(), "pressed once, it waits for the answer");
    QCOMPARE(page->shown(), QStringLiteral("bir"));
    retried->release();
    QTRY_COMPARE(page->shown(), QStringLiteral("ikki"));
    QCOMPARE(int(page->body()->view()), int(PageBody::View::Content));
    QVERIFY(!page->body()->failed());
}

void TestPageKit::actions_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("signsOut");
    // Empty means the wording is not fixed, and actions() then checks only how the message begins.
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reloads");
    QTest::addColumn<ActionSpec::AfterRefusal>("afterRefusal");
    using enum ActionSpec::AfterRefusal;
    QTest::newRow("done") << Reply::json({{"ok", true}}) << true << "Bajarildi" << true << Reload;
    QTest::newRow("done, typed edits or not") << Reply::json({{"ok", true}}) << true << "Bajarildi" << true
                                              << MessageOnly;
    // This row and the next get the same 409 and differ only in afterRefusal, which alone decides
    // whether the page reloads.
    QTest::newRow("refused: the server's state again") << Reply::json(409, {{"error", "Allaqachon bajarilgan"}})
                                                       << true << "Allaqachon bajarilgan" << true << Reload;
    QTest::newRow("refused: typed edits kept") << Reply::json(409, {{"error", "Allaqachon bajarilgan"}}) << true
                                               << "Allaqachon bajarilgan" << false << MessageOnly;
    QTest::newRow("401 kept as a message") << Reply::json(401, {{"error", "Sessiya tugagan"}}) << false
                                           << "Sessiya tugagan" << true << Reload;
    // Asks for Reload and still expects none: a reload after a refusal needs a server that
    // answered.
    QTest::newRow("no connection: nothing to reload") << Reply::drop() << true << "" << false << Reload;
}

void TestPageKit::actions()
{
    QFETCH(Reply, reply);
    QFETCH(bool, signsOut);
    QFETCH(QString, message);
    QFETCH(bool, reloads);
    QFETCH(ActionSpec::AfterRefusal, afterRefusal);
    server_->on("GET", "/thing", Reply::json(named("bir")));
    server_->on("POST", "/thing/act", reply);
    KitPage *page = show({}, signsOut);
    // Waits for the constructor's load, so that `loads` stands at 1 before the action begins.
    QTRY_COMPARE(page->shown(), QStringLiteral("bir"));
    page->act(afterRefusal);
    page->act(afterRefusal); // a second press while busy sends nothing
    // Also the sign that the action has ended. A second run that got through would have added
    // another pair to the list.
    QTRY_COMPARE(page->busyChanges, (QList<bool>{true, false}));
    QCOMPARE(server_->count("POST", "/thing/act"), 1);
    // 2 is the first load plus the reload. It is read right after busy turned false, so the reload
    // must have begun by then.
    QCOMPARE(page->loads, reloads ? 2 : 1);
    if (!message.isEmpty())
        QCOMPARE(host_->snackText(), message);
    else
        QVERIFY(host_->snackText().startsWith(QStringLiteral("Xatolik: ")));
    QVERIFY(Api::I().authed());
}

void TestPageKit::pageClosedMidLoad()
{
    auto gate = std::make_shared<ReplyGate>();
    server_->on("GET", "/thing", Reply::json(named("kech")).heldBy(gate));
    // Does without show(): the page is opened in a window of the test's own, so that closing it
    // can be followed through host.closed().
    auto *page = new KitPage({});
    PageWindow host(900, 700);
    host.open(page, 600);
    QTRY_COMPARE(server_->count("GET", "/thing"), 1);
    // Becomes null if closing deletes the page, so the last check reads the label only while the
    // page still exists.
    QPointer<KitPage> alive(page);
    closePage(page, false);
    QTRY_VERIFY(host.closed());
    gate->release();
    QTest::qWait(100);
    QVERIFY(!alive || alive->shown().isEmpty()); // the late answer reached nothing
}

void TestPageKit::answersInTurn_data()
{
    QTest::addColumn<Reply>("second");
    QTest::addColumn<int>("viewAfter");
    QTest::addColumn<QString>("moreAfter");
    QTest::newRow("second answered") << Reply::json(named("yana")) << int(PageBody::View::Content) << "yana";
    // The load ends in Error although its first answer was shown, and more() stays empty because
    // the last callback never ran.
    QTest::newRow("second refused") << Reply::json(500, {{"error", "Buzildi"}}) << int(PageBody::View::Error) << "";
}

void TestPageKit::answersInTurn()
{
    // The first answer shows while the second is on its way; the load ends with the second.
    QFETCH(Reply, second);
    QFETCH(int, viewAfter);
    QFETCH(QString, moreAfter);
    auto gate = std::make_shared<ReplyGate>();
    server_->on("GET", "/thing", Reply::json(named("bir")));
    server_->on("GET", "/more", second.heldBy(gate));
    KitPage *page = show();
    QTRY_COMPARE(server_->count("GET", "/thing"), 1);
    const Task<void> inTurn = page->loadInTurn();
    // "/more" is requested only after "/thing" has answered, so a count of 1 shows that the first
    // half of this load is done.
    QTRY_COMPARE(server_->count("GET", "/more"), 1);
    QTRY_COMPARE(page->shown(), QStringLiteral("bir"));
    QCOMPARE(int(page->body()->view()), int(PageBody::View::Content));
    QVERIFY2(page->body()->isLoading(), "the load has not ended while the second answer is out");
    gate->release();
    // Holds for the refused row too: the task settles without a failure of its own, and the 500
    // shows up in the body instead.
    QVERIFY(testenv::await(inTurn).ok());
    QCOMPARE(int(page->body()->view()), viewAfter);
    QCOMPARE(page->more(), moreAfter);
    if (viewAfter == int(PageBody::View::Error))
        QCOMPARE(page->body()->errorText(), QStringLiteral("Buzildi"));
}

void TestPageKit::answersInTurnOfAnOlderLoadAreDropped()
{
    // A first answer that comes after a newer load has begun shows nothing.
    auto older = std::make_shared<ReplyGate>();
    // In order of request: the constructor's load gets "bir", the older loadInTurn() the held
    // "eski", the newer one "yangi".
    server_->onSequence("GET", "/thing", {Reply::json(named("bir")), Reply::json(named("eski")).heldBy(older),
                                          Reply::json(named("yangi"))});
    server_->on("GET", "/more", Reply::json(named("yana")));
    KitPage *page = show();
    QTRY_COMPARE(page->shown(), QStringLiteral("bir"));
    page->loadInTurn();
    // Makes sure the older load has taken the held reply before the newer one asks.
    QTRY_COMPARE(server_->count("GET", "/thing"), 2);
    QVERIFY(testenv::await(page->loadInTurn()).ok());
    QCOMPARE(page->shown(), QStringLiteral("yangi"));
    older->release();
    QTest::qWait(100);
    QCOMPARE(page->shown(), QStringLiteral("yangi"));
    // The one request belongs to the newer load. The older load's first answer was dropped before
    // its function for the second request was called.
    QCOMPARE(server_->count("GET", "/more"), 1); // none asked for the older load
}

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPageKit)
#include "test_page_kit.moc"
