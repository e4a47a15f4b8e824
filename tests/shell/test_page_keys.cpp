// Every page a superadmin can open, filled by the stand-in lab server, walked by Tab as
// a keyboard or screen-reader user would: a control that shows no text must be named,
// and by what its tooltip says.

#include "api.h"
#include "lab_fixture.h"
#include "screens/shell/pages.h"
#include "test_env.h"
#include "widgets/spinner.h"
#include "zorvel_app.h"

#include <QAbstractButton>
#include <QTest>
#include <QVBoxLayout>

using testenv::await;

Q_DECLARE_METATYPE(PageId)

class TestPageKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void iconOnlyControlsAreNamed_data();
    void iconOnlyControlsAreNamed();

private:
    LabFixture *lab_ = nullptr;
};

void TestPageKeys::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
    lab_ = new LabFixture;
    QVERIFY(lab_->ok());
    testenv::reset();
    QVERIFY(Api::I().setBaseUrl(lab_->server->baseUrl()));
    QVERIFY(await(Api::I().login(demo::super, "super123")).ok());
    QVERIFY(await(Api::I().refreshMe()).ok());
}

void TestPageKeys::cleanupTestCase()
{
    delete lab_;
    lab_ = nullptr;
}

void TestPageKeys::iconOnlyControlsAreNamed_data()
{
    QTest::addColumn<PageId>("id");
    for (const PageEntry &entry : pageTable()) {
        // The menu is the shell's own; the new order is a doctor's.
        if (entry.make && entry.heldBy(QStringLiteral("superadmin")) && entry.id != PageId::Menu)
            QTest::newRow(qPrintable(entry.title)) << entry.id;
    }
}

void TestPageKeys::iconOnlyControlsAreNamed()
{
    QFETCH(PageId, id);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildPage(id));
    window.resize(1100, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Its first load settles: no spinner turns any more.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QList<Spinner *> spinners = window.findChildren<Spinner *>();
            return std::none_of(spinners.begin(), spinners.end(), [&](Spinner *s) { return s->isVisibleTo(&window); });
        }(),
        10000);
    QStringList unnamed;
    QWidget *w = &window;
    do {
        w = w->nextInFocusChain();
        auto *b = qobject_cast<QAbstractButton *>(w);
        if (!b || !b->isVisibleTo(&window) || !(b->focusPolicy() & Qt::TabFocus) || !b->text().isEmpty())
            continue;
        if (b->accessibleName().isEmpty() || (!b->toolTip().isEmpty() && !b->accessibleName().startsWith(b->toolTip())))
            unnamed << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(b->metaObject()->className()), b->toolTip());
    } while (w != &window);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("; ")));
}

QTEST_MAIN(TestPageKeys)
#include "test_page_keys.moc"
