// The widgets the orders pages brought: the virtual card list, the wrapping button row,
// the non-blocking file dialog and the table's own empty view.

#include "test_env.h"
#include "widgets/desk_table.h"
#include "widgets/file_choice.h"
#include "widgets/flow_layout.h"
#include "widgets/virtual_list.h"
#include "zorvel_app.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

using testenv::await;

// The list tests mostly use rows of one fixed height, so positions and scroll ranges can be worked
// out by hand. The file tests drive Qt's real dialog through its widgets.
class TestListWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void virtualListBuildsRowsInView();
    void virtualListNewRowsGoToTop();
    void virtualListWrappedRowsFollowTheWidth();
    void virtualListRecyclesRows();
    void virtualListFillsPreparedRows_data();
    void virtualListFillsPreparedRows();
    void virtualListWithoutPullIgnoresIt();
    void wheelThatScrolledRowsDoesNotPull();
    void flowLayoutWraps();
    void fileDialogAnswersWithoutEventLoop();
    void fileDialogStartsInTheLastFolderOfItsPurpose();
    void readWholeFile();
    void deskTableOwnEmptyView();
};

void TestListWidgets::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
}

void TestListWidgets::cleanup()
{
    // Leaves an empty chooser after each test, passed or failed, so that none carries over to the
    // next.
    setFileChooser({});
}

namespace {

// Returns a builder for labels of one height. If a list is given, each call adds its index, which
// shows which rows were built and in what order. The builder keeps the bare pointer, so that list
// has to live as long as the builder may be called.
VirtualList::Build fixedRows(int height, QList<int> *built = nullptr)
{
    return [height, built](int index) {
        if (built)
            built->append(index);
        auto *row = new QLabel(QStringLiteral("Qator %1").arg(index));
        row->setFixedHeight(height);
        return row;
    };
}

// Each step is an angle of 120, one notch of a usual mouse wheel, and positive means up. sendEvent
// delivers at once without the event loop, so the notches of one call follow each other with
// hardly any time between and count as one gesture.
void wheelUp(VirtualList &list, int notches)
{
    const QPointF at(20, 20);
    for (int i = 0; i < notches; ++i) {
        QWheelEvent wheel(at, list.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &wheel);
    }
}

} // namespace

void TestListWidgets::virtualListBuildsRowsInView()
{
    VirtualList list;
    list.setRowGap(10);
    list.setPadding(QMargins(12, 6, 12, 20));
    list.resize(400, 300);
    list.show();
    list.setRows(100000, fixedRows(50));
    // 300 high, 60 a row: five in view and two either side at most.
    QVERIFY(list.builtRows().size() <= 8);
    // The left and top padding give the corner (12, 6); the width loses 12 on either side.
    QCOMPARE(list.row(0)->geometry(), QRect(12, 6, list.viewport()->width() - 24, 50));
    QScrollBar *bar = list.verticalScrollBar();
    // Each row takes 50 plus a gap of 10, the last has no gap after it, and the padding adds 6 +
    // 20. That is 6000016 in all, less the height of the view.
    QCOMPARE(bar->maximum(), 100000 * 60 - 10 + 26 - list.viewport()->height());
    bar->setValue(bar->maximum());
    QVERIFY(list.row(99999));
    QVERIFY(!list.row(0));
    QVERIFY(list.builtRows().size() <= 8);
    // QRect::bottom() is the last line inside the rectangle, hence the + 1. With the lower padding
    // of 20 the last row ends exactly at the end of the view.
    QCOMPARE(list.row(99999)->geometry().bottom() + 1 + 20, list.viewport()->height());
}

void TestListWidgets::virtualListWrappedRowsFollowTheWidth()
{
    VirtualList list;
    list.resize(600, 400);
    list.show();
    list.setRows(1, [](int) -> QWidget * {
        auto *label = new QLabel(QString("so'z ").repeated(60));
        label->setWordWrap(true);
        return label;
    });
    const int wide = list.row(0)->height();
    // Narrower, the text takes more lines: the row grows with it instead of cutting them.
    list.resize(250, 400);
    QVERIFY(list.row(0)->height() > wide);
    // The height must be just what the text needs at the new width, not merely larger.
    QCOMPARE(list.row(0)->height(), list.row(0)->heightForWidth(list.row(0)->width()));

    // A row whose content grows once shown (its style applied later, a larger font).
    QLabel *text = nullptr;
    list.setRows(1, [&text](int) -> QWidget * {
        auto *row = new QWidget;
        auto *column = new QVBoxLayout(row);
        text = new QLabel(QString("so'z ").repeated(30), row);
        text->setWordWrap(true);
        column->addWidget(text);
        return row;
    });
    const int before = list.row(0)->height();
    QFont large = text->font();
    // A font is sized either in pixels or in points, and pixelSize() is -1 for one in points, so
    // the size that is in use gets doubled.
    if (large.pixelSize() > 0)
        large.setPixelSize(large.pixelSize() * 2);
    else
        large.setPointSizeF(large.pointSizeF() * 2);
    text->setFont(large);
    // The larger font reaches the row through layout events that are still queued, so this waits.
    // The change of width above took effect at once.
    QTRY_VERIFY(list.row(0)->height() > before);
    QCOMPARE(list.row(0)->height(), list.row(0)->heightForWidth(list.row(0)->width()));
}

void TestListWidgets::virtualListNewRowsGoToTop()
{
    VirtualList list;
    list.resize(300, 200);
    list.show();
    list.setRows(1000, fixedRows(40));
    list.verticalScrollBar()->setValue(5000);
    QList<int> built;
    list.setRows(3, fixedRows(40, &built));
    QCOMPARE(list.verticalScrollBar()->value(), 0);
    // Three rows of 40 take 120 of the 200 available, so each is built, once and in order, and the
    // old scroll position of 5000 is given up.
    QCOMPARE(built, (QList<int>{0, 1, 2}));
    // With no rows the builder is not needed, so an empty one is accepted.
    list.setRows(0, {});
    QVERIFY(list.builtRows().isEmpty());
}

void TestListWidgets::virtualListRecyclesRows()
{
    VirtualList list;
    list.resize(300, 200);
    list.show();
    int made = 0;
    auto build = [&made](int index) {
        ++made;
        auto *row = new QLabel(QStringLiteral("Qator %1").arg(index));
        row->setFixedHeight(40);
        return row;
    };
    // The cast holds because build makes nothing but QLabels. A refill has to set everything that
    // differs between rows, since the widget still has the content of its former index.
    auto refill = [](QWidget *row, int index) { static_cast<QLabel *>(row)->setText(QStringLiteral("Qator %1").arg(index)); };
    list.setRows(10000, build, refill);
    // 200 / 40 gives five rows in view; the limit of 10 leaves room for spare ones around them.
    QVERIFY(made <= 10);
    // 500 steps of one row each. Building a widget for every row passed would push the count far
    // above the limit below.
    for (int value = 0; value < 20000; value += 40)
        list.verticalScrollBar()->setValue(value);
    list.setRows(5000, build, refill);
    QVERIFY(made <= 12); // scrolling and new rows reuse what was built, a view's worth at most
    QCOMPARE(static_cast<QLabel *>(list.row(0))->text(), QStringLiteral("Qator 0"));
    list.verticalScrollBar()->setValue(400);
    QCOMPARE(static_cast<QLabel *>(list.row(10))->text(), QStringLiteral("Qator 10"));
    // No gap or padding is set, so 400 is exactly ten rows of 40 and row 10 starts at the top
    // edge.
    QCOMPARE(list.row(10)->y(), 0);
}

void TestListWidgets::virtualListFillsPreparedRows_data()
{
    QTest::addColumn<bool>("withRefill");
    QTest::newRow("rows with a refill take the prepared ones") << true;
    QTest::newRow("rows without one build their own") << false;
}

void TestListWidgets::virtualListFillsPreparedRows()
{
    QFETCH(bool, withRefill);
    VirtualList list;
    list.resize(300, 200);
    list.show();
    int prepared = 0;
    // The list decides how many rows to make ahead; the test only asks that they cover the view,
    // which takes at least five of 40. They have no index yet and so do not count as built rows.
    list.prepareRows([&prepared] {
        ++prepared;
        auto *row = new QLabel;
        row->setFixedHeight(40);
        return row;
    });
    QVERIFY2(prepared * 40 >= 200, "enough for the view");
    QVERIFY(list.builtRows().isEmpty());
    QList<int> built;
    auto refill = [](QWidget *row, int index) { static_cast<QLabel *>(row)->setText(QStringLiteral("Qator %1").arg(index)); };
    // Both arms of the choice must have the same type, so the lambda is wrapped in a Refill; the
    // empty Refill stands for a list without one.
    list.setRows(1000, fixedRows(40, &built), withRefill ? VirtualList::Refill(refill) : VirtualList::Refill());
    QVERIFY(!list.builtRows().isEmpty());
    // With a refill the prepared widgets are used and the builder is not called at all. Without
    // one they cannot be given content, so the builder has to run.
    QCOMPARE(built.isEmpty(), withRefill);
    // The prepared labels were made without text, so this text must come from the refill, or from
    // the builder in the other case.
    QCOMPARE(static_cast<QLabel *>(list.row(0))->text(), QStringLiteral("Qator 0"));
    QCOMPARE(list.row(0)->geometry().height(), 40);
}

void TestListWidgets::virtualListWithoutPullIgnoresIt()
{
    VirtualList list;
    list.resize(300, 200);
    list.show();
    list.setRows(50, fixedRows(40));
    QSignalSpy asked(&list, &VirtualList::refreshRequested);
    // The list is already at the top, where these notches would pull if pulling had been switched
    // on.
    wheelUp(list, 8);
    QCOMPARE(list.pullDistance(), 0.0);
    // Gives a refresh that starts late the time to show up before it is counted as absent.
    QTest::qWait(350);
    QCOMPARE(asked.count(), 0);
}

void TestListWidgets::wheelThatScrolledRowsDoesNotPull()
{
    // Coming up to the top with the wheel must not run straight on into a refresh.
    VirtualList list;
    list.setPullToRefresh(true);
    list.resize(300, 200);
    list.show();
    list.setRows(50, fixedRows(40));
    list.verticalScrollBar()->setValue(100);
    QSignalSpy asked(&list, &VirtualList::refreshRequested);
    // The first notches use up the 100 left to scroll and the others arrive at the top. They
    // belong to the same gesture and must not add to the pull.
    wheelUp(list, 8);
    QCOMPARE(list.verticalScrollBar()->value(), 0);
    QCOMPARE(list.pullDistance(), 0.0);
    // The pause ends the gesture, so the next notches count as a new one.
    QTest::qWait(350);
    wheelUp(list, 6); // a new gesture from the top pulls
    QVERIFY(list.pullDistance() >= VirtualList::kPullMark);
    QTRY_COMPARE(asked.count(), 1);
    QVERIFY(list.isRefreshing());
    wheelUp(list, 6); // no second refresh while one runs
    QTest::qWait(350);
    QCOMPARE(asked.count(), 1);
    list.setRefreshing(false);
    // The list does not leave the refreshing state by itself; its owner calls
    // setRefreshing(false). The distance then returns to 0 over some time, so it is awaited.
    QTRY_COMPARE(list.pullDistance(), 0.0);
}

void TestListWidgets::flowLayoutWraps()
{
    QWidget host;
    auto *flow = new FlowLayout(&host, 10);
    QList<QPushButton *> buttons;
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(&host);
        b->setFixedSize(100, 30);
        flow->addWidget(b);
        buttons << b;
    }
    host.resize(230, flow->heightForWidth(230));
    host.show();
    // Two buttons take 100 + 10 + 100 = 210 of 230, and a third would need 320, so it wraps: 30 +
    // 10 + 30 = 70. At 400 all three fit in one row of 30.
    QCOMPARE(flow->heightForWidth(230), 70); // two rows with 10 between
    QCOMPARE(flow->heightForWidth(400), 30);
    QCOMPARE(buttons[0]->geometry(), QRect(0, 0, 100, 30));
    QCOMPARE(buttons[1]->geometry(), QRect(110, 0, 100, 30));
    QCOMPARE(buttons[2]->geometry(), QRect(0, 40, 100, 30));
}

void TestListWidgets::fileDialogAnswersWithoutEventLoop()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("loyiha.pdf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4");
    file.close();

    QWidget page;
    page.show();
    bool returned = false;
    Task<QString> chosen = pickOpenFile(&page, "Loyiha PDF", "PDF (*.pdf)");
    returned = true; // pickOpenFile came back while the dialog is open
    QVERIFY(returned);
    auto *dialog = page.findChild<QFileDialog *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // Qt's own dialog is needed, because a native one could not be filled in and accepted from
    // here.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->selectFile(path);
    // accept() is protected in QFileDialog and public in QDialog, hence the cast. The call is
    // virtual, so the file dialog's own version still runs.
    static_cast<QDialog *>(dialog)->accept();
    auto outcome = await(chosen);
    QVERIFY(outcome.ok());
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link.
    QCOMPARE(QFileInfo(*outcome.value).canonicalFilePath(), QFileInfo(path).canonicalFilePath());

    QTRY_VERIFY(!page.findChild<QFileDialog *>()); // it goes once closed
    Task<QString> cancelled = pickOpenFile(&page, "Loyiha PDF", "PDF (*.pdf)");
    QTRY_VERIFY(page.findChild<QFileDialog *>());
    page.findChild<QFileDialog *>()->reject();
    auto none = await(cancelled);
    // Cancelling is not a failure: the task succeeds with an empty path, and callers have to check
    // for that.
    QVERIFY(none.ok());
    QVERIFY(none.value->isEmpty());
}

namespace {

// The dialog that a choice opened over `page`, once it shows.
QFileDialog *openedDialog(QWidget *page)
{
    QFileDialog *dialog = nullptr;
    // The pointer is set on each try, so a dialog that exists but has not become visible in time
    // is still returned. Null means there is none.
    QTest::qWaitFor([&] { return (dialog = page->findChild<QFileDialog *>()) && dialog->isVisible(); });
    return dialog;
}

QString nameFieldOf(QFileDialog *dialog)
{
    // This is the object name of the field in Qt's own dialog. If it is not found a marker text
    // comes back, so a comparison with the empty string fails instead of passing unnoticed.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    return name ? name->text() : QStringLiteral("(no name field)");
}

// Resolves links so that two spellings of one folder compare equal. A path that does not exist
// gives an empty string.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

// Each purpose starts where its last choice was made, an unknown or vanished folder
// falls back to the documents or home folder, and the name field is always empty.
void TestListWidgets::fileDialogStartsInTheLastFolderOfItsPurpose()
{
    // Forgotten at the start and again at the end, so that folders remembered elsewhere do not
    // affect this test and its own do not remain.
    forgetFileFolders();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString fallback = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    QCOMPARE(canonical(startFolder(FilePurpose::Pdfs)), canonical(fallback));

    // Held by a pointer so that the folder can be deleted in the middle of the test.
    auto pdfs = std::make_unique<QTemporaryDir>();
    const QString pdf = pdfs->filePath("loyiha.pdf");
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4");
    file.close();

    QWidget page;
    page.show();
    Task<QString> first = pickOpenFile(&page, "Loyiha PDF", "PDF (*.pdf)", FilePurpose::Pdfs);
    QFileDialog *dialog = openedDialog(&page);
    QVERIFY(dialog);
    QCOMPARE(canonical(dialog->directory().absolutePath()), canonical(fallback));
    QCOMPARE(nameFieldOf(dialog), QString());
    dialog->selectFile(pdf);
    static_cast<QDialog *>(dialog)->accept();
    QVERIFY(await(first).ok());
    // The closed dialog must be gone before the next one opens, since openedDialog takes whichever
    // it finds first.
    QTRY_VERIFY(!page.findChild<QFileDialog *>());

    // The PDF's folder for the next PDF, not for a photo.
    Task<QString> second = pickOpenFile(&page, "Loyiha PDF", "PDF (*.pdf)", FilePurpose::Pdfs);
    dialog = openedDialog(&page);
    QVERIFY(dialog);
    QCOMPARE(canonical(dialog->directory().absolutePath()), canonical(pdfs->path()));
    QCOMPARE(nameFieldOf(dialog), QString());
    dialog->reject();
    QVERIFY(await(second).ok());
    QTRY_VERIFY(!page.findChild<QFileDialog *>());

    Task<QString> photo = pickOpenFile(&page, "Pechat rasmi", "Rasmlar (*.jpg)", FilePurpose::Photos);
    dialog = openedDialog(&page);
    QVERIFY(dialog);
    QCOMPARE(canonical(dialog->directory().absolutePath()), canonical(fallback));
    QCOMPARE(nameFieldOf(dialog), QString());
    dialog->reject();
    QVERIFY(await(photo).ok());
    QTRY_VERIFY(!page.findChild<QFileDialog *>());

    // A cancelled dialog changes nothing; a folder that has gone is not offered.
    QCOMPARE(canonical(startFolder(FilePurpose::Pdfs)), canonical(pdfs->path()));
    // Deletes the remembered folder from disk. The next call must notice that by itself, with no
    // new choice made in between.
    pdfs.reset();
    QCOMPARE(canonical(startFolder(FilePurpose::Pdfs)), canonical(fallback));
    forgetFileFolders();
}

void TestListWidgets::readWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rasm.jpg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray bytes(3 << 20, 'x');
    file.write(bytes);
    file.close();
    // The leading :: is needed because this test method has the same name and hides the free
    // function.
    auto read = await(::readWholeFile(path));
    QVERIFY(read.ok());
    // 3 << 20 is 3145728 bytes; the whole content is compared, so a read that stops short would
    // fail.
    QCOMPARE(*read.value, bytes);
    auto missing = await(::readWholeFile(dir.filePath("yoq.jpg")));
    QVERIFY(!missing.ok());
    // A missing file is reported as a failure of kind File, not as empty content.
    QCOMPARE(missing.failure->kind(), Failure::Kind::File);
}

void TestListWidgets::deskTableOwnEmptyView()
{
    DeskTable table({DeskCol::flexible("Bemor")}, 0, {}, {}, true);
    auto *own = new QLabel("Mos buyurtma topilmadi");
    table.setEmptyView(own);
    table.resize(500, 300);
    table.show();
    // The own view shows before any rows have been set, in place of the table's usual "Ma'lumot
    // yo'q".
    QVERIFY(own->isVisible());
    QVERIFY(!testenv::showsText(&table, "Ma'lumot yo'q"));
    table.setRows(2, [](int i) { return QList<QWidget *>{new QLabel(QString::number(i))}; });
    QVERIFY(!own->isVisible());
    table.setRows(0, {});
    // The same widget comes back after having been hidden, so the table has to keep it while there
    // are rows.
    QVERIFY(own->isVisible());
}

QTEST_MAIN(TestListWidgets)
#include "test_list_widgets.moc"
