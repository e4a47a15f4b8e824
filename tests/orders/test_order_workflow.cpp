// The orders list and the order page against the stand-in lab server: a worker drives
// an order through design and another through print with the real widgets, files go
// up and down with their digests checked on the server.

#include "api.h"
#include "kit/kept_mark.h"
#include "lab_server.h"
#include "orders_fixture.h"
#include "screens/orders/home.h"
#include "screens/orders/order.h"
#include "test_env.h"
#include "widgets/desk_table.h"
#include "widgets/file_choice.h"
#include "widgets/snack.h"
#include "widgets/soft_badge.h"
#include "widgets/virtual_list.h"
#include "zorvel_app.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

using namespace orderstest;
using testenv::await;
using testenv::button;
using testenv::buttonNamed;
using testenv::setFilePicker;
using testenv::sha256Hex;
using testenv::showsText;
using testenv::varyingBytes;
using testenv::writeFile;

namespace {

// A file that can't be opened reads as an empty array, so a download that left nothing on disk
// shows up as a digest mismatch in designFromTheList().
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// init() builds a server for each test, the test puts up its own Stage and cleanup() drops both.
// The three folders live as long as this object, so what one test writes there is still on disk
// for the next. A QVERIFY that fails inside a helper leaves only that helper, so a failed
// startAs() leaves the page null for the caller to check.
class TestOrderWorkflow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void designFromTheList();
    void printWithPhotoAndWage();
    void doctorSeesOnlyOwnOrders();
    void readableWhileTheLabIsGone();

private:
    void signIn(const QString &user, const QString &password);
    // The row of the list that shows `patient`, or -1.
    int rowOf(OrdersTab *tab, const QString &patient);
    OrderScreen *openFromList(OrdersTab *tab, const QString &patient);
    // Signs a worker in, shows the list and opens the order of `patient` from it.
    void startAs(const QString &worker, const QString &patient, OrdersTab **tab, OrderScreen **page);
    void press(OrderScreen *page, const QString &label, const QString &snack);

    QTemporaryDir data_;
    QTemporaryDir files_;
    QTemporaryDir downloads_;
    // Declared before stage_, so that destruction in reverse order takes the widgets down before
    // the server they talk to.
    std::unique_ptr<LabServer> lab_;
    std::unique_ptr<Stage> stage_;
    // The path the file picker answers with. It is read when the picker is called, so it has to be
    // set before the click that uploads.
    QString chosen_;
};

void TestOrderWorkflow::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
}

void TestOrderWorkflow::init()
{
    testenv::reset();
    Api::I().setTimeScale(0.05);
    lab_ = std::make_unique<LabServer>(data_.path());
    lab_->seedDemo();
    QVERIFY(lab_->start());
    Api::I().setBaseUrl(lab_->baseUrl());
    Api::I().setDownloadFolder(downloads_.path());
    setFilePicker([this](const QString &) { return chosen_; });
}

void TestOrderWorkflow::cleanup()
{
    // The widgets go first, while the server can still answer them. The picker lambda holds this,
    // so it is replaced before the object can go away.
    stage_.reset();
    setFilePicker({});
    // A short turn of the event loop lets events left over from the teardown run before the server
    // disappears.
    QTest::qWait(5);
    lab_.reset();
}

void TestOrderWorkflow::signIn(const QString &user, const QString &password)
{
    QVERIFY(await(Api::I().login(user, password)).ok());
}

// The result is a position in filtered(), which holds indexes into orders(): with filtered() = {4,
// 9} and the patient at orders()[9] the answer is 1. Of two orders with the same patient the first
// shown wins.
int TestOrderWorkflow::rowOf(OrdersTab *tab, const QString &patient)
{
    for (int i = 0; i < tab->filtered().size(); ++i) {
        if (tab->orders().at(tab->filtered().at(i)).patient == patient)
            return i;
    }
    return -1;
}

OrderScreen *TestOrderWorkflow::openFromList(OrdersTab *tab, const QString &patient)
{
    testenv::field(tab, "Qidirish: №, bemor, xizmat...")->setText(patient);
    // The match must be row 0, because that is the row clicked next. Nothing waits after the text
    // is set, so the list has to filter as soon as the text changes.
    if (rowOf(tab, patient) != 0 || !tab->ordersTable()->row(0))
        return nullptr;
    click(tab->ordersTable()->row(0));
    auto *page = stage_->nav()->findChild<OrderScreen *>();
    // The text "Fayllar" is taken as the sign that the page has its content. Without it within 5
    // seconds the caller gets null, as it does when the click opened no page.
    if (page && !QTest::qWaitFor([page] { return showsText(page, "Fayllar"); }, 5000))
        return nullptr;
    return page;
}

void TestOrderWorkflow::startAs(const QString &worker, const QString &patient, OrdersTab **tab, OrderScreen **page)
{
    signIn(worker, "worker123");
    *tab = new OrdersTab;
    stage_ = std::make_unique<Stage>(1200, 800, *tab);
    QTRY_VERIFY(!(*tab)->orders().isEmpty());
    *page = openFromList(*tab, patient);
}

// Waits for the button, clicks it, waits for the exact snack and then for the page to go idle, so
// that the next press() or a look at the server's status meets a finished action.
void TestOrderWorkflow::press(OrderScreen *page, const QString &label, const QString &snack)
{
    QTRY_VERIFY2(button(page, label) && button(page, label)->isEnabled(), qPrintable(label));
    click(button(page, label));
    QTRY_VERIFY_WITH_TIMEOUT(currentSnack(page) == snack, 5000);
    QTRY_VERIFY(!page->isActing());
}

void TestOrderWorkflow::designFromTheList()
{
    OrdersTab *tab = nullptr;
    OrderScreen *page = nullptr;
    startAs("jasur", "Aliyev Sherzod", &tab, &page);
    QVERIFY(page);
    const qint64 id = page->orderId();
    QCOMPARE(lab_->orderStatus(id), QStringLiteral("yangi"));

    press(page, "Loyihalashni qabul qilish", "Loyihalash ishi sizga biriktirildi");
    press(page, "Loyihalashni boshladim", "Loyihalash boshlandi — vaqt hisobi ketdi");
    QCOMPARE(lab_->orderStatus(id), QStringLiteral("loyihalashda"));
    press(page, "Tugatdim (loyihalash)", "Loyihalash yakunlandi — endi taklif/PDF bosqichi");
    QTRY_VERIFY(button(page, "Doktorga taklif kiritish"));

    // The doctor's scan comes down whole.
    const QList<LabServer::StoredFile> before = lab_->orderFiles(id);
    QVERIFY(!before.isEmpty());
    // The digest below is compared with the first stored file, so this has to be the button of
    // that file.
    QAbstractButton *download = buttonNamed(page, "Yuklab olish");
    QVERIFY(download);
    click(download);
    QTRY_VERIFY_WITH_TIMEOUT(currentSnack(page).startsWith("Yuklab olindi: "), 10000);
    const QString local = currentSnack(page).mid(QStringLiteral("Yuklab olindi: ").size());
    QCOMPARE(sha256Hex(readAll(local)), before.first().sha256);

    // A result attached from the page.
    const QByteArray result = varyingBytes(300000);
    chosen_ = writeFile(files_, "natija_v1.stl", result);
    click(button(page, "Fayl yuklash"));
    QTRY_VERIFY_WITH_TIMEOUT(currentSnack(page) == "Fayl yuklandi va buyurtmaga biriktirildi", 10000);
    QTRY_VERIFY(showsText(page, "natija_v1.stl"));
    const QList<LabServer::StoredFile> after = lab_->orderFiles(id);
    // The upload is expected at the end of the server's list, which is why last() is examined. A
    // worker's file gets the kind natija, a doctor's gets doktor_fayl.
    QCOMPARE(after.size(), before.size() + 1);
    QCOMPARE(after.last().kind, QStringLiteral("natija"));
    QCOMPARE(after.last().sha256, sha256Hex(result));

    // The design PDF goes to internal review.
    chosen_ = writeFile(files_, "Aliyev loyiha.pdf", QByteArray("%PDF-1.4\n") + varyingBytes(20000) + "\n%%EOF\n");
    press(page, "Loyiha PDF yuborish", "PDF ichki tekshiruvga yuborildi — admin ko'rib chiqqach doktorga boradi");
    QCOMPARE(lab_->orderStatus(id), QStringLiteral("korilmoqda"));
    QTRY_VERIFY(!button(page, "Loyiha PDF yuborish")); // the page follows the server

    // Closing the page reloads the list with the new status.
    closePage(page);
    QTRY_COMPARE(tab->ordersTable()->row(0)->findChild<StatusBadge *>()->text(), QStringLiteral("Ko'rilmoqda"));
}

void TestOrderWorkflow::printWithPhotoAndWage()
{
    OrdersTab *tab = nullptr;
    OrderScreen *page = nullptr;
    startAs("otabek", "Ergasheva Madina", &tab, &page);
    QVERIFY(page);
    const qint64 id = page->orderId();

    press(page, "Pechatni qabul qilish", "Pechat ishi sizga biriktirildi");
    press(page, "Pechatni boshladim", "Pechat boshlandi — vaqt hisobi ketdi");
    QCOMPARE(lab_->orderStatus(id), QStringLiteral("pechatda"));
    press(page, "Tugatdim (pechat)", "Pechat tugatildi — endi ish rasmini yuboring");

    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    chosen_ = writeFile(files_, "shablon.png", png);
    // press() does not fit here: it expects one exact snack, while this click brings two in turn,
    // and the first contains an amount the test does not fix.
    QTRY_VERIFY(button(page, "Pechat rasmini yuborish"));
    click(button(page, "Pechat rasmini yuborish"));
    QTRY_VERIFY_WITH_TIMEOUT(currentSnack(page).startsWith("Pechat haqi "), 5000);
    QVERIFY(currentSnack(page).endsWith(" so'm balansingizga qo'shildi"));
    QTRY_VERIFY_WITH_TIMEOUT(currentSnack(page) == "Rasm qabul qilindi — ish jo'natish bo'limiga topshirildi", 5000);
    QCOMPARE(lab_->orderStatus(id), QStringLiteral("chiqarishda"));
    QTRY_VERIFY(!page->isActing());
    // Once the work is handed on, the text "Amallar" may remain only together with "Bu ish sizda".
    QVERIFY(!showsText(page, "Amallar") || showsText(page, "Bu ish sizda"));
}

void TestOrderWorkflow::doctorSeesOnlyOwnOrders()
{
    signIn("998901112233", "doctor123");
    auto *tab = new OrdersTab;
    stage_ = std::make_unique<Stage>(700, 800, tab);
    QTRY_VERIFY(!tab->orders().isEmpty());
    QVERIFY(rowOf(tab, "Aliyev Sherzod") >= 0);
    // The row found just above shows that the list has loaded; without it a -1 would prove
    // nothing.
    QCOMPARE(rowOf(tab, "Karimova Nodira"), -1); // another doctor's
    OrderScreen *page = [&] {
        testenv::field(tab, "Qidirish: №, bemor, xizmat...")->setText("Aliyev Sherzod");
        click(tab->cardList()->row(0));
        return qobject_cast<OrderScreen *>(stage_->nav()->top());
    }();
    QVERIFY(page);
    QTRY_VERIFY(showsText(page, "Fayllar"));
    // Checked after "Fayllar" has appeared, since a page still loading would pass too.
    QVERIFY(!showsText(page, "Amallar")); // doctors drive no workflow
    chosen_ = writeFile(files_, "qoshimcha KT.zip", varyingBytes(1000));
    click(button(page, "Fayl yuklash"));
    QTRY_VERIFY_WITH_TIMEOUT(currentSnack(page) == "Fayl yuklandi va buyurtmaga biriktirildi", 10000);
    QCOMPARE(lab_->orderFiles(page->orderId()).last().kind, QStringLiteral("doktor_fayl"));
}

// main() and the moc output need only the class declaration, so a test defined below them is still
// found and linked.
QTEST_MAIN(TestOrderWorkflow)
#include "test_order_workflow.moc"

void TestOrderWorkflow::readableWhileTheLabIsGone()
{
    signIn("jasur", "worker123");
    QVERIFY(await(Api::I().refreshMe()).ok());
    QVERIFY(await(Api::I().keptReady()).ok());
    auto *tab = new OrdersTab;
    stage_ = std::make_unique<Stage>(1200, 800, tab);
    QTRY_VERIFY(!tab->orders().isEmpty());
    OrderScreen *page = openFromList(tab, "Aliyev Sherzod");
    QVERIFY(page);
    QTRY_VERIFY(button(page, "Loyihalashni qabul qilish"));
    // The kept answers have to be flushed before the server goes, as the offline half of the test
    // relies on them.
    QVERIFY(await(Api::I().answerKeeper().flushed()).ok());
    stage_.reset();

    // The lab goes away in the middle of the day.
    const quint16 port = lab_->baseUrl().port();
    // The port was saved first, because the Api keeps its base address and the second server must
    // listen on the same port.
    lab_.reset();
    const QString offline = QStringLiteral("Oflayn rejim: oxirgi yangilanish hozir");
    tab = new OrdersTab;
    stage_ = std::make_unique<Stage>(1200, 800, tab);
    QTRY_VERIFY(showsText(tab, offline));
    QVERIFY(rowOf(tab, "Aliyev Sherzod") >= 0);
    page = openFromList(tab, "Aliyev Sherzod");
    QVERIFY(page);
    QTRY_VERIFY(showsText(page, offline));
    QAbstractButton *take = button(page, "Loyihalashni qabul qilish");
    QVERIFY(take);
    QVERIFY(!take->isEnabled());
    QCOMPARE(take->toolTip(), KeptMark::kUnavailable);
    QAbstractButton *upload = button(page, "Fayl yuklash");
    QVERIFY(upload && !upload->isEnabled());

    // Back: the bar's "Qayta urinish" reads the lab again and the page is live.
    lab_ = std::make_unique<LabServer>(data_.path());
    // seedDemo() is not run again: the order has to come from what the first server left in data_.
    QVERIFY(lab_->start(port));
    QAbstractButton *again = nullptr;
    // isVisibleTo() leaves out buttons hidden inside the page. If several visible ones carry the
    // text, the last is clicked.
    for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
        if (b->text() == "Qayta urinish" && b->isVisibleTo(page))
            again = b;
    QVERIFY(again);
    click(again);
    QTRY_VERIFY(!showsText(page, offline));
    QTRY_VERIFY(button(page, "Loyihalashni qabul qilish") && button(page, "Loyihalashni qabul qilish")->isEnabled());
    QVERIFY(button(page, "Fayl yuklash")->isEnabled());
}
