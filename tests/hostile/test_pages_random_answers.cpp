// Every page of the program against a server that answers nonsense.
//
// First the real answers: each page is opened against the stand-in lab server's demo
// data (through the test server, which fetches what the page asked for from the lab
// server and gives it on the page's next opening, until the page asks for nothing new).
// Then the renders: each opens one page as one role against answers made from those
// real ones by RandomAnswers, waits for it to settle (bounded), and checks that it did
// not stay on its spinner; in some renders it presses a visible button and answers or
// closes the dialog that opens. A page that settles only past the bound is reported; one
// still waiting 20 s later fails. A crash or a sanitizer report ends the program; a render
// that does not come back in time is reported with its seed by a watchdog.
//
// ZORVEL_RENDERS (how many), ZORVEL_SEED and ZORVEL_FIRST (the first render's index:
// a single render is replayed with ZORVEL_FIRST=i ZORVEL_RENDERS=1); ZORVEL_VERBOSE lists
// each render's requests, presses and dialogs.

#include "api.h"
#include "kit/form_dialog.h"
#include "kit/page_body.h"
#include "lab_server.h"
#include "page_window.h"
#include "random_answers.h"
#include "screens/orders/order.h"
#include "screens/orders/proposals.h"
#include "screens/shell/pages.h"
#include "test_env.h"
#include "test_server.h"
#include "widgets/busy_button.h"
#include "widgets/desk_table.h"
#include "widgets/list_card.h"
#include "widgets/spinner.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using hostile::RandomAnswers;

namespace {

struct PageCase {
    QString name;
    QStringList roles;
    std::function<QWidget *()> make;
};

// "GET /orders/#/files": ids in the path do not change what the answer looks like.
QString shapeKey(const QByteArray &method, const QString &path)
{
    static const QRegularExpression id(QStringLiteral("/(\\d+|[0-9a-fA-F-]{16,})(?=/|$)"));
    QString shape = path;
    shape.replace(id, QStringLiteral("/#"));
    return QString::fromLatin1(method) + QLatin1Char(' ') + shape;
}

qulonglong envNumber(const char *name, qulonglong fallback)
{
    bool ok = false;
    const qulonglong value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : fallback;
}

// What still waits, named ("spinner in OrderPage"): a spinner on screen, a page body
// still waiting for its first answer or a button still busy with its request. Empty
// once the page settled.
QString whatWaits(QWidget *root)
{
    const auto where = [](QWidget *w) {
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            if (!QByteArray(p->metaObject()->className()).startsWith('Q'))
                return QStringLiteral(" in ") + QString::fromLatin1(p->metaObject()->className());
        }
        return QString();
    };
    for (BusyButton *b : root->findChildren<BusyButton *>()) {
        if (b->isVisible() && b->isBusy())
            return QStringLiteral("busy button \"%1\"").arg(b->text()) + where(b);
    }
    for (Spinner *s : root->findChildren<Spinner *>()) {
        if (s->isVisible())
            return QStringLiteral("spinner") + where(s);
    }
    for (PageBody *b : root->findChildren<PageBody *>()) {
        if (b->isVisible() && b->view() == PageBody::View::Loading)
            return QStringLiteral("page body loading") + where(b);
    }
    return {};
}

bool waiting(QWidget *root)
{
    return !whatWaits(root).isEmpty();
}

// What a render left: nothing; a page that settled only past the bound, which a loaded
// machine or a 30 MB answer read under the sanitizers can make (reported, not failed);
// or a page stuck, which it is when it has not settled a further 20 s later.
struct Outcome {
    QString problem;
    bool stuck = false;
};

Outcome pastTheBound(QWidget *root, const QString &problem)
{
    const QString what = whatWaits(root);
    QElapsedTimer clock;
    clock.start();
    if (QTest::qWaitFor([&] { return !waiting(root); }, 20000))
        return {QStringLiteral("%1 (%2, settled %3 ms later)").arg(problem, what).arg(clock.elapsed()), false};
    return {QStringLiteral("%1 (%2, still after 20 s)").arg(problem, what), true};
}

// The running render, written out when a sanitizer ends the program.
char g_render[256] = "";

[[maybe_unused]] void tellRender()
{
    std::fprintf(stderr, "FATAL: during %s\n", g_render);
}

// Ends the program when a render does not come back: an endless loop or a wait that
// never ends shows as this message instead of a test time-out without a seed.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              while (!stop_) {
                  const auto beat = beat_;
                  if (wake_.wait_for(lock, limit, [&] { return stop_ || beat_ != beat; }))
                      continue;
                  std::fprintf(stderr, "FATAL: render did not come back: %s\n", what_.c_str());
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void beat(const QString &what)
    {
        {
            std::lock_guard lock(mutex_);
            ++beat_;
            what_ = what.toStdString();
        }
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    quint64 beat_ = 0;
    bool stop_ = false;
    std::string what_;
    std::thread thread_;
};

} // namespace

class TestPagesRandomAnswers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void unroutedRequestsReachTheCatchAll();
    void answersRepeatForTheirSeed();
    void deepNestingIsRefusedWhole();
    void everyPageUnderRandomAnswers();

private:
    QList<PageCase> cases() const;
    // Opens the page of `c` as `role` until it asks for nothing the lab server has not
    // answered yet.
    void capture(const PageCase &c, const QString &role);
    void fetchFromLab(const RecordedRequest &request, const QString &role);
    void signInAs(const QString &role);
    // One render; an empty problem when it went well.
    Outcome render(const PageCase &c, const QString &role, quint64 seed);
    void pressSomething(QWidget *root, RandomAnswers &random);
    void closeDialogs(RandomAnswers &random);
    QJsonValue sampleFor(const RecordedRequest &request) const;

    QTemporaryDir data_;
    QTemporaryDir downloads_;
    std::unique_ptr<LabServer> lab_;
    std::unique_ptr<TestServer> server_;
    QNetworkAccessManager nam_;
    QHash<QString, Reply> real_;       // "GET target" -> the lab server's answer
    QHash<QString, QJsonValue> shapes_; // shapeKey -> the largest JSON answer seen
    RandomAnswers *random_ = nullptr;   // the running render's answers
    QString signedInAs_;
    qint64 orderId_ = 0;
    qint64 proposalOrderId_ = 0;
};

void TestPagesRandomAnswers::initTestCase()
{
    // The offscreen platform's note on every dialog would bury the findings.
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (!message.contains(QLatin1String("propagateSizeHints")))
                previous(type, context, message);
        });
    testenv::init();
    ZorvelApp::applyTheme();
    Api::I().setDownloadFolder(downloads_.path());
    // No file is ever chosen: a page that asks for one gets a cancel.
    testenv::setFilePicker([](const QString &) { return QString(); });
    lab_ = std::make_unique<LabServer>(data_.path());
    QVERIFY(lab_->start());
    orderId_ = lab_->orderId(QStringLiteral("Z-1001"));
    proposalOrderId_ = lab_->queryValue(QStringLiteral("SELECT id FROM orders WHERE patient_name = ?"),
                                        {QStringLiteral("Rashidova Gulnora")})
                           .toLongLong();
    QVERIFY(orderId_ > 0 && proposalOrderId_ > 0);

    server_ = std::make_unique<TestServer>();
    testenv::reset(server_.get());
    server_->onOther([this](const RecordedRequest &request) {
        if (random_)
            return random_->answer(sampleFor(request));
        const QString key = QString::fromLatin1(request.method + ' ' + request.target);
        return real_.value(key, Reply::json(404, {{"error", "topilmadi"}}));
    });

    QElapsedTimer clock;
    clock.start();
    for (const PageCase &c : cases()) {
        for (const QString &role : c.roles)
            capture(c, role);
    }
    qInfo("real answers: %lld requests of %lld shapes, in %lld ms", qint64(real_.size()), qint64(shapes_.size()),
          clock.elapsed());
    QStringList keys = shapes_.keys();
    keys.sort();
    qInfo("shapes: %s", qPrintable(keys.join(QStringLiteral(", "))));
}

void TestPagesRandomAnswers::cleanupTestCase()
{
    random_ = nullptr;
    testenv::setFilePicker({});
    server_.reset();
    lab_.reset();
}

QList<PageCase> TestPagesRandomAnswers::cases() const
{
    const QStringList everyone{QStringLiteral("doctor"), QStringLiteral("worker"), QStringLiteral("admin")};
    QList<PageCase> list;
    for (const PageEntry &entry : pageTable()) {
        if (!entry.make)
            continue; // the menu: the shell builds it
        const PageId id = entry.id;
        list.append({entry.title, entry.roles.isEmpty() ? everyone : entry.roles, [id] { return buildPage(id); }});
    }
    const int order = int(orderId_);
    const int proposal = int(proposalOrderId_);
    list.append({QStringLiteral("Buyurtma"), everyone, [order] { return new OrderScreen(order); }});
    list.append({QStringLiteral("Takliflar"), {QStringLiteral("worker")}, [proposal] { return new ProposalScreen(proposal); }});
    return list;
}

QJsonValue TestPagesRandomAnswers::sampleFor(const RecordedRequest &request) const
{
    const auto it = shapes_.constFind(shapeKey(request.method, request.path));
    if (it != shapes_.constEnd())
        return *it;
    // What a changing request is usually answered with.
    return QJsonObject{{"ok", true}, {"id", 1}, {"message", "Saqlandi"}};
}

void TestPagesRandomAnswers::signInAs(const QString &role)
{
    if (Api::I().authed() && signedInAs_ == role && Api::I().role() == role)
        return;
    const bool both = role == QLatin1String("admin") || role == QLatin1String("superadmin");
    // Signing in is not under test: its time-outs are not scaled down, so a busy machine
    // cannot fail it.
    Api::I().setTimeScale(1.0);
    testenv::signIn(*server_, role, both ? QStringList{role, QStringLiteral("doctor")} : QStringList{role});
    Api::I().setTimeScale(0.001);
    signedInAs_ = role;
}

void TestPagesRandomAnswers::fetchFromLab(const RecordedRequest &request, const QString &role)
{
    static const QHash<QString, QString> users{{"superadmin", "superadmin"},
                                               {"admin", "admin"},
                                               {"doctor", "998901112233"},
                                               {"worker", "jasur"}};
    QNetworkRequest get(QUrl(lab_->siteUrl().toString() + QString::fromLatin1(request.target)));
    get.setRawHeader("Authorization", "Bearer " + lab_->issueToken(users.value(role), role).toUtf8());
    QNetworkReply *reply = nam_.get(get);
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    reply->deleteLater();
    real_.insert(QString::fromLatin1("GET " + request.target), Reply::raw(status ? status : 502, body, type));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (status != 200 || error.error != QJsonParseError::NoError)
        return;
    const QJsonValue value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    const QString key = shapeKey("GET", request.path);
    if (body.size() > RandomAnswers::write(shapes_.value(key)).size())
        shapes_.insert(key, value);
}

void TestPagesRandomAnswers::capture(const PageCase &c, const QString &role)
{
    signInAs(role);
    for (int round = 0; round < 4; ++round) {
        server_->clearRequests();
        {
            testenv::PageWindow window(1200, 820, c.make());
            QTest::qWaitFor([&] { return !waiting(window.window()); }, 1000);
            QTest::qWait(20); // what a first answer leads to
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bool asked = false;
        for (const RecordedRequest &request : server_->requests()) {
            if (request.method != "GET" || real_.contains(QString::fromLatin1("GET " + request.target)))
                continue;
            fetchFromLab(request, role);
            asked = true;
        }
        if (!asked)
            return;
    }
}

void TestPagesRandomAnswers::unroutedRequestsReachTheCatchAll()
{
    TestServer server;
    server.on("GET", "/known", Reply::json({{"route", true}}));
    server.onOther([](const RecordedRequest &request) { return Reply::json(418, {{"path", request.path}}); });
    QNetworkAccessManager nam;
    auto fetch = [&](const QString &path) {
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(server.baseUrl().toString() + path)));
        QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000);
        reply->deleteLater();
        return qMakePair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                         QJsonDocument::fromJson(reply->readAll()).object());
    };
    QCOMPARE(fetch("/known").second.value("route").toBool(), true);
    const auto other = fetch("/elsewhere/7");
    QCOMPARE(other.first, 418);
    QCOMPARE(other.second.value("path").toString(), "/elsewhere/7");
    server.onOther({});
    QCOMPARE(fetch("/elsewhere/7").first, 404);
}

void TestPagesRandomAnswers::answersRepeatForTheirSeed()
{
    const QJsonObject sample{{"orders", QJsonArray{QJsonObject{{"id", 1}, {"patient", "A"}, {"price", 100}}}}};
    for (quint64 seed : {1ull, 2ull, 99ull}) {
        RandomAnswers a(hostile::renderSeed(7, seed));
        RandomAnswers b(hostile::renderSeed(7, seed));
        for (int i = 0; i < 20; ++i) {
            const QByteArray text = a.mutatedText(sample);
            QCOMPARE(text, b.mutatedText(sample));
        }
    }
    // The odd tokens are written where QJsonDocument would not write them.
    QCOMPARE(RandomAnswers::write(QJsonArray{QStringLiteral("@@big@@"), QStringLiteral("@@lone@@")}),
             QByteArray("[9007199254740993,\"\\ud800\"]"));
}

void TestPagesRandomAnswers::deepNestingIsRefusedWhole()
{
    // The parser's own depth limit ends the read with an error, not with a crash.
    for (bool objects : {false, true}) {
        QJsonParseError error{};
        QJsonDocument::fromJson(RandomAnswers::nested(10000, objects), &error);
        QVERIFY(error.error != QJsonParseError::NoError);
    }
}

Outcome TestPagesRandomAnswers::render(const PageCase &c, const QString &role, quint64 seed)
{
    random_ = nullptr;
    signInAs(role);
    RandomAnswers random(seed);
    QElapsedTimer clock;
    clock.start();
    // Everything the page asks, /me included, gets a random answer.
    const auto randomOr = [this](const QJsonObject &real) {
        return [this, real](const RecordedRequest &) { return random_ ? random_->answer(real) : Reply::json(real); };
    };
    server_->on("GET", "/me", randomOr(testenv::meAnswer(role, {role}, QStringLiteral("Ali Valiyev"))));
    server_->on("GET", "/notifications/unread_count", randomOr(QJsonObject{{"count", 3}}));
    random_ = &random;
    Outcome outcome;
    {
        // Narrow windows show cards where wide ones show tables.
        static const int kWidths[] = {480, 860, 1280};
        testenv::PageWindow window(kWidths[random.below(3)], 820, c.make());
        if (!QTest::qWaitFor([&] { return !waiting(window.window()); }, 2000))
            outcome = pastTheBound(window.window(), QStringLiteral("stayed on its spinner"));
        else if (random.chance(0.35)) {
            pressSomething(window.window(), random);
            if (!QTest::qWaitFor([&] { return !waiting(window.window()); }, 2000))
                outcome = pastTheBound(window.window(), QStringLiteral("stayed busy after a press"));
        }
        closeDialogs(random);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    random_ = nullptr;
    if (qEnvironmentVariableIsSet("ZORVEL_VERBOSE")) {
        QStringList asked;
        for (const RecordedRequest &r : server_->requests())
            asked << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        qInfo("%s as %s, %lld ms: %s", qPrintable(c.name), qPrintable(role), clock.elapsed(),
              qPrintable(asked.join(QStringLiteral(", "))));
    }
    server_->clearRequests();
    signInAs(role); // a 401 or a random /me may have signed the page out
    return outcome;
}

void TestPagesRandomAnswers::pressSomething(QWidget *root, RandomAnswers &random)
{
    for (int presses = int(random.below(3)) + 1; presses > 0; --presses) {
        // Buttons, and the rows and cards that open a detail page.
        QList<QWidget *> targets;
        for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
            if (b->isVisible() && b->isEnabled())
                targets.append(b);
        }
        for (DeskTable *table : root->findChildren<DeskTable *>()) {
            for (int i = 0; table->isVisible() && i < qMin(table->rowCount(), 3); ++i) {
                if (QWidget *row = table->row(i); row && row->isVisible())
                    targets.append(row);
            }
        }
        for (ListCard *card : root->findChildren<ListCard *>()) {
            if (card->isVisible())
                targets.append(card);
        }
        if (targets.isEmpty())
            return;
        QWidget *target = targets.at(qsizetype(random.below(quint64(targets.size()))));
        if (qEnvironmentVariableIsSet("ZORVEL_VERBOSE")) {
            auto *b = qobject_cast<QAbstractButton *>(target);
            qInfo("press %s %s", target->metaObject()->className(), qPrintable(b ? b->text() + b->accessibleName() : QString()));
        }
        if (auto *b = qobject_cast<QAbstractButton *>(target))
            b->click();
        else
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, target->height() / 2));
        QTest::qWaitFor([] { return testenv::activeDialog() != nullptr; }, 50);
        closeDialogs(random);
    }
}

void TestPagesRandomAnswers::closeDialogs(RandomAnswers &random)
{
    for (int round = 0; round < 3; ++round) {
        auto *dialog = qobject_cast<QDialog *>(testenv::activeDialog());
        if (!dialog)
            return;
        QPointer<QDialog> open = dialog;
        if (qEnvironmentVariableIsSet("ZORVEL_VERBOSE"))
            qInfo("dialog %s %s", dialog->metaObject()->className(), qPrintable(dialog->windowTitle()));
        auto *form = qobject_cast<FormDialog *>(dialog);
        if (form && form->okButton() && form->okButton()->isEnabled() && random.chance(0.6)) {
            form->okButton()->click(); // the action's request gets a random answer too
            QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 300);
        }
        if (open && open->isVisible())
            open->reject();
        QCoreApplication::processEvents();
    }
}

void TestPagesRandomAnswers::everyPageUnderRandomAnswers()
{
    const quint64 renders = envNumber("ZORVEL_RENDERS", 300);
    const quint64 seed = envNumber("ZORVEL_SEED", 20261218);
    const quint64 first = envNumber("ZORVEL_FIRST", 0);
    const QList<PageCase> all = cases();
    Watchdog watchdog(std::chrono::seconds(60));
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(tellRender);
#endif
    QStringList problems;
    qsizetype late = 0;
    QElapsedTimer clock;
    clock.start();
    for (quint64 i = first; i < first + renders; ++i) {
        const PageCase &c = all.at(qsizetype(i % quint64(all.size())));
        const QString &role = c.roles.at(qsizetype((i / quint64(all.size())) % quint64(c.roles.size())));
        const QString what = QStringLiteral("render %1 of seed %2: %3 as %4").arg(i).arg(seed).arg(c.name, role);
        watchdog.beat(what);
        qstrncpy(g_render, qPrintable(what), sizeof g_render);
        const Outcome outcome = render(c, role, hostile::renderSeed(seed, i));
        if (!outcome.problem.isEmpty())
            qWarning("%s: %s", qPrintable(what), qPrintable(outcome.problem));
        if (outcome.stuck)
            problems.append(what + QStringLiteral(": ") + outcome.problem);
        else if (!outcome.problem.isEmpty())
            ++late;
        if ((i - first + 1) % 1000 == 0)
            qInfo("%llu renders in %lld s", i - first + 1, clock.elapsed() / 1000);
    }
    qInfo("%llu renders of %lld pages in %lld ms, %lld settled past the bound", renders, qint64(all.size()),
          clock.elapsed(), qint64(late));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 20).join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestPagesRandomAnswers)
#include "test_pages_random_answers.moc"
