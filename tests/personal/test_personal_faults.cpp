// The personal pages where they used to go wrong: a session list that failed to load,
// a retried send after a lost answer, tables squeezed into a short window, money cut
// on the home page's tiles, icons that kept the old theme, the avatar elsewhere on
// screen after a change, and the password field's dots.

#include "api.h"
#include "fault_proxy.h"
#include "kit/loaded_section.h"
#include "kit/page_body.h"
#include "orders_fixture.h"
#include "screens/personal/dashboard_screen.h"
#include "screens/personal/finance_screen.h"
#include "screens/personal/profile_edit.h"
#include "screens/personal/settings.h"
#include "screens/shell/login.h"
#include "test_env.h"
#include "test_server.h"
#include "theme.h"
#include "widgets/avatar.h"
#include "widgets/desk_table.h"
#include "widgets/page_frame.h"
#include "widgets/snack.h"
#include "widgets/toggle_switch.h"
#include "zorvel_app.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

// Needed for the "failure" column, which passes a Reply through a QVariant.
Q_DECLARE_METATYPE(Reply)
using namespace orderstest;
using testenv::button;
using testenv::showsText;

namespace {

// One row of the doctor's orders, with amounts that add up: 1200000 less 400000 paid leaves
// 800000. The index makes job and patient differ, so i = 13 gives "Z-1013" and "Bemor 13".
QJsonObject jobRow(int i)
{
    return {{"job_id", QStringLiteral("Z-%1").arg(1000 + i)},
            {"patient_name", QStringLiteral("Bemor %1").arg(i)},
            {"jami", 1200000},
            {"tolangan", 400000},
            {"qarz", 800000}};
}

// Every icon a page shows on its buttons and in its fields, drawn now.
QList<QImage> iconImages(QWidget *page)
{
    // Fields come first and then buttons, each in findChildren order. Two calls on an unchanged
    // page therefore list the same icon at the same index, which the comparison of themes relies
    // on.
    QList<QImage> images;
    for (QLineEdit *field : page->findChildren<QLineEdit *>()) {
        for (QAction *action : field->actions())
            images.append(action->icon().pixmap(QSize(20, 20)).toImage());
    }
    for (QPushButton *b : page->findChildren<QPushButton *>()) {
        // A button without an icon would add an empty image, equal in both themes, and the check
        // that each icon changes would fail on it.
        if (!b->icon().isNull())
            images.append(b->icon().pixmap(QSize(18, 18)).toImage());
    }
    return images;
}

// Relative luminance as WCAG defines it: 0 for black, 1 for white, with green weighing most.
double luminance(QColor c)
{
    // Undoes the sRGB curve before weighing. A mid grey of 0.5 becomes about 0.21, not 0.5.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// How far a button's text stands out from its fill: the contrast between the fill
// (the middle of its left edge) and the pixel that differs from it most.
double textContrast(QWidget *button)
{
    const QImage image = button->grab().toImage();
    // Column 8 at half height is taken as the fill. The button must be wider than that, and its
    // text or icon must not reach so far left.
    const QColor fill = image.pixelColor(8, image.height() / 2);
    const double base = luminance(fill);
    // 1 is the ratio of a colour to itself, the result for a button that shows nothing but its
    // fill.
    double best = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double l = luminance(image.pixelColor(x, y));
            // The lighter of the two goes on top, so light text on a dark fill and dark text on a
            // light one are measured alike. Black against white gives 1.05 / 0.05 = 21.
            best = std::max(best, (std::max(l, base) + 0.05) / (std::min(l, base) + 0.05));
        }
    }
    return best;
}

// The mode is set before the theme is applied, so that the new mode is the one applied. Both are
// global to the application, which is why cleanup() goes back to light.
void useTheme(bool dark)
{
    themeModeNotifier().setValue(dark ? ThemeMode::Dark : ThemeMode::Light);
    ZorvelApp::applyTheme();
}

} // namespace

// Each test sets the server's answers first, because pages ask for their data by themselves, then
// opens a page with show() and waits with the QTRY macros for what the user would see. The server,
// the optional proxy and the stage belong to the fixture and last for one test or data row.
class TestPersonalFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sessionsThatFail_data();
    void sessionsThatFail();
    void retriedSendKeepsItsKey_data();
    void retriedSendKeepsItsKey();
    void financeTablesAreAsTallAsTheirRows_data();
    void financeTablesAreAsTallAsTheirRows();
    void largeMoneyFitsTheTile();
    void dashboardOnThePageEdge();
    void iconsFollowTheTheme();
    void avatarsFollowAProfileChange();
    void disabledLooksDisabledInTheDark();
    void desktopAlertsSwitch();
    void passwordDotsAsOnSignIn();

private:
    // Opens a new page on a new stage. The stage is kept in stage_, so the returned pointer is
    // good until cleanup() or the next call.
    template <class Page>
    Page *show(int width = 1200, int height = 800);

    std::unique_ptr<TestServer> server_;
    std::unique_ptr<FaultProxy> proxy_;
    // Declared last and so destroyed first, in the same order as in cleanup(): stage, proxy,
    // server.
    std::unique_ptr<Stage> stage_;
};

void TestPersonalFaults::initTestCase()
{
    testenv::init();
    useTheme(false);
}

void TestPersonalFaults::init()
{
    server_ = std::make_unique<TestServer>();
    testenv::reset(server_.get());
    // Set after the reset. At 0.01 a time-out of 60 s passes in 0.6 s, so the rows without an
    // answer end soon.
    Api::I().setTimeScale(0.01);
    testenv::signIn(*server_, QStringLiteral("doctor"));
}

void TestPersonalFaults::cleanup()
{
    // The pages go first, while the server they talk to still exists. The proxy goes before the
    // server it forwards to.
    stage_.reset();
    useTheme(false);
    // Gives the event loop a moment to handle what closing the page and changing the theme left
    // queued, before the connections are taken away.
    QTest::qWait(5);
    proxy_.reset();
    server_.reset();
}

template <class Page>
Page *TestPersonalFaults::show(int width, int height)
{
    auto *page = new Page;
    stage_ = std::make_unique<Stage>(width, height, page);
    return page;
}

// --- The session list loads on its own ------------------------------------------------

void TestPersonalFaults::sessionsThatFail_data()
{
    QTest::addColumn<Reply>("failure");
    // The text the page must show; an empty one selects the branch of the test that expects the
    // sign-in page.
    QTest::addColumn<QString>("shown"); // empty: signed out
    QTest::newRow("refused") << Reply::json(500, {{"error", "Ichki xato"}}) << "Ichki xato";
    // A dropped connection and a time-out read the same to the user; a refusal shows the server's
    // own words.
    QTest::newRow("no connection") << Reply::drop() << "Aloqa xatosi";
    QTest::newRow("time-out") << Reply::hang() << "Aloqa xatosi";
    QTest::newRow("rejected session") << Reply::json(401, {{"error", "Sessiya tugagan"}}) << QString();
}

void TestPersonalFaults::sessionsThatFail()
{
    QFETCH(Reply, failure);
    QFETCH(QString, shown);
    // Must come before the page is made, since the page loads the list on its own.
    server_->on("GET", "/auth/sessions", failure);
    auto *page = show<SettingsScreen>(800);
    if (shown.isEmpty()) {
        // A 401 is no matter of one section: the session is over, so the whole page gives way to
        // the sign-in screen and there is nothing to retry.
        QTRY_VERIFY(qobject_cast<LoginScreen *>(stage_->nav()->top()));
        QVERIFY(!Api::I().authed());
        return;
    }
    // Never a spinner for ever: the failure is said, with a way to try again.
    QTRY_VERIFY(showsText(page, shown));
    // Looked up after the failure text has appeared, since the button belongs to the failure.
    QAbstractButton *retry = button(page, QStringLiteral("Qayta urinish"));
    QVERIFY(retry);
    // The rest of the page stays usable meanwhile.
    QVERIFY(button(page, QStringLiteral("Almashtirish"))->isEnabled());
    const QJsonArray list{QJsonObject{{"device", "windows"}, {"last_used_at", "2025-03-04 09:05"}, {"current", true}}};
    // Replaces the failing answer for the same path, so the click on retry is what brings the list
    // in.
    server_->on("GET", "/auth/sessions", Reply::json({{"sessions", list}}));
    retry->click();
    // The session marked current carries a note after its name, set off by two spaces.
    QTRY_VERIFY(showsText(page, QStringLiteral("windows  (shu qurilma)")));
    // The failure must go once the list has loaded, not stay beside it.
    QVERIFY(!showsText(page, shown));
    QCOMPARE(page->sessions()->size(), 1);
}

// --- A send whose answer was lost, sent again -----------------------------------------

void TestPersonalFaults::retriedSendKeepsItsKey_data()
{
    // The path decides which page the test opens, which fields it fills and which message it
    // expects.
    QTest::addColumn<QString>("path");
    QTest::newRow("password change") << "/auth/change_password";
    QTest::newRow("name") << "/profile";
}

void TestPersonalFaults::retriedSendKeepsItsKey()
{
    QFETCH(QString, path);
    server_->on("GET", "/auth/sessions", Reply::json({{"sessions", QJsonArray()}}));
    server_->on("POST", path, Reply::json({{"ok", true}}));
    // The proxy stands between the client and the server, so an answer can be lost after the
    // server has recorded the request. A reply dropped by the server itself would not show a
    // change that was taken.
    proxy_ = std::make_unique<FaultProxy>(server_->port());
    QVERIFY(Api::I().setBaseUrl(proxy_->baseUrl()));
    QWidget *page = nullptr;
    QAbstractButton *send = nullptr;
    if (path == QLatin1String("/profile")) {
        page = show<ProfileEditScreen>(800);
        testenv::field(page, QStringLiteral("Ko'rinadigan ism"))->setText(QStringLiteral("Aziz Karimov"));
        send = button(page, QStringLiteral("Ismni saqlash"));
    } else {
        page = show<SettingsScreen>(800);
        testenv::field(page, QStringLiteral("Joriy parol"))->setText(QStringLiteral("eski-parol"));
        testenv::field(page, QStringLiteral("Yangi parol"))->setText(QStringLiteral("yangi-parol"));
        testenv::field(page, QStringLiteral("Yangi parol (takror)"))->setText(QStringLiteral("yangi-parol"));
        send = button(page, QStringLiteral("Almashtirish"));
    }
    // The button must be usable before the click, as a click on a disabled button does nothing.
    QTRY_VERIFY(send->isEnabled());
    // What the page loads by itself has come (the cut below is for the change alone).
    for (qsizetype before = -1; before != server_->requests().size();) {
        before = server_->requests().size();
        QTest::qWait(150);
    }
    // The server takes the change, and the answer never arrives.
    proxy_->cutBeforeAnswer(1);
    send->click();
    // First the cut has to happen, then the button has to come back; checking the button at once
    // could find it still enabled from before the send.
    QTRY_COMPARE(proxy_->cutsMade(), 1);
    QTRY_VERIFY(send->isEnabled());
    // One request: the client did not send the change again by itself, so the second one below is
    // the user's click.
    QCOMPARE(server_->count("POST", path), 1);
    // The two pages report differently. Settings must show an error message, while the profile
    // page must at least not claim that the name was saved.
    if (auto *settings = qobject_cast<SettingsScreen *>(page))
        QVERIFY(settings->messageIsError() && !settings->message().isEmpty());
    else
        QVERIFY(currentSnack(page) != QStringLiteral("Ism saqlandi"));
    // The user sends the same again: the same action, under the same key.
    send->click();
    QTRY_COMPARE(server_->count("POST", path), 2);
    const QList<RecordedRequest> sent = server_->requestsTo("POST", path);
    // Checked first, because two missing headers would also compare equal.
    QVERIFY(!sent[0].header("Idempotency-Key").isEmpty());
    // The same key lets a server recognise the second request as the first one repeated. A new key
    // would make it a new action.
    QCOMPARE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
    QCOMPARE(sent[1].body, sent[0].body);
}

// --- Tables in a scrolling page -------------------------------------------------------

void TestPersonalFaults::financeTablesAreAsTallAsTheirRows_data()
{
    // The whole /finance answer for the row, and beside it how many tables the page must build
    // from it.
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<int>("tables");
    QJsonArray jobs, payments, debtors;
    // Fourteen rows in each table are more than a window 600 high can show, so the page has to
    // scroll.
    for (int i = 0; i < 14; ++i) {
        jobs.append(jobRow(i));
        payments.append(QJsonObject{{"summa", 250000}, {"turi", "naqd"}, {"doktor", "Dr. Aziz"}, {"job_id", "Z-1001"},
                                    {"vaqt", "2025-03-04 09:05"}});
        debtors.append(QJsonObject{{"ism", QStringLiteral("Shifokor %1").arg(i)}, {"qarz", 1500000 + i}});
    }
    QTest::newRow("doctor") << QJsonObject{{"role", "doctor"}, {"debt", QJsonObject{{"total", 5}}}, {"orders", jobs},
                                           {"payments", payments}}
                            << 2;
    // The role decides which lists become tables: debtors and recent payments here, orders and
    // payments for the doctor.
    QTest::newRow("admin") << QJsonObject{{"role", "admin"}, {"top_debtors", debtors}, {"recent_payments", payments}} << 2;
    // Nothing but the debtors is sent, so one table is expected; the page need not scroll, and the
    // test skips that check.
    QTest::newRow("one row") << QJsonObject{{"role", "admin"}, {"top_debtors", QJsonArray{debtors[0]}}} << 1;
}

void TestPersonalFaults::financeTablesAreAsTallAsTheirRows()
{
    QFETCH(QJsonObject, answer);
    QFETCH(int, tables);
    server_->on("GET", "/finance", Reply::json(answer));
    auto *page = show<FinanceScreen>(1280, 600);
    // The tables appear after the answer has arrived. The short wait that follows lets the layout
    // settle, as heights read earlier could be those of an unfinished layout.
    QTRY_COMPARE(page->findChildren<DeskTable *>().size(), tables);
    QTest::qWait(20);
    QScrollArea *scroll = page->findChild<QScrollArea *>();
    QVERIFY(scroll);
    // What does not fit the window is reached by scrolling the page.
    if (tables > 1)
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    for (DeskTable *table : page->findChildren<DeskTable *>()) {
        // A table that expands would take its height from the window and not from its rows.
        QVERIFY(!table->expands());
        int rowsHeight = 0;
        for (QWidget *row : table->builtRows()) {
            // A row lower than its size hint has been squeezed. The message names the row with its
            // actual and wanted height.
            QVERIFY2(row->height() >= row->sizeHint().height(),
                     qPrintable(QStringLiteral("%1 is %2 of %3").arg(row->accessibleName()).arg(row->height()).arg(row->sizeHint().height())));
            rowsHeight += row->height();
        }
        QVERIFY(table->height() >= table->sizeHint().height());
        // The sum of the rows alone is not enough: at least 30 pixels more must be left for the
        // heading.
        QVERIFY(table->height() >= rowsHeight + 30); // the rows and a heading above them
    }
}

// --- The home page's tiles ------------------------------------------------------------

void TestPersonalFaults::largeMoneyFitsTheTile()
{
    // Amounts of different lengths, up to 1234567890123, which no longer fits a 32-bit int and is
    // written as a double.
    server_->on("GET", "/dashboard",
                Reply::json({{"role", "admin"}, {"month_income", 6050000}, {"total_debt", 16115000}, {"today_ops", 1234567890123.0},
                             {"shop_active", 123456789}}));
    auto *page = show<DashboardScreen>(1280, 800);
    QTRY_VERIFY(page->data().has_value());
    QTest::qWait(20);
    int checked = 0;
    for (QLabel *value : page->findChildren<QLabel *>(QStringLiteral("value"))) {
        // A hidden tile would pass the width check without the user seeing the amount.
        QVERIFY(value->isVisibleTo(page));
        // Drawn whole: the label would cut it with "…" where it does not fit.
        QVERIFY2(value->fontMetrics().elidedText(value->text(), Qt::ElideRight, value->contentsRect().width()) == value->text(),
                 qPrintable(value->text()));
        // The tile may not simply grow with the number: the text has to fit within 170 pixels.
        QVERIFY(value->width() <= 170);
        ++checked;
    }
    // Without this count the loop would pass on a page where no label is named "value".
    QCOMPARE(checked, 5);
    // The digits are grouped in threes with the currency after them: 6050000 reads "6 050 000
    // so'm".
    QVERIFY(showsText(page, QStringLiteral("6 050 000 so'm")));
    QVERIFY(showsText(page, QStringLiteral("16 115 000 so'm")));
}

void TestPersonalFaults::dashboardOnThePageEdge()
{
    // The quote is sent because its card is one of the two measured below.
    server_->on("GET", "/dashboard", Reply::json({{"role", "doctor"}, {"quote", "Sabr tagi sariq oltin"}}));
    auto *page = show<DashboardScreen>(1000, 800); // as wide as the shell gives it at most
    QTRY_VERIFY(page->data().has_value());
    QTest::qWait(20);
    // The cards start where the shell's heading above the page starts.
    for (const QString &name : {QStringLiteral("greeting"), QStringLiteral("quote")}) {
        QWidget *card = nullptr;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            if (w->accessibleName() == name)
                card = w;
        }
        QVERIFY(card);
        // The position is taken relative to the page, since a card's own x counts from its direct
        // parent, which may itself be inset.
        QCOMPARE(card->mapTo(page, QPoint(0, 0)).x(), kPageEdge);
    }
}

// --- Looks ----------------------------------------------------------------------------

void TestPersonalFaults::iconsFollowTheTheme()
{
    server_->on("GET", "/auth/sessions", Reply::json({{"sessions", QJsonArray()}}));
    auto *settings = new SettingsScreen;
    auto *profile = new ProfileEditScreen;
    stage_ = std::make_unique<Stage>(800, 800, settings);
    // This page is not put on the stage, but the window owns it and deletes it. It need not be
    // visible, because iconImages() draws the icons themselves and does not grab the page.
    profile->setParent(stage_->window());
    for (QWidget *page : {static_cast<QWidget *>(settings), static_cast<QWidget *>(profile)}) {
        // Needed in each round, as the round before ends in the dark theme.
        useTheme(false);
        const QList<QImage> light = iconImages(page);
        // Guards against an empty list, with which the comparison below would pass without
        // checking an icon.
        QVERIFY(light.size() >= 2);
        useTheme(true);
        const QList<QImage> dark = iconImages(page);
        // Equal sizes make it right to compare by index, and keep the loop inside both lists.
        QCOMPARE(dark.size(), light.size());
        for (qsizetype i = 0; i < light.size(); ++i)
            QVERIFY2(dark[i] != light[i], qPrintable(QStringLiteral("icon %1 of %2").arg(i).arg(page->metaObject()->className())));
    }
}

void TestPersonalFaults::avatarsFollowAProfileChange()
{
    // Another place that shows the user (the sidebar's card) is on screen meanwhile.
    MeAvatar elsewhere(19);
    elsewhere.show();
    QTRY_VERIFY(elsewhere.isVisible());
    // Shows the starting state, an initial and no picture, so the picture found at the end must
    // come from the change.
    QCOMPARE(elsewhere.look().kind, AvatarLook::Kind::Initial);
    server_->on("POST", "/profile/avatar", Reply::json({{"ok", true}}));
    QJsonObject me = testenv::meAnswer(QStringLiteral("doctor"), {}, QStringLiteral("Ali Valiyev"));
    me.insert(QStringLiteral("avatar"), QStringLiteral("/avatar/4-6.png"));
    // The preset is sent to /profile/avatar, but the new picture's path comes from this re-read of
    // /me.
    server_->on("GET", "/me", Reply::json(me));
    auto *page = show<ProfileEditScreen>(800);
    for (QWidget *w : page->findChildren<QWidget *>()) {
        // Chooses a mark first; the save button is disabled until one is chosen, and clicking it
        // would do nothing.
        if (w->accessibleName() == QStringLiteral("Belgi 4"))
            click(w);
    }
    button(page, QStringLiteral("Avatarni saqlash"))->click();
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Avatar saqlandi"));
    // A plain comparison with no waiting: by the time the page says "saved", the other avatar must
    // already have changed.
    QCOMPARE(elsewhere.look().kind, AvatarLook::Kind::Image);
    QCOMPARE(elsewhere.look().image.path(), QStringLiteral("/avatar/4-6.png"));
}

void TestPersonalFaults::disabledLooksDisabledInTheDark()
{
    // Set before the page is made, so the buttons are built in the dark theme and no switch takes
    // part. cleanup() goes back to light even if a check fails.
    useTheme(true);
    auto *page = show<ProfileEditScreen>(800);
    QAbstractButton *save = button(page, QStringLiteral("Avatarni saqlash"));
    // Enabled from the start, so it serves as the measure for the disabled button on the same
    // page.
    QAbstractButton *name = button(page, QStringLiteral("Ismni saqlash"));
    QVERIFY(!save->isEnabled()); // no mark chosen yet
    QVERIFY(name->isEnabled());
    QTest::qWait(20);
    // A disabled button reads quieter than an enabled one, not louder.
    QVERIFY2(textContrast(save) < textContrast(name),
             qPrintable(QStringLiteral("%1 against %2").arg(textContrast(save)).arg(textContrast(name))));
}

void TestPersonalFaults::desktopAlertsSwitch()
{
    server_->on("GET", "/auth/sessions", Reply::json({{"sessions", QJsonArray()}}));
    auto *page = show<SettingsScreen>(800);
    // The setting has to be a ToggleSwitch; a QCheckBox anywhere on the page fails the test.
    QVERIFY(page->findChildren<QCheckBox *>().isEmpty());
    ToggleSwitch *alerts = nullptr;
    for (ToggleSwitch *toggle : page->findChildren<ToggleSwitch *>()) {
        // Found by its text, as the page may hold other switches.
        if (toggle->text() == QStringLiteral("Ish stoli bildirishnomalari"))
            alerts = toggle;
    }
    QVERIFY(alerts);
    QVERIFY(showsText(page, QStringLiteral("Oyna faol bo'lmaganda yangi bildirishnoma ish stolida ko'rsatiladi")));
}

void TestPersonalFaults::passwordDotsAsOnSignIn()
{
    server_->on("GET", "/auth/sessions", Reply::json({{"sessions", QJsonArray()}}));
    auto *page = show<SettingsScreen>(800);
    auto *login = new LoginScreen;
    // Hands the page to the stage's window, which then deletes it. The sign-in page is not shown;
    // it lends its field for comparison.
    login->setParent(stage_->window());
    QLineEdit *signInField = testenv::field(login, QStringLiteral("Parol"));
    QVERIFY(signInField);
    // Asking the style with the field itself lets rules for that widget count, such as a style
    // sheet's password character. Without the widget the answer would be the style's general
    // default.
    const int dot = signInField->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, signInField);
    for (const QString &name : {QStringLiteral("Joriy parol"), QStringLiteral("Yangi parol"), QStringLiteral("Yangi parol (takror)")}) {
        QLineEdit *field = testenv::field(page, name);
        // The password character has an effect only in this echo mode, so the mode is checked
        // before the character.
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QCOMPARE(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field), dot);
    }
}

// Makes a full application object with a GUI, which the widgets in these tests need.
QTEST_MAIN(TestPersonalFaults)
#include "test_personal_faults.moc"
