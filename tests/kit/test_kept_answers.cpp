// Answers kept for reading without the lab: sealed on disk per server and user, never
// opened when changed or foreign, shown under the offline bar with the page's actions
// off, and gone on sign-out and 401.

#include "api.h"
#include "core/sealed_box.h"
#include "core/secret_store.h"
#include "kit/form_dialog.h"
#include "kit/kept_mark.h"
#include "kit/page_action.h"
#include "kit/page_body.h"
#include "kit/page_load.h"
#include "net/answer_keeper.h"
#include "page_window.h"
#include "test_env.h"
#include "test_server.h"

#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace testenv;

namespace {

const QUrl kServer(QStringLiteral("https://lab.example/api/v1"));
const QString kPath = QStringLiteral("/orders/7");
// At 50 bytes it is clearly longer than the "{}" kept beside it, which is how its file is found
// later. Its words "patient" and "Aliyev" are what the disk is searched for.
const QByteArray kBody = R"({"id":7,"patient":"Aliyev Vali","status":"tayyor"})";

// Turns both a failed recall and a missing entry into nullopt, so a caller sees only whether an
// answer came back.
std::optional<AnswerKeeper::Kept> recall(AnswerKeeper &keeper, const QString &path = kPath)
{
    auto outcome = await(keeper.recall(path));
    return outcome.ok() ? *outcome.value : std::nullopt;
}

// Full paths in no promised order. A folder that does not exist gives an empty list, the same as
// an empty one.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    return files;
}

// The smallest page on the kit: loads "/thing", shows its "name", and has one action.
class KeptPage : public QWidget {
public:
    // act_ is not set yet when action_ is built; the busy callback reads it through this only when
    // it is called, after the constructor has made the button.
    KeptPage() : load_(this), action_(this, [this] { return load(); }, [this](bool busy) { act_->setEnabled(!busy); })
    {
        auto *layout = new QVBoxLayout(this);
        body_ = new PageBody(this);
        body_->setRetry([this] { load(); });
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        name_ = new QLabel;
        act_ = new QPushButton(QStringLiteral("Bajarish"));
        // Its own tool tip, so a test can see it replaced while the page shows a kept answer and
        // given back afterwards.
        act_->setToolTip(QStringLiteral("Ishni bajaradi"));
        QObject::connect(act_, &QPushButton::clicked, this, [this] {
            action_.run({.request = [] { return Api::I().transport().post(QStringLiteral("/thing/act"), JsonBody{}); }});
        });
        column->addWidget(name_);
        column->addWidget(act_);
        body_->setContent(content);
        layout->addWidget(body_);
        // The load reports through the body, so the body has to be set before the first load
        // starts.
        load_.setBody(body_);
        load();
    }

    // Fresh and kept answers come through the same handler, so the page has no separate path for
    // reading offline.
    Task<void> load()
    {
        return load_.start(Api::I().transport().get(QStringLiteral("/thing")),
                           [this](const QJsonObject &answer) { name_->setText(answer.value("name").toString()); });
    }

    PageBody *body_;
    QLabel *name_;
    QPushButton *act_;
    // Both members are destroyed before the QWidget base deletes the children, so neither outlives
    // the body and button it works with.
    PageLoad load_;
    PageAction action_;
};

} // namespace

// There is no init() or cleanup() per row: each test makes its own server or temporary folder, and
// those that use Api::I() reset it to their server first.
class TestKeptAnswers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    void sealing_data();
    void sealing();
    void entriesThatDoNotOpen_data();
    void entriesThatDoNotOpen();
    void sizeBound();
    void noPlainAnswerOnDisk();

    void pageShowsKeptAnswerWhenTheLabIsGone_data();
    void pageShowsKeptAnswerWhenTheLabIsGone();
    void refusalsAreNotCoveredByKeptAnswers_data();
    void refusalsAreNotCoveredByKeptAnswers();
    void signOutAndUnauthorizedForget_data();
    void signOutAndUnauthorizedForget();
    void noCredentialStoreKeepsNothing();
};

void TestKeptAnswers::sealing_data()
{
    QTest::addColumn<QByteArray>("plain");
    // Must open to a present but empty value, which is not the same as the nullopt of a box that
    // does not open.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("an answer") << kBody;
    QTest::newRow("a megabyte") << QByteArray(1 << 20, 'x');
}

void TestKeptAnswers::sealing()
{
    QFETCH(QByteArray, plain);
    const QByteArray key = SealedBox::newKey();
    // The third argument is not secret but belongs to the box: opening needs the same key and the
    // same bound text.
    const QByteArray box = SealedBox::seal(key, plain, "bound");
    QCOMPARE(SealedBox::open(key, box, "bound"), std::optional<QByteArray>(plain));
    QVERIFY(SealedBox::seal(key, plain, "bound") != box); // a fresh nonce each time
    QVERIFY(!SealedBox::open(key, box, "other"));
    QVERIFY(!SealedBox::open(SealedBox::newKey(), box, "bound"));
    QVERIFY(!SealedBox::open(key, box.left(box.size() - 1), "bound"));
    // A key that does not fit gives an empty box. An empty plain text does not, as two seals of it
    // differ above.
    QVERIFY(SealedBox::seal("short key", plain, "bound").isEmpty());
}

void TestKeptAnswers::entriesThatDoNotOpen_data()
{
    // What happens to the one kept entry before it is asked for again.
    QTest::addColumn<QString>("change");
    // "user" and "server" only change who asks. "move" also puts the file where the new owner
    // looks, so there the contents have to be refused, not just missed.
    QTest::newRow("kept as it was") << "none";
    QTest::newRow("a flipped bit") << "flip";
    QTest::newRow("cut short") << "truncate";
    QTest::newRow("another user asks") << "user";
    QTest::newRow("another server asks") << "server";
    QTest::newRow("another key") << "key";
    QTest::newRow("moved to another address") << "path";
    QTest::newRow("moved to another user's folder") << "move";
}

void TestKeptAnswers::entriesThatDoNotOpen()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    AnswerKeeper keeper(dir.path());
    // The user, server and move rows go on with this same key, so what stops them is the owner and
    // not a key that does not fit.
    const QByteArray key = SealedBox::newKey();
    keeper.setOwner(kServer, QStringLiteral("doctor"), key);
    keeper.keep(kPath, kBody);
    // A second entry, whose file name the "path" row needs as the place to put the first one's
    // bytes.
    keeper.keep(QStringLiteral("/orders/8"), "{}");
    // Keeping does not finish on the spot; the files can be counted on only after flushed().
    QVERIFY(await(keeper.flushed()).ok());
    const QString folder = dir.filePath(AnswerKeeper::ownerFolderName(kServer, QStringLiteral("doctor")));
    const QStringList files = filesUnder(folder);
    QCOMPARE(files.size(), 2);

    QString entry;
    // Sealing adds 40 bytes, so the files are about 90 bytes for kBody and 42 for "{}", and 60
    // tells them apart whatever order they were listed in.
    for (const QString &file : files)
        if (QFileInfo(file).size() > 60)
            entry = file;
    QVERIFY(!entry.isEmpty());
    QFile f(entry);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // XOR with a single bit always changes the byte, here one in the middle of the file.
    if (change == "flip")
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x04);
    if (change == "truncate")
        bytes.chop(5);
    // Every row rewrites the file, so "none" also shows that rewriting alone spoils nothing.
    // Emptying it first drops the old tail, without which the shortened bytes would still be
    // followed by the last five.
    f.resize(0);
    f.write(bytes);
    f.close();
    QString asked = kPath;
    if (change == "user")
        keeper.setOwner(kServer, QStringLiteral("other"), key);
    if (change == "server")
        keeper.setOwner(QUrl(QStringLiteral("https://other.example/api/v1")), QStringLiteral("doctor"), key);
    if (change == "key")
        keeper.setOwner(kServer, QStringLiteral("doctor"), SealedBox::newKey());
    if (change == "path") { // the bytes of /orders/7 put where /orders/8's entry was
        const QString other = files.at(0) == entry ? files.at(1) : files.at(0);
        // QFile::rename does not replace an existing file, so the target has to go first.
        QFile::remove(other);
        QVERIFY(QFile::rename(entry, other));
        asked = QStringLiteral("/orders/8");
    }
    if (change == "move") {
        const QString foreign = dir.filePath(AnswerKeeper::ownerFolderName(kServer, QStringLiteral("other")));
        // QFile::copy does not create folders, and nothing has been kept for this owner yet.
        QDir().mkpath(foreign);
        QVERIFY(QFile::copy(entry, foreign + "/" + QFileInfo(entry).fileName()));
        QFile::remove(entry);
        keeper.setOwner(kServer, QStringLiteral("other"), key);
    }

    const auto kept = recall(keeper, asked);
    if (change == "none") {
        QVERIFY(kept);
        QCOMPARE(kept->body, kBody);
        QVERIFY(qAbs(kept->savedAt.secsTo(QDateTime::currentDateTime())) < 60);
        return;
    }
    QVERIFY(!kept);
    // An entry that was found but did not open is deleted. The file to check is the one that was
    // asked for: the entry itself, or for "path" the other name, since the entry was renamed to
    // it. The remaining rows make no claim about files.
    if (change == "flip" || change == "truncate" || change == "key" || change == "path")
        QVERIFY(!QFile::exists(asked == kPath ? entry : files.at(0) == entry ? files.at(1) : files.at(0)));
}

void TestKeptAnswers::sizeBound()
{
    QTemporaryDir dir;
    AnswerKeeper keeper(dir.path());
    keeper.setOwner(kServer, QStringLiteral("doctor"), SealedBox::newKey());
    keeper.setLimit(3200); // three entries of 1,040 bytes
    const QByteArray body(1000, 'a');
    for (int i = 0; i < 3; ++i) {
        keeper.keep(QStringLiteral("/page/%1").arg(i), body);
        // Waits for each write before the pause, so the file times follow the order of the loop.
        QVERIFY(await(keeper.flushed()).ok());
        QTest::qWait(20); // distinct file times: the order of use is what the bound reads
    }
    // Reading counts as use. Without it page 0 would be the oldest and the first to go.
    QVERIFY(recall(keeper, QStringLiteral("/page/0"))); // used again: now the newest
    QTest::qWait(20);
    // Four entries would take 4,160 bytes, so one has to go; the three left take 3,120 and fit
    // within 3,200.
    keeper.keep(QStringLiteral("/page/3"), body);
    QVERIFY(await(keeper.flushed()).ok());
    QVERIFY(recall(keeper, QStringLiteral("/page/0")));
    QVERIFY(!recall(keeper, QStringLiteral("/page/1"))); // the least recently used went
    QVERIFY(recall(keeper, QStringLiteral("/page/3")));
    // Adds up everything under the folder, so the bound is checked against real file sizes and not
    // the keeper's own count.
    qint64 total = 0;
    for (const QString &file : filesUnder(dir.path()))
        total += QFileInfo(file).size();
    QVERIFY2(total <= 3200, qPrintable(QString::number(total)));
}

void TestKeptAnswers::noPlainAnswerOnDisk()
{
    QTemporaryDir dir;
    AnswerKeeper keeper(dir.path());
    keeper.setOwner(kServer, QStringLiteral("998901234567"), SealedBox::newKey());
    keeper.keep(kPath, kBody);
    QVERIFY(await(keeper.flushed()).ok());
    for (const QString &file : filesUnder(dir.path())) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.contains("Aliyev"));
        QVERIFY(!bytes.contains("patient"));
        // The full path is checked, so neither the owner's folder nor the file name may show the
        // user or the address.
        QVERIFY(!file.contains("orders") && !file.contains("998901234567"));
    }
}

void TestKeptAnswers::pageShowsKeptAnswerWhenTheLabIsGone_data()
{
    QTest::addColumn<Reply>("gone");
    // Both rows end without any answer from the server: one is cut at once, the other runs until
    // the client gives up.
    QTest::newRow("no connection") << Reply::drop();
    QTest::newRow("no answer in time") << Reply::hang();
}

void TestKeptAnswers::pageShowsKeptAnswerWhenTheLabIsGone()
{
    QFETCH(Reply, gone);
    TestServer server;
    reset(&server);
    signIn(server, QStringLiteral("doctor"));
    // Waits until keeping is ready, so the page's first answer is not missed.
    QVERIFY(await(Api::I().keptReady()).ok());
    server.on("GET", "/thing", Reply::json({{"name", "Birinchi"}}));
    server.on("POST", "/thing/act", Reply::json({}));

    auto *page = new KeptPage;
    // Declared after the server, so the window and its page are destroyed before it.
    PageWindow host(700, 500, page);
    QTRY_COMPARE(page->name_->text(), QStringLiteral("Birinchi"));
    QVERIFY(!showsText(page, "Oflayn rejim: oxirgi yangilanish hozir"));
    // The answer must be on disk before the server stops answering, or there may be nothing to
    // show.
    QVERIFY(await(Api::I().answerKeeper().flushed()).ok());

    // The lab goes away: the kept answer shows under the bar, the action is off.
    server.on("GET", "/thing", gone);
    // The kept answer has the same text as the fresh one, so an old label would pass the next wait
    // without anything being loaded.
    page->name_->clear();
    page->load();
    QTRY_COMPARE(page->name_->text(), QStringLiteral("Birinchi"));
    QCOMPARE(int(page->body_->view()), int(PageBody::View::Content));
    QTRY_VERIFY(showsText(page, "Oflayn rejim: oxirgi yangilanish hozir"));
    QVERIFY(!page->act_->isEnabled());
    QCOMPARE(page->act_->toolTip(), KeptMark::kUnavailable);
    QVERIFY(Api::I().transport().offline());

    // A form opened over the kept page cannot be sent.
    auto *form = new FormDialog(page, QStringLiteral("Yozuv"));
    form->addText(QStringLiteral("Izoh"), QStringLiteral("matn"));
    form->ask(QStringLiteral("Saqlash")).then(page, [](bool) {}, [](const Failure &) {});
    QAbstractButton *save = button(form, "Saqlash");
    // The form has no validator and its field is filled in, so it is the kept page beneath that
    // holds the button back.
    QVERIFY(save && !save->isEnabled());
    QCOMPARE(save->toolTip(), KeptMark::kUnavailable);

    // Back: "Qayta urinish" in the bar loads from the lab, and all is as before.
    server.on("GET", "/thing", Reply::json({{"name", "Ikkinchi"}}));
    QAbstractButton *again = button(page, "Qayta urinish");
    // The bar's button stays on while the page's actions are off; it is the way back.
    QVERIFY(again && again->isEnabled());
    again->click();
    QTRY_COMPARE(page->name_->text(), QStringLiteral("Ikkinchi"));
    QVERIFY(!showsText(page, "Oflayn rejim: oxirgi yangilanish hozir"));
    QVERIFY(page->act_->isEnabled());
    QCOMPARE(page->act_->toolTip(), QStringLiteral("Ishni bajaradi"));
    QVERIFY(!Api::I().transport().offline());
    // The form was open all along: its button follows the page and needs no reopening.
    QVERIFY(save->isEnabled());
    form->reject();
}

void TestKeptAnswers::refusalsAreNotCoveredByKeptAnswers_data()
{
    QTest::addColumn<Reply>("refusal");
    QTest::addColumn<QString>("text");
    QTest::newRow("a refusal") << Reply::json(403, {{"error", "Ruxsat yo'q"}}) << "Ruxsat yo'q";
    // With no error text in the answer, the message is made from the status code.
    QTest::newRow("a server fault") << Reply::json(500, {}) << "Xatolik (500)";
}

void TestKeptAnswers::refusalsAreNotCoveredByKeptAnswers()
{
    QFETCH(Reply, refusal);
    QFETCH(QString, text);
    TestServer server;
    reset(&server);
    signIn(server, QStringLiteral("doctor"));
    QVERIFY(await(Api::I().keptReady()).ok());
    server.on("GET", "/thing", Reply::json({{"name", "Birinchi"}}));
    auto *page = new KeptPage;
    PageWindow host(700, 500, page);
    QTRY_COMPARE(page->name_->text(), QStringLiteral("Birinchi"));
    // Makes sure a kept answer exists, so the error below shows that it was passed over and not
    // that there was none.
    QVERIFY(await(Api::I().answerKeeper().flushed()).ok());

    server.on("GET", "/thing", refusal);
    page->load();
    // A refusal is still an answer from the lab, so it is shown in place of the kept one. The wait
    // is on the view because the label behind it may still hold the old name.
    QTRY_COMPARE(int(page->body_->view()), int(PageBody::View::Error));
    QCOMPARE(page->body_->errorText(), text);
}

void TestKeptAnswers::signOutAndUnauthorizedForget_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("sign-out") << "logout";
    QTest::newRow("a 401") << "401";
    QTest::newRow("a role switch") << "role";
}

void TestKeptAnswers::signOutAndUnauthorizedForget()
{
    QFETCH(QString, how);
    TestServer server;
    reset(&server);
    // The second role is there for the "role" row to switch to.
    signIn(server, QStringLiteral("admin"), {QStringLiteral("admin"), QStringLiteral("doctor")});
    QVERIFY(await(Api::I().keptReady()).ok());
    server.on("GET", "/thing", Reply::json({{"name", "Birinchi"}}));
    // No page is involved: an answer fetched through the transport alone is kept too.
    QVERIFY(await(Api::I().transport().get(QStringLiteral("/thing"))).ok());
    AnswerKeeper &keeper = Api::I().answerKeeper();
    QVERIFY(await(keeper.flushed()).ok());
    // The folder belongs to the user's login, not to the role name handed to signIn().
    const QString folder = QDir(keeper.folder()).filePath(
        AnswerKeeper::ownerFolderName(Api::I().baseUrl(), QStringLiteral("998901234567")));
    // Without this, the empty folder at the end would prove nothing.
    QVERIFY(!filesUnder(folder).isEmpty());

    if (how == "logout") {
        QVERIFY(await(Api::I().logout()).ok());
    } else if (how == "role") {
        server.on("POST", "/auth/switch_role", Reply::json({}));
        QVERIFY(await(Api::I().switchRole(QStringLiteral("doctor"))).ok());
    } else {
        server.on("GET", "/thing", Reply::json(401, {{"error", "Sessiya tugagan"}}));
        auto *page = new KeptPage;
        PageWindow host(700, 500, page);
        // The page must live until the 401 has signed the user out; it and its window go at the
        // end of this block.
        QTRY_VERIFY(!Api::I().authed());
    }
    // Forgetting is waited for in the same way as writing, so the folder is read only once it is
    // done.
    QVERIFY(await(keeper.flushed()).ok());
    QVERIFY(filesUnder(folder).isEmpty());
}

void TestKeptAnswers::noCredentialStoreKeepsNothing()
{
    // A store that cannot keep secrets between runs: nothing may reach the disk.
    class RunOnlyStore : public MemorySecretStore {
    public:
        bool isPersistent() const override { return false; }
    };
    TestServer server;
    reset(&server);
    // Put in place before signing in, so the session starts with a store that is not persistent.
    Api::I().setSecretStore(new RunOnlyStore);
    signIn(server, QStringLiteral("doctor"));
    server.on("GET", "/thing", Reply::json({{"name", "Birinchi"}}));
    QVERIFY(await(Api::I().transport().get(QStringLiteral("/thing"))).ok());
    QVERIFY(await(Api::I().answerKeeper().flushed()).ok());
    const QString folder = QDir(Api::I().answerKeeper().folder())
                               .filePath(AnswerKeeper::ownerFolderName(server.baseUrl(), QStringLiteral("998901234567")));
    QVERIFY(filesUnder(folder).isEmpty());
    // Shows that the folder is empty because keeping is off, not because a write is still on its
    // way.
    QVERIFY(!Api::I().answerKeeper().isOn());
    // Api::I() outlives this test, so the run-only store must not stay behind in it.
    Api::I().setSecretStore(new MemorySecretStore);
}

QTEST_MAIN(TestKeptAnswers)
#include "test_kept_answers.moc"
