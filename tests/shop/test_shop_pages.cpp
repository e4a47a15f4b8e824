// The shop's pages through their real widgets: against the stand-in lab server for the
// main paths and the whole life of an order, and against the scriptable test server
// for odd answers, exact request bodies, pictures and failures.

#include "api.h"
#include "core/app_log.h"
#include "kit/form_dialog.h"
#include "kit/page_body.h"
#include "lab_server.h"
#include "orders_fixture.h"
#include "screens/shop/shop.h"
#include "screens/shop/shop_admin.h"
#include "screens/shop/shop_api.h"
#include "test_env.h"
#include "test_server.h"
#include "widgets/ink_label.h"
#include "widgets/remote_picture.h"
#include "widgets/snack.h"
#include "widgets/soft_badge.h"
#include "widgets/toggle_switch.h"
#include "widgets/virtual_list.h"
#include "zorvel_app.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>

using namespace orderstest;
using testenv::await;
using testenv::button;
using testenv::buttonNamed;
using testenv::showsText;

namespace {

// Null comes back when no dialog has become active within three seconds. An active widget of
// another kind counts as none, since the cast gives null for it. It takes whichever dialog is
// active, so an earlier one has to be closed before the next is waited for.
QDialog *waitDialog()
{
    QDialog *dialog = nullptr;
    QTest::qWaitFor([&] {
        dialog = qobject_cast<QDialog *>(testenv::activeDialog());
        return dialog != nullptr;
    }, 3000);
    return dialog;
}

// Gives the titles in tab order, so one comparison checks the number of tabs, their names and
// their places.
QStringList tabTitles(ShopScreen *page)
{
    QStringList titles;
    for (int i = 0; i < page->tabs()->count(); ++i)
        titles << page->tabs()->tabText(i);
    return titles;
}

// The card (a product, an order) that `root` shows under `name`.
QWidget *cardNamed(QWidget *root, const QString &name)
{
    // isVisibleTo(root) leaves out cards on a tab that is not the current one, which is why tests
    // switch tabs before they look. It does not need root itself to be on screen. Rows a virtual
    // list has not built do not exist yet, so they are not found either. Tests mostly call this
    // again on each poll instead of keeping the pointer, as a reload may replace the cards.
    for (QFrame *card : root->findChildren<QFrame *>())
        if (card->property("card").toBool() && card->isVisibleTo(root) && card->accessibleName() == name)
            return card;
    return nullptr;
}

// A null root gives the same empty list as a card without buttons. badgeOf tells the two apart, as
// a missing card cannot give the expected badge text. Only QPushButton is counted, not other kinds
// of button.
QStringList buttonTexts(QWidget *root)
{
    QStringList texts;
    if (root)
        for (QPushButton *b : root->findChildren<QPushButton *>())
            if (b->isVisibleTo(root))
                texts << b->text();
    return texts;
}

// Gives an empty text for a null card or one without a badge, so QTRY_COMPARE can keep polling
// through it while a list is being rebuilt after a reload.
QString badgeOf(QWidget *card)
{
    const QList<SoftBadge *> badges = card ? card->findChildren<SoftBadge *>() : QList<SoftBadge *>();
    return badges.isEmpty() ? QString() : badges.first()->text();
}

// One flat colour and a fixed size make the bytes the same on each call, so a test can compare
// what was sent with what it wrote to disk.
QByteArray pngBytes(int w = 40, int h = 30)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named here: a buffer has no file name whose ending would tell QImage
    // what to write.
    image.save(&buffer, "PNG");
    return bytes;
}

// One number serves as both the so'm price and the effective price, with no dollar price. A test
// that needs them to differ overwrites the keys afterwards, as the product dialog's test does.
// Price, category and the active flag are QJsonValue so that a test can also pass null or a value
// of an odd type.
QJsonObject product(int id, const QString &name, const QJsonValue &eff, const QJsonValue &category = QJsonValue::Null,
                    const QJsonValue &active = true, const QString &photo = QString())
{
    return QJsonObject{{"id", id},     {"nomi", name},     {"tavsif", ""},   {"narx", eff},
                       {"narx_usd", 0}, {"eff_price", eff}, {"category_id", category}, {"aktiv", active},
                       {"photo", photo}};
}

// The label is the status with " (server)" added, so a text taken from the answer can be told from
// one the app chooses by status. For "bekor" it would be "bekor (server)".
QJsonObject order(int id, const QString &no, const QString &status, const QJsonArray &items = {})
{
    return QJsonObject{{"id", id}, {"order_no", no}, {"status", status}, {"status_label", status + " (server)"},
                       {"items", items}, {"total", 1000}, {"customer_name", "Dr. Test"}, {"customer_tel", "998900000000"}};
}

// Reads the catalogue the page holds, not its widgets, so it also finds products whose card is
// filtered out, scrolled away or switched off. An unknown name gives a default product, not an
// error.
ShopProduct shownProduct(ShopScreen *page, const QString &name)
{
    for (const ShopProduct &p : page->catalog().products)
        if (p.name == name)
            return p;
    return {};
}

} // namespace

// Each test starts with a freshly started LabServer from init(). A test that needs exact answers
// makes its own TestServer and calls useTestServer() before it opens a page, which points the app
// there instead. The usual order is sign in, open a page on stage_, press its widgets, then poll
// with QTRY until the answer has been handled. cleanup() takes the stage down before the lab
// server.
class TestShopPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void tabsPerRole_data();
    void tabsPerRole();
    void switchedOffProductsOnlyInManagement();
    void plusStopsAt99AndMinusEmptiesTheCart();
    void cartTotalAcrossCategories();
    void checkoutEmptiesTheCartAndListsTheOrder();
    void refusedCheckoutKeepsTheCart();
    void buttonsPerStatusAndRole();
    void receiptGoesAsJpegAndBadPicturesStayHome();
    void ordersAnswerWithoutOrdersIsAFailedLoad();
    void catalogueShowsWhileOrdersCome();
    void productDialogPrefillAndBodies();
    void switchAndCategory();
    void bigCatalogueBuildsOnlyCardsInView();
    void picturesWithoutSessionAndBoxOnFailure();

    void adminOrdersStatusChoice();
    void adminOrdersOddOrders();
    void settingsByRole_data();
    void settingsByRole();
    void settingsNeverSaveBeforeLoad();

    void doctorToSentEndToEnd();

private:
    void signIn(const QString &user, const QString &password);
    void useTestServer(TestServer &server, const QString &role = QStringLiteral("doctor"));
    ShopScreen *openShop();

    // One folder for the lab server's data through the whole run, so what a test writes there is
    // still on disk when the next init() seeds again.
    QTemporaryDir data_;
    // Holds the files offered to the file dialog and the picture cache, so that nothing of a run
    // lands in the user's own folders.
    QTemporaryDir files_;
    std::unique_ptr<LabServer> lab_;
    // Owns the stage with the page under test. Declared last, it is destroyed first, so the page
    // goes before the server and the folders it may still use.
    std::unique_ptr<Stage> stage_;
};

// Runs once, before the first init(). The theme has to be in place before pages are built, as one
// test compares a label's colour with the palette. Messages last only 50 ms here, so that one
// step's message is soon gone when a later step checks that none is shown.
void TestShopPages::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
    setSnackDuration(std::chrono::milliseconds(50));
    PictureStore::I().setCacheFolder(files_.filePath("picture-cache"));
}

// Seeding comes before start(), so the first request already meets the demo data. Later tests
// count on that state: switchAndCategory switches "Ortodontik mum" off, and doctorToSentEndToEnd
// needs its card again.
void TestShopPages::init()
{
    testenv::reset();
    // Request limits shrink with this scale: at 0.05 a plain request's 60 s become 3 s, so a lost
    // answer fails a test quickly. It is set after the reset here, and again after the one in
    // useTestServer().
    Api::I().setTimeScale(0.05);
    lab_ = std::make_unique<LabServer>(data_.path());
    lab_->seedDemo();
    QVERIFY(lab_->start());
    Api::I().setBaseUrl(lab_->baseUrl());
}

// The order matters. The page goes first, then the event loop runs for 5 ms so that what its end
// has queued can finish, and only then does the server stop. The file dialog is put back in case
// the test gave it prepared answers.
void TestShopPages::cleanup()
{
    testenv::restoreFileDialog();
    stage_.reset();
    QTest::qWait(5);
    lab_.reset();
}

// A failed QVERIFY in a helper marks the test as failed but returns only from the helper, so the
// caller still runs on. Sign in before opening a page: its tabs and buttons follow the role, and
// the tests open a new page after each change of user.
void TestShopPages::signIn(const QString &user, const QString &password)
{
    QVERIFY(await(Api::I().login(user, password)).ok());
}

// Turns the app from the lab server to the test's own one. The lab server keeps running until
// cleanup(), but the pages no longer ask it. Call this before making a page, since a page starts
// loading without being told to.
void TestShopPages::useTestServer(TestServer &server, const QString &role)
{
    testenv::reset(&server);
    Api::I().setTimeScale(0.05);
    testenv::signIn(server, role);
}

// The new stage takes the place of the former one, so after a second call a test must use only the
// page returned last. The page comes back even if the load fails or five seconds pass; tests of
// failed loads rely on that.
ShopScreen *TestShopPages::openShop()
{
    auto *page = new ShopScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    // Not loading is not enough by itself, as it may also hold before the load has begun, so an
    // answer or a failure must be there too. Loading lasts until the orders have come, even when
    // the catalogue is already showing.
    QTest::qWaitFor([&] { return !page->body()->isLoading() && (page->body()->answered() || page->body()->failed()); },
                    5000);
    return page;
}

// ---- Catalogue ------------------------------------------------------------------

void TestShopPages::tabsPerRole_data()
{
    // The number of tabs also tells the test which kind of user it has: two for a client, three
    // for the two administrator roles.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("tabs");
    QTest::newRow("doctor") << "998901112233" << "doctor123" << QStringList{"Katalog", "Buyurtmalarim"};
    QTest::newRow("admin") << "admin" << "admin123" << QStringList{"Katalog", "Zakazlar", "Boshqaruv"};
    QTest::newRow("superadmin") << "superadmin" << "super123" << QStringList{"Katalog", "Zakazlar", "Boshqaruv"};
}

void TestShopPages::tabsPerRole()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, tabs);
    signIn(user, password);
    ShopScreen *page = openShop();
    QVERIFY(page->body()->answered());
    QCOMPARE(tabTitles(page), tabs);
    // A client's orders are their own; an administrator's are everybody's.
    QSet<QString> customers;
    for (const ShopOrder &o : page->orders())
        customers << o.customerTel;
    // The doctor signs in with a phone number, and the same number stands on the orders as the
    // customer's. Comparing with a set of exactly one also fails when there are no orders at all.
    // For an administrator, at least three different customers must appear.
    if (tabs.size() == 2)
        QCOMPARE(customers, QSet<QString>{user});
    else
        QVERIFY(customers.size() > 2);
}

void TestShopPages::switchedOffProductsOnlyInManagement()
{
    signIn("admin", "admin123");
    ShopScreen *page = openShop();
    const QString off = QStringLiteral("Eski katalog mahsuloti");
    QVERIFY(!shownProduct(page, off).active); // the administrator's answer holds it
    // Waits for a card that must be there first. Otherwise the next check, that the switched-off
    // product has no card, would pass simply because nothing had been built yet.
    QTRY_VERIFY(cardNamed(page, "Ortodontik mum"));
    QVERIFY(!cardNamed(page, off));
    page->tabs()->setCurrentIndex(2);
    VirtualList *manage = page->manageList();
    QTRY_VERIFY(manage->isVisible());
    // The list builds only the rows near the view, and the switched-off product is expected
    // towards the end, so its card exists only after scrolling there.
    manage->verticalScrollBar()->setValue(manage->verticalScrollBar()->maximum());
    QTRY_VERIFY(cardNamed(page, off));
    QLabel *name = nullptr;
    for (QLabel *label : cardNamed(page, off)->findChildren<QLabel *>())
        if (label->text() == off)
            name = label;
    QVERIFY(name);
    // The cast is not checked at run time: it holds only as long as the page shows product names
    // in an InkLabel. The muted colour is how the card shows that the product is switched off.
    QCOMPARE(static_cast<InkLabel *>(name)->currentColor(), ::palette().muted);
    auto *toggle = cardNamed(page, off)->findChild<ToggleSwitch *>();
    QVERIFY(toggle && !toggle->isChecked());
}

void TestShopPages::plusStopsAt99AndMinusEmptiesTheCart()
{
    signIn("998901112233", "doctor123");
    ShopScreen *page = openShop();
    const QString name = QStringLiteral("Ortodontik mum");
    QTRY_VERIFY(cardNamed(page, name));
    QVERIFY(!page->cartBarShown());
    // The two buttons are looked up once and pressed about two hundred times, so a change of
    // quantity must update the card in place and not rebuild it.
    QAbstractButton *minus = buttonNamed(page, "Kamaytirish: " + name);
    QVERIFY(!minus->isEnabled());
    QAbstractButton *plus = buttonNamed(page, "Qo'shish: " + name);
    // One press more than the limit: the hundredth must change nothing. At 25 000 so'm each, 99
    // pieces make 2 475 000. The 98 presses of minus further down leave one piece, 25 000.
    for (int i = 0; i < 100; ++i)
        click(plus);
    QCOMPARE(page->cart().quantity(shownProduct(page, name).id), 99);
    QVERIFY(page->cartBarShown());
    QCOMPARE(page->cartBarText(), QStringLiteral("Savat: 2 475 000 so'm"));
    QVERIFY(minus->isEnabled());
    for (int i = 0; i < 98; ++i)
        click(minus);
    QVERIFY(page->cartBarShown());
    QCOMPARE(page->cartBarText(), QStringLiteral("Savat: 25 000 so'm"));
    click(minus); // 1 → 0: the bar goes
    QVERIFY(page->cart().isEmpty());
    QVERIFY(!page->cartBarShown());
    QVERIFY(!minus->isEnabled());
}

void TestShopPages::cartTotalAcrossCategories()
{
    signIn("998901112233", "doctor123");
    ShopScreen *page = openShop();
    QTRY_VERIFY(cardNamed(page, "Ortodontik mum"));
    auto *chips = page->findChild<ChipRow *>();
    QVERIFY(chips);
    // The empty key belongs to the chip that shows all categories. The other chips have the
    // category's id, written as text, for their key.
    QCOMPARE(chips->selected(), QString());
    const qint64 hygiene = shownProduct(page, "Ortodontik mum").categoryId.value();
    click(chips->chip(QString::number(hygiene)));
    // Waiting for the other category's card to go shows that the filter has been applied before
    // the next press relies on it.
    QTRY_VERIFY(!cardNamed(page, "Xirurgik sverlo Ø2.0"));
    click(buttonNamed(page, "Qo'shish: Ortodontik mum"));
    const qint64 drills = shownProduct(page, "Xirurgik sverlo Ø2.0").categoryId.value();
    click(chips->chip(QString::number(drills)));
    QTRY_VERIFY(cardNamed(page, "Xirurgik sverlo Ø2.0"));
    QVERIFY(!cardNamed(page, "Ortodontik mum"));
    // The filter changes only which cards are shown. The mum chosen under the other category still
    // counts, so adding a drill at 95 000 to its 25 000 gives 120 000.
    QCOMPARE(page->cartBarText(), QStringLiteral("Savat: 25 000 so'm"));
    click(buttonNamed(page, "Qo'shish: Xirurgik sverlo Ø2.0"));
    QCOMPARE(page->cartBarText(), QStringLiteral("Savat: 120 000 so'm"));
    // The chosen chip stays chosen when pressed again.
    click(chips->chip(QString::number(drills)));
    QCOMPARE(chips->selected(), QString::number(drills));
    QVERIFY(cardNamed(page, "Xirurgik sverlo Ø2.0"));
    // A dollar price shows in so'm at the server's rate.
    click(chips->chip(QString()));
    QTRY_VERIFY(cardNamed(page, "Implant drayver (kalit)"));
    QVERIFY(showsText(cardNamed(page, "Implant drayver (kalit)"), "narxi so'raladi"));
    QVERIFY(showsText(cardNamed(page, "Pilot freza to'plami"), "573 750 so'm"));
}

void TestShopPages::checkoutEmptiesTheCartAndListsTheOrder()
{
    signIn("998901112244", "doctor123");
    ShopScreen *page = openShop();
    // The demo data may already hold orders of this doctor, so the test compares with the number
    // before and not with a fixed one.
    const int before = int(page->orders().size());
    QTRY_VERIFY(cardNamed(page, "Xirurgik sverlo Ø2.0"));
    click(buttonNamed(page, "Qo'shish: Xirurgik sverlo Ø2.0"));
    click(buttonNamed(page, "Qo'shish: Xirurgik sverlo Ø2.0"));
    click(buttonNamed(page, "Qo'shish: Implant drayver (kalit)")); // no price: the server prices it
    click(button(page, "Buyurtma berish"));
    QDialog *dialog = waitDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->windowTitle().startsWith("Buyurtma qabul qilindi: M-"));
    // Two drills at 95 000 make 190 000. The product without a price adds nothing to the total,
    // yet it does not keep the order from being placed.
    QVERIFY(showsText(dialog, "Jami: 190 000 so'm"));
    QVERIFY(showsText(dialog, "8600 1234 5678 9012"));
    // The cart is emptied as soon as the order is accepted, while the dialog is still open, and
    // not when the user closes it.
    QVERIFY(page->cart().isEmpty());
    QVERIFY(!page->cartBarShown());
    // Takes all that follows the first ": " of the title, so "Buyurtma qabul qilindi: M-0123"
    // gives "M-0123", the name the order's card will have.
    const QString orderNo = dialog->windowTitle().section(": ", 1);
    click(button(dialog, "Tushunarli"));
    QTRY_VERIFY(!testenv::activeDialog());
    QTRY_COMPARE(page->orders().size(), before + 1);
    page->tabs()->setCurrentIndex(1);
    QTRY_VERIFY(cardNamed(page, orderNo));
    QCOMPARE(badgeOf(cardNamed(page, orderNo)), QStringLiteral("To'lov kutilmoqda"));
    // This page writes the quantity as "×2", without a space. The administration page writes "×
    // 3", so the two texts cannot be swapped between the tests.
    QVERIFY(showsText(cardNamed(page, orderNo), "• Xirurgik sverlo Ø2.0 ×2"));
    QTRY_VERIFY(!page->busy());
}

void TestShopPages::refusedCheckoutKeepsTheCart()
{
    TestServer server;
    useTestServer(server);
    // The product has no category, and the list of categories is empty; its card must still appear
    // under the chip for all.
    server.on("GET", "/shop/catalog", Reply::json(QJsonObject{{"products", QJsonArray{product(1, "A", 1000)}}, {"categories", QJsonArray{}}}));
    server.on("GET", "/shop/orders", Reply::json(QJsonObject{{"orders", QJsonArray{}}}));
    server.on("POST", "/shop/orders", Reply::json(400, QJsonObject{{"error", "Mahsulot sotuvda yo'q: A"}}));
    ShopScreen *page = openShop();
    QTRY_VERIFY(cardNamed(page, "A"));
    click(buttonNamed(page, "Qo'shish: A"));
    click(button(page, "Buyurtma berish"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Mahsulot sotuvda yo'q: A"));
    QCOMPARE(page->cart().quantity(1), 1);
    QVERIFY(page->cartBarShown());
    QVERIFY(!testenv::activeDialog());
    QTRY_VERIFY(!page->busy());
    QCOMPARE(server.count("GET", "/shop/catalog"), 1); // no reload after a failure
    // The body is compared byte for byte. It carries only the product's id and quantity and no
    // price, so the sum is the server's to work out.
    QCOMPARE(server.requestsTo("POST", "/shop/orders").first().body, QByteArray(R"({"items":[{"product_id":1,"qty":1}]})"));

    // Lost on the way: the failure's own words.
    server.on("POST", "/shop/orders", Reply::drop());
    click(button(page, "Buyurtma berish"));
    QTRY_VERIFY(currentSnack(page).startsWith("Xatolik: "));
    QCOMPARE(page->cart().quantity(1), 1);
}

// ---- Orders ---------------------------------------------------------------------

void TestShopPages::buttonsPerStatusAndRole()
{
    // Two users look at the same demo orders. The client gets buttons only on an order still open
    // to them, the administrator only "Jo'natildi" on orders that wait to be sent. The first half
    // cancels M-0001, and the second half relies on that when it expects no button there.
    signIn("998901112233", "doctor123");
    ShopScreen *page = openShop();
    page->tabs()->setCurrentIndex(1);
    QTRY_VERIFY(cardNamed(page, "M-0001"));
    QCOMPARE(buttonTexts(cardNamed(page, "M-0001")), QStringList({"Chek yuborish", "Bekor"}));
    QCOMPARE(buttonTexts(cardNamed(page, "M-0004")), QStringList());
    QCOMPARE(badgeOf(cardNamed(page, "M-0004")), QStringLiteral("Jo'natilgan (yakunlangan)"));
    QVERIFY(!cardNamed(page, "M-0002")); // another client's

    // Declining the cancel question sends nothing.
    click(button(cardNamed(page, "M-0001"), "Bekor"));
    QDialog *question = waitDialog();
    QVERIFY(question);
    QCOMPARE(question->windowTitle(), QStringLiteral("M-0001 bekor qilinsinmi?"));
    click(button(question, "Yo'q"));
    QTRY_VERIFY(!testenv::activeDialog());
    // Gives a request sent by mistake time to reach the server and change the order before the
    // status is read. The next line counts on M-0001 being first in the list.
    QTest::qWait(20);
    QCOMPARE(page->orders().first().status, QStringLiteral("tolov_kutilmoqda"));
    // Yes cancels; the reload shows it, without a message.
    click(button(cardNamed(page, "M-0001"), "Bekor"));
    click(button(waitDialog(), "Ha"));
    // The card is looked up on each poll, because the badge changes only when the orders have been
    // loaded again after the cancel.
    QTRY_COMPARE(badgeOf(cardNamed(page, "M-0001")), QStringLiteral("Bekor qilingan"));
    QCOMPARE(buttonTexts(cardNamed(page, "M-0001")), QStringList());
    QCOMPARE(currentSnack(page), QString());

    signIn("admin", "admin123");
    page = openShop();
    page->tabs()->setCurrentIndex(1);
    QTRY_VERIFY(cardNamed(page, "M-0002"));
    for (const char *no : {"M-0002", "M-0003"})
        QCOMPARE(buttonTexts(cardNamed(page, no)), QStringList({"Jo'natildi"}));
    for (const char *no : {"M-0001", "M-0004", "M-0005"})
        QCOMPARE(buttonTexts(cardNamed(page, no)), QStringList());
    QVERIFY(!button(page, "Chek yuborish"));
    QVERIFY(showsText(cardNamed(page, "M-0002"), "M-0002 · Dr. Malika Yusupova"));
}

void TestShopPages::receiptGoesAsJpegAndBadPicturesStayHome()
{
    TestServer server;
    useTestServer(server);
    // This answer has no "categories" at all, and the page still has to load. A missing "orders"
    // is treated otherwise, as ordersAnswerWithoutOrdersIsAFailedLoad shows.
    server.on("GET", "/shop/catalog", Reply::json(QJsonObject{{"products", QJsonArray{}}}));
    server.on("GET", "/shop/orders", Reply::json(QJsonObject{{"orders", QJsonArray{order(7, "M-0007", "tekshirilmoqda")}}}));
    server.on("POST", "/shop/orders/7/receipt", Reply::json(QJsonObject{{"ok", true}}));
    ShopScreen *page = openShop();
    page->tabs()->setCurrentIndex(1);
    QTRY_VERIFY(cardNamed(page, "M-0007"));
    // An order with no items: its title, total and buttons only.
    QCOMPARE(buttonTexts(cardNamed(page, "M-0007")), QStringList({"Chek yuborish", "Bekor"}));
    QVERIFY(!showsText(cardNamed(page, "M-0007"), "•"));

    const QByteArray png = pngBytes();
    testenv::answerFileDialogWith({testenv::writeFile(files_, "chek.png", png)});
    click(button(page, "Chek yuborish"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Chek yuborildi — admin tekshiradi"));
    const RecordedRequest sent = server.requestsTo("POST", "/shop/orders/7/receipt").first();
    // The file here is a PNG, yet it goes out as image/jpeg with its bytes unchanged: the picture
    // is not converted on the way.
    QCOMPARE(sent.header("content-type"), QByteArray("image/jpeg"));
    QCOMPARE(sent.body, png);
    QVERIFY(sent.header("authorization").startsWith("Bearer "));
    // The first request came from opening the page, the second from the reload after the receipt
    // was accepted.
    QTRY_COMPARE(server.count("GET", "/shop/orders"), 2);
    QTRY_VERIFY(!page->busy());

    // Over 10 MB, or not a picture: said at once, nothing is sent.
    QFile big(files_.filePath("katta.jpg"));
    // One byte over the limit: 10 × 1024 × 1024 + 1 = 10 485 761. The file holds no picture
    // either, but the message must be the one about size, so the size has to be checked before the
    // content.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(10 * 1024 * 1024 + 1));
    big.close();
    const struct {
        QString path;
        QString text;
    } refused[] = {{big.fileName(), "Rasm juda katta: ko'pi bilan 10 MB bo'lishi kerak"},
                   {testenv::writeFile(files_, "chek.txt", "salom"), "Bu fayl rasm emas yoki uni o'qib bo'lmadi"}};
    for (const auto &[path, text] : refused) {
        testenv::answerFileDialogWith({path});
        QTRY_VERIFY(button(page, "Chek yuborish"));
        click(button(page, "Chek yuborish"));
        QTRY_COMPARE(currentSnack(page), text);
    }
    // Still the one receipt sent earlier, so both refused files were stopped in the app.
    QCOMPARE(server.count("POST", "/shop/orders/7/receipt"), 1);

    // A receipt is given 180 s (scaled here), more than a plain request's 60.
    server.on("POST", "/shop/orders/7/receipt", Reply::hang());
    // At 0.001 the receipt's 180 s become 180 ms and a plain request's 60 s become 60 ms. Asking
    // for at least 170 ms tells the two limits apart and leaves 10 ms for an early timer.
    Api::I().setTimeScale(0.001);
    QElapsedTimer clock;
    clock.start();
    const auto outcome = await(ShopApi::shopReceipt(7, png));
    QVERIFY(outcome.failure && outcome.failure->kind() == Failure::Kind::Timeout);
    QVERIFY2(clock.elapsed() >= 170, qPrintable(QString::number(clock.elapsed())));
}

void TestShopPages::ordersAnswerWithoutOrdersIsAFailedLoad()
{
    TestServer server;
    useTestServer(server);
    server.on("GET", "/shop/catalog", Reply::json(QJsonObject{{"products", QJsonArray{}}}));
    // A valid answer with status 200 but without "orders" must count as a failure. Were it read as
    // an empty list, the user would be told they have no orders.
    server.on("GET", "/shop/orders", Reply::json(QJsonObject{{"ok", true}}));
    ShopScreen *page = openShop();
    QTRY_VERIFY(page->body()->failed());
    QCOMPARE(page->body()->errorText(), QStringLiteral("Aloqa xatosi"));
    QVERIFY(button(page, "Qayta urinish"));
    server.on("GET", "/shop/orders", Reply::json(QJsonObject{{"orders", QJsonArray{}}}));
    click(button(page, "Qayta urinish"));
    QTRY_VERIFY(!page->body()->failed());
    page->tabs()->setCurrentIndex(1);
    QTRY_VERIFY(showsText(page, "Hozircha zakaz yo'q"));

    // A refusal is said in the server's words.
    server.on("GET", "/shop/catalog", Reply::json(500, QJsonObject{{"error", "Baza band"}}));
    page = openShop();
    QTRY_COMPARE(page->body()->errorText(), QStringLiteral("Baza band"));
}

void TestShopPages::catalogueShowsWhileOrdersCome()
{
    TestServer server;
    useTestServer(server);
    // The gate holds back the orders' answer until release(), so the test can look at the page
    // between the two answers for as long as it needs.
    auto orders = std::make_shared<ReplyGate>();
    server.on("GET", "/shop/catalog", Reply::json(QJsonObject{{"products", QJsonArray{product(1, "Shablon", 5000)}}}));
    server.on("GET", "/shop/orders", Reply::json(QJsonObject{{"orders", QJsonArray{}}}).heldBy(orders));
    // Built by hand and not through openShop(), which would wait for the loading to end and so use
    // up its five seconds while the gate is closed.
    auto *page = new ShopScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    // The orders' request must be on its way before the catalogue is checked; only then is it
    // certain that the page did not wait for its answer.
    QTRY_COMPARE(server.count("GET", "/shop/orders"), 1);
    QTRY_VERIFY(page->catalogList()->row(0));
    QCOMPARE(page->catalogList()->row(0)->accessibleName(), QStringLiteral("Shablon"));
    QVERIFY(page->body()->isLoading());
    orders->release();
    QTRY_VERIFY(!page->body()->isLoading());
    page->tabs()->setCurrentIndex(1);
    QTRY_VERIFY(showsText(page, "Hozircha zakaz yo'q"));
}

// ---- Management -----------------------------------------------------------------

void TestShopPages::productDialogPrefillAndBodies()
{
    TestServer server;
    useTestServer(server, "admin");
    // A product priced in dollars: the effective price is 127500 so'm, while its own so'm price is
    // 0. The dialog must show the price as entered, 10.5 in the dollar field, and leave the so'm
    // field empty instead of showing 0 or 127500.
    QJsonObject usd = product(2, "Dollar", 127500, 5);
    usd["narx"] = 0;
    usd["narx_usd"] = 10.5;
    server.on("GET", "/shop/catalog", Reply::json(QJsonObject{
        {"products", QJsonArray{product(1, "Som", 150000), usd}},
        {"categories", QJsonArray{QJsonObject{{"id", 5}, {"nomi", "Frezalar"}}, QJsonObject{{"id", 6}, {"nomi", "Mum"}}}}}));
    server.on("GET", "/shop/orders", Reply::json(QJsonObject{{"orders", QJsonArray{}}}));
    server.on("POST", "/shop/products", Reply::json(QJsonObject{{"ok", true}}));
    server.on("POST", "/shop/products/1", Reply::json(QJsonObject{{"ok", true}}));
    server.on("POST", "/shop/products/2", Reply::json(QJsonObject{{"ok", true}}));
    ShopScreen *page = openShop();
    page->tabs()->setCurrentIndex(2);
    QTRY_VERIFY(buttonNamed(page, "Tahrirlash: Som"));

    click(buttonNamed(page, "Tahrirlash: Som"));
    QDialog *dialog = waitDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Tahrirlash"));
    QCOMPARE(testenv::field(dialog, "Narx (so'm)")->text(), QStringLiteral("150000"));
    QCOMPARE(testenv::field(dialog, "Narx ($)")->text(), QString());
    testenv::field(dialog, "Narx (so'm)")->setText("150 000"); // read as 0, as any odd price text
    click(button(dialog, "Saqlash"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Saqlandi"));
    // Comparing bytes checks the order of the keys too: "nomi" comes first and "category_id" last.
    // A QJsonObject keeps its keys sorted, so a body written from one would not match.
    QCOMPARE(server.requestsTo("POST", "/shop/products/1").first().body,
             QByteArray(R"({"nomi":"Som","tavsif":"","narx":0,"narx_usd":0,"category_id":null})"));
    // The page must be done with the save and its reload before the next dialog is opened from it.
    // The same wait stands before each further dialog of this test.
    QTRY_VERIFY(!page->busy());

    click(buttonNamed(page, "Tahrirlash: Dollar"));
    dialog = waitDialog();
    QCOMPARE(testenv::field(dialog, "Narx (so'm)")->text(), QString());
    QCOMPARE(testenv::field(dialog, "Narx ($)")->text(), QStringLiteral("10.5"));
    QComboBox *category = testenv::dropDown(dialog, "Kategoriya");
    QCOMPARE(category->currentText(), QStringLiteral("Frezalar"));
    QCOMPARE(category->findText("—"), -1); // a chosen category is not taken back
    category->setCurrentIndex(category->findText("Mum"));
    click(button(dialog, "Saqlash"));
    QTRY_COMPARE(server.count("POST", "/shop/products/2"), 1);
    QCOMPARE(server.requestsTo("POST", "/shop/products/2").first().json().value("category_id").toInt(), 6);
    QTRY_VERIFY(!page->busy());

    // A new product: an empty name cannot be saved; no category chosen is null.
    click(button(page, "Yangi mahsulot"));
    dialog = waitDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Yangi mahsulot"));
    QVERIFY(!button(dialog, "Saqlash")->isEnabled());
    // A name of spaces counts as empty, as it is trimmed before it is judged. The next name is
    // saved without its outer spaces for the same reason.
    testenv::field(dialog, "Nomi *")->setText("   ");
    QVERIFY(!button(dialog, "Saqlash")->isEnabled());
    testenv::field(dialog, "Nomi *")->setText("  Yangi frez ");
    // A comma is not read as a decimal point, so "12,5" becomes 0 in the body below, just as "150
    // 000" did above.
    testenv::field(dialog, "Narx ($)")->setText("12,5");
    dialog->findChild<QPlainTextEdit *>()->setPlainText(" Tavsif ");
    QCOMPARE(testenv::dropDown(dialog, "Kategoriya")->currentText(), QStringLiteral("—"));
    click(button(dialog, "Saqlash"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Mahsulot qo'shildi"));
    QCOMPARE(server.requestsTo("POST", "/shop/products").first().body,
             QByteArray(R"({"nomi":"Yangi frez","tavsif":"Tavsif","narx":0,"narx_usd":0,"category_id":null})"));
}

void TestShopPages::switchAndCategory()
{
    signIn("admin", "admin123");
    ShopScreen *page = openShop();
    page->tabs()->setCurrentIndex(2);
    const QString name = QStringLiteral("Ortodontik mum");
    ToggleSwitch *toggle = nullptr;
    // The condition also sets toggle, so the pointer comes from the poll that succeeded. The &&
    // keeps the switch from being looked for while there is no card.
    QTRY_VERIFY(cardNamed(page, name) && (toggle = cardNamed(page, name)->findChild<ToggleSwitch *>()));
    QVERIFY(toggle->isChecked());
    click(toggle);
    QTRY_VERIFY(!shownProduct(page, name).active);
    QTRY_VERIFY(!page->busy());
    QCOMPARE(currentSnack(page), QString());
    page->tabs()->setCurrentIndex(0);
    // Another product's card is awaited first, so that the missing card means "switched off" and
    // not "list not built yet". It goes from the catalogue even for an administrator.
    QTRY_VERIFY(cardNamed(page, "Xirurgik sverlo Ø2.0"));
    QVERIFY(!cardNamed(page, name));

    page->tabs()->setCurrentIndex(2);
    const qsizetype categories = page->catalog().categories.size();
    click(button(page, "Kategoriya"));
    QDialog *dialog = waitDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Yangi kategoriya"));
    testenv::field(dialog, "Nomi")->setText("  Sovg'alar ");
    click(button(dialog, "Qo'shish"));
    QTRY_COMPARE(page->catalog().categories.size(), categories + 1);
    // The new category comes last in the list, with the spaces typed around its name removed.
    // Because of that trimming, the second try further down has exactly the same name and is
    // refused.
    QCOMPARE(page->catalog().categories.last().name, QStringLiteral("Sovg'alar"));
    // The new category is a filter chip at once.
    QVERIFY(page->findChild<ChipRow *>()->chip(QString::number(page->catalog().categories.last().id)));
    QCOMPARE(currentSnack(page), QString());
    // The same name again: the server's refusal.
    QTRY_VERIFY(!page->busy());
    click(button(page, "Kategoriya"));
    dialog = waitDialog();
    testenv::field(dialog, "Nomi")->setText("Sovg'alar");
    click(button(dialog, "Qo'shish"));
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Bunday kategoriya bor"));
}

// ---- Pictures -------------------------------------------------------------------

void TestShopPages::bigCatalogueBuildsOnlyCardsInView()
{
    // All 2,000 products share one picture address, so the test can check two savings at once: few
    // cards are built, and the picture is fetched and decoded a single time.
    TestServer server;
    useTestServer(server);
    QJsonArray products;
    for (int i = 1; i <= 2000; ++i)
        products.append(product(i, QStringLiteral("Mahsulot %1").arg(i), i * 1000, QJsonValue::Null, true,
                                server.siteUrl().toString() + "/pic.png"));
    server.on("GET", "/shop/catalog", Reply::json(QJsonObject{{"products", products}}));
    server.on("GET", "/shop/orders", Reply::json(QJsonObject{{"orders", QJsonArray{}}}));
    server.on("GET", "/pic.png", Reply::raw(200, pngBytes(300, 200), "image/png"));
    // The picture store is shared by all tests in the run, so its count is noted beforehand and
    // only the difference is checked.
    const int decodes = PictureStore::I().decodeCount();
    ShopScreen *page = openShop();
    QCOMPARE(page->catalogList()->count(), 2000);
    QTRY_VERIFY(!page->catalogList()->builtRows().isEmpty());
    // Thirty is a loose upper limit for a window 800 pixels high. The point is that the number
    // follows the view and not the 2,000 products.
    QVERIFY(page->catalogList()->builtRows().size() < 30);
    RemotePicture *first = page->catalogList()->row(0)->findChild<RemotePicture *>();
    QTRY_VERIFY(first->showsPicture());
    // Scrolled to the end, the rows in view are the last ones and still few.
    page->catalogList()->verticalScrollBar()->setValue(page->catalogList()->verticalScrollBar()->maximum());
    // row() gives null for a row that has not been built, so this waits until scrolling has built
    // the last card, index 1999 of 2,000.
    QTRY_VERIFY(page->catalogList()->row(1999));
    QVERIFY(page->catalogList()->builtRows().size() < 30);
    QTRY_VERIFY(page->catalogList()->row(1999)->findChild<RemotePicture *>()->showsPicture());
    // One address at one size: fetched and decoded once for all 2,000 cards.
    QCOMPARE(PictureStore::I().decodeCount(), decodes + 1);
    QCOMPARE(server.count("GET", "/pic.png"), 1);
}

void TestShopPages::picturesWithoutSessionAndBoxOnFailure()
{
    TestServer server;
    useTestServer(server);
    const QString site = server.siteUrl().toString();
    // Four cases side by side: a good picture, an address that answers 404, an answer whose bytes
    // are not a picture, and a product with no picture. One failing must not keep the others from
    // showing.
    server.on("GET", "/shop/catalog", Reply::json(QJsonObject{{"products", QJsonArray{
        product(1, "Rasmli", 1000, QJsonValue::Null, true, site + "/good.png"),
        product(2, "Yo'q rasm", 1000, QJsonValue::Null, true, site + "/gone.png"),
        product(3, "Buzuq", 1000, QJsonValue::Null, true, site + "/broken.png"),
        product(4, "Rasmsiz", 1000)}}}));
    server.on("GET", "/shop/orders", Reply::json(QJsonObject{{"orders", QJsonArray{}}}));
    server.on("GET", "/good.png", Reply::raw(200, pngBytes(), "image/png"));
    server.on("GET", "/gone.png", Reply::json(404, QJsonObject{{"error", "yo'q"}}));
    server.on("GET", "/broken.png", Reply::raw(200, "not a picture", "image/png"));
    ShopScreen *page = openShop();
    const auto picture = [&](const char *name) { return cardNamed(page, name)->findChild<RemotePicture *>(); };
    QTRY_VERIFY(cardNamed(page, "Rasmli") && picture("Rasmli")->showsPicture());
    // The server's count shows that a request arrived, not that the page has dealt with its
    // answer. The 50 ms after both counts leave time for that; checked earlier, "no picture" would
    // be true in any case.
    QTRY_COMPARE(server.count("GET", "/gone.png"), 1);
    QTRY_COMPARE(server.count("GET", "/broken.png"), 1);
    QTest::qWait(50);
    QVERIFY(!picture("Yo'q rasm")->showsPicture());
    QVERIFY(!picture("Buzuq")->showsPicture());
    QVERIFY(!picture("Rasmsiz")->showsPicture());
    const RecordedRequest fetched = server.requestsTo("GET", "/good.png").first();
    // Picture addresses come from the catalogue and may lead to any host, so the session's token
    // must not go with them. The catalogue's own request does carry it.
    QVERIFY(!fetched.hasHeader("authorization"));
    QVERIFY(server.requestsTo("GET", "/shop/catalog").first().hasHeader("authorization"));
    // A picture drawn once is kept on disk for the next run.
    QVERIFY(QDir(PictureStore::I().cacheFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() > 0);
}

// ---- Orders administration ------------------------------------------------------

void TestShopPages::adminOrdersStatusChoice()
{
    // Status numbers here are places in the drop-down: 1 is the receipt being checked, 2 is
    // payment accepted. The order M-0002 starts at 1.
    signIn("admin", "admin123");
    auto *page = new ShopOrdersAdminScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_VERIFY(cardNamed(page, "M-0002"));
    QVERIFY(showsText(page, "Magazin buyurtmalari"));
    QWidget *card = cardNamed(page, "M-0002");
    QVERIFY(showsText(card, "M-0002 · Dr. Malika Yusupova"));
    QVERIFY(showsText(card, "998901112244 · 114 000 so'm"));
    QVERIFY(showsText(card, "• Antiseptik eritma 500 ml × 3"));
    QComboBox *choice = testenv::dropDown(page, "Holatni o'zgartirish: M-0002");
    QCOMPARE(choice->currentText(), QStringLiteral("Chek tekshirilmoqda"));
    QCOMPARE(choice->count(), 5);
    // The same status sends nothing.
    const QList<ShopOrder> before = page->orders();
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex(), so the test
    // emits it by hand. For a real change it first sets the index, as a user's choice would, and
    // then emits.
    emit choice->activated(1);
    QTest::qWait(50);
    QCOMPARE(currentSnack(page), QString());
    choice->setCurrentIndex(2);
    emit choice->activated(2);
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Holat yangilandi"));
    QTRY_COMPARE(badgeOf(cardNamed(page, "M-0002")), QStringLiteral("To'lov OK — tayyorlanmoqda"));
    // A refused move: the server's words, the list as it was.
    choice = testenv::dropDown(page, "Holatni o'zgartirish: M-0004");
    choice->setCurrentIndex(0);
    emit choice->activated(0);
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Yakunlangan yoki bekor qilingan buyurtma holatini o'zgartirib bo'lmaydi"));
    QCOMPARE(choice->currentIndex(), 0); // not set back
}

void TestShopPages::adminOrdersOddOrders()
{
    TestServer server;
    useTestServer(server, "admin");
    // An order with gaps. Without an order number the id stands in, without a customer the title
    // ends after the dot, and an unknown status shows as it came, in the colour for an empty one.
    // An item's name may come as "name" or "nomi", and a missing quantity counts as 1.
    QJsonObject odd{{"id", 41}, {"status", "qaytarildi"}, {"total", 5000},
                    {"items", QJsonArray{QJsonObject{{"name", "Sverlo"}, {"soni", 4}}, QJsonObject{{"nomi", "Mum"}}}}};
    server.on("GET", "/shop/orders", Reply::json(QJsonObject{{"orders", QJsonArray{odd}}}));
    auto *page = new ShopOrdersAdminScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_VERIFY(cardNamed(page, "41"));
    QWidget *card = cardNamed(page, "41");
    QVERIFY(showsText(card, "41 · "));
    QCOMPARE(badgeOf(card), QStringLiteral("qaytarildi"));
    QCOMPARE(card->findChild<SoftBadge *>()->color(), statusColor(QString()));
    QVERIFY(showsText(card, "• Sverlo × 4"));
    QVERIFY(showsText(card, "• Mum × 1"));
    // An unknown status matches none of the choices, so nothing is selected. The page does not
    // fall back to the first status, which would show the order as something it is not.
    QCOMPARE(testenv::dropDown(page, "Holatni o'zgartirish: 41")->currentIndex(), -1);

    // A failure without an answer: the failure's own words.
    server.on("POST", "/shop/orders/41/status", Reply::drop());
    QComboBox *choice = testenv::dropDown(page, "Holatni o'zgartirish: 41");
    choice->setCurrentIndex(4);
    emit choice->activated(4);
    QTRY_VERIFY(currentSnack(page).startsWith("Xatolik: "));
    QCOMPARE(server.requestsTo("POST", "/shop/orders/41/status").first().body, QByteArray(R"({"status":"bekor"})"));

    // No orders; then a load that fails says so in place of the list.
    server.on("GET", "/shop/orders", Reply::json(QJsonObject{{"orders", QJsonArray{}}}));
    page = new ShopOrdersAdminScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_VERIFY(showsText(page, "Buyurtma yo'q"));
    server.on("GET", "/shop/orders", Reply::json(403, QJsonObject{{"error", "Ruxsat yo'q"}}));
    page = new ShopOrdersAdminScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_COMPARE(page->body()->errorText(), QStringLiteral("Ruxsat yo'q"));
}

// ---- Settings -------------------------------------------------------------------

void TestShopPages::settingsByRole_data()
{
    // The column withToken says both whether the server's answer carries a token and whether the
    // page must show and send one.
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("withToken");
    QTest::newRow("admin") << "admin" << false;
    QTest::newRow("superadmin") << "superadmin" << true;
}

void TestShopPages::settingsByRole()
{
    QFETCH(QString, role);
    QFETCH(bool, withToken);
    TestServer server;
    useTestServer(server, role);
    // A made-up token with a striking word in it, so that the log can be searched for that word
    // even if only a part of the token were written.
    const QString token = QStringLiteral("7000000001:SIRLI-token");
    server.on("GET", "/shop/admin/settings", Reply::json(QJsonObject{
        {"settings", QJsonObject{{"shop_name", "Zorvel Market"}, {"shop_card", "8600 1234"}, {"shop_webapp_url", "https://shop.uz"},
                                 {"shop_bot_token", withToken ? token : QString()}}}}));
    server.on("POST", "/shop/admin/settings", Reply::json(QJsonObject{{"ok", true}}));
    // The log of this run sees the settings' requests, never the token they carry.
    QTemporaryDir logs;
    QVERIFY(AppLog::open(logs.path()));
    auto *page = new ShopSettingsScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    // The save button is enabled only after the settings have arrived, so this also serves as the
    // wait for the load.
    QTRY_VERIFY(page->saveButton()->isEnabled());
    QVERIFY(showsText(page, "0 mahsulot · 0 buyurtma")); // no counts in the answer
    QCOMPARE(testenv::field(page, "Do'kon nomi")->text(), QStringLiteral("Zorvel Market"));
    QLineEdit *tokenField = testenv::field(page, "Magazin-bot tokeni (faqat superadmin)");
    QCOMPARE(tokenField != nullptr, withToken);
    if (tokenField) {
        QCOMPARE(tokenField->text(), token);
        // The field holds the whole token, since it must go back unchanged on a save, but it must
        // not show it as plain text. The next line checks that no other text on the page gives it
        // away.
        QVERIFY(tokenField->echoMode() != QLineEdit::Normal);
        QVERIFY(!showsText(page, token));
    }
    testenv::field(page, "To'lov karta raqami")->setText("  9860 0000 1111 2222 ");
    click(page->saveButton());
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Saqlandi. Bot tokeni o'zgargan bo'lsa magazin-bot restart bo'lishi kerak."));
    const QJsonObject sent = server.requestsTo("POST", "/shop/admin/settings").first().json();
    // The spaces are trimmed in the body only. The field keeps what was typed, as the last check
    // of this step shows.
    QCOMPARE(sent.value("shop_card").toString(), QStringLiteral("9860 0000 1111 2222"));
    // For an administrator the key is left out altogether and not sent as an empty text, so their
    // save says nothing about a token they cannot see.
    QCOMPARE(sent.contains("shop_bot_token"), withToken);
    if (withToken)
        QCOMPARE(sent.value("shop_bot_token").toString(), token);
    QCOMPARE(server.count("GET", "/shop/admin/settings"), 1); // not loaded again
    QCOMPARE(testenv::field(page, "To'lov karta raqami")->text(), QStringLiteral("  9860 0000 1111 2222 "));

    // A refusal: the server's words, which never carry the token.
    server.on("POST", "/shop/admin/settings", Reply::json(400, QJsonObject{{"error", "Karta raqami noto'g'ri"}}));
    QTRY_VERIFY(page->saveButton()->isEnabled());
    click(page->saveButton());
    QTRY_COMPARE(currentSnack(page), QStringLiteral("Karta raqami noto'g'ri"));
    // The path is taken while the log is still open, and the log is closed before reading, so that
    // its last lines are in the file.
    QFile log(AppLog::filePath());
    AppLog::close();
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray written = log.readAll();
    // This proves that the log did record the save. Without it, an empty log would also pass the
    // check that the token is not there.
    QVERIFY(written.contains("POST /api/v1/shop/admin/settings 200"));
    QVERIFY(!written.contains("SIRLI"));
}

void TestShopPages::settingsNeverSaveBeforeLoad()
{
    TestServer server;
    useTestServer(server, "superadmin");
    // Holds the first answer back, so the time before the load can be examined. Saving then would
    // send empty fields over the settings the server holds.
    auto gate = std::make_shared<ReplyGate>();
    server.on("GET", "/shop/admin/settings", Reply::json(QJsonObject{{"settings", QJsonObject{{"shop_card", "8600"}}}}).heldBy(gate));
    server.on("POST", "/shop/admin/settings", Reply::json(QJsonObject{{"ok", true}}));
    auto *page = new ShopSettingsScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_COMPARE(server.count("GET", "/shop/admin/settings"), 1);
    // Before the first answer: the save is off, and a click sends nothing.
    QVERIFY(page->saveButton()->isVisible());
    QVERIFY(!page->saveButton()->isEnabled());
    click(page->saveButton());
    // Nothing visible happens when a press is ignored, so the test waits 30 ms for a stray request
    // before it counts.
    QTest::qWait(30);
    QCOMPARE(server.count("POST", "/shop/admin/settings"), 0);
    gate->release();
    QTRY_VERIFY(page->saveButton()->isEnabled());

    // After a failed load: off again.
    server.on("GET", "/shop/admin/settings", Reply::json(500, QJsonObject{{"error", "Baza band"}}));
    page = new ShopSettingsScreen;
    stage_ = std::make_unique<Stage>(900, 800, page);
    QTRY_COMPARE(page->body()->errorText(), QStringLiteral("Baza band"));
    QVERIFY(!page->saveButton()->isEnabled());
    click(page->saveButton());
    QTest::qWait(30);
    QCOMPARE(server.count("POST", "/shop/admin/settings"), 0);
    // A retry that answers brings it back.
    server.on("GET", "/shop/admin/settings", Reply::json(QJsonObject{{"settings", QJsonObject{}}}));
    click(button(page, "Qayta urinish"));
    QTRY_VERIFY(page->saveButton()->isEnabled());
}

// ---- The whole life of an order -------------------------------------------------

void TestShopPages::doctorToSentEndToEnd()
{
    // One order passes through all its hands on the lab server: the doctor orders and sends the
    // receipt, the administrator accepts the payment and marks it as sent, and the doctor sees it
    // closed. Each change of user gets a new page, and the order is found again by its number.
    signIn("998901112233", "doctor123");
    ShopScreen *page = openShop();
    QTRY_VERIFY(cardNamed(page, "Ortodontik mum"));
    click(buttonNamed(page, "Qo'shish: Ortodontik mum"));
    click(button(page, "Buyurtma berish"));
    QDialog *dialog = waitDialog();
    QVERIFY(dialog);
    const QString orderNo = dialog->windowTitle().section(": ", 1);
    click(button(dialog, "Tushunarli"));
    page->tabs()->setCurrentIndex(1);
    QTRY_VERIFY(cardNamed(page, orderNo));
    testenv::answerFileDialogWith({testenv::writeFile(files_, "tolov.png", pngBytes())});
    // The page reloads after the order is placed, and the receipt is sent only once that is over,
    // so that the press does not fall into the reload.
    QTRY_VERIFY(!page->busy());
    click(button(cardNamed(page, orderNo), "Chek yuborish"));
    QTRY_COMPARE(badgeOf(cardNamed(page, orderNo)), QStringLiteral("Chek tekshirilmoqda"));

    signIn("admin", "admin123");
    auto *admin = new ShopOrdersAdminScreen;
    stage_ = std::make_unique<Stage>(900, 800, admin);
    QTRY_VERIFY(cardNamed(admin, orderNo));
    QComboBox *choice = testenv::dropDown(admin, "Holatni o'zgartirish: " + orderNo);
    choice->setCurrentIndex(2);
    // Index 2 accepts the payment. The order then gets the "Jo'natildi" button on the shop page,
    // which the next step presses.
    emit choice->activated(2);
    QTRY_COMPARE(badgeOf(cardNamed(admin, orderNo)), QStringLiteral("To'lov OK — tayyorlanmoqda"));

    page = openShop();
    page->tabs()->setCurrentIndex(1);
    QTRY_VERIFY(cardNamed(page, orderNo));
    click(button(cardNamed(page, orderNo), "Jo'natildi"));
    QTRY_COMPARE(currentSnack(page), orderNo + " jo'natildi deb belgilandi");

    signIn("998901112233", "doctor123");
    page = openShop();
    page->tabs()->setCurrentIndex(1);
    QTRY_VERIFY(cardNamed(page, orderNo));
    // Both the badge and the missing buttons come from a fresh load as the doctor, so they show
    // what the server has stored and not what the administrator's page remembered.
    QCOMPARE(badgeOf(cardNamed(page, orderNo)), QStringLiteral("Jo'natilgan (yakunlangan)"));
    QCOMPARE(buttonTexts(cardNamed(page, orderNo)), QStringList());
}

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each test and around each row of a test with data. The moc file is included below because the
// class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestShopPages)
#include "test_shop_pages.moc"
