// The technical order driven through its widgets against the scriptable test server:
// its two choice lists load together behind the loading page, a failed load says why
// and loads again on "Qayta urinish", a 401 signs out, and its date comes from the
// shared pickers.

#include "api.h"
#include "form_host.h"
#include "kit/page_body.h"
#include "screens/orders/tech_order.h"
#include "screens/shell/login.h"
#include "test_env.h"
#include "test_server.h"
#include "widgets/navigator.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QPushButton>
#include <QTimeEdit>

#include <memory>

using namespace formtest;
using testenv::button;
using testenv::showsText;

// Opens the technical order page as an admin and checks how it loads its doctors and catalogue,
// how it fails and recovers, and how a date is picked. Each test starts with a fresh server that
// answers both requests properly, and may replace one answer before calling openPage(). That
// helper does not wait for the lists, so a test polls for the state it needs. Reply is declared to
// Qt's type system so that server answers can be table columns.
Q_DECLARE_METATYPE(Reply)

namespace {

QJsonObject doctors()
{
    // One phone is a text and the other a number too large for 32 bits. Both must be shown as
    // plain digits, without a fraction or an exponent.
    return {{"doctors", QJsonArray{QJsonObject{{"ism", "Dr. Aziz"}, {"telefon", "998901112233"}},
                                   QJsonObject{{"ism", "Dr. Malika"}, {"telefon", 998901112244.0}}}}};
}

QJsonObject catalogs()
{
    // One system is an object with a name and the other a plain text; both forms must end up in
    // the drop-down.
    return {{"implant_systems", QJsonArray{QJsonObject{{"nomi", "Osstem"}}, "Straumann"}},
            {"surgical_kits", QJsonArray{QJsonObject{{"nomi", "Neo"}}}}};
}

} // namespace

class TestTechOrder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void bothListsAreAskedAtOnce();
    void failedLoadIsShownAndRetried_data();
    void failedLoadIsShownAndRetried();
    void expiredSessionSignsOut();
    void dateComesFromTheSharedPicker();

private:
    void openPage();
    // Looks in the current page, so it can be called only after openPage() has set one.
    PageBody *body() const { return page_->findChild<PageBody *>(); }

    TestServer *server_ = nullptr;
    std::unique_ptr<Host> host_;
    QPointer<TechOrderScreen> page_;
};

void TestTechOrder::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
}

void TestTechOrder::init()
{
    server_ = new TestServer(this);
    signInAt(*server_, "admin");
    server_->on("GET", "/admin/doctors", Reply::json(doctors()));
    server_->on("GET", "/catalogs", Reply::json(catalogs()));
    server_->clearRequests();
}

void TestTechOrder::cleanup()
{
    host_.reset();
    QTest::qWait(5);
    delete server_;
    server_ = nullptr;
}

void TestTechOrder::openPage()
{
    host_ = std::make_unique<Host>(900);
    page_ = new TechOrderScreen;
    host_->open(page_);
}

void TestTechOrder::bothListsAreAskedAtOnce()
{
    // The doctors do not answer yet; the catalogue is asked all the same (a hanging
    // request is recorded once answered, so only the catalogue is counted).
    server_->on("GET", "/admin/doctors", Reply::hang());
    openPage();
    QTRY_COMPARE(server_->count("GET", "/catalogs"), 1);
    // Until both are there the form is not shown.
    QCOMPARE(body()->view(), PageBody::View::Loading);
    QVERIFY(!button(page_, "Yaratish"));
}

// One bad list is enough to fail the whole load, whichever of the two it is. A refusal shows the
// server's own text; a dropped connection or a value of the wrong type gives a general message, of
// which only the start is compared.
void TestTechOrder::failedLoadIsShownAndRetried_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("error");
    QTest::newRow("doctors refused") << "/admin/doctors" << Reply::json(500, {{"error", "Doktorlar topilmadi"}})
                                     << "Doktorlar topilmadi";
    QTest::newRow("catalogue refused") << "/catalogs" << Reply::json(403, {{"error", "Ruxsat yo'q"}}) << "Ruxsat yo'q";
    QTest::newRow("catalogue dropped") << "/catalogs" << Reply::drop() << "Xatolik: ";
    QTest::newRow("doctors not a list") << "/admin/doctors" << Reply::json({{"doctors", "Aziz"}}) << "Xatolik: ";
}

void TestTechOrder::failedLoadIsShownAndRetried()
{
    QFETCH(QString, path);
    QFETCH(Reply, reply);
    QFETCH(QString, error);
    server_->on("GET", path, reply);
    openPage();
    QTRY_VERIFY(body()->failed());
    QVERIFY2(body()->errorText().startsWith(error), qPrintable(body()->errorText()));
    QVERIFY(showsText(page_, body()->errorText()));
    QVERIFY(!button(page_, "Yaratish"));

    // Both answers are set again because a row may have broken either of them.
    server_->on("GET", "/admin/doctors", Reply::json(doctors()));
    server_->on("GET", "/catalogs", Reply::json(catalogs()));
    QVERIFY(press(page_, "Qayta urinish"));
    QTRY_VERIFY(button(page_, "Yaratish"));
    // The lists open with "—", the entry for no choice, so they are one longer than the data. Even
    // the required doctor starts that way.
    QCOMPARE(entries(dropDown(page_, "Doktor *")),
             (QStringList{"—", "Dr. Aziz (998901112233)", "Dr. Malika (998901112244)"}));
    QCOMPARE(entries(dropDown(page_, "Implant tizimi (ixtiyoriy)")), (QStringList{"—", "Osstem", "Straumann"}));
    QCOMPARE(entries(dropDown(page_, "Xirurgik kit (ixtiyoriy)")), (QStringList{"—", "Neo"}));
}

void TestTechOrder::expiredSessionSignsOut()
{
    // Only the catalogue answers 401 while the doctors load as usual. That one answer must end the
    // session and bring up the login page, not the page's own error with its retry button.
    server_->on("GET", "/catalogs", Reply::json(401, {{"error", "Sessiya tugagan"}}));
    openPage();
    QTRY_VERIFY(qobject_cast<LoginScreen *>(host_->navigator()->top()));
    QVERIFY(!Api::I().authed());
}

void TestTechOrder::dateComesFromTheSharedPicker()
{
    openPage();
    QTRY_VERIFY(button(page_, "Operatsiya vaqti (ixtiyoriy)"));
    QVERIFY(press(page_, "Operatsiya vaqti (ixtiyoriy)"));
    QCalendarWidget *calendar = nullptr;
    // The assignment inside the check is run again on each poll, so calendar is set as soon as the
    // dialog exists.
    QTRY_VERIFY((calendar = host_->window()->findChild<QCalendarWidget *>()));
    // The shared picker: no week numbers, yesterday the first day offered.
    QCOMPARE(calendar->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
    QCOMPARE(calendar->minimumDate(), QDate::currentDate().addDays(-1));
    QCOMPARE(calendar->maximumDate(), QDate::currentDate().addDays(90));
    calendar->setSelectedDate(QDate::currentDate().addDays(2));
    // The date and time dialogs both have a "Tanlash" button, so it is looked for in the
    // calendar's own window. Accepting the date is what leads on to the time dialog.
    QVERIFY(press(calendar->window(), "Tanlash"));
    QTimeEdit *clock = nullptr;
    QTRY_VERIFY((clock = host_->window()->findChild<QTimeEdit *>()));
    // The clock opens at 10:00, and the test then sets another time so that the final text cannot
    // come from this starting value.
    QCOMPARE(clock->time(), QTime(10, 0));
    QVERIFY(testenv::buttonNamed(clock->window(), "Keyinroq"));
    clock->setTime(QTime(9, 7));
    QVERIFY(press(clock->window(), "Tanlash"));
    // The chosen moment replaces the button's label. Day, month and hour are padded here, so 9:07
    // reads "09:07".
    QTRY_VERIFY(button(page_, QStringLiteral("Operatsiya: %1 09:07").arg(QDate::currentDate().addDays(2).toString("dd.MM.yyyy"))));
}

QTEST_MAIN(TestTechOrder)
#include "test_tech_order.moc"
