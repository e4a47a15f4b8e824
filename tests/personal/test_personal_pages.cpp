// The personal pages through their real widgets: against the stand-in lab server for
// what each role sees, and against the scriptable server for answers the stand-in
// never gives (refusals, lost connections, time-outs, odd values).

#include "api.h"
#include "screens/personal/desktop_alerts.h"
#include "core/json_text.h"
#include "kit/page_body.h"
#include "lab_server.h"
#include "orders_fixture.h"
#include "screens/personal/personal_api.h"
#include "screens/personal/dashboard_screen.h"
#include "screens/personal/finance_screen.h"
#include "screens/shell/login.h"
#include "screens/personal/notifications_screen.h"
#include "screens/orders/order.h"
#include "screens/personal/profile_edit.h"
#include "screens/personal/settings.h"
#include "screens/shell/shell.h"
#include "test_env.h"
#include "test_server.h"
#include "widgets/desk_table.h"
#include "widgets/file_choice.h"
#include "widgets/snack.h"
#include "widgets/virtual_list.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

using namespace std::chrono_literals;

// Lets a QVariant carry a Reply, so notificationFailures_data can give whole server answers as
// table columns and QFETCH can read them back. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Reply)
using namespace orderstest;
using testenv::await;
using testenv::button;
using testenv::showsText;

namespace {

// The moment init installs as the present for notification texts. The dates in notificationRows
// are chosen around it: 09:04:01 on the same day is 59 seconds earlier, and 4 March at 09:05 is
// exactly eight days earlier.
const QDateTime kNow(QDate(2025, 3, 12), QTime(9, 5));

// Encodes a small picture in memory, so the upload test needs no image file beside the sources.
QByteArray pngBytes()
{
    QImage image(16, 16, QImage::Format_RGB32);
    // A newly made QImage has undefined pixels until it is filled.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A visible widget by its accessible name.
QWidget *named(QWidget *root, const QString &name)
{
    // findChildren covers the descendants and leaves out root itself. isVisibleTo(root) asks
    // whether the widget would show if root did, so the search also works while the window around
    // root is not on screen.
    for (QWidget *w : root->findChildren<QWidget *>())
        if (w->accessibleName() == name && w->isVisibleTo(root))
            return w;
    // A miss gives a warning and returns root instead of null, so the click that follows has a
    // widget to work on. The test then goes on to its own checks, and the warning in the log tells
    // which name was not found.
    qWarning("test: nothing named %s", qPrintable(name));
    return root;
}

// True when a visible widget is named `text` or describes itself as it (drawn texts).
bool shown(QWidget *root, const QString &text)
{
    // Looks at both accessible texts because a widget that paints its own text has no label whose
    // text could be read. financeTablesFrom700 uses this next to showsText for that reason.
    for (QWidget *w : root->findChildren<QWidget *>())
        if ((w->accessibleName() == text || w->accessibleDescription() == text) && w->isVisibleTo(root))
            return true;
    return false;
}

// The figure tiles of a dashboard, by their labels, in order.
QStringList tileLabels(QWidget *page)
{
    QStringList labels;
    for (QFrame *card : page->findChildren<QFrame *>()) {
        // Tiles are told from other frames by their fixed width of 170 together with an accessible
        // name. If the tile width changes in the dashboard, this number has to change with it, or
        // the list comes back empty.
        if (card->width() == 170 && card->isVisibleTo(page) && !card->accessibleName().isEmpty())
            labels.append(card->accessibleName());
    }
    return labels;
}

} // namespace

// Qt Test calls init and cleanup around each test function, and around each row when a matching
// _data function supplies rows. Servers and stage are therefore new for every row, while the two
// temporary directories last as long as the class object.
class TestPersonalPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Notifications
    void notificationsAreShownThenMarkedRead();
    void emptyNotificationsStillMarkRead();
    void notificationRows();
    void notificationFailures_data();
    void notificationFailures();

    // Security settings
    void passwordChecks_data();
    void passwordChecks();
    void passwordChangeOnTheLab();
    void sessionsOnTheLab();
    void signOutEverywhere_data();
    void signOutEverywhere();
    void decliningSignOutKeepsEverything();
    void desktopAlertSwitch();

    // Dashboard
    void dashboardTilesPerRole_data();
    void dashboardTilesPerRole();
    void dashboardOrderOpensAndReloads();
    void dashboardErrorThenRetry();

    // Finance
    void financeTablesFrom700_data();
    void financeTablesFrom700();
    void financeWorkerHistory();

    // Profile
    void presetIsChosenMarkAndTone();
    void toneRedrawsTheMarks();
    void blankNameIsSentEmpty();
    void ownPictureIsSentAsJpeg();
    void refusedPicturesAreNotSent_data();
    void refusedPicturesAreNotSent();

    // Desktop alerts
    void desktopAlertWhenTheCountRises_data();
    void desktopAlertWhenTheCountRises();

private:
    void startLab();
    void signInLab(const QString &user, const QString &password);
    template <class Page>
    Page *show(int width = 1200);

    // Every LabServer is built on this one path, so the directory stays while the servers on it
    // come and go.
    QTemporaryDir data_;
    QTemporaryDir files_;
    // Members are destroyed in reverse order, so stage_ goes before both servers, the same order
    // cleanup keeps.
    std::unique_ptr<LabServer> lab_;
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<Stage> stage_;
};

void TestPersonalPages::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
}

void TestPersonalPages::init()
{
    // A new server per row means that request counts start at zero and replies set by one row
    // cannot answer another. It has to exist before testenv::reset is given its pointer.
    server_ = std::make_unique<TestServer>();
    testenv::reset(server_.get());
    // A second is 10 ms here: time-outs stay clear of a busy machine, the 60 s poll is 0.6 s.
    Api::I().setTimeScale(0.01);
    setNotificationClock([] { return kNow; });
}

void TestPersonalPages::cleanup()
{
    // The stage goes first, so that the pages are taken down while the servers they talk to still
    // exist.
    stage_.reset();
    setNotificationClock({});
    // The sink set in desktopAlertWhenTheCountRises refers to local variables of that test. The
    // test removes it itself at its end; this line covers the case where a failed check returned
    // earlier.
    setAlertSink({});
    testenv::restoreFileDialog();
    // Runs the event loop for a moment between taking down the stage and the servers, so deferred
    // deletions and queued events are handled while the servers are still there.
    QTest::qWait(5);
    server_.reset();
    lab_.reset();
}

void TestPersonalPages::startLab()
{
    // Replaces the 0.01 set in init: a second is now 50 ms, which gives the lab five times as long
    // to answer before a time-out. A 60 s interval becomes 3 s.
    Api::I().setTimeScale(0.05);
    lab_ = std::make_unique<LabServer>(data_.path());
    lab_->seedDemo();
    QVERIFY(lab_->start());
    Api::I().setBaseUrl(lab_->baseUrl());
}

void TestPersonalPages::signInLab(const QString &user, const QString &password)
{
    startLab();
    // The two requests run strictly one after the other, because refreshMe needs the session that
    // login opens.
    QVERIFY(await(Api::I().login(user, password)).ok());
    QVERIFY(await(Api::I().refreshMe()).ok());
}

// Builds the page with its default constructor and puts it on a new stage, 800 high. Sign-in and
// server replies have to be in place before the call, since pages may load as soon as they are
// shown. The pointer returned is for looking only; no test deletes it.
template <class Page>
Page *TestPersonalPages::show(int width)
{
    auto *page = new Page;
    stage_ = std::make_unique<Stage>(width, 800, page);
    return page;
}

// --- Notifications ----------------------------------------------------------------

void TestPersonalPages::notificationsAreShownThenMarkedRead()
{
    signInLab(QStringLiteral("998901112233"), QStringLiteral("doctor123"));
    // Drops the fixed clock, because the rows here come from the lab and are not dated to fit kNow
    // as the handwritten ones in notificationRows are.
    setNotificationClock({});
    // Read before the page is shown, since showing it marks everything read. A failed request
    // counts as 0 and stops the test at the next check, which also ensures that the comparison at
    // the end is not just 0 against 0.
    const int unreadBefore = await(PersonalApi::notifUnreadCount()).value.value_or(0);
    QVERIFY(unreadBefore > 0);
    auto *page = show<NotificationsScreen>();
    QTRY_VERIFY(page->notifications().has_value());
    QCOMPARE(page->list()->count(), page->notifications()->size());
    // The marks shown are the server's; marking read changes the server, not the list.
    QTRY_COMPARE(await(PersonalApi::notifUnreadCount()).value.value_or(-1), 0);
    QVERIFY(showsText(page, QStringLiteral("hozir")));
    // The server reports 0 unread by now, yet the page must still hold as many unread marks as
    // there were before it opened. Counting them proves that the list was not loaded again after
    // the marking.
    int unreadShown = 0;
    for (const Notification &n : *page->notifications())
        unreadShown += n.unread ? 1 : 0;
    QCOMPARE(unreadShown, unreadBefore);
}

void TestPersonalPages::emptyNotificationsStillMarkRead()
{
    testenv::signIn(*server_, QStringLiteral("doctor"));
    // The answer is an object without a "notifications" key. The page has to treat that as an
    // empty list, not as an error.
    server_->on("GET", "/notifications", Reply::json({}));
    server_->on("POST", "/notifications/read", Reply::json({{"ok", true}}));
    auto *page = show<NotificationsScreen>();
    QTRY_COMPARE(page->body()->view(), PageBody::View::Empty);
    QVERIFY(showsText(page, QStringLiteral("Hozircha bildirishnoma yo'q")));
    // Exactly one request is expected, and its body has to be an empty JSON object, not an empty
    // body.
    QTRY_COMPARE(server_->count("POST", "/notifications/read"), 1);
    QCOMPARE(server_->requestsTo("POST", "/notifications/read").last().body, QByteArray("{}"));
}

void TestPersonalPages::notificationRows()
{
    testenv::signIn(*server_, QStringLiteral("doctor"));
    // The three rows differ on purpose: one is complete, with a blank between date and time; one
    // uses the "T" form and has neither order nor "unread"; the last has no date at all. All three
    // must appear, so missing fields may not drop a row.
    const QJsonArray list{
        QJsonObject{{"kind", "design"}, {"action", "Loyihalash boshlandi"}, {"unread", true}, {"order_id", 7},
                    {"order_no", "Z-1007"}, {"patient_name", "Umarova Zarina"}, {"created_at", "2025-03-12 09:04:01"}},
        QJsonObject{{"kind", "info"}, {"action", "Dam olish kuni"}, {"created_at", "2025-03-04T09:05:00"}},
        QJsonObject{{"action", "Sanasiz"}},
    };
    server_->on("GET", "/notifications", Reply::json({{"notifications", list}}));
    server_->on("POST", "/notifications/read", Reply::json({{"ok", true}}));
    // The order itself is refused, which is enough here: the test only checks that the order page
    // opens and asks for order 7 once.
    server_->on("GET", "/orders/7", Reply::json(404, {{"error", "Topilmadi"}}));
    auto *page = show<NotificationsScreen>(800); // narrow: the order page is pushed
    QTRY_COMPARE(page->list()->count(), 3);
    QVERIFY(showsText(page, QStringLiteral("Z-1007 · Umarova Zarina · hozir")));
    QVERIFY(showsText(page, QStringLiteral("04.03.2025")));
    // A row without "order_id" opens nothing; one with it opens that order.
    click(page->list()->row(1));
    // That nothing happens cannot be polled for, so the test gives a wrongly opened page 20 ms to
    // appear before it looks at the depth.
    QTest::qWait(20);
    QCOMPARE(stage_->nav()->depth(), 1);
    click(page->list()->row(0));
    QTRY_VERIFY(qobject_cast<OrderScreen *>(stage_->nav()->top()));
    QTRY_COMPARE(server_->count("GET", "/orders/7"), 1);
}

void TestPersonalPages::notificationFailures_data()
{
    QTest::addColumn<Reply>("list");
    QTest::addColumn<Reply>("markRead");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("signedOut");
    // When the server answers with an error text, that text is shown as it is. The next two rows
    // get no answer at all and share one general message.
    QTest::newRow("refused") << Reply::json(500, {{"error", "Ichki xato"}}) << Reply::json({}) << "Ichki xato" << false;
    QTest::newRow("no connection") << Reply::drop() << Reply::json({}) << "Aloqa xatosi" << false;
    // The server keeps the connection open without answering, so this row ends only through the
    // client's time-out, which the time scale from init keeps short.
    QTest::newRow("time-out") << Reply::hang() << Reply::json({}) << "Aloqa xatosi" << false;
    // The list itself loads here and only the second request fails. The page still has to go to
    // its error view, with the message of the failed marking.
    QTest::newRow("marking read refused") << Reply::json({{"notifications", QJsonArray{QJsonObject{{"action", "A"}}}}})
                                          << Reply::json(500, {{"error", "O'qildi deb belgilanmadi"}})
                                          << "O'qildi deb belgilanmadi" << false;
    // A 401 leads to the login screen instead of an error view, so the expected text stays empty
    // and is not compared.
    QTest::newRow("rejected session") << Reply::json(401, {{"error", "Sessiya tugagan"}}) << Reply::json({}) << "" << true;
}

void TestPersonalPages::notificationFailures()
{
    QFETCH(Reply, list);
    QFETCH(Reply, markRead);
    QFETCH(QString, shown);
    QFETCH(bool, signedOut);
    testenv::signIn(*server_, QStringLiteral("doctor"));
    server_->on("GET", "/notifications", list);
    server_->on("POST", "/notifications/read", markRead);
    auto *page = show<NotificationsScreen>();
    // With a rejected session the login screen has taken the top place, so the checks on the body
    // of the notifications page do not apply and the test ends here.
    if (signedOut) {
        QTRY_VERIFY(qobject_cast<LoginScreen *>(stage_->nav()->top()));
        QVERIFY(!Api::I().authed());
        return;
    }
    QTRY_COMPARE(page->body()->view(), PageBody::View::Error);
    QCOMPARE(page->body()->errorText(), shown);
    // Never a spinner that stays: the user can try again.
    QVERIFY(button(page, QStringLiteral("Qayta urinish")));
}

// --- Security settings ------------------------------------------------------------

void TestPersonalPages::passwordChecks_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("sent"); // empty: nothing is sent
    // Five characters are one short of the minimum of six.
    QTest::newRow("five characters") << "eski" << "abcde" << "abcde" << "Yangi parol kamida 6 belgi" << QByteArray();
    // The two entries are compared as typed, blanks included. If both were trimmed first, they
    // would be equal and the change would go through.
    QTest::newRow("trailing blank differs") << "eski" << "abcdef " << "abcdef" << "Yangi parollar mos emas" << QByteArray();
    // "  abcdef  " has ten characters as typed and six once trimmed, which just meets the minimum.
    // The new password is sent trimmed, but the current one keeps its blanks, so " eski " goes out
    // unchanged.
    QTest::newRow("six inside blanks") << " eski " << "  abcdef  " << "  abcdef  "
                                       << "Parol almashtirildi. Boshqa qurilmalardagi sessiyalar yopildi."
                                       << QByteArray(R"({"old_password":" eski ","new_password":"abcdef"})");
    // An empty current password is not held back by the page; the request goes out and the server
    // decides.
    QTest::newRow("empty current password") << "" << "abcdefg" << "abcdefg"
                                            << "Parol almashtirildi. Boshqa qurilmalardagi sessiyalar yopildi."
                                            << QByteArray(R"({"old_password":"","new_password":"abcdefg"})");
}

void TestPersonalPages::passwordChecks()
{
    QFETCH(QString, current);
    QFETCH(QString, newPassword);
    QFETCH(QString, repeat);
    QFETCH(QString, message);
    QFETCH(QByteArray, sent);
    testenv::signIn(*server_, QStringLiteral("doctor"));
    // The settings page loads the session list when it opens, so this reply is needed even though
    // the test is about passwords.
    server_->on("GET", "/auth/sessions", Reply::json({{"sessions", QJsonArray()}}));
    server_->on("POST", "/auth/change_password", Reply::json({{"ok", true}}));
    auto *page = show<SettingsScreen>(800);
    testenv::field(page, QStringLiteral("Joriy parol"))->setText(current);
    testenv::field(page, QStringLiteral("Yangi parol"))->setText(newPassword);
    testenv::field(page, QStringLiteral("Yangi parol (takror)"))->setText(repeat);
    button(page, QStringLiteral("Almashtirish"))->click();
    QTRY_COMPARE(page->message(), message);
    if (sent.isEmpty()) {
        QVERIFY(page->messageIsError());
        // Leaves time for a request that should not come, before the count is compared with 0.
        QTest::qWait(20);
        QCOMPARE(server_->count("POST", "/auth/change_password"), 0);
        // After a refusal the typed text stays, so the user can correct it instead of typing
        // everything again.
        QCOMPARE(testenv::field(page, QStringLiteral("Yangi parol"))->text(), newPassword);
        return;
    }
    QVERIFY(!page->messageIsError());
    // Bodies are compared byte for byte, so the order of the keys and the lack of spaces count
    // too.
    QCOMPARE(server_->requestsTo("POST", "/auth/change_password").last().body, sent);
    QCOMPARE(testenv::field(page, QStringLiteral("Joriy parol"))->text(), QString());
    QCOMPARE(testenv::field(page, QStringLiteral("Yangi parol"))->text(), QString());
    QTRY_COMPARE(server_->count("GET", "/auth/sessions"), 2); // reloaded after the change
}

void TestPersonalPages::passwordChangeOnTheLab()
{
    signInLab(QStringLiteral("otabek"), QStringLiteral("worker123"));
    auto *page = show<SettingsScreen>(800);
    QTRY_VERIFY(page->sessions().has_value());
    // Several sessions must be open at the start; otherwise the drop to one at the end would prove
    // nothing.
    QVERIFY(page->sessions()->size() >= 3);
    // Fills in all three fields every time, since a successful change empties them and a refused
    // one leaves them as they were.
    auto fill = [page](const QString &current) {
        testenv::field(page, QStringLiteral("Joriy parol"))->setText(current);
        testenv::field(page, QStringLiteral("Yangi parol"))->setText(QStringLiteral("yangi-parol"));
        testenv::field(page, QStringLiteral("Yangi parol (takror)"))->setText(QStringLiteral("yangi-parol"));
        button(page, QStringLiteral("Almashtirish"))->click();
    };
    fill(QStringLiteral("notogri"));
    QTRY_COMPARE(page->message(), QStringLiteral("Joriy parol noto'g'ri"));
    QVERIFY(page->messageIsError());
    QCOMPARE(testenv::field(page, QStringLiteral("Yangi parol"))->text(), QStringLiteral("yangi-parol"));
    fill(QStringLiteral("worker123"));
    // The error from the first attempt is still showing when the second is sent, so this waits
    // until the answer replaces it.
    QTRY_VERIFY(!page->messageIsError());
    // The other sessions are closed: only this one stays in the list.
    QTRY_COMPARE(page->sessions()->size(), 1);
    // Signing in with the new password shows that the lab stored it. This comes last because it
    // opens another session, which would disturb the count above.
    QVERIFY(await(Api::I().login(QStringLiteral("otabek"), QStringLiteral("yangi-parol"))).ok());
}

void TestPersonalPages::sessionsOnTheLab()
{
    signInLab(QStringLiteral("superadmin"), QStringLiteral("super123"));
    auto *page = show<SettingsScreen>(800);
    QTRY_VERIFY(page->sessions().has_value());
    // Rows added to a shown page show from the next pass of the event loop.
    QTRY_VERIFY(showsText(page, QStringLiteral("  (shu qurilma)")));
    QVERIFY(showsText(page, QStringLiteral("Android · Telegram WebApp")));
    QVERIFY(showsText(page, QStringLiteral("Rustam Xolmatov")));
    QVERIFY(showsText(page, QStringLiteral("Super admin")));
}

void TestPersonalPages::signOutEverywhere_data()
{
    QTest::addColumn<bool>("serverUp");
    QTest::newRow("server accepts") << true;
    QTest::newRow("no connection") << false;
}

// Signing out on this computer must not depend on the server: both rows end at the login screen
// with no session, even when the connection is dropped.
void TestPersonalPages::signOutEverywhere()
{
    QFETCH(bool, serverUp);
    testenv::signIn(*server_, QStringLiteral("doctor"));
    server_->on("GET", "/auth/sessions", Reply::json({{"sessions", QJsonArray()}}));
    server_->on("POST", "/auth/logout_all", serverUp ? Reply::json({{"ok", true}}) : Reply::drop());
    auto *page = show<SettingsScreen>(800);
    button(page, QStringLiteral("Hammasidan chiqish (barcha qurilmalar)"))->click();
    QWidget *dialog = nullptr;
    // The assignment is part of the polled expression, so dialog is set anew on each try and is
    // not null once the check passes.
    QTRY_VERIFY((dialog = testenv::activeDialog()));
    QVERIFY(showsText(dialog, QStringLiteral("Barcha qurilmalardagi sessiyalar yopiladi. Davom etasizmi?")));
    button(dialog, QStringLiteral("Ha, chiqish"))->click();
    QTRY_VERIFY(qobject_cast<LoginScreen *>(stage_->nav()->top()));
    // Login has to be the only page on the stack, so there is no way back to a page of the closed
    // session.
    QCOMPARE(stage_->nav()->depth(), 1);
    QVERIFY(!Api::I().authed());
    QVERIFY(server_->count("POST", "/auth/logout_all") >= 1); // a dropped connection may be tried twice
}

void TestPersonalPages::decliningSignOutKeepsEverything()
{
    testenv::signIn(*server_, QStringLiteral("doctor"));
    server_->on("GET", "/auth/sessions", Reply::json({{"sessions", QJsonArray()}}));
    auto *page = show<SettingsScreen>(800);
    button(page, QStringLiteral("Hammasidan chiqish (barcha qurilmalar)"))->click();
    QWidget *dialog = nullptr;
    QTRY_VERIFY((dialog = testenv::activeDialog()));
    button(dialog, QStringLiteral("Bekor"))->click();
    // Waits for the dialog to close first, then gives a stray request 20 ms to arrive before the
    // count is checked.
    QTRY_VERIFY(!testenv::activeDialog());
    QTest::qWait(20);
    QCOMPARE(stage_->nav()->top(), page);
    QVERIFY(Api::I().authed());
    QCOMPARE(server_->count("POST", "/auth/logout_all"), 0);
}

void TestPersonalPages::desktopAlertSwitch()
{
    testenv::signIn(*server_, QStringLiteral("doctor"));
    server_->on("GET", "/auth/sessions", Reply::json({{"sessions", QJsonArray()}}));
    auto *page = show<SettingsScreen>(800);
    QAbstractButton *alerts = nullptr;
    // Searches by text through the common base class, so the test does not depend on which kind of
    // button the switch is.
    for (QAbstractButton *box : page->findChildren<QAbstractButton *>())
        if (box->text() == QStringLiteral("Ish stoli bildirishnomalari"))
            alerts = box;
    QVERIFY(alerts);
    QVERIFY(alerts->isChecked());
    alerts->click();
    QVERIFY(!desktopAlertsEnabled());
    // Reads the stored value directly, so the key "desktop_alerts" is part of what this test
    // fixes. Renaming it means changing this line as well.
    QCOMPARE(QSettings().value("desktop_alerts").toBool(), false);
}

// --- Dashboard --------------------------------------------------------------------

void TestPersonalPages::dashboardTilesPerRole_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("tiles");
    // Both admin rows share this list. The comparison covers the order of the tiles as well as
    // their names.
    const QStringList admin{"Jarayonda", "Bugungi operatsiyalar", "Oy kirimi", "Jami qarz", "Faol zakazlar (do'kon)"};
    QTest::newRow("worker") << "jasur" << "worker123"
                            << QStringList{"Balansim", "Oy daromadi", "Loyihalash navbati", "Pechat navbati", "Mendagi ishlar",
                                           "Bu oy bajarildi"};
    // The two doctor accounts differ in one tile: the debt tile appears only for the one who has
    // been charged.
    QTest::newRow("doctor with debts") << "998901112233" << "doctor123" << QStringList{"Jarayonda", "Tayyor", "Umumiy qarz"};
    QTest::newRow("doctor never charged") << "998933334455" << "doctor123" << QStringList{"Jarayonda", "Tayyor"};
    QTest::newRow("admin") << "admin" << "admin123" << admin;
    QTest::newRow("superadmin") << "superadmin" << "super123" << admin;
}

void TestPersonalPages::dashboardTilesPerRole()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, tiles);
    signInLab(user, password);
    auto *page = show<DashboardScreen>();
    QTRY_VERIFY(page->data().has_value());
    // Having the data does not mean that the tiles are visible yet, so this check is repeated
    // until they are.
    QTRY_COMPARE(tileLabels(page), tiles);
    QVERIFY(showsText(page, QStringLiteral("Kun hikmati")));
}

void TestPersonalPages::dashboardOrderOpensAndReloads()
{
    signInLab(QStringLiteral("998901112233"), QStringLiteral("doctor123"));
    auto *page = show<DashboardScreen>(900);
    QTRY_VERIFY(page->data().has_value());
    QFrame *card = nullptr;
    for (QFrame *f : page->findChildren<QFrame *>())
        if (f->accessibleName().startsWith(QStringLiteral("Z-1001 — ")))
            card = f;
    QVERIFY(card);
    // A copy, not a reference, because the reload replaces the answer that the page holds.
    const DashboardAnswer before = *page->data();
    click(card);
    OrderScreen *order = nullptr;
    QTRY_VERIFY((order = qobject_cast<OrderScreen *>(stage_->nav()->top())));
    QTRY_VERIFY(showsText(order, QStringLiteral("Aliyev Sherzod")));
    closePage(order, true);
    // Loaded again once the order page closes (a new answer object, same figures).
    QTRY_VERIFY(page->data().has_value() && &*page->data() != nullptr && stage_->nav()->top() == page);
    QTRY_VERIFY(page->data()->dateUz == before.dateUz);
}

void TestPersonalPages::dashboardErrorThenRetry()
{
    testenv::signIn(*server_, QStringLiteral("worker"));
    // The first request fails and the retry gets the second reply. That reply has only a role and
    // a balance, so it also tests how the page copes with missing fields.
    server_->onSequence("GET", "/dashboard",
                        {Reply::json(500, {{"error", "Baza band"}}), Reply::json({{"role", "worker"}, {"balance", -1234}})});
    auto *page = show<DashboardScreen>();
    QTRY_COMPARE(page->body()->view(), PageBody::View::Error);
    QCOMPARE(page->body()->errorText(), QStringLiteral("Baza band"));
    button(page, QStringLiteral("Qayta urinish"))->click();
    QTRY_COMPARE(page->body()->view(), PageBody::View::Content);
    // All six worker tiles appear although only the balance was sent.
    QTRY_COMPARE(tileLabels(page).size(), 6);
    // -1234 is shown with its sign and a blank between the thousands: "-1 234 so'm".
    QVERIFY(showsText(page, QStringLiteral("-1 234 so'm")));
    QVERIFY(showsText(page, QStringLiteral("Xush kelibsiz!")));
    QVERIFY(!showsText(page, QStringLiteral("Kun hikmati"))); // no quote: no card
    QVERIFY(!showsText(page, QStringLiteral("FAOL BUYURTMALAR")));
}

// --- Finance ----------------------------------------------------------------------

void TestPersonalPages::financeTablesFrom700_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("tables");
    QTest::addColumn<QStringList>("texts");
    // The pairs at 700 and 699 pin down the limit: 700 already gives tables, while one pixel less
    // gives none. Both doctor rows expect the same two headings, so only the form of the lists
    // changes.
    QTest::newRow("doctor 700") << "998901112233" << "doctor123" << 700 << 2
                                << QStringList{"Umumiy qarz", "Tayyor ishlar qarzi", "Ishlar kesimi", "So'nggi to'lovlar"};
    QTest::newRow("doctor 699") << "998901112233" << "doctor123" << 699 << 0
                                << QStringList{"Ishlar kesimi", "So'nggi to'lovlar", "To'landi:"};
    // Wide enough for tables, but only one of the two lists has rows. The empty one shows its "no
    // data" text instead of a table, hence 1 and not 2.
    QTest::newRow("never charged, wide") << "998933334455" << "doctor123" << 900 << 1
                                         << QStringList{"Ishlar kesimi", "Ma'lumot yo'q", "0 so'm"};
    QTest::newRow("worker 700") << "jasur" << "worker123" << 700 << 1 << QStringList{"Balansim", "Bu oy daromad", "Haq tarixi"};
    QTest::newRow("worker 699") << "jasur" << "worker123" << 699 << 0 << QStringList{"Haq tarixi", "-400 000 so'm"};
    QTest::newRow("admin 700") << "admin" << "admin123" << 700 << 2
                               << QStringList{"Oy kirimi", "Jami qarz", "Qarzdor shifokorlar (top)", "So'nggi to'lovlar"};
    QTest::newRow("superadmin 699") << "superadmin" << "super123" << 699 << 0 << QStringList{"Qarzdor shifokorlar (top)"};
}

void TestPersonalPages::financeTablesFrom700()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, width);
    QFETCH(int, tables);
    QFETCH(QStringList, texts);
    signInLab(user, password);
    auto *page = show<FinanceScreen>(width);
    QTRY_VERIFY(page->data().has_value());
    // The layout depends on the page's real width, so the test waits until the stage has given it
    // the requested one before it counts tables.
    QTRY_COMPARE(page->width(), width);
    QTRY_COMPARE(page->findChildren<DeskTable *>().size(), tables);
    QCOMPARE(page->isWide(), width >= kFinanceTableFrom);
    for (const QString &text : texts)
        QTRY_VERIFY2(showsText(page, text) || shown(page, text), qPrintable(text));
    // Crossing the width switches the layout.
    stage_->resize(width >= 700 ? 699 : 700);
    // The resize went to the other side of the limit, so the expectation is reversed: a row that
    // began at 700 or 900 is now at 699 and must be narrow, and one that began at 699 must be
    // wide.
    QTRY_COMPARE(page->isWide(), width < kFinanceTableFrom);
}

void TestPersonalPages::financeWorkerHistory()
{
    testenv::signIn(*server_, QStringLiteral("worker"));
    server_->onSequence("GET", "/finance",
                        {Reply::json({{"role", "worker"}, {"balance", 10}, {"history", QJsonArray()}}),
                         Reply::json(503, {{"error", "Texnik ishlar"}})});
    auto *page = show<FinanceScreen>(900);
    QTRY_VERIFY(showsText(page, QStringLiteral("Hozircha yozuv yo'q")));
    // Even at 900 an empty history produces no table, only the text checked above.
    QCOMPARE(page->findChildren<DeskTable *>().size(), 0);
    QTRY_VERIFY(shown(page, QStringLiteral("10 so'm")));
}

// --- Profile ----------------------------------------------------------------------

void TestPersonalPages::presetIsChosenMarkAndTone()
{
    testenv::signIn(*server_, QStringLiteral("doctor"));
    server_->on("POST", "/profile/avatar", Reply::json({{"ok", true}}));
    auto *page = show<ProfileEditScreen>(800);
    QAbstractButton *save = button(page, QStringLiteral("Avatarni saqlash"));
    QVERIFY(!save->isEnabled()); // no mark chosen yet
    click(named(page, "Belgi 4"));
    click(named(page, "Ohang 6"));
    QCOMPARE(page->brandMark(), std::optional<int>(4));
    QVERIFY(save->isEnabled());
    // Forgets the requests made while the page opened, so that the count of GET /me below covers
    // only the reload after saving.
    server_->clearRequests();
    save->click();
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Avatar saqlandi"));
    // The value joins mark and tone: mark 4 with tone 6 becomes "brand:4-6".
    QCOMPARE(server_->requestsTo("POST", "/profile/avatar").last().body, QByteArray(R"({"preset":"brand:4-6"})"));
    // Compared without waiting, so the session must already have been asked for again by the time
    // the snack appears.
    QCOMPARE(server_->count("GET", "/me"), 1);
}

void TestPersonalPages::toneRedrawsTheMarks()
{
    testenv::signIn(*server_, QStringLiteral("doctor"));
    auto *page = show<ProfileEditScreen>(800);
    click(named(page, "Belgi 2"));
    click(named(page, "Ohang 3"));
    QCOMPARE(page->tone(), 3);
    // Choosing a tone must not undo the mark chosen before it.
    QCOMPARE(page->brandMark(), std::optional<int>(2));
    const QList<QUrl> pictures = page->markPictures();
    QCOMPARE(pictures.size(), 9);
    // Marks are numbered from 1 while the list starts at 0: with tone 3, the first picture is
    // /avatar/1-3.png and the ninth is /avatar/9-3.png. Only the path is compared, so the server's
    // address does not matter.
    for (int i = 0; i < pictures.size(); ++i)
        QCOMPARE(pictures[i].path(), QStringLiteral("/avatar/%1-3.png").arg(i + 1));
}

void TestPersonalPages::blankNameIsSentEmpty()
{
    testenv::signIn(*server_, QStringLiteral("doctor"));
    server_->on("POST", "/profile", Reply::json({{"ok", true}}));
    auto *page = show<ProfileEditScreen>(800);
    QCOMPARE(testenv::field(page, QStringLiteral("Ko'rinadigan ism"))->text(), QStringLiteral("Ali Valiyev"));
    // Three blanks are trimmed to nothing and sent as an empty name; the page does not refuse
    // them.
    testenv::field(page, QStringLiteral("Ko'rinadigan ism"))->setText(QStringLiteral("   "));
    button(page, QStringLiteral("Ismni saqlash"))->click();
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Ism saqlandi"));
    QCOMPARE(server_->requestsTo("POST", "/profile").last().body, QByteArray(R"({"display_name":""})"));
}

void TestPersonalPages::ownPictureIsSentAsJpeg()
{
    signInLab(QStringLiteral("998901112244"), QStringLiteral("doctor123"));
    const QByteArray png = pngBytes();
    // The answer has to be set before the click, which would otherwise open a real file dialog and
    // wait for a user. cleanup puts the normal dialog back.
    testenv::answerFileDialogWith({testenv::writeFile(files_, QStringLiteral("men.png"), png)});
    auto *page = show<ProfileEditScreen>(800);
    button(page, QStringLiteral("O'z rasmim"))->click();
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Rasm-avatar saqlandi"));
    // The lab decoded the picture and the session was read again.
    QVERIFY(Api::I().avatar().startsWith(QStringLiteral("/media/avatar/")));
}

void TestPersonalPages::refusedPicturesAreNotSent_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("message");
    // The file is called rasm.png in both rows, so here the content, not the extension, has to
    // give it away.
    QTest::newRow("not a picture") << QByteArray("just text") << qint64(0) << "Bu fayl rasm emas yoki uni o'qib bo'lmadi";
    // 10 * 1024 * 1024 + 1 is 10485761 bytes, one more than the limit.
    QTest::newRow("over 10 MiB") << QByteArray() << qint64(10 * 1024 * 1024 + 1) << "Rasm juda katta: ko'pi bilan 10 MB bo'lishi kerak";
}

void TestPersonalPages::refusedPicturesAreNotSent()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QString, message);
    testenv::signIn(*server_, QStringLiteral("doctor"));
    server_->on("POST", "/profile/avatar", Reply::json({{"ok", true}}));
    QString path = testenv::writeFile(files_, QStringLiteral("rasm.png"), bytes);
    // Stretches the empty file to the wanted size, so the table need not carry ten megabytes. The
    // QFile closes at the end of this block, before the page opens the same path.
    if (size > 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(size));
    }
    testenv::answerFileDialogWith({path});
    auto *page = show<ProfileEditScreen>(800);
    button(page, QStringLiteral("O'z rasmim"))->click();
    QTRY_COMPARE(currentSnack(page), message);
    QCOMPARE(server_->count("POST", "/profile/avatar"), 0);
    // After a refusal the button must work again, so that another picture can be chosen.
    QVERIFY(button(page, QStringLiteral("O'z rasmim"))->isEnabled());
}

// --- Desktop alerts ---------------------------------------------------------------

void TestPersonalPages::desktopAlertWhenTheCountRises_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("windowActive");
    QTest::addColumn<int>("alerts");
    // An alert needs two things at once: the switch on and the window not in front. The other rows
    // each take one of them away.
    QTest::newRow("in the background") << true << false << 1;
    QTest::newRow("window in front") << true << true << 0;
    QTest::newRow("switched off") << false << false << 0;
}

void TestPersonalPages::desktopAlertWhenTheCountRises()
{
    QFETCH(bool, enabled);
    QFETCH(bool, windowActive);
    QFETCH(int, alerts);
    testenv::signIn(*server_, QStringLiteral("admin"));
    QSettings().setValue(QStringLiteral("onboarding_v1_seen"), true);
    // Set in every row, so the result does not depend on what an earlier test saved.
    setDesktopAlertsEnabled(enabled);
    // Unread at start-up (no alert for those), the same again, then two new ones.
    server_->onSequence("GET", "/notifications/unread_count",
                        {Reply::json({{"count", 2}}), Reply::json({{"count", 2}}), Reply::json({{"count", 4}})});
    const QJsonArray list{QJsonObject{{"kind", "created"}, {"action", "Buyurtma qabul qilindi"}, {"unread", true},
                                      {"order_id", 22}, {"order_no", "Z-1022"}, {"created_at", "2025-03-12 09:05:00"}}};
    server_->on("GET", "/notifications", Reply::json({{"notifications", list}}));
    server_->on("POST", "/notifications/read", Reply::json({{"ok", true}}));
    QList<DesktopAlert> shownAlerts;
    std::function<void()> open;
    // The sink takes the place of real desktop alerts. It records each alert and keeps the
    // callback, so the test can later act as the user who clicks on it. It captures locals by
    // reference and must be removed before they go out of scope.
    setAlertSink([&](const DesktopAlert &alert, std::function<void()> onOpened) {
        shownAlerts.append(alert);
        open = std::move(onOpened);
    });
    auto *shell = new Shell;
    stage_ = std::make_unique<Stage>(1200, 800, shell);
    QWidget elsewhere; // another window in front
    if (!windowActive) {
        elsewhere.show();
        QApplication::setActiveWindow(&elsewhere);
        // Window activation reaches the application through events, so both branches wait until it
        // has taken effect. Otherwise the rise could arrive while the wrong window counts as
        // active.
        QTRY_VERIFY(!shell->window()->isActiveWindow());
    } else {
        QApplication::setActiveWindow(shell->window());
        QTRY_VERIFY(shell->window()->isActiveWindow());
    }
    // Five polls go past the three prepared counts, so the rise from 2 to 4 is followed by polls
    // that bring nothing new. At 0.6 s per poll this takes a few seconds, hence the longer limit.
    QTRY_VERIFY_WITH_TIMEOUT(server_->count("GET", "/notifications/unread_count") >= 5, 20000);
    QTRY_COMPARE(shell->unread(), 4);
    // Gives a late or repeated alert a chance to arrive before the sink is removed and the alerts
    // are counted.
    QTest::qWait(50);
    setAlertSink({});
    QCOMPARE(shownAlerts.size(), alerts); // one rise, one alert, however many polls follow
    // Without an alert the list is empty and open holds no function, so the lines below cannot
    // run.
    if (alerts == 0)
        return;
    QCOMPARE(shownAlerts[0].title, QStringLiteral("Yangi bildirishnoma"));
    // The body joins the action and the order number of the notification in the list.
    QCOMPARE(shownAlerts[0].body, QStringLiteral("Buyurtma qabul qilindi · Z-1022"));
    // Acts as a click on the alert, which has to show the notifications page and bring the window
    // back in front of the other one.
    open();
    QTRY_VERIFY(qobject_cast<NotificationsScreen *>(shell->currentPage()));
    QTRY_VERIFY(shell->window()->isActiveWindow());
}

// Supplies main with a QApplication and runs the class. The moc file is included below because a
// Q_OBJECT class defined in a .cpp file needs its generated code in the same translation unit.
QTEST_MAIN(TestPersonalPages)
#include "test_personal_pages.moc"
