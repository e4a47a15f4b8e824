// The proposals page driven through its widgets against the scriptable test server:
// drafts and their numbering, the counts, the exact request, the failure that keeps the
// drafts, and answers of the wrong type.

#include "api.h"
#include "kit/page_body.h"
#include "form_host.h"
#include "screens/orders/proposals.h"
#include "test_env.h"
#include "test_server.h"
#include "widgets/navigator.h"
#include "zorvel_app.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>

#include <memory>

using namespace formtest;
using testenv::button;
using testenv::buttonNamed;
using testenv::field;
using testenv::showsText;

namespace {

// Opens the proposals page for order 42 inside a host window and works it as a user would: choose
// a service, type counts, add variants, send. Before each test a fresh server gets working answers
// for the service list and for sending, and a test replaces an answer before the step that needs
// it. The openPage() helper then builds the page, and addVariant() fills the entry and presses the
// add button. Results are read from visible widgets, from the page's own state and from the
// requests the server recorded. The page is taken down before the server it talks to.
QJsonObject serviceList()
{
    // The prices come in three shapes: a whole number, a fraction that is shown as 250000, and a
    // text. Two services have no category, and the page must list them all the same.
    return {{"services", QJsonArray{
                             QJsonObject{{"id", 4}, {"nomi", "Shablon"}, {"narx", 1500000}, {"kategoriya", "Loyiha"}},
                             QJsonObject{{"id", 7}, {"nomi", "Pin to'plami"}, {"narx", 250000.4}},
                             QJsonObject{{"id", 9}, {"nomi", "Vtulka"}, {"narx", "80000"}},
                         }}};
}

} // namespace

class TestProposals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void servicesAreListedWithWholePrices();
    void wrongTypedServicesNeverCrash_data();
    void wrongTypedServicesNeverCrash();
    void failedServicesLoadIsShown_data();
    void failedServicesLoadIsShown();
    void addingWithoutAServiceAddsNothing();
    void addingResetsTheEntry();
    void draftsAreNumberedAndRenumbered();
    void sendsEveryDraftInOrderAndCloses();
    void sendingWithoutDraftsOnlySaysSo();
    void failedSendKeepsTheDrafts_data();
    void failedSendKeepsTheDrafts();
    void whileSendingTheButtonWaits();

private:
    // Waits for the services to be listed, or (when none are expected) for their answer.
    void openPage(bool listed = true);
    // Fills the entry and presses the add button. An empty service leaves the current choice
    // alone.
    void addVariant(const QString &service, const QStringList &counts, const QString &note);
    // Titles of the visible draft rows, such as "1. Shablon", number included.
    QStringList draftRows() const;
    QStringList countTexts() const;

    TestServer *server_ = nullptr;
    std::unique_ptr<Host> host_;
    // A QPointer turns null when the page is deleted, so it does not dangle after the host has
    // gone.
    QPointer<ProposalScreen> page_;
};

void TestProposals::initTestCase()
{
    testenv::init();
    ZorvelApp::applyTheme();
}

void TestProposals::init()
{
    server_ = new TestServer(this);
    signInAt(*server_, "worker");
    server_->on("GET", "/services", Reply::json(serviceList()));
    server_->on("POST", "/orders/42/proposals", Reply::json({{"ok", true}}));
    // Signing in may leave requests behind. Clearing them last lets the tests count from zero what
    // the page itself sends.
    server_->clearRequests();
}

void TestProposals::cleanup()
{
    // The host goes first, so the page is not left running without its server. The short wait lets
    // the event loop finish what is still queued before the server is deleted.
    host_.reset();
    QTest::qWait(5);
    delete server_;
    server_ = nullptr;
}

void TestProposals::openPage(bool listed)
{
    // Pushed over the order page, as the order page does on narrow and wide windows alike.
    host_ = std::make_unique<Host>(900);
    page_ = new ProposalScreen(42);
    host_->open(page_);
    // The answer set for the service list must be in place before this helper is called, since the
    // page asks for it on opening.
    QVERIFY(QTest::qWaitFor([this] { return server_->count("GET", "/services") == 1; }, 5000));
    // With services expected, the filled drop-down shows that the answer has been handled. Without
    // them there is no such sign, so a fixed 100 ms after the request has to do.
    if (listed)
        QVERIFY(QTest::qWaitFor([this] {
            // The drop-down may not exist yet while the list is loading, so a null result means
            // "keep waiting".
            QComboBox *service = dropDown(page_, "Xizmat"); // shown once the services are there
            return service && service->count() > 0;
        }, 5000));
    else
        QTest::qWait(100);
}

void TestProposals::addVariant(const QString &service, const QStringList &counts, const QString &note)
{
    if (!service.isEmpty())
        QVERIFY(choose(dropDown(page_, "Xizmat"), service));
    // The counts go to the part kinds by position, so {"0", "2"} sets pin to 0 and vtulka to 2.
    // Boxes beyond the end of the list keep what they show. The list must not be longer than
    // partKinds(), or at() would go out of range.
    const QStringList kinds = partKinds();
    for (int i = 0; i < counts.size(); ++i) {
        QLineEdit *count = field(page_, kinds.at(i));
        QVERIFY(count);
        count->setText(counts.at(i));
    }
    field(page_, "Izoh (ixtiyoriy)")->setText(note);
    QVERIFY(press(page_, "Variant qo'shish"));
}

QStringList TestProposals::draftRows() const
{
    QStringList rows;
    // Draft rows are recognised by the ". " after their number in the accessible name. A visible
    // widget with such a name that is not a draft would be counted as one. Hidden widgets are
    // skipped.
    for (QWidget *w : page_->findChildren<QWidget *>()) {
        if (w->isVisibleTo(page_) && w->accessibleName().contains(". "))
            rows << w->accessibleName();
    }
    return rows;
}

QStringList TestProposals::countTexts() const
{
    QStringList texts;
    for (const QString &kind : partKinds())
        texts << field(page_, kind)->text();
    return texts;
}

void TestProposals::servicesAreListedWithWholePrices()
{
    openPage();
    QComboBox *service = dropDown(page_, "Xizmat");
    QVERIFY(service);
    QCOMPARE(entries(service),
             (QStringList{"Shablon — 1500000 so'm", "Pin to'plami — 250000 so'm", "Vtulka — 80000 so'm"}));
    // No service is chosen in advance, so a variant cannot be added for the first service by
    // accident.
    QCOMPARE(service->currentIndex(), -1);
    QCOMPARE(countTexts(), (QStringList{"0", "0", "0", "0", "0"}));
    QVERIFY(!showsText(page_, "Kiritilgan variantlar")); // no drafts, no card
    // The send button stays enabled with no drafts, because pressing it is how the user learns
    // that one is needed.
    QVERIFY(button(page_, "Takliflarni yuborish (0)"));
    QVERIFY(button(page_, "Takliflarni yuborish (0)")->isEnabled());
}

void TestProposals::wrongTypedServicesNeverCrash_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("null list") << Reply::json({{"services", QJsonValue::Null}}) << QStringList();
    QTest::newRow("not an object") << Reply::raw(200, "[]", "application/json") << QStringList();
    // Entries that are not objects are dropped, and so are those whose id is null or a fraction
    // such as 2.5. An id sent as the text "11" is accepted. Its null name and null price do not
    // drop the entry; it is listed as " — 0 so'm".
    QTest::newRow("entries of the wrong type")
        << Reply::json({{"services", QJsonArray{QJsonValue::Null, "Shablon", 3,
                                                QJsonObject{{"id", QJsonValue::Null}, {"nomi", "id yo'q"}},
                                                QJsonObject{{"id", 2.5}, {"nomi", "kasr id"}},
                                                QJsonObject{{"id", "11"}, {"nomi", QJsonValue::Null}, {"narx", QJsonValue::Null}}}}})
        << QStringList{" — 0 so'm"};
}

void TestProposals::wrongTypedServicesNeverCrash()
{
    QFETCH(Reply, reply);
    QFETCH(QStringList, listed);
    server_->on("GET", "/services", reply);
    openPage(!listed.isEmpty());
    QCOMPARE(entries(dropDown(page_, "Xizmat")), listed);
    // A list with nothing usable in it is not a failed load: the form is shown with an empty
    // drop-down and no error.
    QCOMPARE(page_->errorText(), QString());
    QVERIFY(press(page_, "Variant qo'shish"));
    QCOMPARE(page_->errorText(), QStringLiteral("Xizmatni tanlang"));
    if (!listed.isEmpty()) {
        addVariant(listed.first(), {}, "");
        QCOMPARE(page_->draftCount(), 1);
        QVERIFY(press(page_, "Takliflarni yuborish (1)"));
        QTRY_VERIFY(host_->closed());
        // The text id "11" must be sent as the number 11. The entry had no counts and no note, so
        // the five counts are 0 and "izoh" is absent.
        QCOMPARE(server_->requestsTo("POST", "/orders/42/proposals").last().body,
                 QByteArray(R"({"proposals":[{"xizmat_id":11,"pin":0,"vtulka":0,"vint":0,"sverlo":0,)"
                            R"("vintovod":0}],"done":true})"));
    }
}

void TestProposals::failedServicesLoadIsShown_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("error");
    // When the server gives a reason, its text is shown as it is. The other two rows have no such
    // text, so only the start of the page's own message is compared.
    QTest::newRow("refused") << Reply::json(500, {{"error", "Xizmatlar topilmadi"}}) << "Xizmatlar topilmadi";
    // A null list is read as empty, but a text in its place counts as a failed load.
    QTest::newRow("a text for the list") << Reply::json({{"services", "Shablon"}}) << "Xatolik: ";
    QTest::newRow("dropped") << Reply::drop() << "Xatolik: ";
}

void TestProposals::failedServicesLoadIsShown()
{
    // Without the services no variant can be made: the page says why instead of
    // showing a form that cannot be filled, and "Qayta urinish" loads them again.
    QFETCH(Reply, reply);
    QFETCH(QString, error);
    server_->on("GET", "/services", reply);
    openPage(false);
    auto *body = page_->findChild<PageBody *>();
    QVERIFY(body);
    QTRY_VERIFY(body->failed());
    QVERIFY2(body->errorText().startsWith(error), qPrintable(body->errorText()));
    QVERIFY(showsText(page_, body->errorText()));
    QVERIFY(!button(page_, "Takliflarni yuborish (0)"));

    // The working answer must be set before the retry is pressed. The page loads again in place,
    // and the PageBody found earlier is used again after the retry, so the page must keep that
    // same widget.
    server_->on("GET", "/services", Reply::json(serviceList()));
    QVERIFY(press(page_, "Qayta urinish"));
    QTRY_COMPARE(entries(dropDown(page_, "Xizmat")).size(), 3);
    QVERIFY(!body->failed());
    QVERIFY(button(page_, "Takliflarni yuborish (0)"));
}

void TestProposals::addingWithoutAServiceAddsNothing()
{
    openPage();
    field(page_, "pin")->setText("3");
    QVERIFY(press(page_, "Variant qo'shish"));
    QCOMPARE(page_->errorText(), QStringLiteral("Xizmatni tanlang"));
    QVERIFY(showsText(page_, "Xizmatni tanlang"));
    QCOMPARE(page_->draftCount(), 0);
    QCOMPARE(field(page_, "pin")->text(), QStringLiteral("3")); // nothing was reset
}

void TestProposals::addingResetsTheEntry()
{
    openPage();
    QVERIFY(press(page_, "Variant qo'shish")); // an error first, cleared by the next add
    // The counts read as 2, 0, 0, 1 and 0: "abc", the empty text and "x2" are not whole numbers.
    // The subtitle therefore names only pin and sverlo, followed by the trimmed note.
    addVariant("Shablon — 1500000 so'm", {"2", "abc", "", "1", "x2"}, "  tez  ");
    QCOMPARE(page_->draftCount(), 1);
    QCOMPARE(page_->errorText(), QString());
    // After a successful add the whole entry goes back to its opening state: no service, zeros and
    // an empty note. Nothing carries over into the next variant unseen.
    QCOMPARE(dropDown(page_, "Xizmat")->currentIndex(), -1);
    QCOMPARE(countTexts(), (QStringList{"0", "0", "0", "0", "0"}));
    QCOMPARE(field(page_, "Izoh (ixtiyoriy)")->text(), QString());
    // Counts that are not whole numbers are 0; the note is trimmed.
    QVERIFY(showsText(page_, "pin ×2 · sverlo ×1 · tez"));
    QVERIFY(showsText(page_, "Kiritilgan variantlar (1)"));
    QVERIFY(button(page_, "Takliflarni yuborish (1)"));
}

void TestProposals::draftsAreNumberedAndRenumbered()
{
    openPage();
    addVariant("Shablon — 1500000 so'm", {"1"}, "");
    addVariant("Pin to'plami — 250000 so'm", {"0", "2"}, "");
    addVariant("Vtulka — 80000 so'm", {}, "");
    QTRY_COMPARE(draftRows(), (QStringList{"1. Shablon", "2. Pin to'plami", "3. Vtulka"}));

    // Remove the second: the rest become 1 and 2.
    QList<QAbstractButton *> removes;
    // The remove buttons share one accessible name, so the name alone cannot tell which row a
    // button belongs to.
    for (QAbstractButton *b : page_->findChildren<QAbstractButton *>()) {
        if (b->accessibleName() == "Variantni o'chirish" && b->isVisibleTo(page_))
            removes << b;
    }
    QCOMPARE(removes.size(), 3);
    // Sorting by the height on the page makes at(1) the second row as the user sees it, whatever
    // order the widgets were found in.
    std::sort(removes.begin(), removes.end(), [this](QAbstractButton *a, QAbstractButton *b) {
        return a->mapTo(page_, QPoint()).y() < b->mapTo(page_, QPoint()).y();
    });
    QTest::mouseClick(removes.at(1), Qt::LeftButton);
    QTRY_COMPARE(draftRows(), (QStringList{"1. Shablon", "2. Vtulka"}));
    QVERIFY(showsText(page_, "Kiritilgan variantlar (2)"));
    QVERIFY(button(page_, "Takliflarni yuborish (2)"));
}

void TestProposals::sendsEveryDraftInOrderAndCloses()
{
    openPage();
    addVariant("Pin to'plami — 250000 so'm", {"4", "0", "2", "0", "1"}, "  zudlik bilan ");
    addVariant("Shablon — 1500000 so'm", {"0", "0", "0", "0", "0"}, ""); // all zeros, no note
    QVERIFY(press(page_, "Takliflarni yuborish (2)"));
    QTRY_VERIFY(host_->closed());
    // The page closes with true as its answer, which is how the code that opened it can tell that
    // the proposals were sent.
    QCOMPARE(host_->answer(), QVariant(true));
    const auto posts = server_->requestsTo("POST", "/orders/42/proposals");
    QCOMPARE(posts.size(), 1);
    // The drafts are sent in the order they were added, 7 before 4, and not by id or by their
    // place in the service list. A variant of zeros is sent too, without "izoh" because its note
    // is empty.
    QCOMPARE(posts.first().body,
             QByteArray(R"({"proposals":[{"xizmat_id":7,"pin":4,"vtulka":0,"vint":2,"sverlo":0,"vintovod":1,)"
                        R"("izoh":"zudlik bilan"},{"xizmat_id":4,"pin":0,"vtulka":0,"vint":0,"sverlo":0,)"
                        R"("vintovod":0}],"done":true})"));
    QCOMPARE(host_->snackText(), QStringLiteral("Takliflar saqlandi — endi loyiha PDF hisobotini yuboring"));
}

void TestProposals::sendingWithoutDraftsOnlySaysSo()
{
    openPage();
    QVERIFY(press(page_, "Takliflarni yuborish (0)"));
    QCOMPARE(page_->errorText(), QStringLiteral("Kamida bitta variant qo'shing"));
    // A request that should not happen cannot be waited for, so the event loop gets 20 ms in which
    // a wrong one could arrive before the count is checked.
    QTest::qWait(20);
    QCOMPARE(server_->count("POST", "/orders/42/proposals"), 0);
    QVERIFY(!host_->closed());
}

void TestProposals::failedSendKeepsTheDrafts_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("error");
    QTest::newRow("refused") << Reply::json(409, {{"error", "Takliflar allaqachon yuborilgan"}})
                             << "Takliflar allaqachon yuborilgan";
    QTest::newRow("dropped") << Reply::drop() << "Xatolik: ";
}

void TestProposals::failedSendKeepsTheDrafts()
{
    QFETCH(Reply, reply);
    QFETCH(QString, error);
    server_->on("POST", "/orders/42/proposals", reply);
    openPage();
    addVariant("Shablon — 1500000 so'm", {"1"}, "");
    addVariant("Vtulka — 80000 so'm", {"0", "3"}, "");
    QVERIFY(press(page_, "Takliflarni yuborish (2)"));
    // A failed send shows its message and leaves the page open with both drafts under their
    // numbers, so nothing has to be typed again.
    QTRY_VERIFY(!page_->errorText().isEmpty());
    QVERIFY(page_->errorText().startsWith(error));
    QVERIFY(!host_->closed());
    QCOMPARE(draftRows(), (QStringList{"1. Shablon", "2. Vtulka"}));

    // Once the answer is changed, the same button must work again, so a failure has to end the
    // sending state. The last request is the one read, because the failed attempt may have been
    // recorded before it.
    server_->on("POST", "/orders/42/proposals", Reply::json({{"ok", true}}));
    QVERIFY(press(page_, "Takliflarni yuborish (2)"));
    QTRY_VERIFY(host_->closed());
    QCOMPARE(server_->requestsTo("POST", "/orders/42/proposals").last().json().value("proposals").toArray().size(), 2);
}

void TestProposals::whileSendingTheButtonWaits()
{
    // The request never gets its answer, which holds the page in the sending state for as long as
    // the test needs.
    server_->on("POST", "/orders/42/proposals", Reply::hang());
    openPage();
    addVariant("Shablon — 1500000 so'm", {}, "");
    QVERIFY(press(page_, "Takliflarni yuborish (1)"));
    // The button is looked up right after the press, with no waiting, so the page must change its
    // text and disable it before control returns to the event loop.
    QAbstractButton *sending = button(page_, "Yuborilmoqda...");
    QVERIFY(sending);
    QVERIFY(!sending->isEnabled());
    QVERIFY(page_->isSubmitting());
    QTRY_COMPARE(server_->count("POST", "/orders/42/proposals"), 1);
    // Calling click() on a disabled button does nothing, so a second press must not send the same
    // proposals twice.
    QMetaObject::invokeMethod(sending, "click");
    QTest::qWait(20);
    QCOMPARE(server_->count("POST", "/orders/42/proposals"), 1);
}

QTEST_MAIN(TestProposals)
#include "test_proposals.moc"
