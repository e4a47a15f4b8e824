#include "transfer.h"

#include <QTest>

class TestTransferState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void byteCounts_data();
    void byteCounts();
    void lastPathComponentStaysInside_data();
    void lastPathComponentStaysInside();
    void uploadRules();
    void downloadRules();
};

void TestTransferState::byteCounts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("below a kilobyte") << qint64(1023) << "1023 B";
    QTest::newRow("one kilobyte") << qint64(1024) << "1 KB";
    QTest::newRow("just below a half") << qint64(1535) << "1 KB";
    QTest::newRow("a half rounds up") << qint64(1536) << "2 KB";
    QTest::newRow("just below a megabyte") << qint64(1048575) << "1024 KB";
    QTest::newRow("one megabyte") << qint64(1048576) << "1.0 MB";
    QTest::newRow("one and a half megabytes") << qint64(1572864) << "1.5 MB";
    QTest::newRow("a quarter rounds up") << qint64(1310720) << "1.3 MB";
    QTest::newRow("just below a gigabyte") << qint64(1073741823) << "1024.0 MB";
    QTest::newRow("one gigabyte") << qint64(1073741824) << "1.0 GB";
    QTest::newRow("a quarter gigabyte rounds up") << qint64(1342177280) << "1.3 GB";
    QTest::newRow("many gigabytes") << qint64(5'000'000'000'000) << "4656.6 GB";
}

void TestTransferState::byteCounts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(fmtBytes(bytes), text);
}

void TestTransferState::lastPathComponentStaysInside_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("component");
    QTest::newRow("plain") << "skan.stl" << "skan.stl";
    QTest::newRow("spaces and dots kept") << "bemor 1.v2.stl" << "bemor 1.v2.stl";
    QTest::newRow("unix folders") << "a/b/c.stl" << "c.stl";
    QTest::newRow("climbing out") << "../../.ssh/authorized_keys" << "authorized_keys";
    QTest::newRow("absolute") << "/etc/passwd" << "passwd";
    QTest::newRow("windows folders") << "..\\..\\Windows\\win.ini" << "win.ini";
    QTest::newRow("drive") << "C:evil.exe" << "evil.exe";
    QTest::newRow("mixed") << "a\\b/../c.pdf" << "c.pdf";
    QTest::newRow("only dots") << ".." << "";
    QTest::newRow("ends in dots") << "a/.." << "";
    QTest::newRow("single dot") << "." << "";
    QTest::newRow("folder only") << "a/b/" << "";
    QTest::newRow("blank") << "  " << "";
    QTest::newRow("empty") << "" << "";
}

void TestTransferState::lastPathComponentStaysInside()
{
    QFETCH(QString, name);
    QFETCH(QString, component);
    QCOMPARE(lastPathComponent(name), component);
}

void TestTransferState::uploadRules()
{
    TransferState state;
    QCOMPARE(state.progress, 0.0);
    QCOMPARE(state.label, QString());
    QVERIFY(!state.busy);

    state.progress = 0.7;
    state.uploadStarted();
    QVERIFY(state.busy);
    QCOMPARE(state.progress, 0.0);
    QCOMPARE(state.label, QStringLiteral("Tayyorlanmoqda..."));

    state.onUploadStatus(QStringLiteral("Fayl tekshirilmoqda (sha256)..."));
    QCOMPARE(state.label, QStringLiteral("Fayl tekshirilmoqda (sha256)..."));

    state.onUploadProgress(1572864, 3145728);
    QCOMPARE(state.progress, 0.5);
    QCOMPARE(state.label, QStringLiteral("Yuklanmoqda: 1.5 MB / 3.0 MB"));
    QVERIFY(state.busy);

    state.finished();
    QVERIFY(!state.busy);
    QCOMPARE(state.label, QStringLiteral("Yuklanmoqda: 1.5 MB / 3.0 MB"));
}

void TestTransferState::downloadRules()
{
    TransferState state;
    state.label = QStringLiteral("oldingi");
    state.progress = 1;
    state.downloadStarted();
    QVERIFY(state.busy);
    QCOMPARE(state.progress, 0.0);
    QCOMPARE(state.label, QStringLiteral("oldingi")); // kept

    state.onDownloadProgress(512, 0); // the server gave no length
    QCOMPARE(state.progress, 0.0);
    QCOMPARE(state.label, QStringLiteral("512 B / 0 B"));

    state.onDownloadProgress(1536, 6144);
    QCOMPARE(state.progress, 0.25);
    QCOMPARE(state.label, QStringLiteral("2 KB / 6 KB"));

    state.finished();
    QVERIFY(!state.busy);
}

QTEST_APPLESS_MAIN(TestTransferState)
#include "test_transfer_state.moc"
