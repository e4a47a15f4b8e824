/*
 * Runs the whole application window against a test server and checks the shell around the pages:
 * what each role may open, how the layout follows the width, the unread count, starting and ending
 * a session, switching roles, creating orders, the menu and the onboarding. Each test runs between
 * init(), which makes a fresh server, and cleanup(), which destroys the window before the server.
 * Most tests call start(), which signs in, launches the window and waits until the shell is ready;
 * those that watch or disturb the start itself call testenv::signIn() and launch() separately. The
 * Api singleton and QSettings are shared by test and window, so a test can read the session and
 * the onboarding flag directly. Slots ending in _data supply the rows for the slot of the same
 * name.
 */
#include "api.h"
#include "screens/personal/personal_api.h"
#include "screens/shell/auth_guard.h"
#include "screens/shell/login.h"
#include "screens/shell/menu_screen.h"
#include "screens/shell/onboarding.h"
#include "screens/shell/shell.h"
#include "screens/shell/shell_nav.h"
#include "screens/shell/pages.h"
#include "test_env.h"
#include "test_server.h"
#include "theme.h"
#include "widgets/desk_table.h"
#include "widgets/ink_label.h"
#include "widgets/modal_overlay.h"
#include "widgets/navigator.h"
#include "widgets/snack.h"
#include "widgets/spinner.h"
#include "widgets/theme_toggle_button.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QSettings>

using namespace std::chrono_literals;
using testenv::await;
using testenv::button;
using testenv::buttonNamed;
using testenv::showsText;

namespace {

// The settings key that marks the onboarding as seen. Tests write it to keep the sheet from
// opening, and read it to learn whether closing the sheet has stored it.
const QString kSeen = QStringLiteral("onboarding_v1_seen");

// Visibility is asked relative to root, so items of a sidebar hidden by a narrow layout drop out.
// "Chiqish" is a NavItem too, but it signs out instead of opening a page, so it is left out of the
// page list. Callers compare the result in order.
QStringList visibleNavTitles(QWidget *root)
{
    QStringList titles;
    for (NavItem *item : root->findChildren<NavItem *>()) {
        if (item->isVisibleTo(root) && item->text() != QLatin1String("Chiqish"))
            titles << item->text();
    }
    return titles;
}

// The same visibility test as for the sidebar: tab buttons that a layout has hidden do not get
// into the list.
QStringList visibleTabTitles(QWidget *root)
{
    QStringList titles;
    for (TabButton *tab : root->findChildren<TabButton *>()) {
        if (tab->isVisibleTo(root))
            titles << tab->text();
    }
    return titles;
}

// A page that closes itself with an answer when asked; stands in for pages written elsewhere.
class ProbePage : public QWidget {
public:
    // The page has no behaviour beyond its name; the test ends it from outside with closePage()
    // and so picks the answer the shell receives.
    explicit ProbePage(const QString &name) { setObjectName(name); }
};

} // namespace

// Holds one server and at most one window at a time. A test that needs a second start must delete
// app_ and set it to null first: launch() overwrites the pointer, and the earlier window would
// stay alive beside the new one.
class TestShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pagesAndTabsByRole_data();
    void pagesAndTabsByRole();
    void administratorGroupsHaveCapitalHeadings();
    void unreadBadge_data();
    void unreadBadge();
    void unreadCountReadsOnlyNumbers();
    void profileRebuiltOrdersKept();
    void refreshButtonRebuildsThePage();
    void headingStandsOnTheContentsEdge();
    void shortcuts();
    void newOrderShortcutOnlyForDoctors();
    void narrowingKeepsPosition_data();
    void narrowingKeepsPosition();
    void rejectedStoredTokenLeadsToSignIn();
    void otherStartFailureKeepsSession();
    void roleSwitch();
    void roleSwitchRefused();
    void roleSwitchToActiveRoleSendsNothing();
    void signOutAsksFirst();
    void pollNeverSignsOut();
    void notificationsPageRefreshesCountAfterwards();
    void compactTabsDoNotRefreshCount();
    void foregroundRefreshesCount();
    void compactBellPushesNotifications();
    void newOrderRebuildsPagesWhenCreated();
    void newOrderOnNarrowWindowIsPushed();
    void lateAnswersAfterShellIsGone();
    void kickIfUnauthorized();
    void kickIgnoresOtherFailures();
    void kickAfterPageIsGone();

    void menuCardsByRole_data();
    void menuCardsByRole();
    void menuSignsOutAtOnce();
    void menuProfileReturnRebuildsEverything();
    void menuOpensSecurity();

    void featsForRoles_data();
    void featsForRoles();
    void welcomeLineNamesTheUser_data();
    void welcomeLineNamesTheUser();
    void onboardingFlagWrittenAfterClose_data();
    void onboardingFlagWrittenAfterClose();
    void onboardingNotShownAgain();
    void firstSignInMessageLeavesTheSheetsButtonFree();
    void onboardingOpenAtExitShowsAgain();

private:
    // roles lists what the user may switch between. width picks the layout: 1200 gives the wide
    // one, 800 the rail, 600 the bottom tabs. seen = false leaves the onboarding flag as it is and
    // does not clear it, which onboardingNotShownAgain() relies on.
    void start(const QString &role, const QStringList &roles = {}, int width = 1200, bool seen = true);
    void launch(int width);
    Shell *shell() const;
    Navigator *nav() const { return app_->navigator(); }
    void click(QWidget *root, const QString &text);
    void pressKey(Qt::Key key);

    // Has this object as parent, yet is deleted in cleanup() after each test, so answers and
    // request counts do not carry over.
    TestServer *server_ = nullptr;
    // Has no parent; cleanup() or the test itself deletes it.
    ZorvelApp *app_ = nullptr;
};

void TestShell::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
}

// The Api singleton outlives a test, so the time scale is set again each time; otherwise a test
// that chose 0.05 or 1 would pass its timing on to the next one.
void TestShell::init()
{
    server_ = new TestServer(this);
    testenv::reset(server_);
    // A second is 10 ms here: time-outs stay clear of a busy machine.
    Api::I().setTimeScale(0.01);
}

// The window goes first because its requests may still be open, and the server must outlive the
// short wait in which their replies arrive. Deleting a null app_ does nothing, so this also works
// after a test that failed before launching.
void TestShell::cleanup()
{
    delete app_;
    app_ = nullptr;
    // Page factories are set globally and outlive the test that set them. The one in
    // newOrderRebuildsPagesWhenCreated() captures a local variable by reference, so it must be
    // replaced before another test can call it.
    for (PageId page : {PageId::NewOrder, PageId::Orders, PageId::ProfileEdit})
        setPageFactory(page, {});
    QTest::qWait(5); // let late replies land on nothing
    delete server_;
    server_ = nullptr;
}

// The width is set before show(), so the first layout shown is already the wanted one. It returns
// once the window is active, not once the shell is ready, which lets callers look at the progress
// page or act while an answer is still due.
void TestShell::launch(int width)
{
    app_ = new ZorvelApp;
    app_->resize(width, 800);
    app_->show();
    QApplication::setActiveWindow(app_);
    QVERIFY(QTest::qWaitForWindowActive(app_));
}

// The session has to exist before the window is made, since the window decides from it whether to
// open the shell. Answers that a test sets after this call reach later requests only; a test that
// needs another answer to "/me" during the start has to sign in and launch by itself.
void TestShell::start(const QString &role, const QStringList &roles, int width, bool seen)
{
    testenv::signIn(*server_, role, roles);
    if (seen)
        QSettings().setValue(kSeen, true);
    // Request counts begin with the launch, without anything that signing in may have sent.
    server_->clearRequests();
    launch(width);
    QVERIFY(shell());
    QTRY_VERIFY(shell()->isReady());
}

// Null when there is no window, and also when a pushed page or the sign-in screen is on top.
// QVERIFY(shell()) therefore says that the user is still in the shell with no page above it. A
// modal overlay is a child of the shell and does not change the result.
Shell *TestShell::shell() const
{
    return app_ ? qobject_cast<Shell *>(nav()->top()) : nullptr;
}

// The search is limited to root, which matters where one text stands in two places, such as
// "Chiqish" in the sidebar and in its dialog. A button that is not found fails with its text in
// the message.
void TestShell::click(QWidget *root, const QString &text)
{
    QAbstractButton *b = button(root, text);
    QVERIFY2(b, qPrintable("no button " + text));
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
}

// Adds Ctrl to the key and sends it to the shell itself, so the shell has to be on top of the
// navigator.
void TestShell::pressKey(Qt::Key key)
{
    QTest::keyClick(shell(), key, Qt::ControlModifier);
}

// --- Pages, tabs and the unread badge ---------------------------------------------

void TestShell::pagesAndTabsByRole_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QStringList>("tabs");
    const QStringList common{"Bosh sahifa", "Ishlar", "Hisob-kitob", "Bildirishnomalar", "Profil", "Xavfsizlik"};
    QTest::newRow("worker") << "worker" << common << QStringList{"Bosh", "Ishlar", "Hisob", "Menyu"};
    QStringList doctor = common;
    // Position 2 puts the title between "Ishlar" (1) and "Hisob-kitob", which moves to 3.
    doctor.insert(2, "Magazin");
    QTest::newRow("doctor") << "doctor" << doctor << QStringList{"Bosh", "Ishlar", "Magazin", "Hisob", "Menyu"};
    QStringList admin = doctor;
    // The doctor's list has "Bildirishnomalar" at 4 and "Profil" at 5, so the new title goes
    // between them and "Profil" moves to 6, making eight pages. The tabs do not change:
    // "Boshqaruv" has none of its own.
    admin.insert(5, "Boshqaruv");
    QTest::newRow("admin") << "admin" << admin << QStringList{"Bosh", "Ishlar", "Magazin", "Hisob", "Menyu"};
    QTest::newRow("superadmin") << "superadmin" << admin
                                << QStringList{"Bosh", "Ishlar", "Magazin", "Hisob", "Menyu"};
    // A role the program does not know gets the same pages and tabs as a worker, without the shop
    // and the management page.
    QTest::newRow("unknown role") << "guest" << common << QStringList{"Bosh", "Ishlar", "Hisob", "Menyu"};
}

// One window is narrowed through all three layouts, so this also checks the change between them
// and not just a fresh start at each width. The layout is compared without waiting: the switch has
// to happen within the resize.
void TestShell::pagesAndTabsByRole()
{
    QFETCH(QString, role);
    QFETCH(QStringList, pages);
    QFETCH(QStringList, tabs);
    start(role);
    QCOMPARE(shell()->currentLayout(), Shell::Layout::Wide);
    QCOMPARE(visibleNavTitles(shell()), pages);
    QVERIFY(showsText(shell(), "Zorvel platforma · v2"));
    app_->resize(800, 800);
    QCOMPARE(shell()->currentLayout(), Shell::Layout::Rail);
    QCOMPARE(visibleTabTitles(shell()), tabs);
    app_->resize(600, 800);
    QCOMPARE(shell()->currentLayout(), Shell::Layout::Bottom);
    QCOMPARE(visibleTabTitles(shell()), tabs);
}

// The worker's half shows that the management group goes as a whole, heading included, while
// "ASOSIY" stays.
void TestShell::administratorGroupsHaveCapitalHeadings()
{
    start("admin");
    QVERIFY(showsText(shell(), "ASOSIY"));
    QVERIFY(showsText(shell(), "BOSHQARUV"));
    QVERIFY(showsText(shell(), "SOZLAMALAR"));
    delete app_;
    app_ = nullptr;
    start("worker");
    QVERIFY(showsText(shell(), "ASOSIY"));
    QVERIFY(!showsText(shell(), "BOSHQARUV"));
}

// The rows stand on both sides of the limit: 99 is the last number written out, 100 the first to
// become "99+". Zero gives an empty text.
void TestShell::unreadBadge_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("badge");
    QTest::newRow("150") << 150 << "99+";
    QTest::newRow("100") << 100 << "99+";
    QTest::newRow("99") << 99 << "99";
    QTest::newRow("1") << 1 << "1";
    QTest::newRow("0 hides it") << 0 << "";
}

void TestShell::unreadBadge()
{
    QFETCH(int, count);
    QFETCH(QString, badge);
    testenv::signIn(*server_, "doctor");
    QSettings().setValue(kSeen, true);
    // Set between signing in and launching, so that the shell's very first count request already
    // gets this number.
    server_->on("GET", "/notifications/unread_count", Reply::json({{"count", count}}));
    launch(1200);
    QTRY_VERIFY(shell()->isReady());
    auto *bell = shell()->findChild<Sidebar *>()->item("Bildirishnomalar");
    QTRY_COMPARE(bell->badgeText(), badge);
    app_->resize(800, 800);
    // Compared at once after the narrowing: the compact bar has to take the count the shell
    // already holds instead of waiting for a new answer.
    QCOMPARE(shell()->findChild<CompactTopBar *>()->badgeText(), badge);
}

// Calls the API function without a window. A caller gets a successful outcome with a usable number
// whatever the server sends.
void TestShell::unreadCountReadsOnlyNumbers()
{
    struct Case {
        QByteArray body;
        int count;
    };
    // A fraction is cut, so 7.9 gives 7. A null, a missing field and the text "5" are not numbers
    // and give 0. 1e12 does not fit an int and stops at the largest one, 2147483647.
    const QList<Case> cases{{R"({"count":7.9})", 7}, {R"({"count":null})", 0}, {R"({})", 0},
                            {R"({"count":"5"})", 0}, {R"({"count":1e12})", 2147483647}};
    for (const Case &c : cases) {
        server_->on("GET", "/notifications/unread_count", Reply::raw(200, c.body, "application/json"));
        const auto outcome = await(PersonalApi::notifUnreadCount());
        QVERIFY(outcome.ok());
        QCOMPARE(*outcome.value, c.count);
    }
    // A rejected token, a server error and a dropped connection all come back as a successful 0.
    // This is why the regular poll cannot end a session, see pollNeverSignsOut().
    for (const Reply &failure : {Reply::json(401, {{"error", "x"}}), Reply::json(500, {}), Reply::drop()}) {
        server_->on("GET", "/notifications/unread_count", failure);
        const auto outcome = await(PersonalApi::notifUnreadCount());
        QVERIFY(outcome.ok());
        QCOMPARE(*outcome.value, 0);
    }
}

// Two rules side by side: leaving the orders page hides it and coming back shows the same object,
// while the profile page is made anew on each visit. QPointer turns null when its page is
// destroyed, which is how the test tells kept from rebuilt.
void TestShell::profileRebuiltOrdersKept()
{
    start("worker");
    click(shell(), "Ishlar");
    QPointer<QWidget> orders = shell()->currentPage();
    QVERIFY(orders);
    click(shell(), "Bosh sahifa");
    QVERIFY(orders && !orders->isVisible());
    click(shell(), "Ishlar");
    QCOMPARE(shell()->currentPage(), orders.data());

    click(shell(), "Profil");
    QPointer<QWidget> profile = shell()->currentPage();
    QVERIFY(profile && profile != orders);
    click(shell(), "Ishlar");
    QCOMPARE(shell()->currentPage(), orders.data());
    click(shell(), "Profil");
    QVERIFY(shell()->currentPage() != profile.data());
    QTRY_VERIFY(!profile); // the old profile page is gone
    // The key is the page's title and two counters. The first rises when all pages are rebuilt, as
    // after a role switch; the second when this page alone is. Two visits to the profile thus give
    // 0 and 2.
    QCOMPARE(shell()->currentPage()->property("pageKey").toString(), QStringLiteral("Profil:0:2"));
}

void TestShell::refreshButtonRebuildsThePage()
{
    start("worker");
    click(shell(), "Ishlar");
    QPointer<QWidget> orders = shell()->currentPage();
    QAbstractButton *refresh = buttonNamed(shell(), "Yangilash");
    QVERIFY(refresh);
    QTest::mouseClick(refresh, Qt::LeftButton);
    // The new page is current as soon as the click returns, but the old one is deleted later,
    // hence the waiting check for it below.
    QVERIFY(shell()->currentPage() != orders.data());
    QCOMPARE(shell()->currentPage()->property("pageKey").toString(), QStringLiteral("Ishlar:0:1"));
    QTRY_VERIFY(!orders);
}

// The wide layout's heading, the orders toolbar and the table start at one left edge.
void TestShell::headingStandsOnTheContentsEdge()
{
    // One order is enough to give the page a table to measure.
    const QJsonObject order{{"id", 1}, {"order_no", "Z-1"}, {"patient_name", "Ali"}, {"status", "yangi"}};
    server_->on("GET", "/orders", Reply::json({{"orders", QJsonArray{order}}}));
    start("worker", {}, 1280);
    click(shell(), "Ishlar");
    DeskTable *table = nullptr;
    // The table appears only after the orders have been loaded, so the lookup is part of the
    // condition and is repeated until it succeeds.
    QTRY_VERIFY((table = shell()->findChild<DeskTable *>()) && table->isVisible());
    InkLabel *heading = nullptr;
    // "Ishlar" can stand in more than one visible label, so the one with the largest font is taken
    // as the heading.
    for (InkLabel *label : shell()->findChildren<InkLabel *>()) {
        if (label->isVisible() && label->text() == "Ishlar"
            && (!heading || label->font().pixelSize() > heading->font().pixelSize()))
            heading = label;
    }
    QVERIFY(heading);
    QLineEdit *search = testenv::field(shell(), "Qidirish: №, bemor, xizmat...");
    QVERIFY(search);
    // The three widgets may have different parents, so their left edges can be compared only after
    // mapping to the shell's coordinates.
    auto leftOf = [this](QWidget *w) { return w->mapTo(shell(), QPoint(0, 0)).x(); };
    QCOMPARE(leftOf(heading), leftOf(search));
    QCOMPARE(leftOf(table), leftOf(search));
}

// The digit counts from one and the index from zero: Ctrl+3 leads to index 2. A digit beyond the
// last page has no effect, which is tried from index 6 so that a jump back to the first page would
// show.
void TestShell::shortcuts()
{
    start("doctor"); // seven pages
    QCOMPARE(shell()->index(), 0);
    pressKey(Qt::Key_3);
    QCOMPARE(shell()->index(), 2);
    pressKey(Qt::Key_7);
    QCOMPARE(shell()->index(), 6);
    pressKey(Qt::Key_9); // seven pages: nothing
    QCOMPARE(shell()->index(), 6);
    pressKey(Qt::Key_8);
    QCOMPARE(shell()->index(), 6);
    pressKey(Qt::Key_1);
    QCOMPARE(shell()->index(), 0);
}

void TestShell::newOrderShortcutOnlyForDoctors()
{
    start("admin");
    pressKey(Qt::Key_N);
    // A new order opens as an overlay or as a pushed page depending on the width, so both are
    // ruled out: no overlay here, and a navigator depth still at 1 below.
    QVERIFY(!shell()->findChild<ModalOverlay *>());
    QCOMPARE(nav()->depth(), 1);
    QVERIFY(!button(shell(), "Yangi buyurtma"));
    delete app_;
    app_ = nullptr;

    start("doctor");
    QVERIFY(button(shell(), "Yangi buyurtma")); // in the sidebar
    pressKey(Qt::Key_N);
    auto *overlay = shell()->findChild<ModalOverlay *>();
    QVERIFY(overlay);
    // The panel need not have its final width as soon as it opens, so the test waits for it.
    QTRY_COMPARE(overlay->panel()->width(), 760);
    QVERIFY(showsText(overlay, "Bemor ismi *")); // the new-order form
    // While the panel is open, the page shortcuts leave the page under it alone.
    pressKey(Qt::Key_2);
    QCOMPARE(shell()->index(), 0);
}

// The selection is carried over by position. An admin's "Hisob-kitob" has index 3, and so has the
// tab "Hisob". "Boshqaruv" (5) and "Profil" (6) lie beyond the five tabs, 0 to 4, and fall back to
// the first. A worker's "Bildirishnomalar" has index 3, which is "Menyu" among the four tabs.
void TestShell::narrowingKeepsPosition_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("tab");
    QTest::newRow("admin on Hisob-kitob") << "admin" << "Hisob-kitob" << "Hisob";
    QTest::newRow("admin on Boshqaruv") << "admin" << "Boshqaruv" << "Bosh";
    QTest::newRow("worker on Ishlar") << "worker" << "Ishlar" << "Ishlar";
    QTest::newRow("worker on Bildirishnomalar, the fourth") << "worker" << "Bildirishnomalar" << "Menyu";
    QTest::newRow("admin on Profil") << "admin" << "Profil" << "Bosh";
}

void TestShell::narrowingKeepsPosition()
{
    QFETCH(QString, role);
    QFETCH(QString, page);
    QFETCH(QString, tab);
    start(role);
    click(shell(), page);
    app_->resize(800, 800);
    QCOMPARE(shell()->currentLayout(), Shell::Layout::Rail);
    TabButton *selected = nullptr;
    for (TabButton *b : shell()->findChildren<TabButton *>()) {
        if (b->isVisibleTo(shell()) && b->isSelected())
            selected = b;
    }
    QVERIFY(selected);
    QCOMPARE(selected->text(), tab);
    // A button with the page's title may remain only where a tab bears the same title, as with
    // "Ishlar".
    QVERIFY(!button(shell(), page) || page == tab); // the sidebar is gone
}

// --- Start and the session ---------------------------------------------------------

void TestShell::rejectedStoredTokenLeadsToSignIn()
{
    testenv::signIn(*server_, "doctor");
    // The delay keeps the shell on its progress page long enough to be looked at; an immediate 401
    // could already have led to sign-in while launch() waits for the window.
    server_->on("GET", "/me", Reply::json(401, {{"error", "Sessiya tugagan"}}).after(80ms));
    launch(1200);
    // The progress page first, then sign-in.
    QVERIFY(shell());
    QCOMPARE(shell()->currentLayout(), Shell::Layout::Progress);
    QVERIFY(shell()->findChild<Spinner *>()->isVisible());
    QTRY_VERIFY(qobject_cast<LoginScreen *>(nav()->top()));
    // The sign-in screen replaces the shell instead of lying on top of it, so there is no way back
    // into the ended session.
    QCOMPARE(nav()->depth(), 1);
    QVERIFY(!Api::I().authed());
    // The count is not asked for until the start has succeeded.
    QCOMPARE(server_->count("GET", "/notifications/unread_count"), 0);
}

// Only a 401 ends the session at the start. After a 500 the shell opens with the role and name
// stored at sign-in, here "worker" and "Vali", and a worker's six pages.
void TestShell::otherStartFailureKeepsSession()
{
    testenv::signIn(*server_, "worker", {}, "Vali");
    server_->on("GET", "/me", Reply::json(500, {{"error", "Xato"}}));
    launch(1200);
    QTRY_VERIFY(shell()->isReady());
    QVERIFY(Api::I().authed());
    QCOMPARE(Api::I().role(), QStringLiteral("worker"));
    QVERIFY(showsText(shell(), "Vali"));
    QCOMPARE(visibleNavTitles(shell()).size(), 6);
}

void TestShell::roleSwitch()
{
    start("doctor", {"doctor", "admin"});
    click(shell(), "Hisob-kitob");
    // These answers are set after start(), because "/me" had to report the doctor while the shell
    // was opening and must report the administrator from now on.
    server_->on("POST", "/auth/switch_role", Reply::json({{"ok", true}}));
    server_->on("GET", "/me", Reply::json(testenv::meAnswer("admin", {"doctor", "admin"}, "Ali Valiyev")));
    QAbstractButton *swap = buttonNamed(shell(), "Rolni almashtirish");
    QVERIFY(swap);
    QTest::mouseClick(swap, Qt::LeftButton);
    QWidget *dialog = testenv::activeDialog();
    QVERIFY(dialog);
    QVERIFY(showsText(dialog, "Rol tanlang"));
    QVERIFY(button(dialog, "Shifokor"));
    click(dialog, "Administrator");
    QTRY_COMPARE(Api::I().role(), QStringLiteral("admin"));
    QTRY_COMPARE(currentSnack(shell()), QStringLiteral("Rol almashtirildi: Administrator"));
    QCOMPARE(server_->requestsTo("POST", "/auth/switch_role").value(0).json(), (QJsonObject{{"role", "admin"}}));
    // The shell returns to the first page, although "Hisob-kitob" has index 3 in both roles.
    QCOMPARE(shell()->index(), 0);
    QTRY_VERIFY(visibleNavTitles(shell()).contains("Boshqaruv")); // the new sidebar shows on the next turn
    // The first counter has gone up and the second is 0: the switch rebuilt all pages, not just
    // the current one.
    QCOMPARE(shell()->currentPage()->property("pageKey").toString(), QStringLiteral("Bosh sahifa:1:0"));
}

// The user reads the server's own error text, and both the role and the sidebar stay as they were.
void TestShell::roleSwitchRefused()
{
    start("doctor", {"doctor", "admin"});
    server_->on("POST", "/auth/switch_role", Reply::json(403, {{"error", "Bu rol sizda yo'q"}}));
    QTest::mouseClick(buttonNamed(shell(), "Rolni almashtirish"), Qt::LeftButton);
    click(testenv::activeDialog(), "Administrator");
    QTRY_COMPARE(currentSnack(shell()), QStringLiteral("Bu rol sizda yo'q"));
    QCOMPARE(Api::I().role(), QStringLiteral("doctor"));
    QVERIFY(!visibleNavTitles(shell()).contains("Boshqaruv"));
}

void TestShell::roleSwitchToActiveRoleSendsNothing()
{
    start("doctor", {"doctor", "admin"});
    QTest::mouseClick(buttonNamed(shell(), "Rolni almashtirish"), Qt::LeftButton);
    click(testenv::activeDialog(), "Shifokor");
    QTRY_VERIFY(!testenv::activeDialog());
    // Gives a request, if one were sent, the time to reach the server; without the wait a count of
    // 0 would say nothing.
    QTest::qWait(20);
    QCOMPARE(server_->count("POST", "/auth/switch_role"), 0);
    // One role only: no switch offered.
    delete app_;
    app_ = nullptr;
    start("worker");
    QVERIFY(!buttonNamed(shell(), "Rolni almashtirish"));
}

// Cancelling comes first, so that the same session can show both that nothing was sent and that a
// second attempt still works. In the end exactly one logout has reached the server.
void TestShell::signOutAsksFirst()
{
    start("worker");
    server_->on("POST", "/auth/logout", Reply::json({}));
    click(shell(), "Chiqish");
    QWidget *dialog = testenv::activeDialog();
    QVERIFY(dialog);
    QVERIFY(showsText(dialog, "Hisobdan chiqmoqchimisiz?"));
    click(dialog, "Bekor");
    QTRY_VERIFY(!testenv::activeDialog());
    QTest::qWait(20);
    QCOMPARE(server_->count("POST", "/auth/logout"), 0);
    QVERIFY(shell());

    click(shell(), "Chiqish");
    click(testenv::activeDialog(), "Chiqish");
    QTRY_VERIFY(qobject_cast<LoginScreen *>(nav()->top()));
    QCOMPARE(nav()->depth(), 1);
    QCOMPARE(server_->count("POST", "/auth/logout"), 1);
    QVERIFY(!Api::I().authed());
}

// --- The unread count over time ----------------------------------------------------

void TestShell::pollNeverSignsOut()
{
    start("worker");
    server_->on("GET", "/notifications/unread_count", Reply::json(401, {{"error", "Sessiya tugagan"}}));
    // A minute is 600 ms here: the first count and two polls.
    QTRY_VERIFY_WITH_TIMEOUT(server_->count("GET", "/notifications/unread_count") >= 3, 5000);
    QVERIFY(shell());
    QVERIFY(Api::I().authed());
    QCOMPARE(shell()->unread(), 0);
}

void TestShell::notificationsPageRefreshesCountAfterwards()
{
    // The poll is far enough away that a request within the 300 ms allowed below must come from
    // entering or leaving the page.
    Api::I().setTimeScale(0.05); // the poll every 3 s, entering 100 ms, leaving 30 ms
    start("worker");
    QTRY_COMPARE(server_->count("GET", "/notifications/unread_count"), 1); // the first count
    server_->on("GET", "/notifications/unread_count", Reply::json({{"count", 4}}));
    server_->clearRequests();
    click(shell(), "Bildirishnomalar");
    QTRY_COMPARE_WITH_TIMEOUT(server_->count("GET", "/notifications/unread_count"), 1, 300);
    QTRY_COMPARE(shell()->unread(), 4);
    server_->on("GET", "/notifications/unread_count", Reply::json({{"count", 0}}));
    click(shell(), "Ishlar");
    // The counter was cleared before the page was entered, so 2 means one request for entering and
    // one for leaving.
    QTRY_COMPARE_WITH_TIMEOUT(server_->count("GET", "/notifications/unread_count"), 2, 300);
    QTRY_COMPARE(shell()->unread(), 0);
}

// Unlike the notifications page, moving between ordinary tabs costs no request. The first count is
// awaited before the counter is cleared, or it could arrive later and be taken for one.
void TestShell::compactTabsDoNotRefreshCount()
{
    Api::I().setTimeScale(1); // no poll within the test
    start("worker", {}, 800);
    QTRY_COMPARE(server_->count("GET", "/notifications/unread_count"), 1);
    server_->clearRequests();
    click(shell(), "Ishlar");
    click(shell(), "Hisob");
    QTest::qWait(50);
    QCOMPARE(server_->count("GET", "/notifications/unread_count"), 0);
}

void TestShell::foregroundRefreshesCount()
{
    Api::I().setTimeScale(1);
    start("worker");
    QTRY_COMPARE(server_->count("GET", "/notifications/unread_count"), 1);
    server_->on("GET", "/notifications/unread_count", Reply::json({{"count", 12}}));
    server_->clearRequests();
    // Emitting the signal by hand stands for the return to the foreground, without depending on
    // the window system to send it.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE(shell()->unread(), 12);
    QCOMPARE(server_->count("GET", "/notifications/unread_count"), 1);
}

// In a compact layout the bell pushes the page onto the navigator instead of selecting a tab.
// Coming back asks for the count again, since notifications may have been read meanwhile.
void TestShell::compactBellPushesNotifications()
{
    Api::I().setTimeScale(1);
    start("worker", {}, 800);
    QTRY_COMPARE(server_->count("GET", "/notifications/unread_count"), 1);
    server_->clearRequests();
    QAbstractButton *bell = buttonNamed(shell(), "Bildirishnomalar");
    QVERIFY(bell);
    QTest::mouseClick(bell, Qt::LeftButton);
    QCOMPARE(nav()->depth(), 2);
    QWidget *page = nav()->top();
    QVERIFY(showsText(page, "Bildirishnomalar"));
    QAbstractButton *back = buttonNamed(page, "Orqaga");
    QVERIFY(back);
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(nav()->top(), static_cast<QWidget *>(shell()));
    QTRY_COMPARE(server_->count("GET", "/notifications/unread_count"), 1);
}

// --- New order ----------------------------------------------------------------------

void TestShell::newOrderRebuildsPagesWhenCreated()
{
    QPointer<QWidget> form;
    // The factory replaces the real form and hands the new page to the test, which can then close
    // it with either answer. The captured variable must live as long as the factory can be called;
    // cleanup() removes it.
    setPageFactory(PageId::NewOrder, [&form] { return form = new ProbePage("form"); });
    start("doctor");
    click(shell(), "Ishlar");
    QPointer<QWidget> orders = shell()->currentPage();
    QAbstractButton *create = nullptr;
    for (QAbstractButton *b : shell()->findChildren<QAbstractButton *>()) {
        // The heading's button, beside the page (the sidebar has one too).
        if (b->text() == "Yangi buyurtma" && b->isVisibleTo(shell()) && b->parentWidget()->parentWidget() != shell()->findChild<Sidebar *>())
            create = b;
    }
    QVERIFY(create);
    QTest::mouseClick(create, Qt::LeftButton);
    QTRY_VERIFY(form);
    // An empty answer means that no order was made, so the orders page must remain the same
    // object. The answer true further down means that one was, and rebuilds all pages while
    // keeping the index.
    closePage(form, QVariant()); // closed without an order
    QTest::qWait(20);
    QCOMPARE(shell()->currentPage(), orders.data());

    QTest::mouseClick(create, Qt::LeftButton);
    QTRY_VERIFY(form);
    closePage(form, true);
    QTRY_VERIFY(shell()->currentPage() != orders.data());
    QCOMPARE(shell()->index(), 1); // still on Ishlar
    QCOMPARE(shell()->currentPage()->property("pageKey").toString(), QStringLiteral("Ishlar:1:0"));
}

// The round starts on "Bosh" to show that the button belongs to the orders tab. At this width the
// form is a page of its own, depth 2, where the wide layout opens an overlay.
void TestShell::newOrderOnNarrowWindowIsPushed()
{
    start("doctor", {}, 800);
    QVERIFY(!button(shell(), "Yangi buyurtma")); // on "Bosh" there is no button
    click(shell(), "Ishlar");
    QAbstractButton *fab = button(shell(), "Yangi buyurtma");
    QVERIFY(fab);
    QTest::mouseClick(fab, Qt::LeftButton);
    QCOMPARE(nav()->depth(), 2);
    QVERIFY(showsText(nav()->top(), "Yangi buyurtma"));
}

// --- Late answers and the auth guard -------------------------------------------------

void TestShell::lateAnswersAfterShellIsGone()
{
    testenv::signIn(*server_, "worker");
    // The answer takes 60 ms, so the shell is replaced while it waits. The 120 ms wait below
    // outlasts the delay, and a reply that touched the destroyed shell would show up there.
    server_->on("GET", "/me", Reply::json(testenv::meAnswer("worker", {}, "A")).after(60ms));
    launch(1200);
    QPointer<Shell> first = shell();
    nav()->replaceAll(new LoginScreen);
    QTRY_VERIFY(!first);
    QTest::qWait(120); // the answer to "/me" comes to nothing

    // A shell that is ready, with a count on its way when it goes.
    QSettings().setValue(kSeen, true);
    server_->on("GET", "/me", Reply::json(testenv::meAnswer("worker", {}, "A")));
    nav()->replaceAll(new Shell);
    QTRY_VERIFY(shell()->isReady());
    server_->on("GET", "/notifications/unread_count", Reply::json({{"count", 3}}).after(60ms));
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    // The new shell's first count is one request and the foreground signal causes the other.
    // Waiting for both makes sure that a count is under way when the shell is replaced.
    QTRY_VERIFY(server_->count("GET", "/notifications/unread_count") >= 2);
    QPointer<Shell> second = shell();
    nav()->replaceAll(new LoginScreen);
    QTRY_VERIFY(!second);
    QTest::qWait(120);
    QVERIFY(qobject_cast<LoginScreen *>(nav()->top()));
}

void TestShell::kickIfUnauthorized()
{
    start("worker");
    auto *page = new QWidget;
    nav()->push(page);
    // The leading :: is needed because this slot has the same name as the function it tests and
    // would otherwise be called itself.
    QVERIFY(::kickIfUnauthorized(page, Failure::server(ApiException{401, {}})));
    QTRY_VERIFY(qobject_cast<LoginScreen *>(nav()->top()));
    QCOMPARE(nav()->depth(), 1);
    QVERIFY(!Api::I().authed());
    QCOMPARE(server_->count("POST", "/auth/logout"), 0); // local only
}

// Only a 401 counts as a lost session. For anything else the function returns false and changes
// nothing, so the caller has to show the failure itself.
void TestShell::kickIgnoresOtherFailures()
{
    start("worker");
    for (const Failure &f : {Failure::server(ApiException{403, {}}), Failure::server(ApiException{500, {}}),
                             Failure::network("no route"), Failure::timeout("slow")}) {
        QVERIFY(!::kickIfUnauthorized(shell(), f));
    }
    QTest::qWait(20);
    QVERIFY(shell());
    QVERIFY(Api::I().authed());
}

void TestShell::kickAfterPageIsGone()
{
    start("worker");
    auto *page = new QWidget;
    nav()->push(page);
    QVERIFY(::kickIfUnauthorized(page, Failure::server(ApiException{401, {}})));
    // kickIfUnauthorized() returns true at once and finishes later. Clearing the session does not
    // depend on the page, but the move to sign-in does, so the shell stays.
    closePage(page); // the page is gone before the sign-out has finished
    QTest::qWait(30);
    QVERIFY(!Api::I().authed());
    QVERIFY(shell()); // nothing was navigated by a page that is gone
}

// --- Menu ---------------------------------------------------------------------------

void TestShell::menuCardsByRole_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("doctor alone") << "doctor" << QStringList{}
                                  << QStringList{"Ali Valiyev", "Xavfsizlik", "Mavzu", "Chiqish"}
                                  << QStringList{"Rolni almashtirish", "Boshqaruv"} << "Shifokor · 998901234567";
    // The active role decides about "Boshqaruv": this user may become an administrator but is a
    // doctor now, so the card stays hidden. With several roles the subtitle lists them in place of
    // the phone number.
    QTest::newRow("doctor and admin") << "doctor" << QStringList{"doctor", "admin"}
                                      << QStringList{"Rolni almashtirish", "Xavfsizlik"} << QStringList{"Boshqaruv"}
                                      << "Shifokor · Administrator";
    QTest::newRow("superadmin") << "superadmin" << QStringList{} << QStringList{"Boshqaruv", "Xavfsizlik"}
                                << QStringList{"Rolni almashtirish"} << "To'lov qabul, texnik ish, narxlar, ro'yxatlar";
    QTest::newRow("unknown role shown raw") << "kassir" << QStringList{} << QStringList{"Ali Valiyev"}
                                            << QStringList{"Boshqaruv"} << "kassir · 998901234567";
}

void TestShell::menuCardsByRole()
{
    QFETCH(QString, role);
    QFETCH(QStringList, roles);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    QFETCH(QString, subtitle);
    start(role, roles, 800);
    click(shell(), "Menyu");
    auto *menu = qobject_cast<MenuScreen *>(shell()->currentPage());
    QVERIFY(menu);
    for (const QString &card : shown)
        QVERIFY2(button(menu, card), qPrintable(card));
    for (const QString &card : hidden)
        QVERIFY2(!button(menu, card), qPrintable(card));
    QVERIFY(showsText(menu, subtitle));
    QVERIFY(menu->findChild<ThemeToggleButton *>());
    QVERIFY(showsText(menu, "Zorvel platforma · v2"));
}

// The menu signs out without the question the sidebar asks. The server's failure does not matter:
// the local session is cleared all the same.
void TestShell::menuSignsOutAtOnce()
{
    start("worker", {}, 800);
    server_->on("POST", "/auth/logout", Reply::json(500, {})); // sign-out never fails
    click(shell(), "Menyu");
    click(shell()->currentPage(), "Chiqish");
    QTRY_VERIFY(qobject_cast<LoginScreen *>(nav()->top()));
    QVERIFY(!testenv::activeDialog());
    QCOMPARE(server_->count("POST", "/auth/logout"), 1);
    QVERIFY(!Api::I().authed());
}

void TestShell::menuProfileReturnRebuildsEverything()
{
    start("worker", {}, 800);
    click(shell(), "Menyu");
    QPointer<QWidget> menu = shell()->currentPage();
    click(menu, "Ali Valiyev");
    QCOMPARE(nav()->depth(), 2);
    QVERIFY(showsText(nav()->top(), "Profil"));
    // The profile page changed the name meanwhile.
    server_->on("GET", "/me", Reply::json(testenv::meAnswer("worker", {}, "Ali Valiev")));
    // The test refreshes the user data itself, in place of the profile page, so that the name is
    // already new when the user goes back.
    QVERIFY(await(Api::I().refreshMe()).ok());
    QTest::mouseClick(buttonNamed(nav()->top(), "Orqaga"), Qt::LeftButton);
    QTRY_VERIFY(!menu);
    QCOMPARE(shell()->index(), 0);
    // In the compact layouts the key has a single counter, raised here because returning from the
    // profile rebuilds all pages. The selection goes back to the first tab as well.
    QCOMPARE(shell()->currentPage()->property("pageKey").toString(), QStringLiteral("Bosh:1"));
    click(shell(), "Menyu");
    QVERIFY(button(shell()->currentPage(), "Ali Valiev"));
}

void TestShell::menuOpensSecurity()
{
    start("admin", {}, 600);
    click(shell(), "Menyu");
    click(shell()->currentPage(), "Xavfsizlik");
    QCOMPARE(nav()->depth(), 2);
    // The security page, under its own title bar "Sozlamalar".
    QVERIFY(showsText(nav()->top(), "Parolni almashtirish"));
    QTest::mouseClick(buttonNamed(nav()->top(), "Orqaga"), Qt::LeftButton);
    // The menu is still the current page after returning from security, unlike after the profile,
    // so the next card can be clicked straight away.
    click(shell()->currentPage(), "Boshqaruv");
    QCOMPARE(nav()->depth(), 2);
    QVERIFY(showsText(nav()->top(), "Boshqaruv"));
}

// --- Onboarding ------------------------------------------------------------------------

void TestShell::featsForRoles_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("titles");
    const QStringList common{"Bildirishnomalar", "Hisob", "Menyu"};
    // A known role has one entry of its own in front of the common three; an unknown role gets
    // just the three.
    QTest::newRow("doctor") << "doctor" << QStringList{"Yangi buyurtma"} + common;
    QTest::newRow("worker") << "worker" << QStringList{"Ishlar"} + common;
    QTest::newRow("admin") << "admin" << QStringList{"Boshqaruv"} + common;
    QTest::newRow("superadmin") << "superadmin" << QStringList{"Boshqaruv"} + common;
    QTest::newRow("other") << "kassir" << common;
}

// The name is trimmed before it is tested, so a name of blanks counts as none and the comma goes
// with it.
void TestShell::welcomeLineNamesTheUser_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    QTest::newRow("named") << "Ali Valiyev" << "Xush kelibsiz, Ali Valiyev!";
    QTest::newRow("blanks around") << "  Ali  " << "Xush kelibsiz, Ali!";
    QTest::newRow("not known yet") << "" << "Xush kelibsiz!";
    QTest::newRow("blank") << "   " << "Xush kelibsiz!";
}

void TestShell::welcomeLineNamesTheUser()
{
    QFETCH(QString, name);
    QFETCH(QString, line);
    QCOMPARE(welcomeLine(name), line);
}

void TestShell::featsForRoles()
{
    QFETCH(QString, role);
    QFETCH(QStringList, titles);
    QStringList got;
    for (const Feat &feat : featsFor(role))
        got << feat.title;
    QCOMPARE(got, titles);
}

void TestShell::onboardingFlagWrittenAfterClose_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Boshladik") << true;
    QTest::newRow("dismissed") << false;
}

void TestShell::onboardingFlagWrittenAfterClose()
{
    QFETCH(bool, byButton);
    start("worker", {}, 1200, false);
    ModalOverlay *sheet = nullptr;
    QTRY_VERIFY((sheet = shell()->findChild<ModalOverlay *>()));
    QVERIFY(showsText(sheet, "Xush kelibsiz, Ali Valiyev!"));
    QVERIFY(showsText(sheet, "Olishga tayyor va sizga biriktirilgan ishlar — «Ishlar»da."));
    QVERIFY(!showsText(sheet, "Boshqaruv"));
    QTest::qWait(20);
    // contains() is stricter than reading the value: while the sheet is open the key must not
    // exist at all, not even as false.
    QVERIFY(!QSettings().contains(kSeen));
    if (byButton)
        click(sheet, "Boshladik");
    else
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_VERIFY(QSettings().value(kSeen).toBool());
    QTRY_VERIFY(!shell()->findChild<ModalOverlay *>());
}

// The credential store's message of a first sign-in stands above the onboarding sheet.
void TestShell::firstSignInMessageLeavesTheSheetsButtonFree()
{
    start("worker", {}, 1280, false);
    // Emitted by hand, so that the message appears whether or not the machine has a credential
    // store.
    emit Api::I().sessionNotPersistent();
    ModalOverlay *sheet = nullptr;
    QTRY_VERIFY((sheet = shell()->findChild<ModalOverlay *>()));
    // Positions are compared only once the panel has come to rest; during its opening they would
    // still change.
    QTRY_COMPARE(sheet->panel()->geometry(), sheet->restingPanelRect());
    QTRY_VERIFY(currentSnackBar(app_));
    QWidget *bar = currentSnackBar(app_);
    QVERIFY(currentSnack(app_).startsWith("Tizimda parollar ombori topilmadi"));
    QAbstractButton *start = button(sheet, "Boshladik");
    QVERIFY(start);
    // Button and message have different parents, so both rectangles are brought into the window's
    // coordinates first.
    const QRect startRect(start->mapTo(app_, QPoint(0, 0)), start->size());
    const QRect barRect(bar->mapTo(app_, QPoint(0, 0)), bar->size());
    QVERIFY(!barRect.intersects(startRect));
    QVERIFY(barRect.bottom() < sheet->panel()->mapTo(app_, QPoint(0, 0)).y());
}

// The second start passes seen = false and so relies on the flag written by the first sheet. It
// belongs to the installation, not to the user, so another user with another role does not see the
// sheet either.
void TestShell::onboardingNotShownAgain()
{
    start("worker", {}, 1200, false);
    QTRY_VERIFY(shell()->findChild<ModalOverlay *>());
    click(shell()->findChild<ModalOverlay *>(), "Boshladik");
    QTRY_VERIFY(QSettings().value(kSeen).toBool());
    delete app_;
    app_ = nullptr;
    // Another user on the same installation.
    start("doctor", {}, 1200, false);
    // The sheet opens some time after the shell is ready, so its absence counts only after a wait.
    QTest::qWait(30);
    QVERIFY(!shell()->findChild<ModalOverlay *>());
}

// Destroying the window must not pass for closing the sheet: the flag stays unset, and the next
// start shows the sheet again.
void TestShell::onboardingOpenAtExitShowsAgain()
{
    start("worker", {}, 1200, false);
    QTRY_VERIFY(shell()->findChild<ModalOverlay *>());
    delete app_; // the program ends with the sheet open
    app_ = nullptr;
    QTest::qWait(20);
    QVERIFY(!QSettings().value(kSeen).toBool());
    start("worker", {}, 1200, false);
    QTRY_VERIFY(shell()->findChild<ModalOverlay *>());
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
