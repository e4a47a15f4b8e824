// "Ko'rish" of 3D files through the real pages against the in-process lab server: in the
// new-order form from the chosen file before it is sent, and on the order page from
// the downloaded file.

#include "api.h"
#include "form_host.h"
#include "lab_server.h"
#include "mesh_samples.h"
#include "orders_fixture.h"
#include "screens/orders/mesh_page.h"
#include "screens/orders/new_order.h"
#include "screens/orders/order.h"
#include "test_env.h"
#include "widgets/mesh_preview.h"
#include "widgets/navigator.h"
#include "zorvel_app.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using testenv::buttonNamed;

// Each test gets its own server and a fresh sign-in, while the temporary folders last for the
// whole run.
class TestMeshPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void orderPageShowsADownloadedModel();
    void newOrderFormShowsAChosenScan();

private:
    void signIn(const QString &user, const QString &password);

    QTemporaryDir data_;
    QTemporaryDir downloads_;
    QTemporaryDir files_;
    // Declared after the folders, so it is destroyed before the data folder it works in is
    // removed.
    std::unique_ptr<LabServer> lab_;
};

// The driver is loaded before the first test can create an OpenGL view.
void TestMeshPages::initTestCase()
{
    meshsample::keepSoftwareGlLoaded();
    testenv::init();
    ZorvelApp::applyTheme();
}

// Runs before each test. The server has to be started before its address is handed to the Api, and
// a failed check here keeps the test itself from running.
void TestMeshPages::init()
{
    testenv::reset();
    Api::I().setTimeScale(0.05);
    Api::I().setDownloadFolder(downloads_.path());
    lab_ = std::make_unique<LabServer>(data_.path());
    lab_->seedDemo();
    QVERIFY(lab_->start());
    QVERIFY(Api::I().setBaseUrl(lab_->baseUrl()));
}

// Runs after failed tests too, so a prepared file dialog answer does not reach the next test. The
// short wait lets pending events run while the server is still up.
void TestMeshPages::cleanup()
{
    testenv::restoreFileDialog();
    QTest::qWait(5);
    lab_.reset();
}

// A failed QVERIFY leaves only this helper: the test is marked as failed, but its body goes on.
void TestMeshPages::signIn(const QString &user, const QString &password)
{
    QVERIFY(testenv::await(Api::I().login(user, password)).ok());
}

void TestMeshPages::orderPageShowsADownloadedModel()
{
    signIn("admin", "admin123");
    const int orderId = lab_->queryValue("SELECT order_id FROM files WHERE orig_name = 'tish_skaner.stl'").toInt();
    // toInt() gives 0 when the query finds no row, so this catches demo data without the scan.
    QVERIFY(orderId > 0);
    auto *page = new OrderScreen(orderId);
    orderstest::Stage stage(1200, 820, page);
    QAbstractButton *view = nullptr;
    // The assignment sits inside the retried condition, so the button is searched for anew until
    // the page has built its file list. The checks below do not wait and rely on that list being
    // there.
    QTRY_VERIFY((view = buttonNamed(page, "Ko'rish: tish_skaner.stl")));
    QVERIFY(buttonNamed(page, "Ko'rish: jag_modeli.ply"));
    const QString archive = lab_->queryValue("SELECT orig_name FROM files WHERE order_id = ? AND kind = 'dicom'", {orderId}).toString();
    // With an empty name the check below would look for a label that no button has and pass
    // without proving anything.
    QVERIFY(!archive.isEmpty());
    QVERIFY(!buttonNamed(page, "Ko'rish: " + archive)); // not a 3D file

    orderstest::click(view);
    MeshPage *viewer = nullptr;
    // Searched from the window, because the viewer opens as a page of its own and not inside the
    // order page.
    QTRY_VERIFY((viewer = stage.nav()->window()->findChild<MeshPage *>()));
    QTRY_COMPARE(viewer->preview()->state(), MeshPreview::State::Shown);
    // Only the endings are compared, since the numbers depend on the demo file; the form test
    // below checks exact ones.
    QVERIFY(viewer->preview()->countsText().endsWith("cho'qqi"));
    QVERIFY(viewer->preview()->sizeText().endsWith(" mm"));
    QVERIFY(testenv::showsText(viewer, "tish_skaner.stl")); // the page's title
}

void TestMeshPages::newOrderFormShowsAChosenScan()
{
    signIn("998901112233", "doctor123");
    const float low[3] = {0, 0, 0};
    const float high[3] = {12, 9, 7};
    // A box of known size fixes the texts expected at the end: 6 faces × 2 triangles = 12, 12 × 3
    // unshared vertices = 36, and high minus low gives 12, 9 and 7.
    const QString scan = testenv::writeFile(files_, "pastki_jag.stl", meshsample::binaryStl(meshsample::box(low, high)));
    const QString archive = testenv::writeFile(files_, "kt.zip", "PK\x03\x04 demo");
    // The answer must be in place before "Tanlash" is pressed. Both files are chosen at once, so
    // the missing button for the archive is checked after the scan's button has appeared.
    testenv::answerFileDialogWith({scan, archive});
    formtest::Host host(1200);
    auto *form = new NewOrderScreen;
    host.open(form);
    QVERIFY(formtest::press(form, "Tanlash"));
    QAbstractButton *view = nullptr;
    QTRY_VERIFY((view = buttonNamed(form, "Ko'rish: pastki_jag.stl")));
    QVERIFY(!buttonNamed(form, "Ko'rish: kt.zip"));

    orderstest::click(view);
    MeshPage *viewer = nullptr;
    QTRY_VERIFY((viewer = host.window()->findChild<MeshPage *>()));
    QTRY_COMPARE(viewer->preview()->state(), MeshPreview::State::Shown);
    QCOMPARE(viewer->preview()->countsText(), QStringLiteral("12 uchburchak · 36 cho'qqi"));
    QCOMPARE(viewer->preview()->sizeText(), QStringLiteral("12.0 × 9.0 × 7.0 mm"));
}

QTEST_MAIN(TestMeshPages)
#include "test_mesh_pages.moc"
