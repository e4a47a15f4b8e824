// The orders area's decoders against odd answers: missing keys, null, wrong types,
// numbers as texts, lists where objects belong. Each reads the rules once, so a page
// never meets a raw answer.

#include "screens/orders/approvals.h"
#include "screens/orders/orders_answers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Qt Test keeps column values by metatype, so each optional used as a column type is declared
// here, at global scope and before its first use.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// "[1, 2]" is parsed as {"v":[1, 2]} and comes back as the list. Text that isn't valid JSON raises
// no error: the document is empty and the result is an undefined value, so a typo in a row quietly
// turns it into a missing answer.
QJsonValue json(const char *text)
{
    // Wrapped, so that a bare value (null, a list, a number) parses too.
    const QByteArray whole = QByteArray(R"({"v":)") + text + "}";
    return QJsonDocument::fromJson(whole).object().value("v");
}

} // namespace

// Each test pairs with the _data slot of the same name and runs once per row. Values are streamed
// in the order of the addColumn() calls and must have exactly the column's type, hence the
// qint64(0) and std::optional<int>() spelled out in the rows. QTEST looks the expected value up by
// column name and leaves the function at the first mismatch, so later fields of that row go
// unchecked.
class TestOrdersAnswers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void orderRow_data();
    void orderRow();
    void orderInfo_data();
    void orderInfo();
    void orderFile_data();
    void orderFile();
    void detailKeepsOnlyObjects_data();
    void detailKeepsOnlyObjects();
    void createdOrder_data();
    void createdOrder();
    void service_data();
    void service();
    void doctorAndWage_data();
    void doctorAndWage();
    void approval_data();
    void approval();
    void decisionMessages_data();
    void decisionMessages();
    void catalogues_data();
    void catalogues();
};

void TestOrdersAnswers::orderRow_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<std::optional<int>>("id");
    QTest::addColumn<QString>("orderNo");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("haystack");
    // The search text joins number, patient, service and implant system in lower case with this
    // separator. Empty fields keep their separators, so there are three in every row; the status
    // is not part of it.
    const QString gap = QString(kOrderFieldGap);
    QTest::newRow("whole") << json(R"({"id": 7, "order_no": "Z-7", "patient_name": "Ali", "service_name": "Shablon",
                                       "implant_system": "Osstem", "status": "yangi"})")
                           << std::optional<int>(7) << "Z-7" << "yangi"
                           << "z-7" + gap + "ali" + gap + "shablon" + gap + "osstem";
    // An order id must be a real number here, so "7" gives no id; decodeServiceRow() does accept
    // digits as text.
    QTest::newRow("id as text") << json(R"({"id": "7", "order_no": "Z-7"})") << std::optional<int>() << "Z-7" << ""
                                << "z-7" + gap + gap + gap;
    QTest::newRow("id fraction") << json(R"({"id": 7.5})") << std::optional<int>() << "" << "" << gap + gap + gap;
    // 1e12 does not fit a 32-bit int, whose limit is 2147483647, and has to give no id instead of
    // a cut-off one.
    QTest::newRow("id too big") << json(R"({"id": 1e12})") << std::optional<int>() << "" << "" << gap + gap + gap;
    QTest::newRow("nulls") << json(R"({"id": null, "order_no": null, "status": null})") << std::optional<int>() << ""
                           << "" << gap + gap + gap;
    QTest::newRow("number as order number") << json(R"({"order_no": 1025})") << std::optional<int>() << "1025" << ""
                                            << "1025" + gap + gap + gap;
    QTest::newRow("list in place of the row") << json("[1, 2]") << std::optional<int>() << "" << "" << gap + gap + gap;
}

void TestOrdersAnswers::orderRow()
{
    QFETCH(QJsonValue, answer);
    const OrderRow row = decodeOrderRow(answer);
    QTEST(row.id, "id");
    QTEST(row.orderNo, "orderNo");
    QTEST(row.status, "status");
    QTEST(row.haystack, "haystack");
}

void TestOrdersAnswers::orderInfo_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<std::optional<double>>("price");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("operation");
    QTest::newRow("price number") << json(R"({"price": 350000, "izoh": "tez"})") << std::optional<double>(350000) << "tez" << "";
    QTest::newRow("price text") << json(R"({"price": "1500"})") << std::optional<double>(1500) << "" << "";
    QTest::newRow("price zero") << json(R"({"price": 0})") << std::optional<double>(0) << "" << "";
    QTest::newRow("price null") << json(R"({"price": null})") << std::optional<double>() << "" << "";
    QTest::newRow("price missing") << json("{}") << std::optional<double>() << "" << "";
    // A text that is no number still counts as a price and reads as 0, while null or a missing key
    // leaves the optional empty. Only the latter two mean that there is no price.
    QTest::newRow("price nonsense") << json(R"({"price": "kelishilgan"})") << std::optional<double>(0) << "" << "";
    QTest::newRow("note as number") << json(R"({"izoh": 12, "operation_dt": "2026-03-05 09:00"})") << std::optional<double>()
                                    << "12" << "2026-03-05 09:00";
    QTest::newRow("not an object") << json(R"("Z-1")") << std::optional<double>() << "" << "";
}

void TestOrdersAnswers::orderInfo()
{
    QFETCH(QJsonValue, answer);
    const OrderInfo info = decodeOrderInfo(answer);
    QTEST(info.price, "price");
    QTEST(info.note, "note");
    QTEST(info.operation, "operation");
}

void TestOrdersAnswers::orderFile_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("knownSize");
    QTest::newRow("whole") << json(R"({"id": "f1", "orig_name": "KT.zip", "size_bytes": 1572864, "kind": "dicom"})") << "f1"
                           << "KT.zip" << qint64(1572864) << qint64(1572864);
    // size and facts.size come from the same key but differ when it can't be used: size falls back
    // to 0, facts.size to -1.
    QTest::newRow("numeric id") << json(R"({"id": 42})") << "42" << "" << qint64(0) << qint64(-1);
    QTest::newRow("size as text") << json(R"({"size_bytes": "2048"})") << "" << "" << qint64(2048) << qint64(2048);
    // 1e20 is beyond qint64, which ends near 9.2e18, so it is dropped as if absent; a plain cast
    // would be undefined. The negative size in the next row is dropped the same way.
    QTest::newRow("size out of range") << json(R"({"size_bytes": 1e20})") << "" << "" << qint64(0) << qint64(-1);
    QTest::newRow("negative size") << json(R"({"size_bytes": -5})") << "" << "" << qint64(0) << qint64(-1);
    QTest::newRow("nulls") << json(R"({"id": null, "orig_name": null, "size_bytes": null})") << "" << "" << qint64(0)
                           << qint64(-1);
}

void TestOrdersAnswers::orderFile()
{
    QFETCH(QJsonValue, answer);
    const OrderFile file = decodeOrderFile(answer);
    QTEST(file.id, "id");
    QTEST(file.name, "name");
    QTEST(file.size, "size");
    QTEST(file.facts.size, "knownSize");
}

void TestOrdersAnswers::detailKeepsOnlyObjects_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("orderNo");
    QTest::addColumn<bool>("hasActions");
    QTest::addColumn<QStringList>("granted");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("telegramFiles");
    // Of the four entries in files two are objects and stay; "b" and null are dropped without
    // spoiling the rest. mine_print is 1, not true, so it is not granted.
    QTest::newRow("whole") << json(R"({"order": {"order_no": "Z-1"}, "actions": {"can_take_design": true, "mine_print": 1},
                                       "files": [{"id": "a"}, "b", null, {"id": "c"}], "tg_files": [{"kind": "dicom"}]})")
                           << "Z-1" << true << QStringList{"can_take_design"} << 2 << 1;
    QTest::newRow("empty") << json("{}") << "" << false << QStringList{} << 0 << 0;
    QTest::newRow("actions a list") << json(R"({"actions": ["can_take_design"]})") << "" << false << QStringList{} << 0 << 0;
    QTest::newRow("files an object") << json(R"({"files": {"id": "a"}, "tg_files": "x"})") << "" << false << QStringList{}
                                     << 0 << 0;
    // An empty actions object counts as present with nothing granted, whereas a list in its place
    // counts as no actions at all.
    QTest::newRow("order a list") << json(R"({"order": [1], "actions": {}})") << "" << true << QStringList{} << 0 << 0;
    // A flag grants an action only as the JSON value true; the text "true" does not.
    QTest::newRow("flag as text") << json(R"({"actions": {"can_send_pdf": "true", "can_take_print": true}})") << "" << true
                                  << QStringList{"can_take_print"} << 0 << 0;
}

void TestOrdersAnswers::detailKeepsOnlyObjects()
{
    QFETCH(QJsonValue, answer);
    QFETCH(QStringList, granted);
    const OrderDetail detail = decodeOrderDetail(answer);
    QTEST(detail.order.orderNo, "orderNo");
    QTEST(detail.actions.has_value(), "hasActions");
    // The set is looked at only when actions exist, so for other rows the granted column has no
    // effect. Being a set, it does not depend on the order of the flags.
    if (detail.actions)
        QCOMPARE(detail.actions->granted, QSet<QString>(granted.begin(), granted.end()));
    QTEST(int(detail.files.size()), "files");
    QTEST(int(detail.telegramFiles.size()), "telegramFiles");
}

void TestOrdersAnswers::createdOrder_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("orderNo");
    QTest::addColumn<qint64>("attached");
    QTest::addColumn<bool>("sent");
    QTest::newRow("whole") << json(R"({"order_no": "Z-1025", "attached_files": 2, "tg_sent": true})") << "Z-1025" << qint64(2)
                           << true;
    // As with the action flags, 1 is not true, so sentToGroup stays false.
    QTest::newRow("sent as 1") << json(R"({"order_no": "Z-1", "tg_sent": 1})") << "Z-1" << qint64(0) << false;
    // Counts are read from text too, so "3" gives 3, but a negative one falls to 0.
    QTest::newRow("count as text") << json(R"({"attached_files": "3"})") << "" << qint64(3) << false;
    QTest::newRow("count negative") << json(R"({"attached_files": -1})") << "" << qint64(0) << false;
    QTest::newRow("null") << json("null") << "" << qint64(0) << false;
}

void TestOrdersAnswers::createdOrder()
{
    QFETCH(QJsonValue, answer);
    const CreatedOrder created = decodeCreatedOrder(answer);
    QTEST(created.orderNo, "orderNo");
    QTEST(created.attachedFiles, "attached");
    QTEST(created.sentToGroup, "sent");
}

void TestOrdersAnswers::service_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<std::optional<qint64>>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("category");
    QTest::newRow("whole") << json(R"({"id": 3, "nomi": "SLA", "narx": 150000, "kategoriya": "Pechat"})")
                           << std::optional<qint64>(3) << "SLA" << 150000.0 << "Pechat";
    // Here digits in a text are accepted for the id and the price alike: "12" gives 12 and "25000"
    // gives 25000.
    QTest::newRow("id text of digits") << json(R"({"id": "12", "narx": "25000"})") << std::optional<qint64>(12) << "" << 25000.0
                                       << "";
    QTest::newRow("id fraction") << json(R"({"id": 1.5})") << std::optional<qint64>() << "" << 0.0 << "";
    // The price is a plain double, so an unreadable price can't be told from 0; decodeOrderInfo()
    // uses an optional to keep null and missing prices apart.
    QTest::newRow("price nonsense") << json(R"({"narx": "kelishilgan", "nomi": null})") << std::optional<qint64>() << "" << 0.0
                                    << "";
    QTest::newRow("price a list") << json(R"({"narx": [1, 2], "kategoriya": 5})") << std::optional<qint64>() << "" << 0.0
                                  << "5";
}

void TestOrdersAnswers::service()
{
    QFETCH(QJsonValue, answer);
    const ServiceRow service = decodeServiceRow(answer);
    QTEST(service.id, "id");
    QTEST(service.name, "name");
    QTEST(service.price, "price");
    QTEST(service.category, "category");
}

// Each answer goes through two decoders, so one row carries keys of both a doctor and a photo
// answer.
void TestOrdersAnswers::doctorAndWage_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<double>("wage");
    QTest::newRow("whole") << json(R"({"ism": "Aziz", "telefon": "998901112233", "wage": 5000})") << "Aziz" << "998901112233"
                           << 5000.0;
    // The telephone is larger than 32 bits can hold and must come out digit by digit, with no
    // exponent or rounding.
    QTest::newRow("phone as number") << json(R"({"ism": "Aziz", "telefon": 998901112233})") << "Aziz" << "998901112233" << 0.0;
    // The wage has to be a real number: the text "5000" gives 0, unlike the service prices, which
    // are read from texts.
    QTest::newRow("no phone, wage text") << json(R"({"ism": "Aziz", "telefon": null, "wage": "5000"})") << "Aziz" << ""
                                         << 0.0;
    QTest::newRow("list") << json("[]") << "" << "" << 0.0;
}

void TestOrdersAnswers::doctorAndWage()
{
    QFETCH(QJsonValue, answer);
    const DoctorChoice doctor = decodeDoctorChoice(answer);
    QTEST(doctor.name, "name");
    QTEST(doctor.phone, "phone");
    QTEST(decodePrintPhotoAnswer(answer).wage, "wage");
}

void TestOrdersAnswers::catalogues_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QStringList>("implants");
    QTest::addColumn<QStringList>("kits");
    QTest::addColumn<QStringList>("implantNames");
    QTest::addColumn<bool>("bothLists");
    // implantSystems takes objects with a nomi and bare texts; implantSystemNames takes the
    // objects alone, so Straumann is in the first list and not in the second. The number 42
    // becomes "42", while {"id": 3} and null have no name and fall out.
    QTest::newRow("objects and texts")
        << json(R"({"implant_systems": [{"id": 1, "nomi": "Osstem"}, "Straumann", {"id": 3}, {"nomi": 42}, null],
                    "surgical_kits": [{"nomi": "Neo"}]})")
        << QStringList{"Osstem", "Straumann", "42"} << QStringList{"Neo"} << QStringList{"Osstem", "42"} << true;
    // One key without a list is enough to make bothLists false, though the list that did arrive is
    // still used.
    QTest::newRow("one list missing") << json(R"({"implant_systems": ["A"]})") << QStringList{"A"} << QStringList{}
                                      << QStringList{} << false;
    QTest::newRow("lists as objects") << json(R"({"implant_systems": {"nomi": "A"}, "surgical_kits": "Neo"})") << QStringList{}
                                      << QStringList{} << QStringList{} << false;
    QTest::newRow("null") << json("null") << QStringList{} << QStringList{} << QStringList{} << false;
}

void TestOrdersAnswers::catalogues()
{
    QFETCH(QJsonValue, answer);
    const Catalogues catalogues = decodeCatalogues(answer);
    QTEST(catalogues.implantSystems, "implants");
    QTEST(catalogues.surgicalKits, "kits");
    QTEST(catalogues.implantSystemNames, "implantNames");
    QTEST(catalogues.bothLists, "bothLists");
}

void TestOrdersAnswers::approval_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<qint64>("revision");
    QTest::addColumn<QString>("doctorLine");
    QTest::addColumn<QStringList>("proposalLines");
    // The doctor's name wins over the telephone. Prices are grouped by thousands, 1500000 as "1
    // 500 000", from a number or a text, and an empty izoh leaves out the brackets.
    QTest::newRow("everything")
        << QByteArray(R"({"id":7,"pdf_rev":3,"doctor_name":"Dr. A","doktor_tel":"998","implant_count":2,)"
                      R"("proposals":[{"service_name":"Shablon","narx":1500000,"izoh":"BLT"},{"service_name":"To'liq","narx":"900000","izoh":""}]})")
        << qint64(3) << "Doktor: Dr. A · 2 implant"
        << QStringList{"• Shablon — 1 500 000 so'm (BLT)", "• To'liq — 900 000 so'm"};
    // Without pdf_rev the revision is 1, not 0. Without implant_count the part after the dot
    // disappears, and a proposal without narx is shown at 0.
    QTest::newRow("no revision, the telephone for the doctor")
        << QByteArray(R"({"id":7,"doktor_tel":"998901112233","proposals":[{"service_name":"S"}]})") << qint64(1)
        << "Doktor: 998901112233" << QStringList{"• S — 0 so'm"};
    QTest::newRow("nobody named, proposals not a list")
        << QByteArray(R"({"id":7,"pdf_rev":null,"proposals":{"a":1}})") << qint64(1) << "Doktor: " << QStringList{};
    QTest::newRow("revision as text, fractional implants")
        << QByteArray(R"({"pdf_rev":"2","doctor_name":"B","implant_count":1.5})") << qint64(2) << "Doktor: B · 1.5 implant"
        << QStringList{};
}

void TestOrdersAnswers::approval()
{
    QFETCH(QByteArray, entry);
    const ApprovalRow row = decodeApprovalRow(JsonRow(QJsonDocument::fromJson(entry).object()));
    QTEST(row.revision, "revision");
    QTEST(approvalDoctorLine(row), "doctorLine");
    QStringList lines;
    for (const ApprovalProposal &p : row.proposals)
        lines << approvalProposalLine(p);
    QTEST(lines, "proposalLines");
}

void TestOrdersAnswers::decisionMessages_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("approved");
    QTest::addColumn<QString>("rejected");
    QTest::newRow("told") << QByteArray(R"({"doctor_notified":true,"worker_notified":true})")
                          << "Tasdiqlandi — doktorga yuborildi" << "Rad qilindi — ishchiga xabar ketdi";
    // The warning replaces the approval text even though the doctor was notified, but it doesn't
    // touch the rejection. With no worker_notified the rejection stays short.
    QTest::newRow("a warning wins") << QByteArray(R"({"doctor_notified":true,"warning":"Telegram yo'q"})") << "Telegram yo'q"
                                    << "Rad qilindi";
    // An empty warning counts as none. The text "true" and the number 1 are not true, so both
    // messages take the short form.
    QTest::newRow("empty warning, flags as text") << QByteArray(R"({"doctor_notified":"true","warning":"","worker_notified":1})")
                                                  << "Tasdiqlandi" << "Rad qilindi";
}

void TestOrdersAnswers::decisionMessages()
{
    QFETCH(QByteArray, answer);
    const JsonRow row(QJsonDocument::fromJson(answer).object());
    QTEST(approvedMessage(row), "approved");
    QTEST(rejectedMessage(row), "rejected");
}

// The class has Q_OBJECT in a .cpp, so its moc output is included right after this, or the link
// would fail for want of its meta object.
QTEST_MAIN(TestOrdersAnswers)
#include "test_orders_answers.moc"
