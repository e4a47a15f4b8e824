// One real order through the form against the in-process lab server: a doctor signs in,
// picks two files (one spanning two chunks), chooses from the server's own catalogues
// and sends; the server then holds both files, byte for byte, attached to the order.

#include "api.h"
#include "screens/orders/orders_api.h"
#include "form_host.h"
#include "lab_server.h"
#include "screens/orders/new_order.h"
#include "test_env.h"
#include "zorvel_app.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

using namespace formtest;
using testenv::field;

// Drives the order form and the lab server in one process, then compares the two sides. The
// fixture signs in once, and the test passes from form to server through the order number in the
// closing message: it is looked up as an id, and the id leads to the stored files and the order's
// JSON.
class TestNewOrderLab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fullOrderWithTwoFilesIsStoredIntact();

private:
    QString makeFile(const QString &name, qint64 size, char seed);

    // The server works on this directory, while the files to upload are made in files_, so source
    // and stored copies stay apart.
    QTemporaryDir data_;
    QTemporaryDir files_;
    std::unique_ptr<LabServer> server_;
};

// The server must be running before its base URL is read, and the URL must be set before the
// login. A failed check here makes Qt Test skip the test function.
void TestNewOrderLab::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
    // Real uploads hop through threads; a second is 10 ms here.
    Api::I().setTimeScale(0.01);
    server_ = std::make_unique<LabServer>(data_.path());
    QVERIFY(server_->start());
    testenv::reset();
    QVERIFY(Api::I().setBaseUrl(server_->baseUrl()));
    QVERIFY(testenv::await(Api::I().login("998901112233", "doctor123")).ok());
}

void TestNewOrderLab::cleanupTestCase()
{
    // Stops the server while data_ still exists, since the directory is removed only with the
    // fixture object.
    server_.reset();
}

// Fills the file with a pattern that changes from block to block, so lost or swapped blocks alter
// the hash. With seed 3, block 0 starts 3, 10, 17 and block 1 starts 4, 11, 18; the pattern
// repeats only after 256 blocks.
QString TestNewOrderLab::makeFile(const QString &name, qint64 size, char seed)
{
    const QString path = files_.filePath(name);
    QFile file(path);
    // QVERIFY returns without a value, so it cannot be used in a function that returns QString.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("test: cannot write %s", qPrintable(path));
    QByteArray block(64 * 1024, '\0');
    for (qint64 written = 0; written < size; written += block.size()) {
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((written / block.size() + i * 7 + seed) & 0xff);
        // The last block is cut to size: 8 MiB + 4321 bytes gives 128 full blocks and one of 4321.
        file.write(block.left(qMin<qint64>(block.size(), size - written)));
    }
    return path;
}

void TestNewOrderLab::fullOrderWithTwoFilesIsStoredIntact()
{
    // Just over one 8 MiB chunk, so that the second chunk is a short one.
    const QString scan = makeFile("ct_scan.zip", 8 * 1024 * 1024 + 4321, 3);
    const QString model = makeFile("upper_jaw.stl", 150 * 1024, 11);
    answerFileDialogWith({scan, model});

    Host host(1200);
    auto *form = new NewOrderScreen;
    host.open(form);
    QComboBox *implant = dropDown(form, "Implant tizimi");
    QTRY_VERIFY(implant->count() > 0); // the server's catalogue arrived
    // Read only after the wait above, and kept for the comparison with the stored order at the
    // end.
    const QString implantName = implant->itemText(0);
    implant->setCurrentIndex(0);
    QLineEdit *patient = field(form, "Bemor ismi *");
    QTest::keyClicks(patient, "Sardor Karimov");
    QVERIFY(press(form, "Tanlash"));
    QTRY_VERIFY(testenv::showsText(form, "upper_jaw.stl"));
    QVERIFY(press(form, "Buyurtma yuborish"));

    QTRY_VERIFY_WITH_TIMEOUT(host.closed(), 30000);
    QCOMPARE(host.answer(), QVariant(true));
    // The capture takes the order number, and the anchors reject any extra text around the
    // message.
    const QRegularExpression sent(QStringLiteral("^Buyurtma yaratildi: (\\S+) \\(2 fayl\\)\\. Loyihalash "
                                                 "bo\u02BBlimiga yuborildi\\.$"));
    const auto match = sent.match(host.snackText());
    QVERIFY2(match.hasMatch(), qPrintable(host.snackText()));

    const qint64 orderId = server_->orderId(match.captured(1));
    QVERIFY(orderId > 0);
    QCOMPARE(server_->orderStatus(orderId), QStringLiteral("yangi"));
    const QList<LabServer::StoredFile> stored = server_->orderFiles(orderId);
    QCOMPARE(stored.size(), 2);
    // Same order as the picked files, because stored entries are matched by index.
    const QStringList paths{scan, model};
    const QStringList kinds{"dicom", "stl"};
    for (int i = 0; i < 2; ++i) {
        QFile local(paths.at(i));
        QVERIFY(local.open(QIODevice::ReadOnly));
        QCryptographicHash digest(QCryptographicHash::Sha256);
        QVERIFY(digest.addData(&local));
        QCOMPARE(stored.at(i).name, QFileInfo(paths.at(i)).fileName());
        QCOMPARE(stored.at(i).kind, kinds.at(i));
        QCOMPARE(stored.at(i).size, local.size());
        QVERIFY(stored.at(i).complete);
        // toHex gives lowercase digits, so the server's hash must be lowercase too.
        QCOMPARE(server_->fileSha256(stored.at(i).id), QString::fromLatin1(digest.result().toHex()));
    }
    // The order as the server keeps it.
    const auto detail = testenv::await(OrdersApi::orderDetail(int(orderId)));
    QVERIFY(detail.ok());
    // Compact output puts no space after the colon, which the substring checks below rely on.
    const QString json = QString::fromUtf8(QJsonDocument(*detail.value).toJson(QJsonDocument::Compact));
    QVERIFY2(json.contains(QStringLiteral("\"patient_name\":\"Sardor Karimov\"")), qPrintable(json));
    QVERIFY2(json.contains(QStringLiteral("\"implant_system\":\"%1\"").arg(implantName)), qPrintable(json));
    restoreFileDialog();
}

QTEST_MAIN(TestNewOrderLab)
#include "test_new_order_lab.moc"
