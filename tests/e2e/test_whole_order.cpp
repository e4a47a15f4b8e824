// One order from the doctor's form to dispatch, through the whole program against the
// stand-in lab server: each person signs in on the sign-in page and works in the shell
// as they would. A doctor orders a template with two scans; a designer takes, starts
// and finishes the design, proposes two variants and sends the PDF; an administrator
// approves it (over plain HTTP: that page is not part of this flow); a printer takes,
// starts and finishes the print and sends a photo; the doctor's list then shows the
// order on its way. The stored files are compared with what was sent, digest by digest.

#include "api.h"
#include "lab_server.h"
#include "screens/orders/home.h"
#include "screens/orders/new_order.h"
#include "screens/orders/order.h"
#include "screens/orders/proposals.h"
#include "screens/shell/shell.h"
#include "test_env.h"
#include "widgets/desk_table.h"
#include "widgets/navigator.h"
#include "widgets/snack.h"
#include "widgets/soft_badge.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

using testenv::answerFileDialogWith;
using testenv::button;
using testenv::dropDown;
using testenv::field;
using testenv::sha256Hex;
using testenv::restoreFileDialog;
using testenv::showsText;
using testenv::varyingBytes;
using testenv::writeFile;

namespace {

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
}

} // namespace

class TestWholeOrder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fromTheDoctorToDispatch();

private:
    // Opens the program signed out, signs in on the sign-in page and waits for the shell.
    Shell *signInAs(const QString &login, const QString &password);
    void closeProgram();
    // The Ishlar page of the shell, once its list has arrived.
    OrdersTab *ordersPage(Shell *shell);
    // Opens the order `orderNo` from the list, found through the search field.
    OrderScreen *openOrder(OrdersTab *list, const QString &orderNo);
    // Presses a workflow button and waits for the server's word and the page's reload.
    void act(OrderScreen *page, const QString &label, const QString &message);
    void approveAsAdministrator(qint64 orderId);

    QTemporaryDir data_;
    QTemporaryDir files_;
    std::unique_ptr<LabServer> lab_;
    ZorvelApp *app_ = nullptr;
};

void TestWholeOrder::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
    // Real uploads hop through threads; a second of the program is 50 ms here.
    Api::I().setTimeScale(0.05);
    lab_ = std::make_unique<LabServer>(data_.path());
    QVERIFY(lab_->start());
}

void TestWholeOrder::cleanupTestCase()
{
    closeProgram();
    restoreFileDialog();
    lab_.reset();
}

Shell *TestWholeOrder::signInAs(const QString &login, const QString &password)
{
    closeProgram();
    testenv::reset();
    Api::I().setBaseUrl(lab_->baseUrl());
    QSettings().setValue(QStringLiteral("onboarding_v1_seen"), true);
    app_ = new ZorvelApp;
    app_->resize(1280, 860);
    app_->show();
    QApplication::setActiveWindow(app_);
    if (!QTest::qWaitForWindowExposed(app_))
        return nullptr;
    QLineEdit *loginField = field(app_, "Login (telefon)");
    QLineEdit *passwordField = field(app_, "Parol");
    QAbstractButton *enter = button(app_, "Kirish");
    if (!loginField || !passwordField || !enter)
        return nullptr;
    QTest::keyClicks(loginField, login);
    QTest::keyClicks(passwordField, password);
    click(enter);
    Shell *shell = nullptr;
    const bool ready = QTest::qWaitFor([&] {
        shell = qobject_cast<Shell *>(app_->navigator()->top());
        return shell && shell->isReady();
    }, 10000);
    return ready ? shell : nullptr;
}

void TestWholeOrder::closeProgram()
{
    delete app_;
    app_ = nullptr;
    QTest::qWait(5); // late answers land on nothing
}

OrdersTab *TestWholeOrder::ordersPage(Shell *shell)
{
    QAbstractButton *entry = button(shell, "Ishlar");
    if (!entry)
        return nullptr;
    click(entry);
    auto *list = qobject_cast<OrdersTab *>(shell->currentPage());
    if (!list || !QTest::qWaitFor([list] { return !list->orders().isEmpty(); }, 10000))
        return nullptr;
    return list;
}

OrderScreen *TestWholeOrder::openOrder(OrdersTab *list, const QString &orderNo)
{
    field(list, "Qidirish: №, bemor, xizmat...")->setText(orderNo);
    if (list->filtered().size() != 1 || !QTest::qWaitFor([list] { return list->ordersTable()->row(0); }, 5000))
        return nullptr;
    click(list->ordersTable()->row(0));
    OrderScreen *page = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        page = app_->findChild<OrderScreen *>();
        return page && showsText(page, "Fayllar");
    }, 10000);
    return shown ? page : nullptr;
}

void TestWholeOrder::act(OrderScreen *page, const QString &label, const QString &message)
{
    QTRY_VERIFY2(button(page, label) && button(page, label)->isEnabled(), qPrintable(label));
    click(button(page, label));
    QTRY_VERIFY_WITH_TIMEOUT(currentSnack(page) == message, 10000);
    QTRY_VERIFY(!page->isActing());
}

void TestWholeOrder::approveAsAdministrator(qint64 orderId)
{
    const QByteArray bearer = "Bearer " + lab_->issueToken(QStringLiteral("admin")).toLatin1();
    QNetworkAccessManager client;
    auto call = [&](const QByteArray &verb, const QString &path) {
        QNetworkRequest request(QUrl(lab_->baseUrl().toString() + path));
        request.setRawHeader("Authorization", bearer);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = client.sendCustomRequest(request, verb, verb == "POST" ? QByteArray("{}") : QByteArray());
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
            reply->abort();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return std::pair{status, answer};
    };
    const auto [listed, pending] = call("GET", QStringLiteral("/approvals"));
    QCOMPARE(listed, 200);
    qint64 approvalId = 0;
    for (const QJsonValue &entry : pending.value(QStringLiteral("approvals")).toArray()) {
        if (entry[QStringLiteral("order_id")].toInteger() == orderId) {
            approvalId = entry[QStringLiteral("id")].toInteger();
            // The designer's two variants travel with the PDF.
            QCOMPARE(entry[QStringLiteral("proposals")].toArray().size(), 2);
        }
    }
    QVERIFY(approvalId > 0);
    const auto [approved, answer] = call("POST", QStringLiteral("/approvals/%1/approve").arg(approvalId));
    QVERIFY2(approved == 200, qPrintable(QJsonDocument(answer).toJson()));
}

void TestWholeOrder::fromTheDoctorToDispatch()
{
    // The doctor orders a template with a CT archive over two chunks and a jaw model.
    const QByteArray scan = varyingBytes(8 * 1024 * 1024 + 777, 2463534242u);
    const QByteArray model = varyingBytes(200 * 1024, 88172645u);
    const QString scanPath = writeFile(files_, "kt_arxiv.zip", scan);
    const QString modelPath = writeFile(files_, "yuqori_jag.stl", model);

    Shell *shell = signInAs("998901112233", "doctor123");
    QVERIFY(shell);
    QVERIFY(ordersPage(shell));
    QAbstractButton *create = nullptr;
    for (QAbstractButton *b : shell->findChildren<QAbstractButton *>()) {
        if (b->text() == "Yangi buyurtma" && b->isVisibleTo(shell))
            create = b;
    }
    QVERIFY(create);
    click(create);
    NewOrderScreen *form = nullptr;
    QTRY_VERIFY((form = app_->findChild<NewOrderScreen *>()));
    QComboBox *implant = dropDown(form, "Implant tizimi");
    QVERIFY(implant);
    QTRY_VERIFY(implant->count() > 0);
    implant->setCurrentIndex(0);
    QTest::keyClicks(field(form, "Bemor ismi *"), "To'rayev Bahodir");
    answerFileDialogWith({scanPath, modelPath});
    click(button(form, "Tanlash"));
    QTRY_VERIFY(showsText(form, "yuqori_jag.stl"));
    click(button(form, "Buyurtma yuborish"));
    QTRY_VERIFY_WITH_TIMEOUT(!app_->findChild<NewOrderScreen *>(), 60000);
    const QRegularExpression created(QStringLiteral("^Buyurtma yaratildi: (\\S+) \\(2 fayl\\)\\."));
    const QRegularExpressionMatch match = created.match(currentSnack(app_));
    QVERIFY2(match.hasMatch(), qPrintable(currentSnack(app_)));
    const QString orderNo = match.captured(1);
    const qint64 orderId = lab_->orderId(orderNo);
    QVERIFY(orderId > 0);
    QCOMPARE(lab_->orderStatus(orderId), QStringLiteral("yangi"));

    // The designer.
    shell = signInAs("jasur", "worker123");
    QVERIFY(shell);
    OrdersTab *list = ordersPage(shell);
    QVERIFY(list);
    OrderScreen *page = openOrder(list, orderNo);
    QVERIFY(page);
    QVERIFY(showsText(page, "kt_arxiv.zip"));
    act(page, "Loyihalashni qabul qilish", "Loyihalash ishi sizga biriktirildi");
    act(page, "Loyihalashni boshladim", "Loyihalash boshlandi — vaqt hisobi ketdi");
    act(page, "Tugatdim (loyihalash)", "Loyihalash yakunlandi — endi taklif/PDF bosqichi");

    QTRY_VERIFY(button(page, "Doktorga taklif kiritish"));
    click(button(page, "Doktorga taklif kiritish"));
    ProposalScreen *proposals = nullptr;
    QTRY_VERIFY((proposals = app_->findChild<ProposalScreen *>()));
    QComboBox *service = nullptr; // shown once the services are there
    QTRY_VERIFY((service = dropDown(proposals, "Xizmat")) && service->count() > 1);
    for (int variant = 0; variant < 2; ++variant) {
        service->setCurrentIndex(variant);
        field(proposals, "pin")->setText(QString::number(variant + 2));
        field(proposals, "vtulka")->setText(QStringLiteral("1"));
        click(button(proposals, "Variant qo'shish"));
    }
    click(button(proposals, "Takliflarni yuborish (2)"));
    QTRY_VERIFY_WITH_TIMEOUT(!app_->findChild<ProposalScreen *>(), 10000);
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Takliflar saqlandi — endi loyiha PDF hisobotini yuboring"));

    const QByteArray pdf = QByteArray("%PDF-1.4\n") + varyingBytes(40000, 521288629u) + "\n%%EOF\n";
    answerFileDialogWith({writeFile(files_, "loyiha.pdf", pdf)});
    act(page, "Loyiha PDF yuborish",
        "PDF ichki tekshiruvga yuborildi — admin ko'rib chiqqach doktorga boradi");
    QCOMPARE(lab_->orderStatus(orderId), QStringLiteral("korilmoqda"));

    approveAsAdministrator(orderId);
    QCOMPARE(lab_->orderStatus(orderId), QStringLiteral("tasdiqlandi"));

    // The printer.
    shell = signInAs("otabek", "worker123");
    QVERIFY(shell);
    list = ordersPage(shell);
    QVERIFY(list);
    page = openOrder(list, orderNo);
    QVERIFY(page);
    act(page, "Pechatni qabul qilish", "Pechat ishi sizga biriktirildi");
    act(page, "Pechatni boshladim", "Pechat boshlandi — vaqt hisobi ketdi");
    act(page, "Tugatdim (pechat)", "Pechat tugatildi — endi ish rasmini yuboring");
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(0x2a, 0x9d, 0x8f));
    QByteArray photo;
    QBuffer buffer(&photo);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "JPG"));
    answerFileDialogWith({writeFile(files_, "shablon.jpg", photo)});
    QTRY_VERIFY(button(page, "Pechat rasmini yuborish"));
    click(button(page, "Pechat rasmini yuborish"));
    QTRY_VERIFY_WITH_TIMEOUT(currentSnack(page) == "Rasm qabul qilindi — ish jo'natish bo'limiga topshirildi", 10000);
    QCOMPARE(lab_->orderStatus(orderId), QStringLiteral("chiqarishda"));

    // The doctor sees the order on its way.
    shell = signInAs("998901112233", "doctor123");
    QVERIFY(shell);
    list = ordersPage(shell);
    QVERIFY(list);
    field(list, "Qidirish: №, bemor, xizmat...")->setText(orderNo);
    QCOMPARE(list->filtered().size(), 1);
    QTRY_VERIFY(list->ordersTable()->row(0));
    auto *badge = list->ordersTable()->row(0)->findChild<StatusBadge *>();
    QVERIFY(badge);
    QCOMPARE(badge->text(), QStringLiteral("Jo'natish jarayonida"));

    // What the server keeps with the order is what was sent, byte for byte: both scans
    // and the design PDF. The photo is re-encoded by the server for the chat it goes
    // to, so it is the same picture rather than the same bytes.
    QStringList stored;
    QImage keptPhoto;
    for (const LabServer::StoredFile &file : lab_->orderFiles(orderId)) {
        QVERIFY(file.complete);
        stored << lab_->fileSha256(file.id);
        if (file.kind == QStringLiteral("rasm"))
            keptPhoto.load(file.path);
    }
    for (const QByteArray &bytes : {scan, model, pdf})
        QVERIFY2(stored.contains(sha256Hex(bytes)), qPrintable(QString::number(bytes.size())));
    QCOMPARE(keptPhoto.size(), picture.size());
}

QTEST_MAIN(TestWholeOrder)
#include "test_whole_order.moc"
