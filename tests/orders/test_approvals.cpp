// The reviewers' page against the stand-in lab server (its pending designs, approve,
// reject, the PDF in place) and against the scriptable server for odd answers and for
// one card held busy while the others stay usable.

#include "api.h"
#include "lab_server.h"
#include "orders_fixture.h"
#include "screens/orders/approvals.h"
#include "screens/orders/order.h"
#include "screens/orders/pdf_page.h"
#include "test_env.h"
#include "test_server.h"
#include "widgets/pdf_pane.h"
#include "widgets/snack.h"
#include "widgets/soft_badge.h"
#include "widgets/virtual_list.h"
#include "zorvel_app.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace orderstest;
using testenv::await;
using testenv::button;
using testenv::buttonNamed;
using testenv::showsText;

namespace {

// A pending design with only four fields: approval(1, "Z-1") has the patient "Bemor Z-1" and no
// revision or proposals. The page has to manage without the missing ones.
QJsonObject approval(int id, const QString &orderNo)
{
    return {{"id", id}, {"order_no", orderNo}, {"patient_name", "Bemor " + orderNo}, {"doctor_name", "Dr. A"}};
}

} // namespace

// Most tests open a page in stage_ and talk to one of two servers: lab_, which holds real demo
// state that can be queried afterwards, or server_, which gives scripted answers. The members keep
// both alive for the length of a test, and cleanup takes them down.
class TestApprovals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void cardsOfThePendingDesigns();
    void approveAsksThenSendsAndReloads();
    void rejectNeedsAReason();
    void pdfShowsInPlaceAndDecidesThere();
    void oneBusyCardLeavesTheOthersUsable();
    void emptyListCanStillBePulled();
    void refusalsAndLostConnections();
    void orderPagePdfOpensInPlace();
    void unreadablePdfSaysWhereItIs();

private:
    void useLab(const QString &user, const QString &password);
    ApprovalsScreen *openPage(int width = 900);

    // One folder serves the labs of all tests in turn; useLab seeds it each time before the server
    // starts.
    QTemporaryDir data_;
    QTemporaryDir downloads_;
    std::unique_ptr<LabServer> lab_;
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<Stage> stage_;
};

void TestApprovals::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
    // Message bars go away after 400 ms, so that they do not hold up the tests.
    setSnackDuration(std::chrono::milliseconds(400));
}

// Runs before each test. The time scale and the download folder are set after the reset. Tests
// with a scripted server reset once more to name that server, and so they set the time scale again
// themselves.
void TestApprovals::init()
{
    testenv::reset();
    Api::I().setTimeScale(0.05);
    Api::I().setDownloadFolder(downloads_.path());
}

void TestApprovals::cleanup()
{
    // The page goes first, while its server still exists, and the short wait runs the event loop
    // so that deletions and events still queued are dealt with. Only then do the servers go. Qt
    // Test calls this after a failed test too.
    stage_.reset();
    QTest::qWait(5);
    lab_.reset();
    server_.reset();
}

// The data has to be seeded before the server starts, and the address is known only once it runs.
// A failed QVERIFY leaves this helper only: the test counts as failed, but its body goes on.
void TestApprovals::useLab(const QString &user, const QString &password)
{
    lab_ = std::make_unique<LabServer>(data_.path());
    lab_->seedDemo();
    QVERIFY(lab_->start());
    Api::I().setBaseUrl(lab_->baseUrl());
    QVERIFY(await(Api::I().login(user, password)).ok());
}

// The returned pointer is for looking at the page. It is good until stage_ is replaced or cleanup
// runs.
ApprovalsScreen *TestApprovals::openPage(int width)
{
    auto *page = new ApprovalsScreen;
    stage_ = std::make_unique<Stage>(width, 820, page);
    return page;
}

void TestApprovals::cardsOfThePendingDesigns()
{
    useLab("admin", "admin123");
    ApprovalsScreen *page = openPage();
    QTRY_VERIFY(!page->approvals().isEmpty());
    const ApprovalRow second = page->approvals().last();
    // The demo data puts a design in its second revision last; its card must carry the badge "v2".
    QCOMPARE(second.revision, 2);
    QVERIFY(showsText(page, QStringLiteral("%1 · %2").arg(second.orderNo, second.patient)));
    const QList<SoftBadge *> badges = page->findChildren<SoftBadge *>();
    QVERIFY(std::any_of(badges.begin(), badges.end(), [](SoftBadge *b) { return b->text() == "v2"; }));
    QVERIFY(showsText(page, "Ishchi takliflari:"));
    const ApprovalRow first = page->approvals().first();
    QVERIFY(!first.proposals.isEmpty());
    QVERIFY(first.proposals.first().price > 0);
    // The expected lines come from the page's own formatting functions, so this checks that they
    // are shown, not how they are worded.
    QVERIFY(showsText(page, approvalProposalLine(first.proposals.first())));
    QVERIFY(showsText(page, approvalDoctorLine(first)));
    // Button names include the order number, which is how the tests, and a screen reader, tell the
    // same button on different cards apart.
    for (const ApprovalRow &a : page->approvals()) {
        QVERIFY(buttonNamed(page, "PDF: " + a.orderNo));
        QVERIFY(buttonNamed(page, "Rad qilish: " + a.orderNo));
        QVERIFY(buttonNamed(page, "Tasdiqlash: " + a.orderNo));
    }
}

void TestApprovals::approveAsksThenSendsAndReloads()
{
    useLab("admin", "admin123");
    ApprovalsScreen *page = openPage();
    QTRY_VERIFY(!page->approvals().isEmpty());
    const ApprovalRow first = page->approvals().first();
    const int before = int(page->approvals().size());

    // "Bekor" sends nothing.
    click(buttonNamed(page, "Tasdiqlash: " + first.orderNo));
    QWidget *ask = nullptr;
    // The assignment is inside the retry, so the pointer is fetched anew on each try until the
    // dialog is there.
    QTRY_VERIFY((ask = testenv::activeDialog()));
    QVERIFY(showsText(ask, first.orderNo + " — tasdiqlash"));
    click(button(ask, "Bekor"));
    QTRY_VERIFY(!testenv::activeDialog());
    // The lab counts requests by full path, with /api/v1 in front. Routes of the scripted server
    // are written without it.
    const QString path = QStringLiteral("/api/v1/approvals/%1/approve").arg(first.id);
    QCOMPARE(lab_->requestCount("POST", path), 0);

    click(buttonNamed(page, "Tasdiqlash: " + first.orderNo));
    QTRY_VERIFY((ask = testenv::activeDialog()));
    click(button(ask, "Tasdiqlash"));
    // The shorter list shows that the page has loaded again after the answer. Once that is seen,
    // exactly one POST must have been counted, although the question was opened twice.
    QTRY_COMPARE(int(page->approvals().size()), before - 1);
    QCOMPARE(lab_->requestCount("POST", path), 1);
    QVERIFY(stage_->snackText().startsWith("Tasdiqlandi"));
    QCOMPARE(lab_->orderStatus(lab_->orderId(first.orderNo)), QStringLiteral("tasdiqlandi"));
}

void TestApprovals::rejectNeedsAReason()
{
    useLab("admin", "admin123");
    ApprovalsScreen *page = openPage();
    QTRY_VERIFY(!page->approvals().isEmpty());
    const ApprovalRow first = page->approvals().first();
    const QString path = QStringLiteral("/api/v1/approvals/%1/reject").arg(first.id);

    click(buttonNamed(page, "Rad qilish: " + first.orderNo));
    QWidget *form = nullptr;
    QTRY_VERIFY((form = testenv::activeDialog()));
    QVERIFY(showsText(form, first.orderNo + " — rad qilish"));
    auto *reason = form->findChild<QPlainTextEdit *>();
    QCOMPARE(reason->accessibleName(), QStringLiteral("Rad sababi (ishchiga yuboriladi)"));
    // Spaces and a line break alone count as no reason: the page says so and no request leaves.
    reason->setPlainText("   \n  ");
    click(button(form, "Rad qilish"));
    QTRY_COMPARE(stage_->snackText(), QStringLiteral("Sabab majburiy"));
    QCOMPARE(lab_->requestCount("POST", path), 0);

    click(buttonNamed(page, "Rad qilish: " + first.orderNo));
    QTRY_VERIFY((form = testenv::activeDialog()));
    form->findChild<QPlainTextEdit *>()->setPlainText("  Vtulka o'qi noto'g'ri  ");
    click(button(form, "Rad qilish"));
    QTRY_VERIFY(stage_->snackText().startsWith("Rad qilindi"));
    // Looks for the id instead of counting rows, so it holds however many designs are pending.
    QTRY_VERIFY(std::none_of(page->approvals().begin(), page->approvals().end(),
                             [&](const ApprovalRow &a) { return a.id == first.id; }));
    // A rejected design sends its order back to the design stage, where an approved one moves on
    // to "tasdiqlandi".
    QCOMPARE(lab_->orderStatus(lab_->orderId(first.orderNo)), QStringLiteral("loyihalashda"));
}

void TestApprovals::pdfShowsInPlaceAndDecidesThere()
{
    useLab("admin", "admin123");
    ApprovalsScreen *page = openPage(1200);
    QTRY_VERIFY(!page->approvals().isEmpty());
    const ApprovalRow first = page->approvals().first();
    click(buttonNamed(page, "PDF: " + first.orderNo));
    PdfPage *viewer = nullptr;
    // The viewer is searched from the window because it opens beside the list and is not a part of
    // it.
    QTRY_VERIFY((viewer = stage_->nav()->window()->findChild<PdfPage *>()));
    QVERIFY(stage_->snackText().startsWith("PDF yuklab olindi: "));
    // The message is a fixed prefix followed by the path, so cutting off the prefix leaves the
    // file that was written.
    const QString written = stage_->snackText().mid(QStringLiteral("PDF yuklab olindi: ").size());
    QVERIFY(QFileInfo(written).isFile());
    // The stand-in's designs have a cover and a plan.
    QCOMPARE(viewer->pane()->pageCount(), 2);
    QCOMPARE(viewer->pane()->pageText(), QStringLiteral("1 / 2"));
    click(buttonNamed(viewer, "Keyingi sahifa"));
    QTRY_COMPARE(viewer->pane()->pageText(), QStringLiteral("2 / 2"));
    // The fitted zoom depends on the size of the window, so the test only asks that the button
    // makes it larger.
    const double fitted = viewer->pane()->zoom();
    click(buttonNamed(viewer, "Kattalashtirish"));
    QVERIFY(viewer->pane()->zoom() > fitted);

    // The decision in the viewer is the card's own: it asks first.
    click(button(viewer, "Tasdiqlash"));
    QWidget *ask = nullptr;
    QTRY_VERIFY((ask = testenv::activeDialog()));
    QVERIFY(showsText(ask, first.orderNo + " — tasdiqlash"));
    click(button(ask, "Tasdiqlash"));
    QTRY_COMPARE(lab_->orderStatus(lab_->orderId(first.orderNo)), QStringLiteral("tasdiqlandi"));
}

void TestApprovals::oneBusyCardLeavesTheOthersUsable()
{
    server_ = std::make_unique<TestServer>();
    testenv::reset(server_.get());
    Api::I().setTimeScale(0.05);
    testenv::signIn(*server_, "admin");
    server_->on("GET", "/approvals", Reply::json({{"approvals", QJsonArray{approval(1, "Z-1"), approval(2, "Z-2")}}}));
    // The gate holds back the answer to the approval until release(), which keeps the card busy
    // for as long as the checks need.
    auto gate = std::make_shared<ReplyGate>();
    server_->on("POST", "/approvals/1/approve", Reply::json({{"doctor_notified", true}}).heldBy(gate));
    ApprovalsScreen *page = openPage();
    QTRY_COMPARE(int(page->approvals().size()), 2);
    click(buttonNamed(page, "Tasdiqlash: Z-1"));
    QWidget *ask = nullptr;
    QTRY_VERIFY((ask = testenv::activeDialog()));
    click(button(ask, "Tasdiqlash"));
    // The request is sent a moment after the click on the dialog, so the busy state is awaited
    // before the buttons are compared.
    QTRY_VERIFY(page->isBusy(1));
    for (const char *name : {"PDF: Z-1", "Rad qilish: Z-1", "Tasdiqlash: Z-1"})
        QVERIFY(!buttonNamed(page, name)->isEnabled());
    for (const char *name : {"PDF: Z-2", "Rad qilish: Z-2", "Tasdiqlash: Z-2"})
        QVERIFY(buttonNamed(page, name)->isEnabled());
    gate->release();
    QTRY_COMPARE(stage_->snackText(), QStringLiteral("Tasdiqlandi — doktorga yuborildi"));
    QTRY_VERIFY(!page->isBusy(1));
    // The scripted list still contains Z-1 after the reload, so its card stays and has to be
    // usable again.
    QVERIFY(buttonNamed(page, "Tasdiqlash: Z-1")->isEnabled());
}

void TestApprovals::emptyListCanStillBePulled()
{
    server_ = std::make_unique<TestServer>();
    testenv::reset(server_.get());
    Api::I().setTimeScale(0.05);
    testenv::signIn(*server_, "admin");
    // The answer has no "approvals" key at all; the page must treat that as an empty list.
    server_->on("GET", "/approvals", Reply::json(QJsonObject{}));
    ApprovalsScreen *page = openPage();
    QTRY_VERIFY(showsText(page, "Tekshiruv kutayotgan PDF yo'q ✅"));
    const int loads = int(server_->requestsTo("GET", "/approvals").size());
    // The empty text is the list's row: the list is there to be pulled.
    auto *list = page->findChild<VirtualList *>();
    QVERIFY(list && list->isVisibleTo(page));
    // Raises the signal directly, without a gesture. Exactly one more request must follow; how a
    // pull is recognised is tested with the list widget.
    emit list->refreshRequested();
    QTRY_COMPARE(int(server_->requestsTo("GET", "/approvals").size()), loads + 1);
}

void TestApprovals::refusalsAndLostConnections()
{
    server_ = std::make_unique<TestServer>();
    testenv::reset(server_.get());
    Api::I().setTimeScale(0.05);
    testenv::signIn(*server_, "admin");
    server_->on("GET", "/approvals", Reply::json({{"approvals", QJsonArray{approval(1, "Z-1")}}}));
    // The answer has both a warning and doctor_notified. The warning must win over the usual
    // success text.
    server_->on("POST", "/approvals/1/approve",
                Reply::json({{"warning", "Tasdiqlandi, lekin doktorda Telegram ulanmagan"}, {"doctor_notified", true}}));
    server_->on("GET", "/approvals/1/pdf", Reply::json(404, {{"error", "Topilmadi"}}));
    server_->on("POST", "/approvals/1/reject", Reply::drop());
    ApprovalsScreen *page = openPage();
    QTRY_COMPARE(int(page->approvals().size()), 1);

    // A warning is all the message says.
    click(buttonNamed(page, "Tasdiqlash: Z-1"));
    QWidget *ask = nullptr;
    QTRY_VERIFY((ask = testenv::activeDialog()));
    click(button(ask, "Tasdiqlash"));
    QTRY_COMPARE(stage_->snackText(), QStringLiteral("Tasdiqlandi, lekin doktorda Telegram ulanmagan"));
    QTRY_VERIFY(!page->isBusy(1)); // once the list is read again

    // A PDF the server does not give: its status in the message bar, the card usable again.
    click(buttonNamed(page, "PDF: Z-1"));
    QTRY_COMPARE(stage_->snackText(), QStringLiteral("PDF olinmadi (404)"));
    QTRY_VERIFY(buttonNamed(page, "PDF: Z-1")->isEnabled());

    // A rejection that never hears back says so; no spinner or busy card stays.
    click(buttonNamed(page, "Rad qilish: Z-1"));
    QWidget *form = nullptr;
    QTRY_VERIFY((form = testenv::activeDialog()));
    form->findChild<QPlainTextEdit *>()->setPlainText("sabab");
    click(button(form, "Rad qilish"));
    // Either wording will do, as the failure may be reported as a lost connection or as an error.
    // The limit is 20 seconds instead of the usual 5, to leave room for the client to give up.
    QTRY_VERIFY_WITH_TIMEOUT(stage_->snackText().startsWith("Aloqa") || stage_->snackText().startsWith("Xatolik"), 20000);
    QTRY_VERIFY(!page->isBusy(1));
}

void TestApprovals::orderPagePdfOpensInPlace()
{
    useLab("admin", "admin123");
    // Takes the pending design with the lowest id. It is a first revision, which the file name
    // "..._v1.pdf" below relies on.
    const QString orderNo = lab_->queryValue("SELECT o.order_no FROM approvals a JOIN orders o ON o.id = a.order_id"
                                             " WHERE a.status = 'pending' ORDER BY a.id").toString();
    auto *page = new OrderScreen(int(lab_->orderId(orderNo)));
    stage_ = std::make_unique<Stage>(1200, 820, page);
    const QString name = QStringLiteral("%1_loyiha_v1.pdf").arg(orderNo);
    QAbstractButton *view = nullptr;
    QTRY_VERIFY((view = buttonNamed(page, "Ko'rish: " + name)));
    click(view);
    PdfPage *viewer = nullptr;
    QTRY_VERIFY((viewer = stage_->nav()->window()->findChild<PdfPage *>()));
    QCOMPARE(viewer->pane()->pageCount(), 2);
    // Only a PDF is offered to be read here.
    QVERIFY(!buttonNamed(page, "Ko'rish: " + orderNo + " KT.zip"));
}

void TestApprovals::unreadablePdfSaysWhereItIs()
{
    const QString path = downloads_.filePath("buzilgan.pdf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The header is that of a PDF and the rest is not, so a check of the first bytes alone would
    // accept the file. The pane has to find out on reading it and report no pages.
    file.write("%PDF-1.4\n not really");
    file.close();
    // The page stands alone here: a name and a path are enough, with no stage and no server.
    PdfPage page("buzilgan.pdf", path);
    page.resize(800, 600);
    page.show();
    QCOMPARE(page.pane()->pageCount(), 0);
    QVERIFY(page.pane()->errorText().contains("Bu PDF fayl emas yoki u buzilgan"));
    // The path is shown with the platform's own separators, so the expected text is converted the
    // same way.
    QVERIFY(page.pane()->errorText().contains(QDir::toNativeSeparators(path)));
    QVERIFY(showsText(&page, page.pane()->errorText()));
    QVERIFY(!buttonNamed(&page, "Keyingi sahifa")->isEnabled());
}

// Supplies main with an application object and runs the slots. The .moc include after it is needed
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestApprovals)
#include "test_approvals.moc"
