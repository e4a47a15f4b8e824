// Files dropped from the desktop on the new-order form and on the order page, through
// the real widgets, with drag-and-drop events that carry file URLs.

#include "api.h"
#include "lab_fixture.h"
#include "screens/orders/new_order.h"
#include "screens/orders/order.h"
#include "test_env.h"
#include "test_server.h"
#include "transfer_fixture.h"
#include "widgets/file_drop.h"
#include "zorvel_app.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

using namespace transfertest;
using testenv::await;

namespace {

// outline() compares accessible names with this text exactly, so rewording the name on the drop
// target makes it return null.
const QString kOutline = QStringLiteral("Fayllarni shu yerga tashlang");

// Builds what a file manager puts on a drag: one file URL for each path, in the given order. The
// paths are not checked, so a folder passes as well. The caller owns the result and must keep it
// alive across dragOver() and drop(), because the events hold just a pointer to it.
std::unique_ptr<QMimeData> filesMime(const QStringList &paths)
{
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime->setUrls(urls);
    return mime;
}

// The outline over `page`, or null.
QWidget *outline(QWidget *page)
{
    // findChildren() searches all levels below the page and returns hidden widgets too, so a hit
    // says nothing about visibility; callers test isVisible() themselves.
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (w->accessibleName() == kOutline)
            return w;
    }
    return nullptr;
}

// Drags `mime` over the middle of `page`; true when the page takes it.
bool dragOver(QWidget *page, const QMimeData *mime)
{
    const QPoint middle = page->rect().center();
    // sendEvent() delivers the event before it returns, so the accepted flag read afterwards is
    // the page's answer.
    QDragEnterEvent enter(middle, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &enter);
    return enter.isAccepted();
}

// Gives no result: a test reads the effect from the page or from its callback. Call dragOver()
// first where a real drag would have entered the page.
void drop(QWidget *page, const QMimeData *mime)
{
    QDropEvent event(QPointF(page->rect().center()), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &event);
}

} // namespace

// The test methods push synthetic drag events through dragOver() and drop() and then look at the
// widgets. Qt Test calls init() and cleanup() around each method, and around each data row, so
// files made by one run are not there for the next.
class TestFileDrop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void droppedPathsAreSorted_data();
    void droppedPathsAreSorted();
    void newOrderFormTakesDroppedFiles();
    void otherDragsAreNotTaken();
    void orderPageAttachesADroppedFile();

private:
    // Writes a file into the current temporary folder and returns its full path, ready for
    // filesMime(). Needs the dir_ that init() makes.
    QString make(const QString &name, const QByteArray &bytes);

    // Owned here: made in init(), deleted in cleanup(), null between runs.
    QTemporaryDir *dir_ = nullptr;
};

void TestFileDrop::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
}

void TestFileDrop::init()
{
    dir_ = new QTemporaryDir;
    // A real folder beside the files, for the cases that drop a folder.
    QVERIFY(QDir(dir_->path()).mkpath("Skanlar papkasi"));
}

void TestFileDrop::cleanup()
{
    // Deleting a QTemporaryDir also removes the folder and what is in it.
    delete dir_;
    dir_ = nullptr;
}

QString TestFileDrop::make(const QString &name, const QByteArray &bytes)
{
    const QString path = dir_->filePath(name);
    writeFile(path, bytes);
    return path;
}

void TestFileDrop::droppedPathsAreSorted_data()
{
    // "several" goes to sortDroppedFiles() as its second argument; an empty "refusal" means that
    // nothing was turned away.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("several");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("files") << QStringList{"a.stl", "b.zip"} << true << QStringList{"a.stl", "b.zip"} << "";
    QTest::newRow("a folder among files") << QStringList{"a.stl", "Skanlar papkasi"} << true << QStringList{"a.stl"}
                                          << "Papka yuklanmaydi: Skanlar papkasi";
    // The unreadable file stands first, so the row also shows that a refusal does not end the
    // sorting: a.stl after it is still taken.
    QTest::newRow("unreadable") << QStringList{"yopiq.dcm", "a.stl"} << true << QStringList{"a.stl"}
                                << "Faylni o'qib bo'lmadi: yopiq.dcm";
    QTest::newRow("missing") << QStringList{"yoq.zip"} << true << QStringList{} << "Faylni o'qib bo'lmadi: yoq.zip";
    // Two files where one goes are refused together; the first is not picked out of the pair.
    QTest::newRow("several where one goes") << QStringList{"a.stl", "b.zip"} << false << QStringList{}
                                            << "Bu yerga bir vaqtda bitta fayl tashlanadi";
    QTest::newRow("one where one goes") << QStringList{"a.stl"} << false << QStringList{"a.stl"} << "";
}

void TestFileDrop::droppedPathsAreSorted()
{
    QFETCH(QStringList, names);
    QFETCH(bool, several);
    QFETCH(QStringList, taken);
    QFETCH(QString, refusal);
    // The same three files are made for each row, whichever names it drops. "yoq.zip" is not among
    // them, which is what makes it missing.
    make("a.stl", "solid a");
    make("b.zip", "PK");
    const QString closed = make("yopiq.dcm", "DICM");
    // An empty flag set takes away all rights, the owner's read right included.
    QFile::setPermissions(closed, QFileDevice::Permissions());
    QStringList paths;
    for (const QString &name : names)
        paths << dir_->filePath(name);
    const DroppedFiles sorted = sortDroppedFiles(paths, several);
    QStringList takenNames;
    // Names are compared instead of paths, since the temporary folder differs from run to run.
    for (const QString &path : sorted.files)
        takenNames << QFileInfo(path).fileName();
    // Root, for one, reads a file without any read right, and then the expected refusal cannot
    // occur. QSKIP leaves out this row alone.
    if (names.contains("yopiq.dcm") && QFileInfo(closed).isReadable())
        QSKIP("running with rights that read any file");
    QCOMPARE(takenNames, taken);
    QCOMPARE(sorted.refusal, refusal);
}

void TestFileDrop::newOrderFormTakesDroppedFiles()
{
    TestServer server;
    testenv::reset(&server);
    testenv::signIn(server, "doctor");
    NewOrderScreen page;
    page.resize(700, 800);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    // The space and the apostrophe in the names must survive the way through a URL and back to a
    // path.
    const auto mime = filesMime({make("bemor KT.zip", "PK zip"), make("jag'.stl", "solid jag"),
                                 dir_->filePath("Skanlar papkasi")});
    QVERIFY(dragOver(&page, mime.get()));
    QVERIFY(outline(&page) && outline(&page)->isVisible()); // the target is marked while dragging
    drop(&page, mime.get());
    // Checked without waiting: the outline has to be hidden by the time the drop has been handled.
    // It is looked up again, so the widget must still exist.
    QVERIFY(!outline(&page)->isVisible());

    QTRY_VERIFY(testenv::showsText(&page, "bemor KT.zip"));
    QTRY_VERIFY(testenv::showsText(&page, "jag'.stl"));
    // The folder is refused with a message, the files go on.
    QVERIFY(QTest::qWaitFor([&] { return testenv::showsText(page.window(), "Papka yuklanmaydi: Skanlar papkasi"); }, 2000));
}

void TestFileDrop::otherDragsAreNotTaken()
{
    QWidget page;
    page.resize(400, 300);
    int calls = 0;
    // Both widgets in this test count into the same variable, so one comparison at the end covers
    // both callbacks.
    installFileDrop(&page, [&](const QStringList &) { ++calls; });
    page.show();
    QMimeData text;
    text.setText("matn");
    QVERIFY(!dragOver(&page, &text));
    QMimeData web;
    // A URL, but not of a local file, so having URLs is not enough for a drag to be taken.
    web.setUrls({QUrl("https://lab.zorvel.uz/fayl.zip")});
    QVERIFY(!dragOver(&page, &web));
    QVERIFY(!outline(&page)->isVisible());

    // A page that cannot take files now shows no target either.
    QWidget busy;
    // The function in the options answers false, which must refuse even a readable local file.
    installFileDrop(&busy, [&](const QStringList &) { ++calls; }, {true, [] { return false; }});
    busy.show();
    const auto mime = filesMime({make("a.stl", "solid")});
    QVERIFY(!dragOver(&busy, mime.get()));
    // Sent although the drag was refused: the callback must not run for it.
    drop(&busy, mime.get());
    QCOMPARE(calls, 0);
}

void TestFileDrop::orderPageAttachesADroppedFile()
{
    LabFixture lab;
    QVERIFY(lab.ok());
    testenv::reset();
    QVERIFY(Api::I().setBaseUrl(lab.server->baseUrl()));
    // Waits shrink to a twentieth, so 10 s become 0.5 s.
    Api::I().setTimeScale(0.05);
    QTemporaryDir journal;
    Api::I().setTransferFolder(journal.path());
    QVERIFY(await(Api::I().login(demo::doctor, "doctor123")).ok());
    QVERIFY(await(Api::I().refreshMe()).ok());
    const qint64 order = lab.orderId("Z-1001");

    // The braces matter: with parentheses, `page(int(order))` would declare a function.
    OrderScreen page{int(order)};
    page.resize(900, 800);
    page.show();
    // The upload button appears once the order has loaded, so the drop waits for it.
    QVERIFY(QTest::qWaitFor([&] { return testenv::button(&page, "Fayl yuklash") != nullptr; }, 10000));

    // Two at once: the page takes one file at a time.
    const auto two = filesMime({make("a.stl", "solid a"), make("b.stl", "solid b")});
    // The drag itself is accepted with two files; the refusal comes with the drop, as a message.
    QVERIFY(dragOver(&page, two.get()));
    drop(&page, two.get());
    QVERIFY(QTest::qWaitFor([&] { return testenv::showsText(page.window(), "Bu yerga bir vaqtda bitta fayl tashlanadi"); }, 2000));

    const QByteArray bytes = pattern(200 * 1024, 71);
    const auto one = filesMime({make("tashlangan natija.stl", bytes)});
    QVERIFY(dragOver(&page, one.get()));
    drop(&page, one.get());
    // Attached as the upload button does (a doctor's file), then listed by the page.
    QVERIFY(QTest::qWaitFor([&] { return testenv::showsText(&page, "tashlangan natija.stl"); }, 20000));
    const QList<LabServer::StoredFile> files = lab.server->orderFiles(order);
    const auto stored = std::find_if(files.begin(), files.end(), [](const auto &f) { return f.name == "tashlangan natija.stl"; });
    QVERIFY(stored != files.end());
    QVERIFY(stored->complete);
    QCOMPARE(stored->kind, QStringLiteral("doktor_fayl"));
    QCOMPARE(readFile(stored->path), bytes);
    // Asked a second time, so a late upload from the refused pair would show as a longer list.
    QCOMPARE(lab.server->orderFiles(order).size(), files.size()); // nothing of the refused pair
    QVERIFY(std::none_of(files.begin(), files.end(), [](const auto &f) { return f.name == "a.stl"; }));
}

QTEST_MAIN(TestFileDrop)
#include "test_file_drop.moc"
