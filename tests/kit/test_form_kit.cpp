/*
 * Drives the form kit's send, dialog, section and period chips inside a page window against a
 * scripted server, then checks what the user would see and what the server received. The two small
 * pages at the top use FormSend and LoadedSection as a screen would. Tests that need the server
 * script its replies first, then build the page, act on it and wait, because answers arrive
 * through the event loop. Api::I() is shared by the whole run, so init() points it at a new server
 * and signs in again before each row, and cleanup() takes the window down before that server.
 */
#include "api.h"
#include "kit/form_dialog.h"
#include "kit/form_send.h"
#include "kit/loaded_section.h"
#include "kit/period_chips.h"
#include "net/transport.h"
#include "page_window.h"
#include "screens/shell/login.h"
#include "test_env.h"
#include "test_server.h"
#include "widgets/busy_button.h"
#include "widgets/money.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace testenv;

// Registers Reply with Qt's meta-type system so a data column can carry it through addColumn and
// QFETCH. The macro specialises a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Reply)

namespace {

// A form that stays after its send: one field, one button, an error line.
class SendPage : public QWidget {
public:
    SendPage() : send_(this)
    {
        auto *layout = new QVBoxLayout(this);
        name = new QLineEdit(this);
        name->setAccessibleName(QStringLiteral("Ism"));
        button = new BusyButton(QStringLiteral("Saqlash"), this);
        error = new QLabel(this);
        layout->addWidget(name);
        layout->addWidget(button);
        layout->addWidget(error);
        send_.setButton(button);
        connect(button, &QAbstractButton::clicked, this, [this] { save(); });
    }

    void save()
    {
        // Copied into the request below, so what is posted stays the text of this press even if
        // the field is edited while the send runs.
        const JsonBody body{{"name", name->text()}};
        // The content decides whether a later send is a retry: "Ali" again after a lost answer
        // keeps the key, "Vali" gets a new one.
        send_.send({.content = name->text().toUtf8(),
                    .request = [body](const ActionKey &key) {
                        // The key given here reaches the server as the Idempotency-Key header.
                        return Api::I().transport().post(QStringLiteral("/profile"), body, key);
                    },
                    .onSuccess = [this](const QJsonObject &) { error->setText(QStringLiteral("Saqlandi")); },
                    .showError = [this](const QString &text) { error->setText(text); }});
    }

    QLineEdit *name;
    BusyButton *button;
    QLabel *error;

private:
    // Held by value, so it is destroyed before the QWidget base deletes the children, the button
    // it was given among them.
    FormSend send_;
};

// A page with a section that loads "/part" on its own, beside a button that stays usable.
class SectionPage : public QWidget {
public:
    SectionPage()
    {
        auto *layout = new QVBoxLayout(this);
        other = new QPushButton(QStringLiteral("Boshqa"), this);
        // The callback is the section's way to load again: its "Qayta urinish" button ends up in
        // load().
        section = new LoadedSection([this] { load(); }, this);
        shown = new QLabel(section);
        section->setContent(shown);
        layout->addWidget(other);
        layout->addWidget(section);
        // Comes last, since the load works on the section and label made above.
        load();
    }
    void load()
    {
        // An answer without "name" gives an empty string, not a failure.
        section->start(Api::I().transport().get(QStringLiteral("/part")),
                       [this](const QJsonObject &answer) { shown->setText(answer.value(QLatin1String("name")).toString()); });
    }

    QPushButton *other;
    LoadedSection *section;
    QLabel *shown;
};

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, with init()
// before and cleanup() after every row, so no row sees replies or requests of another.
class TestFormKit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sendKeepsItsKeyForTheSameContent_data();
    void sendKeepsItsKeyForTheSameContent();
    void sendSignsOutOn401();
    void dialogConfirmsOnlyValidValues_data();
    void dialogConfirmsOnlyValidValues();
    void dialogThatAsksNothing();
    void sectionFailsAndRetriesOnItsOwn();
    void sectionSignsOutOn401();
    void periodChipsInOneRowReemitTheChosen();

private:
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<PageWindow> host_;
};

void TestFormKit::initTestCase()
{
    init();
    // Needs the qualified name: a bare init() here finds the slot of this class.
    testenv::init();
}

void TestFormKit::init()
{
    server_ = std::make_unique<TestServer>();
    reset(server_.get());
    Api::I().setTimeScale(0.01);
    // Every test starts signed in, which is what gives the !authed() checks after a 401 their
    // meaning.
    signIn(*server_, QStringLiteral("admin"));
}

void TestFormKit::cleanup()
{
    host_.reset();
    server_.reset();
}

void TestFormKit::sendKeepsItsKeyForTheSameContent_data()
{
    // firstText is what the label shows after the first send, secondName what is typed before the
    // second, and sameKey whether both requests must carry one key.
    QTest::addColumn<Reply>("first");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<bool>("sameKey");
    // After a cut the page cannot know whether the server acted, so the same content must go again
    // under the same key. A refusal or a success is an answer: it ends the action, and the next
    // press is a new one.
    const Reply cut = Reply::drop();
    const Reply refused = Reply::json(400, {{"error", "Ism juda qisqa"}});
    const Reply done = Reply::json({{"ok", true}});
    QTest::newRow("cut, sent again: a retry") << cut << "Aloqa xatosi" << "Ali" << true;
    QTest::newRow("cut, changed, sent: a new action") << cut << "Aloqa xatosi" << "Vali" << false;
    QTest::newRow("refused, sent again: a new action") << refused << "Ism juda qisqa" << "Ali" << false;
    QTest::newRow("saved, sent again: a new action") << done << "Saqlandi" << "Ali" << false;
}

void TestFormKit::sendKeepsItsKeyForTheSameContent()
{
    QFETCH(Reply, first);
    QFETCH(QString, firstText);
    QFETCH(QString, secondName);
    QFETCH(bool, sameKey);
    server_->onSequence("POST", "/profile", {first, Reply::json({{"ok", true}})});
    auto *page = new SendPage;
    host_ = std::make_unique<PageWindow>(600, 400, page);
    page->name->setText(QStringLiteral("Ali"));
    page->button->click();
    // Calls save() directly because click() does nothing on a disabled button; this way the send
    // itself has to refuse. If it did not, the server would count three requests below instead of
    // two.
    page->save(); // a second press while the first runs sends nothing
    QTRY_COMPARE(page->error->text(), firstText);
    QVERIFY(page->button->isEnabled());
    page->name->setText(secondName);
    // In the "saved" row the label already reads "Saqlandi", so without clearing it the next wait
    // would pass before the second answer came.
    page->error->clear();
    page->button->click();
    QTRY_COMPARE(page->error->text(), QStringLiteral("Saqlandi"));
    const QList<RecordedRequest> sent = server_->requestsTo("POST", "/profile");
    QCOMPARE(sent.size(), 2);
    // Two missing headers would compare equal and pass the retry row, so the key must first be
    // there.
    QVERIFY(!sent[0].header("Idempotency-Key").isEmpty());
    QCOMPARE(sent[0].header("Idempotency-Key") == sent[1].header("Idempotency-Key"), sameKey);
}

void TestFormKit::sendSignsOutOn401()
{
    server_->on("POST", "/profile", Reply::json(401, {{"error", "Sessiya tugagan"}}));
    auto *page = new SendPage;
    host_ = std::make_unique<PageWindow>(600, 400, page);
    page->button->click();
    // The cast gives null for any other screen, so this waits until the login screen is on top.
    QTRY_VERIFY(qobject_cast<LoginScreen *>(host_->nav()->top()));
    QVERIFY(!Api::I().authed());
}

void TestFormKit::dialogConfirmsOnlyValidValues_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirmable");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("a point alone") << "." << false;
    QTest::newRow("whole") << "150 000" << true;
    // A space may group digits and a comma may mark the fraction; zero and a lone point have no
    // positive amount to confirm.
    QTest::newRow("with a fraction") << "12,5" << true;
}

void TestFormKit::dialogConfirmsOnlyValidValues()
{
    QFETCH(QString, typed);
    QFETCH(bool, confirmable);
    host_ = std::make_unique<PageWindow>(800, 600);
    auto *form = new FormDialog(host_->base(), QStringLiteral("To'lov"));
    QLineEdit *amount = form->addNumber(QStringLiteral("Summa"));
    form->setValidator([amount] { return parsePositiveAmount(amount->text()).has_value(); });
    // Empty means not answered yet, which the invalid rows must tell apart from an answer of no.
    std::optional<bool> answer;
    form->ask(QStringLiteral("Qabul qilish")).then(
        form->parentWidget(), [&](bool yes) { answer = yes; }, [](const Failure &) {});
    QAbstractButton *ok = button(form, "Qabul qilish");
    QVERIFY(ok);
    // The validator already counts before anything is typed. The "empty" row types nothing and so
    // checks this same state again.
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(amount, typed);
    QCOMPARE(ok->isEnabled(), confirmable);
    QTest::keyClick(amount, Qt::Key_Return); // Enter in the field is a press of the button
    if (confirmable) {
        QTRY_COMPARE(answer, std::optional<bool>(true));
    } else {
        // That nothing happens cannot be waited for, so this gives a wrong answer 20 ms to arrive
        // before checking that none did.
        QTest::qWait(20);
        QVERIFY(!answer);
        QVERIFY(form->isVisible());
        form->finish(false);
        QTRY_COMPARE(answer, std::optional<bool>(false));
    }
}

void TestFormKit::dialogThatAsksNothing()
{
    host_ = std::make_unique<PageWindow>(800, 600);
    // With a closing button: it closes, answering no.
    auto *list = new FormDialog(host_->base(), QStringLiteral("Ro'yxat"));
    std::optional<bool> closed;
    list->present(QStringLiteral("Yopish")).then(host_->base(), [&](bool yes) { closed = yes; }, [](const Failure &) {});
    QAbstractButton *close = button(list, "Yopish");
    QVERIFY(close);
    close->click();
    QTRY_COMPARE(closed, std::optional<bool>(false));

    // Without one: a choice inside closes it, answering yes.
    auto *choices = new FormDialog(host_->base(), QStringLiteral("Tanlang"));
    auto *choice = new QPushButton(QStringLiteral("Administrator"));
    QObject::connect(choice, &QPushButton::clicked, choices, [choices] { choices->finish(true); });
    choices->addWidget(choice);
    std::optional<bool> chosen;
    choices->present().then(host_->base(), [&](bool yes) { chosen = yes; }, [](const Failure &) {});
    // With no label given to present() there is no closing button, so the choice is what has to
    // finish the dialog.
    QVERIFY(!button(choices, "Yopish"));
    choice->click();
    QTRY_COMPARE(chosen, std::optional<bool>(true));
}

void TestFormKit::sectionFailsAndRetriesOnItsOwn()
{
    // Set before the page is made, because SectionPage starts its load in the constructor. The
    // first load takes the 500, the retry takes the second reply.
    server_->onSequence("GET", "/part", {Reply::json(500, {{"error", "Buzildi"}}), Reply::json({{"name", "Sessiyalar"}})});
    auto *page = new SectionPage;
    host_ = std::make_unique<PageWindow>(600, 400, page);
    QTRY_COMPARE(page->section->errorText(), QStringLiteral("Buzildi"));
    QCOMPARE(int(page->section->view()), int(PageBody::View::Error)); // no spinner left turning
    QVERIFY(page->other->isEnabled());
    button(page, "Qayta urinish")->click();
    QTRY_COMPARE(page->shown->text(), QStringLiteral("Sessiyalar"));
    QCOMPARE(int(page->section->view()), int(PageBody::View::Content));
}

void TestFormKit::sectionSignsOutOn401()
{
    server_->on("GET", "/part", Reply::json(401, {{"error", "Sessiya tugagan"}}));
    host_ = std::make_unique<PageWindow>(600, 400, new SectionPage);
    QTRY_VERIFY(qobject_cast<LoginScreen *>(host_->nav()->top()));
    QVERIFY(!Api::I().authed());
}

void TestFormKit::periodChipsInOneRowReemitTheChosen()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *chips = new PeriodChips(QStringLiteral("month"), true, page);
    column->addWidget(chips);
    column->addStretch(1);
    host_ = std::make_unique<PageWindow>(300, 400, page);
    QStringList chosen;
    connect(chips, &PeriodChips::chosen, this, [&](const QString &value) { chosen << value; });
    const QStringList labels{"Bugun", "Hafta", "Bu oy", "O'tgan oy", "Yil", "Hammasi"};
    const QStringList values{"today", "week", "month", "lastmonth", "year", "all"};
    // -1 stands for no chip yet: the first may sit at x = 0 and any y, and each later one must
    // share that y and lie further right.
    int y = -1, x = -1;
    for (int i = 0; i < values.size(); ++i) {
        QAbstractButton *chip = chips->chip(values.at(i));
        QCOMPARE(chip->text(), labels.at(i));
        QCOMPARE(chip->isChecked(), values.at(i) == "month");
        // One row, in order, even on a page too narrow for it: the row scrolls.
        const QPoint at = chip->mapTo(chips->widget(), QPoint());
        QVERIFY(y < 0 || at.y() == y);
        QVERIFY(at.x() > x);
        y = at.y();
        x = at.x();
    }
    // Shows that the 300-pixel page really is too narrow, so the row had to scroll rather than
    // wrap.
    QVERIFY(chips->widget()->width() > chips->viewport()->width());
    // The chosen chip asks again; another one moves the choice.
    chips->chip("month")->click();
    chips->chip("year")->click();
    QCOMPARE(chosen, (QStringList{"month", "year"}));
    QCOMPARE(chips->selected(), QStringLiteral("year"));
    QVERIFY(chips->chip("year")->isChecked() && !chips->chip("month")->isChecked());
    // Setting the choice from code moves the check mark but emits nothing, so the list still holds
    // two values.
    chips->setSelected("all");
    QCOMPARE(chosen.size(), 2);
    QVERIFY(chips->chip("all")->isChecked());
}

// The moc include that follows is needed because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TestFormKit)
#include "test_form_kit.moc"
