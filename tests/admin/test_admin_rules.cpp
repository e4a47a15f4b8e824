// The administration pages' rules, as plain functions: which doctors and workers are
// shown, the payment's amount and message, the requests' paths and bodies, the
// approvers, the technical order's date and body, the hub's sections, and CSV.

#include "screens/admin/admin_api.h"
#include "api.h"
#include "screens/admin/admin_doctors.h"
#include "screens/admin/admin_manage.h"
#include "screens/admin/admin_users_settings.h"
#include "screens/admin/admin_workers.h"
#include "screens/orders/tech_order.h"
#include "core/json_text.h"
#include "test_env.h"
#include "widgets/money.h"
#include "test_server.h"
#include "widgets/table_csv.h"

#include <QApplication>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

namespace {

// Text that doesn't parse gives a null document, and object() on that is an empty object. A slip
// in a literal therefore shows up as missing keys, just like "{}", and not as a parse error.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// An object at the top level gives an empty array here, so a literal passed to this helper must
// start with a bracket.
QJsonArray arr(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

// Rows come through the decoder instead of being filled in by hand, so the filter tests also cover
// how absent and odd keys are read.
QList<DoctorRow> doctors(const char *json)
{
    return decodeList(arr(json), decodeDoctorRow);
}

QList<WorkerRow> workers(const char *json)
{
    return decodeList(arr(json), decodeWorkerRow);
}

// Reducing the rows to one field lets a single QCOMPARE check both which rows were kept and their
// order. A row without a telephone stays in the list as an empty string.
QStringList phones(const QList<DoctorRow> &list)
{
    QStringList out;
    for (const DoctorRow &d : list)
        out << d.phone;
    return out;
}

// The same reduction for workers; here a nameless row becomes the empty string.
QStringList names(const QList<WorkerRow> &list)
{
    QStringList out;
    for (const WorkerRow &w : list)
        out << w.name;
    return out;
}

// The four rows differ on purpose: a debtor, a zero debt with a lower-case name, a nameless row
// with a negative debt and an upper-case clinic, and a row with neither telephone nor debt. The
// expected lists below depend on this order, so a new row changes several of them.
const char *kDoctors = R"([
  {"ism": "Aziz Rahimov", "telefon": "998901112233", "klinika": "Dental Lux", "qarz": 1200000},
  {"ism": "malika yusupova", "telefon": "998901112244", "klinika": "Smile", "qarz": 0},
  {"telefon": "998935556677", "klinika": "OQ TISH", "qarz": -5000},
  {"ism": "Bekzod", "klinika": "Dental Lux"}
])";

} // namespace

// Qt Test finds the private slots by name. A slot ending in _data fills the table for the slot of
// the same name without the suffix, which then runs once per table row. Renaming one of a pair
// without the other cuts the test off from its rows.
class TestAdminRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void doctorsShown_data();
    void doctorsShown();
    void paymentModeWithNobodyInDebtShowsAll();
    void workersShown_data();
    void workersShown();
    void paymentAmountIsPositive_data();
    void paymentAmountIsPositive();
    void paymentMessage_data();
    void paymentMessage();
    void debtCards();
    void telephoneAndRoleAreEncoded_data();
    void telephoneAndRoleAreEncoded();
    void amountIsSentWithAFraction();
    void userBodies();
    void userEditMessage_data();
    void userEditMessage();
    void roleChips();
    void approvers();
    void techOrderDate_data();
    void techOrderDate();
    void techOrderBody();
    void hubSections_data();
    void hubSections();
    void csvFields_data();
    void csvFields();
    void csvDocumentHasBomAndCrlf();

private:
    // Owned by the test object through its QObject parent. The slots share it, so those that read
    // its requests clear the list first.
    TestServer *server_ = nullptr;
};

// Qt Test runs this once before the other slots, so server_ is set by the time any of them makes a
// request. The environment is initialised before the server is created, and reset() needs the
// finished server.
void TestAdminRules::initTestCase()
{
    testenv::init();
    server_ = new TestServer(this);
    testenv::reset(server_);
}

void TestAdminRules::doctorsShown_data()
{
    QTest::addColumn<bool>("paymentMode");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("phones");
    const QString aziz = QStringLiteral("998901112233"), malika = QStringLiteral("998901112244"),
                  noName = QStringLiteral("998935556677");
    QTest::newRow("plain, no query") << false << QString() << QStringList{aziz, malika, noName, QString()};
    QTest::newRow("blanks only") << false << QStringLiteral("   ") << QStringList{aziz, malika, noName, QString()};
    QTest::newRow("name, other case") << false << QStringLiteral("MALIKA") << QStringList{malika};
    // The query is trimmed and compared without regard to case. Two doctors belong to this clinic,
    // and the second has no telephone, hence the empty string at the end.
    QTest::newRow("clinic, other case") << false << QStringLiteral(" dental lux ") << QStringList{aziz, QString()};
    QTest::newRow("clinic upper in data") << false << QStringLiteral("oq tish") << QStringList{noName};
    // The digits may stand anywhere in the number: "1122" sits inside 998901112233 and
    // 998901112244, but not in 998935556677.
    QTest::newRow("telephone digits") << false << QStringLiteral("1122") << QStringList{aziz, malika};
    // Only 1200000 is above zero. The debts of 0 and -5000 and the missing one all drop out.
    QTest::newRow("payment mode keeps debtors") << true << QString() << QStringList{aziz};
    // The clinic matches a doctor who owes nothing, so the result is empty. An empty search result
    // doesn't bring back the full list; only a list with no debtors at all does that.
    QTest::newRow("payment mode then search") << true << QStringLiteral("smile") << QStringList{};
}

// The leading :: is needed because QFETCH declares a local variable phones, which hides the helper
// function of that name.
void TestAdminRules::doctorsShown()
{
    QFETCH(bool, paymentMode);
    QFETCH(QString, query);
    QFETCH(QStringList, phones);
    QCOMPARE(::phones(filterDoctors(doctors(kDoctors), paymentMode, query)), phones);
}

// When no row has a debt above zero, payment mode returns all three rows instead of an empty page.
// The rows still don't count as being in debt, so the fallback belongs to the filter and not to
// inDebt.
void TestAdminRules::paymentModeWithNobodyInDebtShowsAll()
{
    const QList<DoctorRow> none = doctors(R"([{"ism": "A", "qarz": 0}, {"ism": "B"}, {"ism": "C", "qarz": -1}])");
    QCOMPARE(filterDoctors(none, true, QString()).size(), 3);
    QVERIFY(!inDebt(none.at(0)) && !inDebt(none.at(1)) && !inDebt(none.at(2)));
    // A doctor without a name is shown by telephone, and one with neither gets an empty string.
    QCOMPARE(doctorName(decodeDoctorRow(obj(R"({"telefon": "998"})"))), QStringLiteral("998"));
    QCOMPARE(doctorName(decodeDoctorRow(obj("{}"))), QString());
}

void TestAdminRules::workersShown_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("all") << QString() << QStringList{QStringLiteral("Jasur Aliyev"), QStringLiteral("otabek"), QString()};
    QTest::newRow("blanks") << QStringLiteral(" \t ") << QStringList{QStringLiteral("Jasur Aliyev"), QStringLiteral("otabek"), QString()};
    QTest::newRow("upper finds lower") << QStringLiteral("OTABEK") << QStringList{QStringLiteral("otabek")};
    QTest::newRow("lower finds upper") << QStringLiteral("jasur") << QStringList{QStringLiteral("Jasur Aliyev")};
    // 998934445566 and 998974455000 both contain "4455". The second worker has no name and appears
    // as an empty string.
    QTest::newRow("digits") << QStringLiteral("4455") << QStringList{QStringLiteral("otabek"), QString()};
}

void TestAdminRules::workersShown()
{
    QFETCH(QString, query);
    QFETCH(QStringList, names);
    const QList<WorkerRow> list = workers(R"([{"ism": "Jasur Aliyev", "telefon": "998901110011", "tg_bor": true},
                                               {"ism": "otabek", "telefon": "998934445566"},
                                               {"telefon": "998974455000", "tg_bor": "yes"}])");
    QCOMPARE(::names(filterWorkers(list, query)), names);
    QCOMPARE(workerSubtitle(list.at(0)), QStringLiteral("998901110011 · TG ✓"));
    // "tg_bor" is the string "yes" here, and only a JSON true counts as set.
    QCOMPARE(workerSubtitle(list.at(2)), QStringLiteral("998974455000 · TG yo'q"));
    // With no telephone the separator goes too, so the line doesn't begin with a stray dot.
    QCOMPARE(workerSubtitle(WorkerRow{}), QStringLiteral("TG yo'q"));
}

void TestAdminRules::paymentAmountIsPositive_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("amount"); // 0: nothing is posted
    QTest::newRow("whole") << QStringLiteral("250000") << 250000.0;
    QTest::newRow("blanks around") << QStringLiteral("  5 ") << 5.0;
    QTest::newRow("fraction") << QStringLiteral("1500.5") << 1500.5;
    QTest::newRow("letters") << QStringLiteral("yuz ming") << 0.0;
    QTest::newRow("zero") << QStringLiteral("0") << 0.0;
    QTest::newRow("negative") << QStringLiteral("-100") << 0.0;
    QTest::newRow("empty") << QString() << 0.0;
    // Blanks between digits are taken as grouping, so text in the form the app itself displays can
    // be typed back in.
    QTest::newRow("grouped") << QStringLiteral("100 000") << 100000.0;
    // A comma is read as the decimal mark, not as a thousands separator: "1500,5" is 1500.5.
    QTest::newRow("comma fraction") << QStringLiteral("1500,5") << 1500.5;
}

// value_or turns a refusal into 0.0, so one column of doubles can describe both accepted and
// refused texts.
void TestAdminRules::paymentAmountIsPositive()
{
    QFETCH(QString, text);
    QFETCH(double, amount);
    // The dialog's amount is read by the one money parser; none keeps "Qabul qilish" off.
    QCOMPARE(parsePositiveAmount(text).value_or(0.0), amount);
}

void TestAdminRules::paymentMessage_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("all taken, told") << obj(R"({"paid": 100000, "remainder": 0, "notified": true})")
                                     << QStringLiteral("To'lov qabul qilindi: 100 000 so'm. Doktorga xabar yuborildi.");
    // A remainder above zero adds the sentence about the refused part: 100 000 was taken and 20
    // 000 was not. With a remainder of 0, or none, that sentence is absent.
    QTest::newRow("part refused, not told")
        << obj(R"({"paid": 100000, "remainder": 20000, "notified": false})")
        << QStringLiteral("To'lov qabul qilindi: 100 000 so'm. Ortiqcha 20 000 so'm qabul QILINMADI (qarzdan ko'p). (Doktorga TG xabari bormadi.)");
    QTest::newRow("missing keys") << obj("{}") << QStringLiteral("To'lov qabul qilindi: 0 so'm. (Doktorga TG xabari bormadi.)");
    // The string "true" isn't a JSON boolean, so the message must not claim that the doctor was
    // told.
    QTest::newRow("notified not a bool") << obj(R"({"paid": 5, "notified": "true"})")
                                         << QStringLiteral("To'lov qabul qilindi: 5 so'm. (Doktorga TG xabari bormadi.)");
}

// Inside the class the plain name paymentMessage means this slot, so the free function under test
// has to be called with ::. userEditMessage and techOrderBody are called that way for the same
// reason.
void TestAdminRules::paymentMessage()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, message);
    QCOMPARE(::paymentMessage(decodePaymentResult(answer)), message);
}

void TestAdminRules::debtCards()
{
    const auto job = [](const char *json) { return decodeDebtJob(obj(json)); };
    QCOMPARE(jobTitle(job(R"({"job_id": "Z-1012", "patient_name": "Karimova Dilnoza"})")), QStringLiteral("Z-1012 · Karimova Dilnoza"));
    // A job number may arrive as a JSON number as well as a string. An empty patient name takes
    // its separator with it.
    QCOMPARE(jobTitle(job(R"({"job_id": 17, "patient_name": ""})")), QStringLiteral("17"));
    QCOMPARE(jobSubtitle(job(R"({"jami": 1500000, "tolangan": 500000, "holat": "Tayyor"})")),
             QStringLiteral("Jami 1 500 000 so'm · To'langan 500 000 so'm · Tayyor"));
    QCOMPARE(jobSubtitle(job(R"({"holat": "Yangi"})")), QStringLiteral("Jami 0 so'm · To'langan 0 so'm · Yangi"));
    // The amount field's first text: the debt rounded, without grouping.
    QCOMPARE(fmtMoney(job(R"({"qarz": 1250000.6})").debt, MoneyForm::Plain), QStringLiteral("1250001"));
    // A missing debt gives the text "0", not an empty field.
    QCOMPARE(fmtMoney(job("{}").debt, MoneyForm::Plain), QStringLiteral("0"));
}

// The telephone is one path segment, so characters with a meaning in a URL must be
// percent-encoded. Left plain, a slash would split the segment, a question mark would start the
// query and a hash would cut off the rest.
void TestAdminRules::telephoneAndRoleAreEncoded_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("path");
    QTest::newRow("digits") << QStringLiteral("998901112233") << QStringLiteral("/admin/doctors/998901112233/debt_jobs");
    QTest::newRow("plus and blank") << QStringLiteral("+998 90") << QStringLiteral("/admin/doctors/%2B998%2090/debt_jobs");
    QTest::newRow("slash") << QStringLiteral("90/12") << QStringLiteral("/admin/doctors/90%2F12/debt_jobs");
    QTest::newRow("query and fragment") << QStringLiteral("1?a#b") << QStringLiteral("/admin/doctors/1%3Fa%23b/debt_jobs");
}

void TestAdminRules::telephoneAndRoleAreEncoded()
{
    QFETCH(QString, phone);
    QFETCH(QString, path);
    QCOMPARE(AdminApi::debtJobsPath(phone), path);
    // What reaches the server is that very path, not one a URL parser tidied up.
    server_->clearRequests();
    // await lets the request finish before the server's list is read; without it the count could
    // still be 0.
    testenv::await(AdminApi::adminDoctorDebtJobs(phone));
    QCOMPARE(server_->requests().size(), 1);
    QCOMPARE(server_->requests().first().target, "/api/v1" + path.toLatin1());

    QCOMPARE(AdminApi::usersPath(QString()), QStringLiteral("/admin/users"));
    QCOMPARE(AdminApi::usersPath(QStringLiteral("super_admin")), QStringLiteral("/admin/users?role=super_admin"));
    // In a query value a plain "+" is commonly read as a blank and "&" starts the next parameter,
    // so both must be encoded.
    QCOMPARE(AdminApi::usersPath(QStringLiteral("a+b/c&d")), QStringLiteral("/admin/users?role=a%2Bb%2Fc%26d"));
    // Cleared again so that first() below is the users request and not the debt jobs one.
    server_->clearRequests();
    testenv::await(AdminApi::adminUsers(QStringLiteral("a+b/c&d")));
    QCOMPARE(server_->requests().first().target, QByteArray("/api/v1/admin/users?role=a%2Bb%2Fc%26d"));
    // Decoding gives back the exact role passed in, which shows that the value was encoded once
    // and not twice.
    QCOMPARE(server_->requests().first().query.queryItemValue(QStringLiteral("role"), QUrl::FullyDecoded), QStringLiteral("a+b/c&d"));
}

void TestAdminRules::amountIsSentWithAFraction()
{
    // The reply is registered before the call, since ok() below depends on the server answering
    // this path.
    server_->on("POST", QStringLiteral("/orders/7/payment"), Reply::json({{QStringLiteral("paid"), 5}}));
    server_->clearRequests();
    QVERIFY(testenv::await(AdminApi::orderPayment(7, QStringLiteral("karta"), 5)).ok());
    // The amount is passed as the integer 5 but must be written as 5.0. The comparison is on raw
    // bytes because a parsed body would make 5 and 5.0 equal.
    QCOMPARE(server_->requests().first().body, QByteArray(R"({"summa":5.0,"turi":"karta"})"));
    QCOMPARE(JsonBody().addDecimal(QStringLiteral("s"), 1500.5).toJson(), QByteArray(R"({"s":1500.5})"));
}

void TestAdminRules::userBodies()
{
    UserDraft d;
    d.role = QStringLiteral("worker");
    d.username = QStringLiteral(" bobur ");
    d.password = QStringLiteral("parol123");
    d.fullName = QStringLiteral("Bobur Karimov ");
    d.clinic = QStringLiteral("Dental Lux"); // typed before the role changed: kept and sent
    d.telegramId = QStringLiteral(" 700 ");
    d.salaryMode = true;
    // The byte comparison also fixes the key order, which isn't the sorted order a QJsonObject
    // would write. Text fields are trimmed, and empty ones are still sent as "", unlike the blank
    // discount in the edit body.
    QCOMPARE(userCreateBody(d).toJson(),
             QByteArray(R"({"role":"worker","username":"bobur","password":"parol123","full_name":"Bobur Karimov","telefon":"",)"
                        R"("klinika":"Dental Lux","chegirma_percent":"","telegram_id":"700","oylik_stavka":"","salary_mode":true})"));

    UserDraft e = userDraftFrom(decodeUserRecord(obj(R"({"id": 4, "username": "998901112233", "full_name": "Aziz", "telefon": "998901112233",
                                        "klinika": "Lux", "chegirma_percent": "10", "telegram_id": "", "salary_mode": false})")));
    // The record has no role, and the draft falls back to doctor.
    QCOMPARE(e.role, QStringLiteral("doctor"));
    QCOMPARE(e.password, QString());
    // The edit body is narrower than the create body: no role, telegram_id or oylik_stavka for
    // this doctor. The password key is still sent, empty, when nothing was typed.
    QCOMPARE(userEditBody(e).toJson(),
             QByteArray(R"({"username":"998901112233","password":"","full_name":"Aziz","telefon":"998901112233","klinika":"Lux",)"
                        R"("chegirma_percent":"10","salary_mode":false})"));
    e.discount = QStringLiteral("  "); // cleared: left out, the server keeps it
    QVERIFY(!userEditBody(e).keys().contains(QStringLiteral("chegirma_percent")));
    QVERIFY(!userEditBody(e).keys().contains(QStringLiteral("role")));
}

// The warning wins over the note, and the note over the default text. An empty warning counts as
// absent, so the user never sees a blank message.
void TestAdminRules::userEditMessage_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << obj(R"({"ok": true})") << QStringLiteral("Yangilandi");
    QTest::newRow("note") << obj(R"({"note": "Parol yangilandi"})") << QStringLiteral("Parol yangilandi");
    QTest::newRow("warning first") << obj(R"({"note": "n", "warning": "w"})") << QStringLiteral("w");
    QTest::newRow("empty warning") << obj(R"({"warning": ""})") << QStringLiteral("Yangilandi");
}

void TestAdminRules::userEditMessage()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, message);
    QCOMPARE(::userEditMessage(decodeUserEditResult(answer)), message);
}

// Chips follow the order of userRoles(), not that of the answer. The answer has no count for
// workers, so their chip shows 0 instead of vanishing.
void TestAdminRules::roleChips()
{
    const UsersAnswer answer = decodeUsersAnswer(obj(R"({"counts": {"super_admin": 1, "admin": 2, "doctor": 14}})"));
    QStringList labels;
    for (const UserRole &r : userRoles())
        labels << roleChipLabel(r, answer.count(r.code));
    QCOMPARE(labels, (QStringList{QStringLiteral("Super admin (1)"), QStringLiteral("Administrator (2)"),
                                  QStringLiteral("Shifokor (14)"), QStringLiteral("Ishchi (0)")}));
    // An unknown role code is shown as it came, and the empty telephone is left out along with its
    // separator.
    QCOMPARE(userSubtitle(decodeUserRecord(obj(R"({"role": "boss", "username": "x", "telefon": ""})"))), QStringLiteral("boss · x"));
    QCOMPARE(userSubtitle(decodeUserRecord(obj(R"({"role": "super_admin", "username": "s", "telefon": "99"})"))),
             QStringLiteral("Super admin · s · 99"));
}

void TestAdminRules::approvers()
{
    // One id is a number and the other a string; both must end up as the same plain digits,
    // because the list is compared and joined as text.
    const QList<Person> current =
        decodeList(arr(R"([{"id": 500000001, "name": "Aziz", "role": "Shifokor"}, {"id": "123", "name": "TG 123", "role": ""}])"),
                   decodePerson);
    const QStringList ids = approverIds(current);
    QCOMPARE(ids, (QStringList{QStringLiteral("500000001"), QStringLiteral("123")}));
    // The new id is trimmed and added at the end, leaving the existing order alone.
    QCOMPARE(withApprover(ids, QStringLiteral(" 77 ")).value(), (QStringList{QStringLiteral("500000001"), QStringLiteral("123"), QStringLiteral("77")}));
    // A duplicate still returns a list, the same one, while blank input returns no value at all.
    // Callers can tell "post as is" from "post nothing".
    QCOMPARE(withApprover(ids, QStringLiteral("123")).value(), ids); // posted unchanged
    QVERIFY(!withApprover(ids, QStringLiteral("  ")).has_value());   // nothing posted
    QCOMPARE(withoutApprover(ids, QStringLiteral("500000001")), QStringList{QStringLiteral("123")});
    // Removing the last approver sends an empty string under the key. The key must stay, since
    // that is how the list is emptied.
    QCOMPARE(approversBody(withoutApprover(QStringList{QStringLiteral("123")}, QStringLiteral("123"))).toJson(),
             QByteArray(R"({"admin_users":""})"));
    QCOMPARE(approversBody(ids).toJson(), QByteArray(R"({"admin_users":"500000001,123"})"));
    QCOMPARE(approverLabel(current.at(0)), QStringLiteral("Aziz (Shifokor)"));
    QCOMPARE(approverLabel(current.at(1)), QStringLiteral("TG 123"));
    // The candidate label keeps its brackets even for an empty role and adds the id, whereas
    // approverLabel drops the empty brackets.
    QCOMPARE(candidateLabel(current.at(1)), QStringLiteral("TG 123 () · 123"));
    // Adding or removing a setting field means changing this number too.
    QCOMPARE(settingFields().size(), 15);
    // Values are trimmed, an empty one is still sent, and the keys stay in the order given.
    QCOMPARE(settingsBody({{QStringLiteral("weather_lat"), QStringLiteral(" 41.3 ")}, {QStringLiteral("currency"), QString()}}).toJson(),
             QByteArray(R"({"weather_lat":"41.3","currency":""})"));
}

// Each moment is written in two ways: year first for the request and day first for the screen. 5
// March at 9:07 checks that month, day, hour and minute are all padded to two digits, and midnight
// must keep its 00:00.
void TestAdminRules::techOrderDate_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("line");
    QTest::newRow("padded") << QDateTime(QDate(2026, 3, 5), QTime(9, 7)) << QStringLiteral("2026-03-05 09:07")
                            << QStringLiteral("Operatsiya: 05.03.2026 09:07");
    QTest::newRow("two digits") << QDateTime(QDate(2026, 12, 31), QTime(23, 59)) << QStringLiteral("2026-12-31 23:59")
                                << QStringLiteral("Operatsiya: 31.12.2026 23:59");
    QTest::newRow("midnight") << QDateTime(QDate(2027, 1, 1), QTime(0, 0)) << QStringLiteral("2027-01-01 00:00")
                              << QStringLiteral("Operatsiya: 01.01.2027 00:00");
}

void TestAdminRules::techOrderDate()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, sent);
    QFETCH(QString, line);
    QCOMPARE(operationText(when), sent);
    QCOMPARE(operationLine(when), line);
    // Without a date the line becomes a prompt saying that the time is optional.
    QCOMPARE(operationLine(std::nullopt), QStringLiteral("Operatsiya vaqti (ixtiyoriy)"));
}

// One draft is filled in step by step, so each check depends on the assignments above it; moving a
// line changes what the later ones test.
void TestAdminRules::techOrderBody()
{
    TechOrderDraft d;
    d.patient = QStringLiteral("Karimova");
    QCOMPARE(techOrderProblem(d).value_or(QString()), QStringLiteral("Doktor va bemor majburiy")); // a doctor without a telephone
    d.doctorPhone = QStringLiteral("998901112233");
    // A patient name made only of blanks counts as missing, even though the doctor's telephone is
    // now set.
    d.patient = QStringLiteral("   ");
    QCOMPARE(techOrderProblem(d).value_or(QString()), QStringLiteral("Doktor va bemor majburiy"));
    d.patient = QStringLiteral(" Karimova Dilnoza ");
    QVERIFY(!techOrderProblem(d));
    d.note = QStringLiteral("  ");
    // The optional fields are left out when unset or blank, so a note of two blanks sends no
    // "izoh" key.
    QCOMPARE(::techOrderBody(d).toJson(), QByteArray(R"({"doktor_tel":"998901112233","patient_name":"Karimova Dilnoza"})"));
    d.implantSystem = QStringLiteral("Osstem");
    d.surgicalKit = QStringLiteral("Neo");
    d.note = QStringLiteral(" tez ");
    d.operation = QDateTime(QDate(2026, 3, 5), QTime(9, 7));
    QCOMPARE(::techOrderBody(d).toJson(),
             QByteArray(R"({"doktor_tel":"998901112233","patient_name":"Karimova Dilnoza","implant_system":"Osstem",)"
                        R"("surgical_kit":"Neo","izoh":"tez","operation_dt":"2026-03-05 09:07"})"));
    QCOMPARE(techOrderMessage(obj(R"({"order_no": "Z-1040", "tg_sent": true})")),
             QStringLiteral("Z-1040 yaratildi — biriktirish guruhiga tushdi, fayllarni o'sha yerda reply qiling"));
    // The number 1 isn't a JSON true, so the message warns that the group was not reached.
    QCOMPARE(techOrderMessage(obj(R"({"order_no": "Z-1041", "tg_sent": 1})")), QStringLiteral("Z-1041 yaratildi (guruhga yuborilmadi!)"));
    QCOMPARE(techDoctorLabel(obj(R"({"ism": "Aziz"})")), QStringLiteral("Aziz ()"));
    // An entry may be an object with "nomi" or a bare string. The object without a name is
    // skipped, so three entries give two names.
    QCOMPARE(techCatalogueNames(arr(R"([{"id": 1, "nomi": "Osstem"}, "Straumann", {"id": 3}])")),
             (QStringList{QStringLiteral("Osstem"), QStringLiteral("Straumann")}));
}

void TestAdminRules::hubSections_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("tiles");
    const QStringList three{QStringLiteral("Asosiy"), QStringLiteral("Moliya"), QStringLiteral("Magazin")};
    QTest::newRow("admin") << QStringLiteral("admin") << three << 13;
    QTest::newRow("superadmin") << QStringLiteral("superadmin") << (three + QStringList{QStringLiteral("Tizim (superadmin)")}) << 16;
    // "super_admin" is the spelling used in user records, but the hub opens its fourth section
    // only for "superadmin". Any mix-up of the two gives the ordinary 13 tiles instead of 16.
    QTest::newRow("record spelling is not the role") << QStringLiteral("super_admin") << three << 13;
}

void TestAdminRules::hubSections()
{
    QFETCH(QString, role);
    QFETCH(QStringList, titles);
    QFETCH(int, tiles);
    const QList<ManageSection> sections = manageSections(role);
    QStringList shown;
    int count = 0;
    // A set drops repeats, so its size equals the tile count only if no page is reachable from two
    // tiles.
    QSet<PageId> pages;
    for (const ManageSection &s : sections) {
        shown << s.title;
        count += int(s.tiles.size());
        for (const ManageTile &t : s.tiles) {
            pages.insert(t.page);
            // The page table knows every tile's page, under the tile's title.
            QCOMPARE(pageEntry(t.page).title, t.title);
        }
    }
    QCOMPARE(shown, titles);
    QCOMPARE(count, tiles);
    QCOMPARE(pages.size(), tiles);
    // The places of these two tiles in the first section are fixed as well, so reordering it fails
    // here even when the totals still agree.
    QCOMPARE(sections.first().tiles.first().page, PageId::DoctorsPayment);
    QCOMPARE(sections.first().tiles.at(2).page, PageId::Doctors);
}

void TestAdminRules::csvFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << QStringLiteral("Aziz") << QStringLiteral("Aziz");
    QTest::newRow("Uzbek letters") << QStringLiteral("G‘ulomov O‘tkir") << QStringLiteral("G‘ulomov O‘tkir");
    QTest::newRow("apostrophe") << QStringLiteral("Qo'chqorov") << QStringLiteral("Qo'chqorov");
    // A field is wrapped in quotes when it holds a quote, comma, semicolon or line break, and each
    // inner quote is doubled. The written text therefore starts with three quotes: one that opens
    // the field and two that stand for the original one.
    QTest::newRow("quotes") << QStringLiteral("\"Dental\" Lux") << QStringLiteral("\"\"\"Dental\"\" Lux\"");
    QTest::newRow("comma") << QStringLiteral("Lux, Smile") << QStringLiteral("\"Lux, Smile\"");
    // The semicolon is quoted although the columns are split by commas, because spreadsheets in
    // some locales split on semicolons.
    QTest::newRow("semicolon") << QStringLiteral("a;b") << QStringLiteral("\"a;b\"");
    QTest::newRow("new line") << QStringLiteral("bir\nikki") << QStringLiteral("\"bir\nikki\"");
    QTest::newRow("carriage return") << QStringLiteral("bir\r\nikki") << QStringLiteral("\"bir\r\nikki\"");
    QTest::newRow("empty") << QString() << QString();
}

void TestAdminRules::csvFields()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(csvField(text), written);
}

void TestAdminRules::csvDocumentHasBomAndCrlf()
{
    // The amounts go through the same rounding as on the pages: 1234567.5 becomes 1234568, and a
    // null value becomes 0.
    const QByteArray doc = csvDocument({QStringLiteral("Ism"), QStringLiteral("Qarz")},
                                       {{QStringLiteral("O‘tkir \"aka\""), fmtMoney(numberOf(QJsonValue(1234567.5)), MoneyForm::Plain)},
                                        {QStringLiteral("a;b\nc"), fmtMoney(numberOf(QJsonValue()), MoneyForm::Plain)}});
    // The bytes must begin with the UTF-8 mark, which spreadsheets use to recognise the encoding.
    // Every record, the last included, ends with CR LF, while the lone line feed inside the quoted
    // field stays as it was.
    QCOMPARE(doc, QByteArray("\xEF\xBB\xBF") + QStringLiteral("Ism,Qarz\r\n\"O‘tkir \"\"aka\"\"\",1234568\r\n\"a;b\nc\",0\r\n").toUtf8());
    QCOMPARE(fmtMoney(numberOf(QJsonValue(-1200)), MoneyForm::Plain), QStringLiteral("-1200"));
}

// The application object is created before the test object and outlives it. qExec returns the
// number of failures, so the process exits with 0 only when everything passed.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestAdminRules test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_admin_rules.moc"
