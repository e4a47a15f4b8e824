// The pure rules behind the new-order form and the proposals page: file kinds, prices,
// the operation's date and time, validation and the exact request bodies.

#include "screens/orders/new_order.h"
#include "screens/orders/order_draft.h"
#include "screens/orders/proposals.h"
#include "test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using Form = NewOrderForm;

// Calls the form and proposal functions directly, with no page opened, and compares the returned
// text, value or JSON bytes with fixed results. Many tests come in pairs: a _data function fills a
// table, and its partner fetches one row at a time and checks it. Forms for the tables are built
// by copying a simpler form and changing a few fields, so a row differs from its neighbour in
// little. The form and optional types are declared to Qt's type system so that they can travel as
// table columns. Request bodies are compared as bytes, which makes key order part of the check.
Q_DECLARE_METATYPE(NewOrderForm)
Q_DECLARE_METATYPE(std::optional<QDate>)
Q_DECLARE_METATYPE(std::optional<QTime>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestNewOrderRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { testenv::init(); }

    // QtTest finds a table by name: a slot called x_data fills the rows for the slot x, which then
    // runs once per row. Renaming one without the other leaves the test with no rows to fetch.
    void keptFormSendsTheSameOrder_data();
    void keptFormSendsTheSameOrder();
    void damagedKeptForm();
    void kindByName_data();
    void kindByName();
    void priceText_data();
    void priceText();
    void operationDateAndTime_data();
    void operationDateAndTime();
    void dateButtonReadsWithoutLeadingZeros();
    void validationStopsAtTheFirstProblem_data();
    void validationStopsAtTheFirstProblem();
    void orderBody_data();
    void orderBody();
    void catalogueReadsOnlyNames();
    void printServicesByExactCategory();

    void countsAreWholeNumbersOrZero_data();
    void countsAreWholeNumbersOrZero();
    void draftSubtitleListsCountsAboveZeroThenNote();
    void proposalItemKeepsKeyOrderAndZeros();
    void serviceChoiceShowsWholeUngroupedPrice_data();
    void serviceChoiceShowsWholeUngroupedPrice();
};

// Only the ending decides the kind, and case does not matter. In "guide.stl.bak" the ending is
// .bak, so the .stl before it counts for nothing. The dot is part of the match: ".zip" alone is
// enough for "dicom", while "stl" without a dot is "other". Names shorter than an ending, down to
// the empty one, must give "other" too.
void TestNewOrderRules::kindByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::newRow("zip") << "scan.zip" << "dicom";
    QTest::newRow("ZIP in capitals") << "SCAN.ZIP" << "dicom";
    QTest::newRow("rar") << "ct.Rar" << "dicom";
    QTest::newRow("stl") << "guide.stl" << "stl";
    QTest::newRow("PLY in capitals") << "JAW.PLY" << "stl";
    QTest::newRow("obj") << "model.obj" << "stl";
    QTest::newRow("stl then another extension") << "guide.stl.bak" << "other";
    QTest::newRow("no extension") << "README" << "other";
    QTest::newRow("shorter than four letters") << "stl" << "other";
    QTest::newRow("two letters") << "ab" << "other";
    QTest::newRow("just the extension") << ".zip" << "dicom";
    QTest::newRow("empty") << "" << "other";
    QTest::newRow("pdf") << "plan.pdf" << "other";
}

void TestNewOrderRules::kindByName()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QCOMPARE(kindOf(name), kind);
}

// A price may arrive as a number or as text holding one. Anything that gives no number is shown as
// 0 and not as an error. Rounding comes before the digits are grouped, so 999.5 becomes 1000 and
// then "1 000".
void TestNewOrderRules::priceText_data()
{
    QTest::addColumn<QJsonValue>("narx");
    QTest::addColumn<QString>("text");
    QTest::newRow("number") << QJsonValue(1500000) << "1 500 000 so'm";
    QTest::newRow("text holding a number") << QJsonValue("1500000") << "1 500 000 so'm";
    QTest::newRow("text with spaces around") << QJsonValue(" 250000 ") << "250 000 so'm";
    QTest::newRow("fraction rounds") << QJsonValue(999.5) << "1 000 so'm";
    QTest::newRow("text without a number") << QJsonValue("kelishilgan") << "0 so'm";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "0 so'm";
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "0 so'm";
    QTest::newRow("list") << QJsonValue(QJsonArray{1, 2}) << "0 so'm";
    QTest::newRow("true") << QJsonValue(true) << "0 so'm";
    QTest::newRow("zero") << QJsonValue(0) << "0 so'm";
}

void TestNewOrderRules::priceText()
{
    QFETCH(QJsonValue, narx);
    QFETCH(QString, text);
    // Putting an Undefined value into a QJsonObject leaves the key out, so the "missing" row
    // really tests an object without "narx", while the "null" row keeps the key. The row goes
    // through the decoder first, so decoding and printing are checked together.
    const ServiceRow service = decodeServiceRow(QJsonObject{{"nomi", "SLA"}, {"narx", narx}});
    QCOMPARE(printServiceText(service), QStringLiteral("SLA — ") + text);
}

// The date decides whether there is anything to send. With a date and no time, 09:00 is filled in;
// with a time and no date the result is empty, because a time alone names no moment.
void TestNewOrderRules::operationDateAndTime_data()
{
    QTest::addColumn<std::optional<QDate>>("date");
    QTest::addColumn<std::optional<QTime>>("time");
    QTest::addColumn<std::optional<QString>>("sent");
    using D = std::optional<QDate>;
    using T = std::optional<QTime>;
    using S = std::optional<QString>;
    QTest::newRow("date and time") << D(QDate(2026, 3, 5)) << T(QTime(14, 5)) << S("2026-03-05 14:05");
    QTest::newRow("date without time") << D(QDate(2026, 3, 5)) << T() << S("2026-03-05 09:00");
    QTest::newRow("time without date") << D() << T(QTime(14, 5)) << S();
    QTest::newRow("neither") << D() << T() << S();
    // Midnight is a chosen time and must not be mistaken for a missing one, or 00:00 would turn
    // into the 09:00 default.
    QTest::newRow("midnight") << D(QDate(2026, 12, 31)) << T(QTime(0, 0)) << S("2026-12-31 00:00");
    // The year is padded to four digits, so 987 is sent as "0987" and the text keeps its fixed
    // width.
    QTest::newRow("small year padded") << D(QDate(987, 1, 2)) << T(QTime(7, 3)) << S("0987-01-02 07:03");
}

void TestNewOrderRules::operationDateAndTime()
{
    QFETCH(std::optional<QDate>, date);
    QFETCH(std::optional<QTime>, time);
    QFETCH(std::optional<QString>, sent);
    QCOMPARE(operationDt(date, time), sent);
}

void TestNewOrderRules::dateButtonReadsWithoutLeadingZeros()
{
    // The button's text is for reading and differs from the sent form: 5 March 2026 is "5.3.2026"
    // here but "2026-03-05" in the request. Without a date the button shows its label instead.
    QCOMPARE(dateButtonText(QDate(2026, 3, 5)), QStringLiteral("5.3.2026"));
    QCOMPARE(dateButtonText(QDate(2026, 12, 31)), QStringLiteral("31.12.2026"));
    QCOMPARE(dateButtonText(std::nullopt), QStringLiteral("Operatsiya sanasi"));
}

// The problems are looked for in a fixed order: name, then files, then print service. Only the
// first one found is reported, and an empty text means the form may be sent. A full order needs
// just a name; the file and the service are asked for in print-only mode.
void TestNewOrderRules::validationStopsAtTheFirstProblem_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("error");
    Form full;
    full.patientName = "Ali";
    Form nameless = full;
    // Spaces do not count as a name: the name is judged after trimming, just as it is trimmed in
    // the request body.
    nameless.patientName = "   ";
    Form print = full;
    print.printOnly = true;
    Form printNameless = print;
    printNameless.patientName = "";
    Form printWithService = print;
    printWithService.printService = "SLA pechat";

    QTest::newRow("full with only a name") << full << 0 << "";
    QTest::newRow("name of spaces") << nameless << 2 << "Bemor ismini kiriting";
    QTest::newRow("print only: name comes first") << printNameless << 0 << "Bemor ismini kiriting";
    // Both the file and the service are missing here, and the file is the one reported. The next
    // row has two files, so the check moves on to the service.
    QTest::newRow("print only with neither file nor service") << print << 0
                                                              << "Faqat-pechat uchun tayyor STL fayl kerak";
    QTest::newRow("print only with files, no service") << print << 2 << "Pechat xizmatini tanlang";
    QTest::newRow("print only with a service, no file") << printWithService << 0
                                                        << "Faqat-pechat uchun tayyor STL fayl kerak";
    QTest::newRow("print only complete") << printWithService << 1 << "";
}

void TestNewOrderRules::validationStopsAtTheFirstProblem()
{
    QFETCH(Form, form);
    QFETCH(int, files);
    QFETCH(QString, error);
    QCOMPARE(validateNewOrder(form, files), error);
}

// The expected texts fix which keys are sent and in what order. QJsonObject sorts its keys, so an
// order such as patient_name before implant_system could not come from printing one; a change to
// how the body is built must keep this order.
void TestNewOrderRules::orderBody_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QStringList>("uploads");
    // QtTest stores a bare literal as a QString, which would not fit this column, so the rows wrap
    // their JSON in QByteArray.
    QTest::addColumn<QByteArray>("json");

    Form minimal;
    minimal.patientName = "  Ali Valiyev ";
    // Fields left unset have no key at all, but upload_ids is sent even when empty, as [].
    QTest::newRow("full, only a name") << minimal << QStringList()
                                       << QByteArray(R"({"patient_name":"Ali Valiyev","upload_ids":[]})");

    Form everything = minimal;
    everything.implantSystem = "Straumann";
    everything.surgicalKit = "Nobel kit";
    everything.printService = "SLA pechat"; // chosen in the other mode: stays out
    everything.date = QDate(2026, 3, 5);
    everything.time = QTime(14, 5);
    everything.note = "  chap tomon \n";
    QTest::newRow("full, everything")
        << everything << QStringList{"up-1", "up-2"}
        << QByteArray(R"({"patient_name":"Ali Valiyev","implant_system":"Straumann","surgical_kit":"Nobel kit",)"
                      R"("operation_dt":"2026-03-05 14:05","izoh":"chap tomon","upload_ids":["up-1","up-2"]})");

    // A time without a date and a note of spaces both count as nothing, so the body equals that of
    // the form with only a name.
    Form timeOnly = minimal;
    timeOnly.time = QTime(14, 5);
    timeOnly.note = "   ";
    QTest::newRow("time without date, blank note")
        << timeOnly << QStringList() << QByteArray(R"({"patient_name":"Ali Valiyev","upload_ids":[]})");

    // The copy still holds an implant system and a surgical kit, and print-only mode must leave
    // both out, just as the full order leaves out the print service. With the time reset, the kept
    // date is sent with 09:00.
    Form print = everything;
    print.printOnly = true;
    print.time.reset();
    QTest::newRow("print only")
        << print << QStringList{"up-9"}
        << QByteArray(R"({"patient_name":"Ali Valiyev","operation_dt":"2026-03-05 09:00","izoh":"chap tomon",)"
                      R"("upload_ids":["up-9"],"print_only":true,"service_name":"SLA pechat"})");
}

void TestNewOrderRules::orderBody()
{
    QFETCH(Form, form);
    QFETCH(QStringList, uploads);
    QFETCH(QByteArray, json);
    QCOMPARE(newOrderBody(form, uploads).toJson(), json);
}

void TestNewOrderRules::catalogueReadsOnlyNames()
{
    // A number as a name is turned into text, so 42 becomes "42". A null name, a missing name and
    // a null entry are skipped. The bare "Osstem" depends on the second argument: with true it is
    // skipped, and without it the text is taken as a name.
    const QJsonArray entries{QJsonObject{{"nomi", "Straumann"}, {"id", 3}},
                             QJsonObject{{"nomi", 42}},
                             QJsonObject{{"nomi", QJsonValue::Null}},
                             "Osstem",
                             QJsonValue::Null,
                             QJsonObject{}};
    QCOMPARE(decodeCatalogueNames(entries, true), (QStringList{"Straumann", "42"}));
    QVERIFY(decodeCatalogueNames(QJsonArray{}, true).isEmpty());
    // The technical order takes a plain text as its own name.
    QCOMPARE(decodeCatalogueNames(entries), (QStringList{"Straumann", "42", "Osstem"}));
}

void TestNewOrderRules::printServicesByExactCategory()
{
    // The category must be exactly "Pechat". The lower-case "pechat", a missing category and a
    // null one do not match, and neither does a bare text that happens to read "Pechat", since it
    // is no object with a category.
    const QJsonArray services{QJsonObject{{"nomi", "SLA"}, {"kategoriya", "Pechat"}},
                              QJsonObject{{"nomi", "Dizayn"}, {"kategoriya", "Loyiha"}},
                              QJsonObject{{"nomi", "kichik"}, {"kategoriya", "pechat"}},
                              QJsonObject{{"nomi", "bo'sh"}},
                              QJsonObject{{"nomi", "null"}, {"kategoriya", QJsonValue::Null}},
                              "Pechat",
                              QJsonValue::Null};
    const QList<ServiceRow> print = printServices(decodeList(services, decodeServiceRow));
    QCOMPARE(print.size(), 1);
    QCOMPARE(print.at(0).name, QStringLiteral("SLA"));
}

// Spaces around the digits are allowed, but what remains must be one whole number. "2ta" gives 0
// and not 2, and "2.5" is not cut to 2.
void TestNewOrderRules::countsAreWholeNumbersOrZero_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("digits") << "3" << 3;
    QTest::newRow("spaces around") << " 12 " << 12;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letters") << "uch" << 0;
    QTest::newRow("fraction") << "2.5" << 0;
    QTest::newRow("digits then letters") << "2ta" << 0;
    // 99999999999 does not fit an int, whose largest value is 2147483647 on Qt's platforms. The
    // result is 0, not a cut-off or wrapped number.
    QTest::newRow("too large") << "99999999999" << 0;
}

void TestNewOrderRules::countsAreWholeNumbersOrZero()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QCOMPARE(countFrom(text), count);
}

void TestNewOrderRules::draftSubtitleListsCountsAboveZeroThenNote()
{
    // The five counts stand in the order pin, vtulka, vint, sverlo, vintovod, so {2, 0, 4, 0, 1}
    // names the first, third and fifth. A count of zero or below is skipped, and an empty note
    // adds no trailing separator.
    QCOMPARE(draftSubtitle({2, 0, 4, 0, 1}, "tez"), QStringLiteral("pin ×2 · vint ×4 · vintovod ×1 · tez"));
    QCOMPARE(draftSubtitle({0, 0, 0, 0, 0}, ""), QString());
    QCOMPARE(draftSubtitle({0, 0, 0, 0, 0}, "faqat izoh"), QStringLiteral("faqat izoh"));
    QCOMPARE(draftSubtitle({0, -1, 0, 0, 3}, ""), QStringLiteral("vintovod ×3"));
}

void TestNewOrderRules::proposalItemKeepsKeyOrderAndZeros()
{
    // Unlike the subtitle, the request keeps counts of zero, so the five keys are there even when
    // nothing was entered. The note is different: when empty, its key is left out.
    QCOMPARE(proposalItem(7, {0, 0, 0, 0, 0}, "").toJson(),
             QByteArray(R"({"xizmat_id":7,"pin":0,"vtulka":0,"vint":0,"sverlo":0,"vintovod":0})"));
    QCOMPARE(proposalItem(12, {1, 2, 3, 4, 5}, "tez").toJson(),
             QByteArray(R"({"xizmat_id":12,"pin":1,"vtulka":2,"vint":3,"sverlo":4,"vintovod":5,"izoh":"tez"})"));
}

// The same decoded price is shown here without grouping: 1500000 stays "1500000", where the print
// service text has "1 500 000". Fractions round to a whole number, so 99.5 becomes 100. An empty
// object still gives a line, with no name and a price of 0.
void TestNewOrderRules::serviceChoiceShowsWholeUngroupedPrice_data()
{
    QTest::addColumn<QJsonObject>("service");
    QTest::addColumn<QString>("text");
    QTest::newRow("number") << QJsonObject{{"nomi", "Shablon"}, {"narx", 1500000}} << "Shablon — 1500000 so'm";
    QTest::newRow("fraction") << QJsonObject{{"nomi", "Shablon"}, {"narx", 99.5}} << "Shablon — 100 so'm";
    QTest::newRow("text") << QJsonObject{{"nomi", "Pin"}, {"narx", "25000"}} << "Pin — 25000 so'm";
    QTest::newRow("missing price and name") << QJsonObject{} << " — 0 so'm";
}

void TestNewOrderRules::serviceChoiceShowsWholeUngroupedPrice()
{
    QFETCH(QJsonObject, service);
    QFETCH(QString, text);
    QCOMPARE(serviceChoiceText(decodeServiceRow(service)), text);
}

void TestNewOrderRules::keptFormSendsTheSameOrder_data()
{
    QTest::addColumn<Form>("form");
    Form minimal;
    minimal.patientName = "Aliyev";
    Form full;
    full.patientName = "  Karimova O'g'iloy ";
    full.note = "birinchi qator\nikkinchi";
    full.implantSystem = "Osstem";
    full.surgicalKit = "Neo";
    full.date = QDate(2026, 3, 5);
    full.time = QTime(14, 5);
    Form print;
    print.printOnly = true;
    print.patientName = "Bemor";
    print.printService = "Pechat: shablon";
    print.date = QDate(2026, 12, 31);
    QTest::newRow("name only") << minimal;
    QTest::newRow("everything") << full;
    QTest::newRow("print only") << print;
}

void TestNewOrderRules::keptFormSendsTheSameOrder()
{
    QFETCH(Form, form);
    // The form is turned into JSON text and parsed back, so it must survive as text and not just
    // as an object in memory. The line break inside the note of the "everything" row tests the
    // escaping on the way.
    const QJsonObject kept = QJsonDocument::fromJson(QJsonDocument(newOrderFormJson(form)).toJson()).object();
    const std::optional<Form> back = newOrderFormFrom(kept);
    QVERIFY(back);
    const QStringList ids{"up-1", "up-2"};
    // The two request bodies are compared, not the two forms, because what matters is that the
    // restored form sends the same order. The print-only row has no time, so both sides must fill
    // in 09:00.
    QCOMPARE(newOrderBody(*back, ids).toJson(), newOrderBody(form, ids).toJson());
}

void TestNewOrderRules::damagedKeptForm()
{
    // The patient's name decides whether a kept form can be read: without it, or with a number in
    // its place, there is no form at all.
    QVERIFY(!newOrderFormFrom({}));
    QVERIFY(!newOrderFormFrom({{"patient_name", 7}}));
    // A part that cannot be read is left out, not guessed.
    const auto odd = newOrderFormFrom({{"patient_name", "A"}, {"date", "31.02.2026"}, {"time", "25:00"}, {"surgical_kit", 3}});
    QVERIFY(odd);
    QVERIFY(!odd->date && !odd->time && !odd->surgicalKit);

    OrderDraft draft;
    draft.files = {{"/a.zip", "dicom", "up-1"}, {"/b.stl", "stl", ""}};
    // One file without an upload id is enough to give no list, so an order cannot go out with part
    // of its files. Once the second file has its id, the ids come back in the order of the files.
    QVERIFY(!draftUploadIds(draft));
    draft.files[1].uploadId = "up-2";
    QCOMPARE(draftUploadIds(draft), std::optional<QStringList>({"up-1", "up-2"}));
}

// QTEST_MAIN supplies main(). The .moc include after it is needed because the Q_OBJECT class is
// declared in a .cpp file, so its generated code has to be compiled here.
QTEST_MAIN(TestNewOrderRules)
#include "test_new_order_rules.moc"
