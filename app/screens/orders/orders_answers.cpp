/*
 * Turns the server's JSON answers about orders, catalogues and approvals into plain structs, and
 * two of the approval answers into the message shown to the user. Decoders for single rows are
 * reused by those for lists and whole pages, so a field's rule is written once. Values of the
 * wrong type or out of range mostly become an empty, zero or unset field instead of an error, so
 * callers check the fields themselves.
 */
#include "screens/orders/orders_answers.h"

#include <QJsonArray>

#include <limits>

// Besides the fields, builds one lower-case text of number, patient, service and implant for
// searching, so a search text has to be lower-cased too.
OrderRow decodeOrderRow(const JsonRow &row)
{
    OrderRow order;
    // Only a JSON number names an order: a text of digits may be a stray label.
    const QJsonValue id = row.value("id");
    // An id outside 0 to 2147483647 leaves `order.id` at its default, because the cast to int
    // would otherwise change it.
    if (id.isDouble()) {
        const std::optional<qint64> whole = integerOf(id);
        if (whole && *whole >= 0 && *whole <= std::numeric_limits<int>::max())
            order.id = int(*whole);
    }
    order.orderNo = row.text("order_no");
    order.patient = row.text("patient_name");
    order.service = row.text("service_name");
    order.operation = row.text("operation_dt");
    order.status = row.text("status");
    const QString implant = row.text("implant_system");
    const QString *fields[] = {&order.orderNo, &order.patient, &order.service, &implant};
    QString joined;
    joined.reserve(order.orderNo.size() + order.patient.size() + order.service.size() + implant.size() + 3);
    for (const QString *field : fields) {
        if (field != fields[0])
            joined += kOrderFieldGap;
        joined += *field;
    }
    // Four fields have three gaps between them. A fourth one means that some field contains the
    // gap, and a search could then mistake part of one field for two. Counting first spares the
    // usual row the copies made below.
    if (joined.count(kOrderFieldGap) != 3) {
        // A field holds the gap itself: take it out of the fields, keep it between them.
        joined.clear();
        for (const QString *field : fields) {
            if (field != fields[0])
                joined += kOrderFieldGap;
            joined += QString(*field).remove(kOrderFieldGap);
        }
    }
    order.haystack = std::move(joined).toLower();
    return order;
}

OrderInfo decodeOrderInfo(const JsonRow &row)
{
    OrderInfo info;
    info.orderNo = row.text("order_no");
    info.patient = row.text("patient_name");
    info.status = row.text("status");
    info.service = row.text("service_name");
    // Left unset when absent, so that a missing price is not shown as a price of 0.
    if (row.has("price"))
        info.price = row.number("price");
    info.implantSystem = row.text("implant_system");
    info.surgicalKit = row.text("surgical_kit");
    info.operation = row.text("operation_dt");
    info.note = row.text("izoh");
    return info;
}

OrderFile decodeOrderFile(const JsonRow &row)
{
    OrderFile file;
    file.id = row.text("id");
    file.name = row.text("orig_name");
    // A size out of range of a byte count (1e20, -5) must not reach an integer conversion.
    const double size = row.number("size_bytes");
    // The largest qint64 is about 9.22e18, so the 9e18 limit keeps the cast within range.
    file.size = size > 0 && size < 9e18 ? qint64(size) : 0;
    file.kind = row.text("kind");
    file.uploadedRole = row.text("uploaded_role");
    file.facts = fileFactsOf(row.json());
    return file;
}

TelegramFile decodeTelegramFile(const JsonRow &row)
{
    return {.fileName = row.text("file_name"), .kind = row.text("kind")};
}

// Keeps just the names of the flags that are true; a false flag and a missing one read alike.
OrderFlags decodeOrderFlags(const JsonRow &row)
{
    OrderFlags flags;
    for (auto it = row.json().begin(); it != row.json().end(); ++it) {
        if (isTrue(it.value()))
            flags.granted.insert(it.key());
    }
    return flags;
}

namespace {

// The row type follows from what `decode` returns. Entries that are not objects are skipped, so a
// list of an object, null and an object gives two rows.
template <class Decode>
auto objectsOf(const QJsonValue &list, Decode decode)
{
    using Row = decltype(decode(JsonRow(QJsonObject())));
    QList<Row> rows;
    for (const QJsonValue &entry : arrayOf(list)) {
        if (entry.isObject())
            rows.append(decode(JsonRow(entry)));
    }
    return rows;
}

} // namespace

OrderDetail decodeOrderDetail(const JsonRow &row)
{
    OrderDetail detail;
    detail.order = decodeOrderInfo(row.object("order"));
    // Without an object here no flag is granted, so no workflow button is allowed.
    if (row.value("actions").isObject())
        detail.actions = decodeOrderFlags(row.object("actions"));
    detail.files = objectsOf(row.value("files"), decodeOrderFile);
    detail.telegramFiles = objectsOf(row.value("tg_files"), decodeTelegramFile);
    return detail;
}

CreatedOrder decodeCreatedOrder(const JsonRow &row)
{
    // The count is rounded, 2.6 to 3, and a negative or huge one becomes 0.
    const double attached = row.number("attached_files");
    return {.orderNo = row.text("order_no"),
            .attachedFiles = attached > 0 && attached < 9e18 ? qRound64(attached) : 0,
            .sentToGroup = row.flag("tg_sent")};
}

PrintPhotoAnswer decodePrintPhotoAnswer(const JsonRow &row)
{
    // A wage sent as text counts as 0, for which `printWageMessage` gives no message.
    const QJsonValue wage = row.value("wage");
    return {.wage = wage.isDouble() ? wage.toDouble() : 0};
}

ServiceRow decodeServiceRow(const JsonRow &row)
{
    // The id is unset when `integerOf` finds no whole number, so check it before use.
    return {.id = integerOf(row.value("id")),
            .name = row.text("nomi"),
            .price = row.number("narx"),
            .category = row.text("kategoriya")};
}

DoctorChoice decodeDoctorChoice(const JsonRow &row)
{
    return {.name = row.text("ism"), .phone = row.text("telefon")};
}

// From "A" and an object whose "nomi" is "B" this gives A and B, or only B with `objectsOnly`.
// Entries without a name are dropped, so positions may not match those in the answer.
QStringList decodeCatalogueNames(const QJsonValue &entries, bool objectsOnly)
{
    QStringList names;
    for (const QJsonValue &entry : arrayOf(entries)) {
        // An object names itself under "nomi"; a plain text is its own name.
        const QString name = entry.isObject()                  ? JsonRow(entry).text("nomi")
                             : entry.isString() && !objectsOnly ? entry.toString()
                                                               : QString();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

Catalogues decodeCatalogues(const JsonRow &row)
{
    // Each list is read twice, once with plain texts and once with objects alone. `bothLists` asks
    // only whether both are arrays, so two empty lists still count.
    const QJsonValue implants = row.value("implant_systems");
    const QJsonValue kits = row.value("surgical_kits");
    return {.implantSystems = decodeCatalogueNames(implants),
            .surgicalKits = decodeCatalogueNames(kits),
            .implantSystemNames = decodeCatalogueNames(implants, true),
            .surgicalKitNames = decodeCatalogueNames(kits, true),
            .bothLists = implants.isArray() && kits.isArray()};
}

ApprovalRow decodeApprovalRow(const JsonRow &row)
{
    // The "doktor_tel" value stands in for the doctor when no name was sent.
    const QString doctor = row.has("doctor_name") ? row.text("doctor_name") : row.text("doktor_tel");
    // A missing revision counts as the first, while a missing implant count stays unset to keep it
    // apart from 0.
    return {.id = row.integer("id"),
            .orderNo = row.text("order_no"),
            .patient = row.text("patient_name"),
            .revision = row.has("pdf_rev") ? row.integer("pdf_rev", 1) : 1,
            .doctor = doctor,
            .implantCount = row.has("implant_count") ? std::optional<double>(row.number("implant_count")) : std::nullopt,
            .proposals = decodeList(row.value("proposals"),
                                    [](const JsonRow &p) {
                                        // Filled by position: swapping the two text fields of
                                        // `ApprovalProposal` would still compile but mix up name
                                        // and note.
                                        return ApprovalProposal{p.text("service_name"), p.number("narx"), p.text("izoh")};
                                    }),
            .pdfName = row.text("pdf_name")};
}

QList<ApprovalRow> decodeApprovals(const JsonRow &answer)
{
    return decodeList(answer.value("approvals"), decodeApprovalRow);
}

// A warning from the server replaces the success text altogether, so the user doesn't read that
// the doctor was told when something needs attention; an empty warning is ignored.
QString approvedMessage(const JsonRow &answer)
{
    if (const QJsonValue warning = answer.value("warning"); warning.isString() && !warning.toString().isEmpty())
        return warning.toString();
    return answer.flag("doctor_notified") ? QStringLiteral("Tasdiqlandi — doktorga yuborildi") : QStringLiteral("Tasdiqlandi");
}

QString rejectedMessage(const JsonRow &answer)
{
    return answer.flag("worker_notified") ? QStringLiteral("Rad qilindi — ishchiga xabar ketdi") : QStringLiteral("Rad qilindi");
}
