// The production workflow as the server runs it: orders made by doctors and by
// administrators, each step allowed exactly when its "can_*" flag says so, the design
// review with proposals and PDFs, the print with its photo and wage, notifications.

#include "lab_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

namespace {

// Builds the smallest body these tests pass off as a PDF: a header line, the text inside a PDF
// comment line, and the end marker. It holds no pages or objects. A different text gives different
// bytes, so a downloaded file can be matched to the one sent. Keep line breaks out of the text, or
// it runs out of its comment line.
QByteArray pdfBytes(const char *text)
{
    return QByteArray("%PDF-1.4\n% ") + text + "\n%%EOF\n";
}

// Encodes a real picture in memory, because the photo step looks at the content and refuses bytes
// that are no image. QBuffer writes straight into the byte array and has to be open for writing
// before the image is saved to it.
QByteArray pngBytes()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Turns the expected flag names into a sorted list. String lists compare element by element, so
// the sorting lets a test name its flags in whatever order reads best; the list it is compared
// with has to be sorted too.
QStringList set(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out.append(QString::fromLatin1(n));
    out.sort();
    return out;
}

} // namespace

// QTest runs the private slots in the order they are declared, initTestCase first, and a slot
// ending in _data supplies the rows for the slot of the same name. The tests share one lab, so
// what one test does to an order stays done for the next. The order of the slots therefore
// matters: stepsOutOfTurnAreRefused needs Z-1005 still under review, and
// approvalsNeedAReasonAndHappenOnce approves it.
class TestLabWorkflow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void fullOrderFromDoctorToDispatch();
    void printOnlyOrderGoesStraightToPrint();
    void printOnlyOrderNeedsAPrintService_data();
    void printOnlyOrderNeedsAPrintService();
    void technicalOrderTakesItsPriceFromTheProposal();
    void stepsOutOfTurnAreRefused_data();
    void stepsOutOfTurnAreRefused();
    void approvalsNeedAReasonAndHappenOnce();
    void notificationsAreListedAndMarkedRead();

private:
    HttpAnswer act(qint64 order, const char *step, const QString &token, const QByteArray &body = "{}",
                   const QByteArray &type = "application/json", const QString &query = QString());
    QJsonObject pendingApproval(const QString &orderNo);
    double number(const QString &path, const QString &key, const QString &token);
    // One server for the whole run, not a fresh one for each test. New tests should make their own
    // orders, or measure changes, before relying on amounts or counts that others may have moved.
    LabFixture lab_;
};

void TestLabWorkflow::initTestCase()
{
    // When this check fails, QTest runs none of the test functions, so a lab that did not start
    // shows up as one failure.
    QVERIFY(lab_.ok());
}

// Posts one workflow step and returns the raw answer, leaving the status to the caller. The query
// carries its own question mark: order 7, "design_pdf" and "?name=x.pdf" give
// /orders/7/design_pdf?name=x.pdf. The query goes in with the last arg() call because it may hold
// sequences such as %2F; a further arg() after it would take those for place markers.
HttpAnswer TestLabWorkflow::act(qint64 order, const char *step, const QString &token, const QByteArray &body,
                                const QByteArray &type, const QString &query)
{
    return lab_.http->send("POST", QStringLiteral("/orders/%1/%2%3").arg(order).arg(QLatin1String(step), query), body, type, token);
}

// Looks through the administrator's approvals for the first one with this order number. Without a
// match the object is empty, and an id read from it is 0, so callers that need an approval should
// check for that.
QJsonObject TestLabWorkflow::pendingApproval(const QString &orderNo)
{
    for (const QJsonValue &a : lab_.http->get(QStringLiteral("/approvals"), lab_.token(demo::admin)).json.value(QStringLiteral("approvals")).toArray())
        if (a.toObject().value(QStringLiteral("order_no")).toString() == orderNo)
            return a.toObject();
    return {};
}

// Fetches one number by its dotted key, such as "debt.total". The status is not looked at, and
// anything that is not a number reads as 0.0.
double TestLabWorkflow::number(const QString &path, const QString &key, const QString &token)
{
    return at(lab_.http->get(path, token).json, key).toDouble();
}

// Follows one order through every stage with two workers, one for the design and one for the
// print. The flags are compared as whole sets before and after the steps, so a flag that appears
// too early fails the test just as a missing one does.
void TestLabWorkflow::fullOrderFromDoctorToDispatch()
{
    const QString doctor = lab_.token(demo::doctor);
    const QString designer = lab_.token(demo::worker);
    const QString printer = lab_.token(demo::worker2);
    const QString admin = lab_.token(demo::admin);
    // Both figures are read before the order exists. The later checks compare differences, so they
    // hold whatever the doctor already owed and however many designs were already waiting.
    const double debtBefore = number(QStringLiteral("/dashboard"), QStringLiteral("debt.total"), doctor);
    const double queueBefore = number(QStringLiteral("/dashboard"), QStringLiteral("design_queue"), designer);

    // The doctor uploads a scan, then creates the order that lists it.
    const QByteArray scan = someBytes(150 * 1024, 1);
    // The file is uploaded before there is an order, so it belongs to none yet. The id returned
    // here is what ties it to the order through upload_ids.
    const QString upload = lab_.upload(doctor, scan, QStringLiteral("KT_test.zip"), QStringLiteral("dicom"));
    QVERIFY(!upload.isEmpty());
    // The spaces around the patient name are deliberate: the order must come back with "Sinov
    // Bemor", trimmed. The time 14:05 checks that the zero in the minutes survives the round trip.
    const HttpAnswer created = lab_.http->post(QStringLiteral("/orders"),
                                               {{QStringLiteral("patient_name"), QStringLiteral("  Sinov Bemor ")},
                                                {QStringLiteral("implant_system"), QStringLiteral("Osstem TS III")},
                                                {QStringLiteral("surgical_kit"), QStringLiteral("Osstem OneGuide")},
                                                {QStringLiteral("operation_dt"), QStringLiteral("2030-03-05 14:05")},
                                                {QStringLiteral("izoh"), QStringLiteral("Yuqori jag'")},
                                                {QStringLiteral("upload_ids"), QJsonArray{upload}}},
                                               doctor);
    QCOMPARE(created.status, 200);
    QCOMPARE(created.json.value(QStringLiteral("attached_files")).toInt(), 1);
    const QString orderNo = created.json.value(QStringLiteral("order_no")).toString();
    const qint64 id = lab_.orderId(orderNo);
    QVERIFY(id > 0);
    const QJsonObject detail = lab_.http->get(QStringLiteral("/orders/%1").arg(id), doctor).json;
    QCOMPARE(at(detail, QStringLiteral("order.patient_name")).toString(), QStringLiteral("Sinov Bemor"));
    QCOMPARE(at(detail, QStringLiteral("order.status")).toString(), QStringLiteral("yangi"));
    QCOMPARE(at(detail, QStringLiteral("order.operation_dt")).toString(), QStringLiteral("2030-03-05 14:05"));
    // No service was named in the request, yet the order already has a price, and the doctor's
    // debt grows by that same 1200000 at creation, not at approval.
    QCOMPARE(at(detail, QStringLiteral("order.price")).toDouble(), 1200000.0);
    QCOMPARE(at(detail, QStringLiteral("files.0.id")).toString(), upload);
    QCOMPARE(number(QStringLiteral("/dashboard"), QStringLiteral("debt.total"), doctor), debtBefore + 1200000);
    // An upload is attached once.
    QCOMPARE(lab_.http->post(QStringLiteral("/orders"), {{QStringLiteral("patient_name"), QStringLiteral("Ikkinchi")},
                                                         {QStringLiteral("upload_ids"), QJsonArray{upload}}}, doctor).status, 400);

    // Design: take, start, finish.
    QCOMPARE(lab_.flags(id, designer), set({"can_take_design"}));
    // The doctor may open the order but gets no flag at all, since none of the production steps is
    // a doctor's to take.
    QCOMPARE(lab_.flags(id, doctor), QStringList());
    QCOMPARE(number(QStringLiteral("/dashboard"), QStringLiteral("design_queue"), designer), queueBefore + 1);
    QCOMPARE(act(id, "take_design", designer).status, 200);
    // Taking the job is enough to bring the queue back to its earlier count, even for the worker
    // who took it; the design has not been started yet.
    QCOMPARE(number(QStringLiteral("/dashboard"), QStringLiteral("design_queue"), designer), queueBefore);
    QCOMPARE(lab_.flags(id, designer), set({"can_start_design", "mine_design"}));
    // The two refusals differ on purpose. The other worker can no longer see the order and gets
    // 404, while the worker who holds it can see it and gets 409, because the step is already
    // done.
    QCOMPARE(act(id, "take_design", printer).status, 404); // no longer in anyone's queue
    QCOMPARE(act(id, "take_design", designer).status, 409);
    QCOMPARE(act(id, "start_design", designer).json.value(QStringLiteral("status")).toString(), QStringLiteral("loyihalashda"));
    QCOMPARE(lab_.flags(id, designer), set({"can_finish_design", "mine_design"}));
    QCOMPARE(act(id, "design_finish", designer).status, 200);
    QCOMPARE(lab_.flags(id, designer), set({"can_add_proposals", "can_send_pdf", "mine_design"}));

    // Proposals, then the design PDF for review.
    const QJsonArray services = lab_.http->get(QStringLiteral("/services"), designer).json.value(QStringLiteral("services")).toArray();
    const qint64 service = services.first().toObject().value(QStringLiteral("id")).toInteger();
    const QJsonObject variant{{QStringLiteral("xizmat_id"), service}, {QStringLiteral("pin"), 2}, {QStringLiteral("vtulka"), 2},
                              {QStringLiteral("vint"), 0}, {QStringLiteral("sverlo"), 1}, {QStringLiteral("vintovod"), 0},
                              {QStringLiteral("izoh"), QStringLiteral("Asosiy variant")}};
    // The same variant is sent twice to show that equal proposals are not merged: the approval
    // below must list two.
    const QByteArray proposals = QJsonDocument(QJsonObject{{QStringLiteral("proposals"), QJsonArray{variant, variant}},
                                                           {QStringLiteral("done"), true}}).toJson();
    QCOMPARE(act(id, "proposals", designer, proposals).status, 200);
    // The content type is right and the content is not, so the refusal comes from looking at the
    // bytes. The failed try must not use up a revision either: the next PDF is still expected as
    // revision 1.
    QCOMPARE(act(id, "design_pdf", designer, "not a pdf", "application/pdf", QStringLiteral("?name=x.pdf")).status, 400);
    const QByteArray pdf = pdfBytes("birinchi");
    // The name is percent-encoded because it holds slashes and a space; it travels as
    // ..%2F..%2Floyiha%20v1.pdf. The server must drop the folders and keep only the last part,
    // which the approval shows as "loyiha v1.pdf".
    const HttpAnswer sent = act(id, "design_pdf", designer, pdf, "application/pdf",
                                QStringLiteral("?name=") + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("../../loyiha v1.pdf"))));
    QCOMPARE(sent.status, 200);
    QCOMPARE(sent.json.value(QStringLiteral("status")).toString(), QStringLiteral("korilmoqda"));
    QCOMPARE(lab_.flags(id, designer), set({"mine_design"})); // the client shows its "in the bot" line

    QJsonObject approval = pendingApproval(orderNo);
    QCOMPARE(approval.value(QStringLiteral("pdf_rev")).toInt(), 1);
    QCOMPARE(approval.value(QStringLiteral("pdf_name")).toString(), QStringLiteral("loyiha v1.pdf"));
    QCOMPARE(approval.value(QStringLiteral("proposals")).toArray().size(), 2);
    QCOMPARE(at(approval, QStringLiteral("proposals.0.izoh")).toString(), QStringLiteral("Asosiy variant"));
    const qint64 approvalId = approval.value(QStringLiteral("id")).toInteger();
    const HttpAnswer download = lab_.http->get(QStringLiteral("/approvals/%1/pdf").arg(approvalId), admin);
    QCOMPARE(download.status, 200);
    QCOMPARE(download.header("content-type"), QByteArray("application/pdf"));
    // Compared byte for byte, so the administrator reviews exactly the file the designer sent.
    QCOMPARE(download.body, pdf);

    // Rejected with a reason, sent again, approved.
    const HttpAnswer rejected = lab_.http->post(QStringLiteral("/approvals/%1/reject").arg(approvalId),
                                                {{QStringLiteral("reason"), QStringLiteral("Vtulka burchagi")}}, admin);
    QCOMPARE(rejected.status, 200);
    QCOMPARE(rejected.json.value(QStringLiteral("worker_notified")).toBool(), true);
    // A rejection returns the order to the design stage with the flags it had after design_finish.
    // The designer can send a new PDF at once, without starting and finishing the design again.
    QCOMPARE(lab_.server->orderStatus(id), QStringLiteral("loyihalashda"));
    QCOMPARE(lab_.flags(id, designer), set({"can_add_proposals", "can_send_pdf", "mine_design"}));
    QCOMPARE(act(id, "design_pdf", designer, pdfBytes("ikkinchi"), "application/pdf", QStringLiteral("?name=v2.pdf")).status, 200);
    // The approval has to be fetched again, because the earlier one was closed by the rejection.
    // The new one carries revision 2, and its own id is used to approve it.
    approval = pendingApproval(orderNo);
    QCOMPARE(approval.value(QStringLiteral("pdf_rev")).toInt(), 2);
    // Read right before the approval, so the rise of 80000 can only come from the approval and not
    // from an earlier design step.
    const double designerBalance = number(QStringLiteral("/finance"), QStringLiteral("balance"), designer);
    const HttpAnswer approved = lab_.http->post(QStringLiteral("/approvals/%1/approve").arg(approval.value(QStringLiteral("id")).toInteger()),
                                                {}, admin);
    QCOMPARE(approved.status, 200);
    QCOMPARE(approved.json.value(QStringLiteral("doctor_notified")).toBool(), true);
    // The warning belongs to the case where the doctor could not be told. Here the doctor was, so
    // the key must be absent, not merely empty.
    QVERIFY(!approved.json.contains(QStringLiteral("warning")));
    QCOMPARE(lab_.server->orderStatus(id), QStringLiteral("tasdiqlandi"));
    QCOMPARE(number(QStringLiteral("/finance"), QStringLiteral("balance"), designer), designerBalance + 80000);

    // Print: take, start, finish, photo; the printer earns the print wage.
    QCOMPARE(lab_.flags(id, printer), set({"can_take_print"}));
    QCOMPARE(act(id, "take_print", printer).json.value(QStringLiteral("status")).toString(), QStringLiteral("pechat_kutilmoqda"));
    QCOMPARE(lab_.flags(id, printer), set({"can_start_print", "mine_print"}));
    QCOMPARE(act(id, "start_print", printer).json.value(QStringLiteral("status")).toString(), QStringLiteral("pechatda"));
    QCOMPARE(lab_.flags(id, printer), set({"can_finish_print", "mine_print"}));
    QCOMPARE(act(id, "print_finish", printer).status, 200);
    QCOMPARE(lab_.flags(id, printer), set({"can_send_print_photo", "mine_print"}));
    // Text labelled as a JPEG is refused, while the PNG sent below under the same label is
    // accepted: what counts is whether the bytes are a picture, not which type the header names.
    QCOMPARE(act(id, "print_photo", printer, "not a picture", "image/jpeg").status, 400);
    // Read after print_finish and after the refused photo. The rise of 30000 therefore shows that
    // the wage is paid with the accepted photo, not when the print is finished.
    const double printerBalance = number(QStringLiteral("/finance"), QStringLiteral("balance"), printer);
    const HttpAnswer photo = act(id, "print_photo", printer, pngBytes(), "image/jpeg");
    QCOMPARE(photo.status, 200);
    QCOMPARE(photo.json.value(QStringLiteral("wage")).toDouble(), 30000.0);
    QCOMPARE(photo.json.value(QStringLiteral("status")).toString(), QStringLiteral("chiqarishda"));
    QCOMPARE(number(QStringLiteral("/finance"), QStringLiteral("balance"), printer), printerBalance + 30000);
    QCOMPARE(lab_.flags(id, printer), set({"mine_print"}));

    // The files are compared in the order the server lists them. Two PDFs are expected because the
    // rejected revision is kept beside the approved one, and the refused "not a pdf" and "not a
    // picture" bodies must have left nothing behind.
    QStringList kinds;
    for (const LabServer::StoredFile &f : lab_.server->orderFiles(id))
        kinds.append(f.kind);
    QCOMPARE(kinds, (QStringList{QStringLiteral("dicom"), QStringLiteral("pdf"), QStringLiteral("pdf"), QStringLiteral("rasm")}));
    // The doctor heard of every step.
    QSet<QString> heard;
    // Kinds are gathered in a set, so a kind that was announced more than once counts once. The
    // limit of 50 has to reach back to the notice about the order's creation.
    for (const QJsonValue &n : lab_.http->get(QStringLiteral("/notifications?limit=50"), doctor).json.value(QStringLiteral("notifications")).toArray())
        if (n.toObject().value(QStringLiteral("order_no")).toString() == orderNo)
            heard.insert(n.toObject().value(QStringLiteral("kind")).toString());
    QCOMPARE(heard, (QSet<QString>{QStringLiteral("created"), QStringLiteral("design"), QStringLiteral("pdf"),
                                   QStringLiteral("print"), QStringLiteral("done")}));
}

// An order with print_only set skips the design and its review: it starts in the status a designed
// order reaches only after take_print, yet here no worker has taken it.
void TestLabWorkflow::printOnlyOrderGoesStraightToPrint()
{
    const QString doctor = lab_.token(demo::doctor2); // 10 % discount
    const QString stl = lab_.upload(doctor, QByteArray("solid x\nendsolid x\n"), QStringLiteral("tayyor.stl"), QStringLiteral("stl"));
    const HttpAnswer created = lab_.http->post(QStringLiteral("/orders"),
                                               {{QStringLiteral("patient_name"), QStringLiteral("Pechat Bemor")},
                                                {QStringLiteral("upload_ids"), QJsonArray{stl}},
                                                {QStringLiteral("print_only"), true},
                                                {QStringLiteral("service_name"), QStringLiteral("Pechat: shablon (SLA)")}},
                                               doctor);
    QCOMPARE(created.status, 200);
    QCOMPARE(created.json.value(QStringLiteral("status")).toString(), QStringLiteral("pechat_kutilmoqda"));
    const qint64 id = lab_.orderId(created.json.value(QStringLiteral("order_no")).toString());
    const QJsonObject detail = lab_.http->get(QStringLiteral("/orders/%1").arg(id), doctor).json;
    QCOMPARE(at(detail, QStringLiteral("order.service_name")).toString(), QStringLiteral("Pechat: shablon (SLA)"));
    // The service's list price less this doctor's 10 %: 350000 - 35000 = 315000.
    QCOMPARE(at(detail, QStringLiteral("order.price")).toDouble(), 315000.0);
    // No design step: every worker may take the print at once.
    QCOMPARE(lab_.flags(id, lab_.token(demo::worker)), set({"can_take_print"}));
    QCOMPARE(lab_.flags(id, lab_.token(demo::worker2)), set({"can_take_print"}));
    // Workers see the job, not the doctor's price.
    QVERIFY(at(lab_.http->get(QStringLiteral("/orders/%1").arg(id), lab_.token(demo::worker)).json, QStringLiteral("order.price")).isNull());
}

void TestLabWorkflow::printOnlyOrderNeedsAPrintService_data()
{
    QTest::addColumn<QString>("service");
    // A null string marks the row where service_name is left out of the request altogether. The
    // test asks isNull(), so an empty but non-null string here would be sent as a value instead.
    QTest::newRow("none") << QString();
    QTest::newRow("unknown") << QStringLiteral("Pechat: oy");
    QTest::newRow("not a print service") << QStringLiteral("Xirurgik shablon (to'liq)");
    QTest::newRow("switched off") << QStringLiteral("Eski xizmat (arxiv)");
}

// Each row uploads its own file, because the order that succeeds at the end uses the upload up.
// The four causes must all give the same status and message.
void TestLabWorkflow::printOnlyOrderNeedsAPrintService()
{
    QFETCH(QString, service);
    const QString doctor = lab_.token(demo::doctor2);
    const QString stl = lab_.upload(doctor, someBytes(100, 7), QStringLiteral("a.stl"), QStringLiteral("stl"));
    QJsonObject body{{QStringLiteral("patient_name"), QStringLiteral("X")}, {QStringLiteral("upload_ids"), QJsonArray{stl}},
                     {QStringLiteral("print_only"), true}};
    if (!service.isNull())
        body.insert(QStringLiteral("service_name"), service);
    const HttpAnswer a = lab_.http->post(QStringLiteral("/orders"), body, doctor);
    QCOMPARE(a.status, 400);
    QCOMPARE(a.error(), QStringLiteral("Pechat xizmatini tanlang"));
    // The refused order left the upload free for the next try.
    body.insert(QStringLiteral("service_name"), QStringLiteral("Pechat: model (yarim)"));
    QCOMPARE(lab_.http->post(QStringLiteral("/orders"), body, doctor).status, 200);
}

// An administrator opens this order for a doctor found by phone number. It starts without a price,
// and the price appears only when the design, with its one proposal, is approved.
void TestLabWorkflow::technicalOrderTakesItsPriceFromTheProposal()
{
    const QString admin = lab_.token(demo::admin);
    const QString designer = lab_.token(demo::worker);
    // The two refusals are kept apart: an unknown doctor gives 404, and a known doctor without a
    // patient name gives 400.
    QCOMPARE(lab_.http->post(QStringLiteral("/orders/tech"), {{QStringLiteral("doktor_tel"), QStringLiteral("998000000000")},
                                                              {QStringLiteral("patient_name"), QStringLiteral("X")}}, admin).status, 404);
    QCOMPARE(lab_.http->post(QStringLiteral("/orders/tech"), {{QStringLiteral("doktor_tel"), demo::doctorNoTg}}, admin).status, 400);
    const HttpAnswer created = lab_.http->post(QStringLiteral("/orders/tech"),
                                               {{QStringLiteral("doktor_tel"), demo::doctorNoTg},
                                                {QStringLiteral("patient_name"), QStringLiteral("Texnik Bemor")},
                                                {QStringLiteral("operation_dt"), QStringLiteral("2030-01-09 09:07")}},
                                               admin);
    QCOMPARE(created.status, 200);
    // This flag is true although the approval of the same order later reports the doctor as not
    // notified, so neither flag can stand in for the other.
    QCOMPARE(created.json.value(QStringLiteral("tg_sent")).toBool(), true);
    const QString orderNo = created.json.value(QStringLiteral("order_no")).toString();
    const qint64 id = lab_.orderId(orderNo);
    const QString doctor = lab_.token(demo::doctorNoTg);
    QCOMPARE(at(lab_.http->get(QStringLiteral("/orders/%1").arg(id), doctor).json, QStringLiteral("order.price")).toDouble(), 0.0);
    // Read after the order was created, while it still adds nothing to the debt. The whole price
    // must then show up as the difference once the design is approved.
    const double debtBefore = number(QStringLiteral("/dashboard"), QStringLiteral("debt.total"), doctor);

    QCOMPARE(act(id, "take_design", designer).status, 200);
    QCOMPARE(act(id, "start_design", designer).status, 200);
    QCOMPARE(act(id, "design_finish", designer).status, 200);
    // The second service in the list is used, so the list needs at least two. Its narx is the
    // price expected at the end, and with a single proposal there is no doubt which one sets it.
    const QVariantMap service = lab_.http->get(QStringLiteral("/services"), designer).json.value(QStringLiteral("services"))
                                    .toArray().at(1).toObject().toVariantMap();
    const QByteArray proposals = QJsonDocument(QJsonObject{
        {QStringLiteral("proposals"), QJsonArray{QJsonObject{{QStringLiteral("xizmat_id"), service.value(QStringLiteral("id")).toLongLong()},
                                                             {QStringLiteral("pin"), 1}, {QStringLiteral("vtulka"), 1},
                                                             {QStringLiteral("vint"), 1}, {QStringLiteral("sverlo"), 1},
                                                             {QStringLiteral("vintovod"), 1}}}},
        {QStringLiteral("done"), true}}).toJson();
    QCOMPARE(act(id, "proposals", designer, proposals).status, 200);
    QCOMPARE(act(id, "design_pdf", designer, pdfBytes("texnik"), "application/pdf", QStringLiteral("?name=t.pdf")).status, 200);
    // The doctor has no Telegram: approved, with a warning that nothing was sent.
    const HttpAnswer approved = lab_.http->post(
        QStringLiteral("/approvals/%1/approve").arg(pendingApproval(orderNo).value(QStringLiteral("id")).toInteger()), {}, admin);
    QCOMPARE(approved.status, 200);
    QCOMPARE(approved.json.value(QStringLiteral("doctor_notified")).toBool(), false);
    QVERIFY(!approved.json.value(QStringLiteral("warning")).toString().isEmpty());
    const double price = service.value(QStringLiteral("narx")).toDouble();
    QCOMPARE(at(lab_.http->get(QStringLiteral("/orders/%1").arg(id), doctor).json, QStringLiteral("order.price")).toDouble(), price);
    QCOMPARE(number(QStringLiteral("/dashboard"), QStringLiteral("debt.total"), doctor), debtBefore + price);
}

// The expected codes follow one pattern: 403 when the role may not do the step, 404 when the
// worker cannot see the order, 409 when the order is visible but not ready for the step. The rows
// count on the lab's ready-made orders being in the state each row describes, so earlier tests
// must leave them alone.
void TestLabWorkflow::stepsOutOfTurnAreRefused_data()
{
    QTest::addColumn<QString>("orderNo");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<int>("status");
    // The step is wrapped in QByteArray because QTest stores a bare literal as a QString, which
    // would not match the column's type.
    QTest::newRow("start before taking") << "Z-1001" << demo::worker << QByteArray("start_design") << 409;
    QTest::newRow("finish before starting") << "Z-1002" << demo::worker << QByteArray("design_finish") << 409;
    QTest::newRow("print a design in progress") << "Z-1003" << demo::worker << QByteArray("take_print") << 409;
    QTest::newRow("another worker's design") << "Z-1003" << demo::worker2 << QByteArray("design_finish") << 404;
    QTest::newRow("PDF before the design is finished") << "Z-1003" << demo::worker << QByteArray("design_pdf") << 409;
    QTest::newRow("proposals while under review") << "Z-1005" << demo::worker << QByteArray("proposals") << 409;
    // Unlike another worker's design above, which answers 404, another worker's print answers 409.
    QTest::newRow("start another worker's print") << "Z-1009" << demo::worker << QByteArray("start_print") << 409;
    QTest::newRow("finish a print twice") << "Z-1011" << demo::worker2 << QByteArray("print_finish") << 409;
    QTest::newRow("photo before finishing") << "Z-1010" << demo::worker2 << QByteArray("print_photo") << 409;
    QTest::newRow("photo of a ready order") << "Z-1013" << demo::worker2 << QByteArray("print_photo") << 409;
    QTest::newRow("take a rejected order") << "Z-1016" << demo::worker << QByteArray("take_design") << 404;
    QTest::newRow("administrator as worker") << "Z-1001" << demo::admin << QByteArray("take_design") << 403;
    QTest::newRow("doctor as worker") << "Z-1001" << demo::doctor << QByteArray("take_design") << 403;
}

// A refused step must change nothing, so the status and the number of files are taken before the
// request and compared after it.
void TestLabWorkflow::stepsOutOfTurnAreRefused()
{
    QFETCH(QString, orderNo);
    QFETCH(QString, user);
    QFETCH(QByteArray, step);
    QFETCH(int, status);
    const qint64 id = lab_.orderId(orderNo);
    const QString before = lab_.server->orderStatus(id);
    const QStringList filesBefore = [&] {
        QStringList ids;
        for (const auto &f : lab_.server->orderFiles(id))
            ids.append(f.id);
        return ids;
    }();
    // The PDF step gets a valid PDF so that a 400 for bad content cannot hide the 409 being
    // tested. The photo rows send plain "{}" and still expect 409, which means the order's state
    // is checked before the picture is.
    const HttpAnswer a = act(id, step.constData(), lab_.token(user), step == "design_pdf" ? pdfBytes("x") : QByteArray("{}"),
                             step == "design_pdf" ? "application/pdf" : "application/json");
    QCOMPARE(a.status, status);
    QVERIFY(!a.error().isEmpty());
    QCOMPARE(lab_.server->orderStatus(id), before);
    QCOMPARE(lab_.server->orderFiles(id).size(), filesBefore.size());
}

// Uses up the review of Z-1005, so it has to stay after the tests that need that order under
// review.
void TestLabWorkflow::approvalsNeedAReasonAndHappenOnce()
{
    const QString admin = lab_.token(demo::admin);
    const qint64 approval = pendingApproval(QStringLiteral("Z-1005")).value(QStringLiteral("id")).toInteger();
    QVERIFY(approval > 0);
    // A missing reason and one made only of spaces are both refused. Neither may close the
    // approval, since the approve call that follows still has to succeed.
    for (const QJsonObject &body : {QJsonObject{}, QJsonObject{{QStringLiteral("reason"), QStringLiteral("   ")}}}) {
        const HttpAnswer a = lab_.http->post(QStringLiteral("/approvals/%1/reject").arg(approval), body, admin);
        QCOMPARE(a.status, 400);
    }
    QCOMPARE(lab_.http->post(QStringLiteral("/approvals/%1/approve").arg(approval), {}, admin).status, 200);
    QCOMPARE(lab_.http->post(QStringLiteral("/approvals/%1/approve").arg(approval), {}, admin).status, 409);
    // The reason is valid here, so the 409 can only mean that the approval has already been
    // decided.
    QCOMPARE(lab_.http->post(QStringLiteral("/approvals/%1/reject").arg(approval), {{QStringLiteral("reason"), QStringLiteral("kech")}},
                             admin).status, 409);
    QVERIFY(pendingApproval(QStringLiteral("Z-1005")).isEmpty());
    QCOMPARE(lab_.server->orderStatus(lab_.orderId(QStringLiteral("Z-1005"))), QStringLiteral("tasdiqlandi"));
}

void TestLabWorkflow::notificationsAreListedAndMarkedRead()
{
    const QString token = lab_.token(demo::admin);
    // Without unread notices at the start, the zero after marking them read would prove nothing.
    QVERIFY(number(QStringLiteral("/notifications/unread_count"), QStringLiteral("count"), token) > 0);
    const QJsonArray five = lab_.http->get(QStringLiteral("/notifications?limit=5"), token).json.value(QStringLiteral("notifications")).toArray();
    QCOMPARE(five.size(), 5);
    // Newest first. The times are compared as text, which agrees with their real order as long as
    // they are written from year to second with fixed widths; equal times are allowed.
    QVERIFY(five.at(0).toObject().value(QStringLiteral("created_at")).toString()
            >= five.at(4).toObject().value(QStringLiteral("created_at")).toString());
    // A limit that is not a number is an error, not a reason to fall back to the default length.
    QCOMPARE(lab_.http->get(QStringLiteral("/notifications?limit=abc"), token).status, 400);
    QCOMPARE(lab_.http->post(QStringLiteral("/notifications/read"), {}, token).status, 200);
    QCOMPARE(number(QStringLiteral("/notifications/unread_count"), QStringLiteral("count"), token), 0.0);
    for (const QJsonValue &n : lab_.http->get(QStringLiteral("/notifications"), token).json.value(QStringLiteral("notifications")).toArray())
        QCOMPARE(n.toObject().value(QStringLiteral("unread")).toBool(), false);
    // Another user's notifications are untouched.
    QVERIFY(number(QStringLiteral("/notifications/unread_count"), QStringLiteral("count"), lab_.token(demo::doctor2)) > 0);
}

// Supplies main(). The .moc file is included below it because a class with Q_OBJECT declared in a
// .cpp file needs its generated code in the same translation unit.
QTEST_MAIN(TestLabWorkflow)
#include "test_labserver_workflow.moc"
