// The administration answers as the pages get them: odd answers (missing keys, nulls,
// wrong types, numbers as texts, lists where objects belong) decode by the missing-value
// rules, so that a page never meets a half-read value.

#include "screens/admin/admin_answers.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Feeds JSON answers to the decoders and compares what comes out with the expected values. A
// `_data` slot fills a table, Qt Test runs the slot of the same name once per row, and that slot
// passes the row's answer to its decoder. Structs with several text fields are flattened by a
// `line` overload first, so one comparison covers the struct and a failure prints it whole. The
// helpers keep no state and the rows do not depend on each other.
QJsonValue json(const char *text)
{
    // Text that does not parse gives a null document, and its `object()` is empty. A mistyped
    // literal in a row therefore acts like `{}`, so check the syntax when a new row unexpectedly
    // decodes to defaults.
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    // An array is passed on as an array, because some rows test what a decoder does with a list at
    // the top level.
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

QString num(double value)
{
    // Fixed notation with two decimals. The default format keeps six significant digits and would
    // print 1200000 as 1.2e+06, which would hide differences in the lower digits.
    return QString::number(value, 'f', 2);
}

QString yes(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// One line per decoded struct, so that a table row states every field at once.
QString line(const DoctorRow &d)
{
    return QStringList{d.name, d.phone, d.clinic, num(d.debt)}.join(QLatin1Char('|'));
}

// The order number is optional, and "none" keeps a missing number apart from an order whose number
// is 0.
QString line(const DebtJob &j)
{
    return QStringList{j.jobId, j.orderId ? QString::number(*j.orderId) : QStringLiteral("none"), j.patient, num(j.total),
                       num(j.paid), num(j.debt), j.status}
        .join(QLatin1Char('|'));
}

QString line(const WorkerRow &w)
{
    return QStringList{w.name, w.phone, yes(w.telegram), num(w.balance)}.join(QLatin1Char('|'));
}

// Eleven fields give ten bars. In an empty record the eight texts between the id and the two flags
// are blank, which reads "0|||||||||no|no". Discount, Telegram id and salary rate are joined
// unconverted because the struct holds them as text.
QString line(const UserRecord &u)
{
    return QStringList{QString::number(u.id), u.username, u.fullName, u.role, u.phone, u.clinic, u.discount, u.telegramId,
                       u.salaryRate, yes(u.salaryMode), yes(u.active)}
        .join(QLatin1Char('|'));
}

QString line(const Person &p)
{
    return QStringList{p.id, p.name, p.role}.join(QLatin1Char('|'));
}

} // namespace

// The slots are paired by name: `doctorRow_data` supplies the rows of `doctorRow`. Rename both
// together, or the test runs without its table and QFETCH finds no data. `smallAnswers` has no
// partner and runs once.
class TestAdminAnswers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void doctorRow_data();
    void doctorRow();
    void debtJob_data();
    void debtJob();
    void doctorDebt_data();
    void doctorDebt();
    void payment_data();
    void payment();
    void workerRow_data();
    void workerRow();
    void userRecord_data();
    void userRecord();
    void usersAnswer_data();
    void usersAnswer();
    void settingsAnswer_data();
    void settingsAnswer();
    void smallAnswers();
};

void TestAdminAnswers::doctorRow_data()
{
    // Columns come before rows, and the values streamed into a row must follow the column order
    // and types exactly. The column names are what QFETCH looks up by variable name.
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("decoded"); // name|phone|clinic|debt
    QTest::newRow("whole") << json(R"({"ism": "Aziz", "telefon": "998901112233", "klinika": "Lux", "qarz": 1200000})")
                           << "Aziz|998901112233|Lux|1200000.00";
    QTest::newRow("missing keys") << json("{}") << "|||0.00";
    QTest::newRow("nulls") << json(R"({"ism": null, "telefon": null, "klinika": null, "qarz": null})") << "|||0.00";
    // A number where a text belongs is kept as its digits. The telephone is too large for 32 bits
    // and must still come out in full, without an exponent.
    QTest::newRow("numbers for texts") << json(R"({"ism": 17, "telefon": 998901112233})") << "17|998901112233||0.00";
    // Amounts accept a number written as text. Words and flags do not count as numbers and fall
    // back to 0, as the next two rows show.
    QTest::newRow("debt as text") << json(R"({"qarz": "250000"})") << "|||250000.00";
    QTest::newRow("debt in words") << json(R"({"qarz": "ko'p"})") << "|||0.00";
    QTest::newRow("debt as a flag") << json(R"({"qarz": true})") << "|||0.00";
    // The decoder does not look inside the list for a usable object: the name "Aziz" is dropped
    // and the row equals the one for `{}`.
    QTest::newRow("a list, not an object") << json(R"([{"ism": "Aziz"}])") << "|||0.00";
}

void TestAdminAnswers::doctorRow()
{
    QFETCH(QJsonValue, answer);
    QFETCH(QString, decoded);
    QCOMPARE(line(decodeDoctorRow(answer)), decoded);
}

void TestAdminAnswers::debtJob_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("decoded"); // job|order|patient|total|paid|debt|status
    QTest::newRow("whole") << json(R"({"job_id": "Z-1012", "order_id": 12, "patient_name": "Karimova", "jami": 1500000,
                                       "tolangan": 500000, "qarz": 1000000, "holat": "Tayyor"})")
                           << "Z-1012|12|Karimova|1500000.00|500000.00|1000000.00|Tayyor";
    // A null order number means that the job is not tied to an order, so it decodes to an empty
    // optional and not to 0.
    QTest::newRow("number for the job") << json(R"({"job_id": 17, "order_id": null})") << "17|none||0.00|0.00|0.00|";
    QTest::newRow("order missing") << json(R"({"job_id": "ESKI-017"})") << "ESKI-017|none||0.00|0.00|0.00|";
    QTest::newRow("order as text") << json(R"({"order_id": "12"})") << "|12||0.00|0.00|0.00|";
    // A fraction is refused and not cut to 12, since a cut number would point at some other order.
    // The text "12" in the row above is a whole number and is accepted.
    QTest::newRow("order a fraction") << json(R"({"order_id": 12.5})") << "|none||0.00|0.00|0.00|";
    QTest::newRow("order in words") << json(R"({"order_id": "yo'q"})") << "|none||0.00|0.00|0.00|";
    QTest::newRow("order an object") << json(R"({"order_id": {"id": 3}})") << "|none||0.00|0.00|0.00|";
    // Blanks around a number in a text are ignored, so " 100 " counts as 100.
    QTest::newRow("amounts as texts") << json(R"({"jami": "900", "tolangan": " 100 ", "qarz": "800"})")
                                      << "|none||900.00|100.00|800.00|";
    QTest::newRow("amounts null") << json(R"({"jami": null, "tolangan": [], "qarz": {}})") << "|none||0.00|0.00|0.00|";
}

void TestAdminAnswers::debtJob()
{
    QFETCH(QJsonValue, answer);
    QFETCH(QString, decoded);
    QCOMPARE(line(decodeDebtJob(answer)), decoded);
}

void TestAdminAnswers::doctorDebt_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("opening");
    QTest::addColumn<QStringList>("jobs");
    QTest::newRow("whole") << json(R"({"total_debt": 1650000, "opening_debt": 450000,
                                       "jobs": [{"job_id": "A", "order_id": 1, "qarz": 5}, {"job_id": "B"}]})")
                           << 1650000.0 << 450000.0 << QStringList{"A|1||0.00|0.00|5.00|", "B|none||0.00|0.00|0.00|"};
    QTest::newRow("empty answer") << json("{}") << 0.0 << 0.0 << QStringList{};
    QTest::newRow("jobs null") << json(R"({"jobs": null, "total_debt": null})") << 0.0 << 0.0 << QStringList{};
    // A single object in place of the list is not taken as a list of one; it yields no jobs.
    QTest::newRow("jobs an object") << json(R"({"jobs": {"job_id": "A"}})") << 0.0 << 0.0 << QStringList{};
    QTest::newRow("totals as texts") << json(R"({"total_debt": "700", "opening_debt": "0"})") << 700.0 << 0.0
                                     << QStringList{};
    // An entry of the wrong type keeps its place as an empty job, so the decoded list stays as
    // long as the one in the answer.
    QTest::newRow("a job that is not an object") << json(R"({"jobs": ["A"]})") << 0.0 << 0.0
                                                 << QStringList{"|none||0.00|0.00|0.00|"};
}

void TestAdminAnswers::doctorDebt()
{
    QFETCH(QJsonValue, answer);
    QFETCH(double, total);
    QFETCH(double, opening);
    QFETCH(QStringList, jobs);
    const DoctorDebt debt = decodeDoctorDebt(answer);
    QCOMPARE(debt.total, total);
    QCOMPARE(debt.opening, opening);
    // Flattening the jobs to texts lets one comparison check their number, their order and their
    // fields.
    QStringList lines;
    for (const DebtJob &job : debt.jobs)
        lines << line(job);
    QCOMPARE(lines, jobs);
}

void TestAdminAnswers::payment_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<double>("paid");
    QTest::addColumn<double>("remainder");
    QTest::addColumn<bool>("notified");
    QTest::newRow("whole") << json(R"({"paid": 100000, "remainder": 20000, "notified": true})") << 100000.0 << 20000.0 << true;
    QTest::newRow("empty") << json("{}") << 0.0 << 0.0 << false;
    // Amounts are read leniently, flags strictly: the text "100000" becomes a number, while the
    // text "true" leaves `notified` false. Only a JSON true sets it, so a page cannot claim a
    // message was sent on a doubtful value.
    QTest::newRow("texts") << json(R"({"paid": "100000", "remainder": null, "notified": "true"})") << 100000.0 << 0.0 << false;
    QTest::newRow("notified as 1") << json(R"({"notified": 1})") << 0.0 << 0.0 << false;
}

void TestAdminAnswers::payment()
{
    QFETCH(QJsonValue, answer);
    QFETCH(double, paid);
    QFETCH(double, remainder);
    QFETCH(bool, notified);
    const PaymentResult result = decodePaymentResult(answer);
    QCOMPARE(result.paid, paid);
    QCOMPARE(result.remainder, remainder);
    QCOMPARE(result.notified, notified);
}

void TestAdminAnswers::workerRow_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("decoded"); // name|phone|telegram|balance
    // The balance keeps its sign: a worker may stand below zero, and -5000 must not be clamped to
    // 0.
    QTest::newRow("whole") << json(R"({"ism": "Jasur", "telefon": "998901110011", "tg_bor": true, "balans": -5000})")
                           << "Jasur|998901110011|yes|-5000.00";
    QTest::newRow("missing") << json("{}") << "||no|0.00";
    // The same strict reading of flags as in the payment rows: neither a text nor the number 1
    // turns `telegram` on.
    QTest::newRow("telegram as text") << json(R"({"tg_bor": "yes"})") << "||no|0.00";
    QTest::newRow("telegram as 1") << json(R"({"tg_bor": 1})") << "||no|0.00";
    QTest::newRow("balance as text") << json(R"({"balans": "1200.5"})") << "||no|1200.50";
    QTest::newRow("nulls") << json(R"({"ism": null, "telefon": null, "tg_bor": null, "balans": null})") << "||no|0.00";
}

void TestAdminAnswers::workerRow()
{
    QFETCH(QJsonValue, answer);
    QFETCH(QString, decoded);
    QCOMPARE(line(decodeWorkerRow(answer)), decoded);
}

void TestAdminAnswers::userRecord_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("decoded"); // id|username|full|role|phone|clinic|discount|tg|rate|salary|active
    QTest::newRow("doctor") << json(R"({"id": 4, "username": "998901112233", "full_name": "Aziz", "role": "doctor",
                                        "telefon": "998901112233", "klinika": "Lux", "chegirma_percent": 10,
                                        "active": true})")
                            << "4|998901112233|Aziz|doctor|998901112233|Lux|10|||no|yes";
    // Covers conversion in both directions: the id "7" becomes a number, while the Telegram id and
    // the salary rate become texts, the rate with its fraction intact. `active` is missing and
    // therefore reads as off.
    QTest::newRow("worker, numbers") << json(R"({"id": "7", "role": "worker", "telegram_id": 700000099,
                                                 "oylik_stavka": 3000000.5, "salary_mode": true})")
                                     << "7|||worker||||700000099|3000000.5|yes|no";
    QTest::newRow("empty") << json("{}") << "0|||||||||no|no";
    QTest::newRow("nulls and wrong flags") << json(R"({"id": null, "full_name": null, "active": "true", "salary_mode": 1})")
                                           << "0|||||||||no|no";
    // An id that is not whole becomes 0, the same value as a missing id, and is not rounded to 4
    // or 5.
    QTest::newRow("id a fraction") << json(R"({"id": 4.5})") << "0|||||||||no|no";
}

void TestAdminAnswers::userRecord()
{
    QFETCH(QJsonValue, answer);
    QFETCH(QString, decoded);
    QCOMPARE(line(decodeUserRecord(answer)), decoded);
}

void TestAdminAnswers::usersAnswer_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<int>("users");
    QTest::addColumn<QList<qint64>>("counts"); // super_admin, admin, doctor, worker
    QTest::newRow("whole") << json(R"({"users": [{"id": 1}, {"id": 2}],
                                       "counts": {"super_admin": 1, "admin": 2, "doctor": 14, "worker": 5}})")
                           << 2 << QList<qint64>{1, 2, 14, 5};
    QTest::newRow("empty") << json("{}") << 0 << QList<qint64>{0, 0, 0, 0};
    QTest::newRow("a role missing") << json(R"({"counts": {"doctor": 3}})") << 0 << QList<qint64>{0, 0, 3, 0};
    // The counts follow the rule for whole numbers: "1" gives 1, whereas null, 2.5 and a list give
    // 0. The fraction is not cut to 2.
    QTest::newRow("odd counts") << json(R"({"counts": {"super_admin": "1", "admin": null, "doctor": 2.5, "worker": [4]}})")
                                << 0 << QList<qint64>{1, 0, 0, 0};
    // Both containers have the wrong type here: a list cannot be asked for a role, and a lone user
    // object is not counted as one user.
    QTest::newRow("counts a list") << json(R"({"counts": [1, 2], "users": {"id": 1}})") << 0 << QList<qint64>{0, 0, 0, 0};
    QTest::newRow("users null") << json(R"({"users": null})") << 0 << QList<qint64>{0, 0, 0, 0};
}

void TestAdminAnswers::usersAnswer()
{
    QFETCH(QJsonValue, answer);
    QFETCH(int, users);
    QFETCH(QList<qint64>, counts);
    const UsersAnswer decoded = decodeUsersAnswer(answer);
    QCOMPARE(decoded.users.size(), users);
    // A role missing from the answer is asked for by name like the others and gives 0. The order
    // of this list must match the order in the `counts` column.
    const QList<qint64> got{decoded.count("super_admin"), decoded.count("admin"), decoded.count("doctor"),
                            decoded.count("worker")};
    QCOMPARE(got, counts);
}

void TestAdminAnswers::settingsAnswer_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QStringList>("values"); // system_name, weather_lat, currency
    QTest::addColumn<QStringList>("approvers");
    QTest::addColumn<QStringList>("candidates");
    // Settings are handed out as texts whatever their JSON type, so the latitude 41.3 is expected
    // as "41.3". The ids of people are texts too, whether they arrive as 500000001 or as "123".
    QTest::newRow("whole") << json(R"({"settings": {"system_name": "Zorvel", "weather_lat": 41.3, "currency": "UZS"},
                                       "approvers": [{"id": 500000001, "name": "Aziz", "role": "Shifokor"}],
                                       "approver_candidates": [{"id": "123", "name": "TG 123"}]})")
                           << QStringList{"Zorvel", "41.3", "UZS"} << QStringList{"500000001|Aziz|Shifokor"}
                           << QStringList{"123|TG 123|"};
    QTest::newRow("empty") << json("{}") << QStringList{"", "", ""} << QStringList{} << QStringList{};
    QTest::newRow("settings a list") << json(R"({"settings": ["Zorvel"], "approvers": null})") << QStringList{"", "", ""}
                                     << QStringList{} << QStringList{};
    // A null setting reads as empty, but a flag is turned into its word, unlike in the text fields
    // of an amount or an id.
    QTest::newRow("null and flag values") << json(R"({"settings": {"system_name": null, "currency": true}})")
                                          << QStringList{"", "", "true"} << QStringList{} << QStringList{};
    // An approver's id is only a text, so 12.5 is kept as written, while a user record would turn
    // it into 0. The bare "7" is no object and stays in the list as a person with three empty
    // fields.
    QTest::newRow("odd people") << json(R"({"approvers": [{"id": 12.5, "name": null}, "7"], "approver_candidates": {}})")
                                << QStringList{"", "", ""} << QStringList{"12.5||", "||"} << QStringList{};
}

void TestAdminAnswers::settingsAnswer()
{
    QFETCH(QJsonValue, answer);
    QFETCH(QStringList, values);
    QFETCH(QStringList, approvers);
    QFETCH(QStringList, candidates);
    const SettingsAnswer decoded = decodeSettingsAnswer(answer);
    // The extra parentheses are needed: the preprocessor would otherwise split the braced list at
    // its commas and hand QCOMPARE too many arguments.
    QCOMPARE((QStringList{decoded.setting("system_name"), decoded.setting("weather_lat"), decoded.setting("currency")}), values);
    QStringList people;
    for (const Person &p : decoded.approvers)
        people << line(p);
    QCOMPARE(people, approvers);
    // The list is reused, so without this the approvers would be counted among the candidates.
    people.clear();
    for (const Person &p : decoded.candidates)
        people << line(p);
    QCOMPARE(people, candidates);
}

void TestAdminAnswers::smallAnswers()
{
    QCOMPARE(decodeSettingsSaved(json(R"({"updated": 3})")).updated, 3);
    QCOMPARE(decodeSettingsSaved(json(R"({"updated": "2"})")).updated, 2);
    QCOMPARE(decodeSettingsSaved(json("{}")).updated, 0);
    QCOMPARE(decodeSettingsSaved(json(R"({"updated": null})")).updated, 0);
    // A null warning must become an empty text, while the note beside it is kept. QCOMPARE treats
    // a null QString and an empty one as equal, so this line checks for "no text" and not for null
    // itself.
    const UserEditResult edit = decodeUserEditResult(json(R"({"warning": null, "note": "Parol yangilandi"})"));
    QCOMPARE(edit.warning, QString());
    QCOMPARE(edit.note, QStringLiteral("Parol yangilandi"));
}

// No application object is created: the decoders work on plain values and need neither an event
// loop nor a display.
QTEST_APPLESS_MAIN(TestAdminAnswers)
#include "test_admin_answers.moc"
