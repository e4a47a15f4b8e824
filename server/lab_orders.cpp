// Orders: who sees which, the list and the detail with its permission flags, new
// orders (the doctor's and the administrators' technical ones), and the catalogues.

#include "lab.h"

#include <QDateTime>
#include <QSet>

namespace lab {

// Turns a session's role into an SQL condition with bound arguments, then builds the order list,
// the order detail and the access checks on that one condition. Callers put the condition after
// their own terms, so its arguments must follow theirs in the same order as the question marks.
// New orders take a common path: the body is checked into a NewOrder, then one transaction covers
// the row, any uploads and the notices, with the commit last. A full order starts in the design
// queue, a print-only one goes straight to the print queue.
Visible visibleOrders(const Session &s, const QString &alias)
{
    // With alias "o" the columns read "o.doctor_id" and so on; the prefix keeps them unambiguous
    // when a query joins orders to another table that also has an id.
    const QString o = alias + QLatin1Char('.');
    switch (roleBit(s.role)) {
    case Admin:
    case Super:
        return {QStringLiteral("1 = 1"), {}};
    case Doctor:
        return {o + QStringLiteral("doctor_id = ?"), {s.userId}};
    // The outer parentheses matter: callers join this text with AND, and a bare OR would let rows
    // past their other terms. The two ? marks take the same user id, first as designer, then as
    // printer, hence the repeated argument.
    case Worker:
        // Their own jobs, and the queues they may take from.
        return {QStringLiteral("(%1design_worker_id = ? OR %1print_worker_id = ?"
                               " OR (%1status = 'yangi' AND %1design_worker_id IS NULL AND %1print_only = 0)"
                               " OR (%1status IN ('tasdiqlandi', 'pechat_kutilmoqda') AND %1print_worker_id IS NULL))")
                    .arg(o),
                {s.userId, s.userId}};
    // A role outside the cases above matches no row at all, rather than falling through to a wider
    // view.
    default:
        return {QStringLiteral("0 = 1"), {}};
    }
}

// Loads one order through the caller's visibility condition. An order that does not exist and one
// the role may not see both yield an empty row, so both end in the same "not found" text.
QVariantMap visibleOrder(Ctx &c, qint64 orderId)
{
    // The id's question mark comes first in the statement, so orderId must lead the argument list.
    const Visible v = visibleOrders(c.session);
    return found(c.lab.db, QStringLiteral("SELECT o.* FROM orders o WHERE o.id = ? AND ") + v.where,
                 QVariantList{orderId} + v.args, QStringLiteral("Buyurtma topilmadi"));
}

// Asks the same question as visibleOrder for a user who has no session at hand. Each role in the
// comma-separated list is tried in turn and the first that sees the order is enough; an unknown
// user has no roles, so the answer is false.
bool userMaySeeOrder(Lab &lab, qint64 userId, qint64 orderId)
{
    const QVariantMap user = lab.db.one(QStringLiteral("SELECT roles FROM users WHERE id = ?"), {userId});
    for (const QString &role : user.value(QStringLiteral("roles")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // A stand-alone session with just the two members visibleOrders reads: the role picks the
        // condition and the user id fills its arguments.
        Session s;
        s.userId = userId;
        s.role = role;
        const Visible v = visibleOrders(s);
        if (lab.db.value(QStringLiteral("SELECT count(*) FROM orders o WHERE o.id = ? AND ") + v.where,
                         QVariantList{orderId} + v.args).toInt() > 0)
            return true;
    }
    return false;
}

// Expects a full orders row, as "SELECT o.*" gives. The list and the detail share it; the price is
// left out here, and orderDetail adds it after looking at the role.
QJsonObject orderSummary(const QVariantMap &row)
{
    QJsonObject o = rowJson(row, {{"id", As::Int}, {"order_no"}, {"patient_name"}, {"service_name"}, {"implant_system"},
                                  {"operation_dt"}, {"status"}, {"print_only", As::Flag}, {"created_at"}});
    o.insert(QStringLiteral("status_label"), statusLabel(row.value(QStringLiteral("status")).toString()));
    return o;
}

namespace {

// The limit handed to limited() for the patient, implant system and kit.
constexpr int kShortText = 120;
// The limit for the free-text note, izoh.
constexpr int kLongText = 2000;

// "yyyy-MM-dd HH:mm", or empty when not given.
QString operationTime(const Body &b)
{
    const QString text = b.optText(QStringLiteral("operation_dt")).trimmed();
    if (text.isEmpty())
        return text;
    // The text must fit the pattern and also be a real date: "2025-02-30 10:00" has the right
    // shape but gives an invalid QDateTime and is rejected.
    const QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!t.isValid())
        badRequest(QStringLiteral("Operatsiya vaqti noto'g'ri (YYYY-MM-DD HH:MM ko'rinishida yuboring)"));
    // Stored in this fixed layout because the dashboard finds today's operations by comparing the
    // first ten characters with a date.
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Derives the number from the highest order id: an empty table gives Z-1001, and a highest id of
// 41 gives Z-1042. Both creating handlers open their transaction before this read, so it stays
// together with the insert that uses it.
QString nextOrderNo(Lab &lab)
{
    const qint64 next = lab.db.value(QStringLiteral("SELECT coalesce(max(id), 0) + 1 FROM orders")).toLongLong();
    return QStringLiteral("Z-%1").arg(1000 + next);
}

// The doctor's price after their discount: the one computed amount that is rounded (to
// whole so'm, halves up), since a percentage of a price need not be whole.
Som discounted(Lab &lab, qint64 doctorId, Som price)
{
    // Bounding to 0..100 keeps a discount from raising the price or turning it negative.
    const double percent = qBound(0.0, lab.db.number(QStringLiteral("SELECT chegirma FROM users WHERE id = ?"), {doctorId}), 100.0);
    // In hundredths of a percent, so that the arithmetic stays in integers.
    const qint64 keep = 10000 - qint64(std::llround(percent * 100));
    // Adding 5000 before dividing by 10000 rounds halves up: 150001 at 50% gives keep = 5000, then
    // (750005000 + 5000) / 10000 = 75001. The product is formed in 128 bits so that a large price
    // cannot overflow before the division.
    return Som((__int128(price) * keep + 5000) / 10000);
}

// The checked values of one order on their way from a create handler to insertOrder. Fields a
// handler does not set keep these defaults and are stored that way.
struct NewOrder {
    // Zero means no doctor yet; createTechOrder relies on that to tell that its search found
    // nobody.
    qint64 doctorId = 0;
    QString patient, implant, kit, operation, izoh, service, status;
    // Stays 0 for technical orders, which are opened without a service or a price.
    Som price = 0;
    // Stored as print_only, which keeps the order out of the design queue in visibleOrders.
    bool printOnly = false;
    bool tech = false;
};

// Writes the new order number to *orderNo, which must not be null, and returns the row's id. Call
// it inside a transaction, since the number is read from the table just before the insert.
qint64 insertOrder(Lab &lab, const NewOrder &n, QString *orderNo)
{
    *orderNo = nextOrderNo(lab);
    // Values are bound by position, so a column added to the statement needs its value at the same
    // place in the list.
    return lab.db.insert(
        QStringLiteral("INSERT INTO orders(order_no, doctor_id, patient_name, service_name, price, implant_system,"
                       " surgical_kit, operation_dt, izoh, status, print_only, tech, created_at)"
                       " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {*orderNo, n.doctorId, n.patient, n.service, n.price, n.implant, n.kit, n.operation, n.izoh, n.status,
         n.printOnly ? 1 : 0, n.tech ? 1 : 0, lab.nowText()});
}

// Tells three audiences: the doctor with the given text, the staff with the doctor's name, and the
// workers with the queue the job has joined.
void announceNewOrder(Lab &lab, qint64 orderId, qint64 doctorId, bool printOnly, const QString &doctorText)
{
    lab.notify(doctorId, QStringLiteral("created"), doctorText, orderId);
    lab.notifyRoles(Staff, QStringLiteral("created"),
                    QStringLiteral("Yangi buyurtma: %1").arg(lab.userName(doctorId)), orderId);
    // The notice has to agree with the status the caller stored: "pechat_kutilmoqda" for
    // print-only orders, "yangi" for the others.
    if (printOnly)
        lab.notifyRoles(Worker, QStringLiteral("print"), QStringLiteral("Pechat navbatida yangi ish"), orderId);
    else
        lab.notifyRoles(Worker, QStringLiteral("design"), QStringLiteral("Loyihalash navbatida yangi ish"), orderId);
}

// The service of a full order: the lab's standard template job.
std::pair<QString, Som> fullOrderService(Lab &lab)
{
    // First choice is the service named in the settings, provided it is still active.
    QVariantMap s = lab.db.one(QStringLiteral("SELECT nomi, narx FROM services WHERE nomi = ? AND aktiv = 1"),
                               {lab.setting(QStringLiteral("default_service"))});
    // If the setting names no active service, the active "Shablon" service with the lowest id
    // stands in.
    if (s.isEmpty())
        s = lab.db.one(QStringLiteral("SELECT nomi, narx FROM services WHERE kategoriya = 'Shablon' AND aktiv = 1"
                                      " ORDER BY id LIMIT 1"));
    // With no template service at all the order can still be placed, under a fixed name and at
    // price 0.
    if (s.isEmpty())
        return {QStringLiteral("Xirurgik shablon"), 0};
    return {s.value(QStringLiteral("nomi")).toString(), s.value(QStringLiteral("narx")).toLongLong()};
}

// Newest first; the id settles the order of rows created at the same time, so the list does not
// shuffle between requests.
Reply listOrders(Ctx &c)
{
    const Visible v = visibleOrders(c.session);
    const auto rows = c.lab.db.all(
        QStringLiteral("SELECT o.* FROM orders o WHERE ") + v.where + QStringLiteral(" ORDER BY o.created_at DESC, o.id DESC"),
        v.args);
    QJsonArray list;
    for (const QVariantMap &row : rows)
        list.append(orderSummary(row));
    return Reply::json({{QStringLiteral("orders"), list}});
}

Reply orderDetail(Ctx &c)
{
    // This check comes before any other query: files and actions are gathered for an order the
    // caller has been allowed to open.
    const QVariantMap o = visibleOrder(c, c.id());
    const qint64 id = o.value(QStringLiteral("id")).toLongLong();
    QJsonObject order = orderSummary(o);
    order.insert(QStringLiteral("surgical_kit"), o.value(QStringLiteral("surgical_kit")).toString());
    order.insert(QStringLiteral("izoh"), o.value(QStringLiteral("izoh")).toString());
    order.insert(QStringLiteral("doctor_name"), c.lab.userName(o.value(QStringLiteral("doctor_id")).toLongLong()));
    // Workers see the job, not what the doctor pays for it.
    order.insert(QStringLiteral("price"), c.is(Worker) ? QJsonValue() : money(o.value(QStringLiteral("price")).toLongLong()));

    // Uploads still in progress are left out by complete = 1; rowid orders files with equal times.
    QJsonArray files;
    const auto fileRows = c.lab.db.all(
        QStringLiteral("SELECT * FROM files WHERE order_id = ? AND complete = 1 ORDER BY created_at, rowid"), {id});
    for (const QVariantMap &f : fileRows) {
        files.append(rowJson(f, {{"id"}, {"orig_name"}, {"size_bytes", As::Int, "size"}, {"sha256"}, {"kind"},
                                 {"uploaded_role"}, {"created_at"}}));
    }
    QJsonArray tgFiles;
    for (const QVariantMap &f : c.lab.db.all(QStringLiteral("SELECT * FROM tg_files WHERE order_id = ? ORDER BY id"), {id})) {
        QJsonObject entry{{QStringLiteral("kind"), f.value(QStringLiteral("kind")).toString()}};
        // The key is left out when there is no file name, instead of being sent empty.
        if (!f.value(QStringLiteral("file_name")).toString().isEmpty())
            entry.insert(QStringLiteral("file_name"), f.value(QStringLiteral("file_name")).toString());
        tgFiles.append(entry);
    }
    return Reply::json({
        {QStringLiteral("order"), order},
        {QStringLiteral("files"), files},
        {QStringLiteral("tg_files"), tgFiles},
        {QStringLiteral("actions"), orderActions(c.lab, c.session, o).toJson()},
    });
}

// Attaches the caller's finished, unattached uploads to an order; answers how many.
int attachUploads(Ctx &c, const QJsonArray &ids, qint64 orderId)
{
    // Works in two passes: the first checks each id and collects it, the second updates. The set
    // drops repeats, so ["a", "a", "b"] attaches two files and answers 2.
    QSet<QString> seen;
    for (const QJsonValue &v : ids) {
        if (!v.isString())
            badRequest(QStringLiteral("\"upload_ids\" matnlar ro'yxati bo'lishi kerak"));
        const QString id = v.toString();
        if (seen.contains(id))
            continue;
        const QVariantMap f = c.lab.db.one(QStringLiteral("SELECT complete, order_id, owner_id FROM files WHERE id = ?"), {id});
        // The upload must exist, belong to the caller, be complete and have no order yet. The four
        // failures share one message, so it does not reveal that someone else's file exists.
        if (f.isEmpty() || f.value(QStringLiteral("owner_id")).toLongLong() != c.uid()
            || f.value(QStringLiteral("complete")).toInt() != 1 || !f.value(QStringLiteral("order_id")).isNull())
            badRequest(QStringLiteral("Fayl topilmadi yoki yuklash tugallanmagan: %1").arg(id.left(64)));
        seen.insert(id);
    }
    // std::as_const keeps the range loop from detaching the Qt container, which would copy it if
    // shared.
    for (const QString &id : std::as_const(seen))
        c.lab.db.run(QStringLiteral("UPDATE files SET order_id = ? WHERE id = ?"), {orderId, id});
    return int(seen.size());
}

// The doctor is the session's user, and the price is looked up from the services table and
// discounted; neither is taken from the body.
Reply createOrder(Ctx &c)
{
    const Body b = c.body();
    NewOrder n;
    n.doctorId = c.uid();
    n.patient = limited(b.trimmed(QStringLiteral("patient_name")), kShortText, QStringLiteral("Bemor ismi"));
    n.operation = operationTime(b);
    n.izoh = limited(b.optText(QStringLiteral("izoh")).trimmed(), kLongText, QStringLiteral("Izoh"));
    const QJsonArray uploads = b.array(QStringLiteral("upload_ids"));
    // A missing flag means a full order with a design stage.
    n.printOnly = b.optFlag(QStringLiteral("print_only")).value_or(false);
    if (n.printOnly) {
        // There is no design stage to produce a file later, so at least one upload must come with
        // the request.
        if (uploads.isEmpty())
            badRequest(QStringLiteral("Faqat-pechat uchun tayyor STL fayl kerak"));
        const QString name = b.optText(QStringLiteral("service_name")).trimmed();
        // The name must match an active service of the print category; a service of another
        // category is treated as not chosen.
        const QVariantMap s = c.lab.db.one(
            QStringLiteral("SELECT nomi, narx FROM services WHERE nomi = ? AND kategoriya = 'Pechat' AND aktiv = 1"), {name});
        if (s.isEmpty())
            badRequest(QStringLiteral("Pechat xizmatini tanlang"));
        n.service = s.value(QStringLiteral("nomi")).toString();
        n.price = discounted(c.lab, c.uid(), s.value(QStringLiteral("narx")).toLongLong());
        // Starting here skips design and puts the order among those waiting for a printer.
        n.status = QStringLiteral("pechat_kutilmoqda");
    } else {
        n.implant = limited(b.optText(QStringLiteral("implant_system")).trimmed(), kShortText, QStringLiteral("Implant tizimi"));
        n.kit = limited(b.optText(QStringLiteral("surgical_kit")).trimmed(), kShortText, QStringLiteral("Kit"));
        const auto [service, price] = fullOrderService(c.lab);
        n.service = service;
        n.price = discounted(c.lab, c.uid(), price);
        n.status = QStringLiteral("yangi");
    }
    // Opened once the body has been checked. A bad upload id found later stops the handler before
    // commit(), so the order is not committed without its files.
    Db::Tx tx(c.lab.db);
    QString orderNo;
    const qint64 id = insertOrder(c.lab, n, &orderNo);
    const int attached = attachUploads(c, uploads, id);
    announceNewOrder(c.lab, id, c.uid(), n.printOnly, QStringLiteral("Buyurtma qabul qilindi"));
    tx.commit();
    return Reply::json({
        {QStringLiteral("id"), id},
        {QStringLiteral("order_no"), orderNo},
        {QStringLiteral("attached_files"), attached},
        {QStringLiteral("status"), n.status},
    });
}

Reply createTechOrder(Ctx &c)
{
    const Body b = c.body();
    const QString phone = b.trimmed(QStringLiteral("doktor_tel"));
    NewOrder n;
    // Telephones are the same number whatever their "+": they are compared by digits.
    const QString digits = telephoneDigits(phone);
    // Inactive users are not considered, and ordering by id makes the lowest id win when several
    // doctors match.
    const auto doctors = c.lab.db.all(QStringLiteral("SELECT id, roles, telefon, username FROM users WHERE active = 1 ORDER BY id"));
    for (const QVariantMap &d : doctors) {
        // A username must match exactly, a telephone by digits. Without the empty test, input with
        // no digits such as "ali" would equal every user who has no telephone.
        const bool same = d.value(QStringLiteral("username")).toString() == phone
            || (!digits.isEmpty() && telephoneDigits(d.value(QStringLiteral("telefon")).toString()) == digits);
        // The role is tested inside the search, so a user who shares the number but is not a
        // doctor does not end it.
        if (same && d.value(QStringLiteral("roles")).toString().split(QLatin1Char(',')).contains(QStringLiteral("doctor"))) {
            n.doctorId = d.value(QStringLiteral("id")).toLongLong();
            break;
        }
    }
    if (n.doctorId == 0)
        notFound(QStringLiteral("Bunday telefonli doktor topilmadi"));
    n.patient = limited(b.trimmed(QStringLiteral("patient_name")), kShortText, QStringLiteral("Bemor ismi"));
    n.implant = limited(b.optText(QStringLiteral("implant_system")).trimmed(), kShortText, QStringLiteral("Implant tizimi"));
    n.kit = limited(b.optText(QStringLiteral("surgical_kit")).trimmed(), kShortText, QStringLiteral("Kit"));
    n.izoh = limited(b.optText(QStringLiteral("izoh")).trimmed(), kLongText, QStringLiteral("Izoh"));
    n.operation = operationTime(b);
    n.status = QStringLiteral("yangi");
    n.tech = true; // service and price come with the workers' proposals
    Db::Tx tx(c.lab.db);
    QString orderNo;
    const qint64 id = insertOrder(c.lab, n, &orderNo);
    // The false sends the job to the design queue, in line with the "yangi" status set above.
    announceNewOrder(c.lab, id, n.doctorId, false, QStringLiteral("Laboratoriya siz uchun texnik buyurtma ochdi"));
    tx.commit();
    // The bot posts the job to the workers' group when one is set.
    const bool tgSent = !c.lab.setting(QStringLiteral("workers_group_id")).trimmed().isEmpty();
    return Reply::json({{QStringLiteral("id"), id}, {QStringLiteral("order_no"), orderNo}, {QStringLiteral("tg_sent"), tgSent}});
}

// A table name cannot be a bound parameter in SQL, which is why it is placed into the text.
QJsonArray names(Lab &lab, const QString &table)
{
    // The table name is one of two fixed names, never input.
    return rowsJson(lab.db.all(QStringLiteral("SELECT id, nomi FROM %1 ORDER BY id").arg(table)), {{"id", As::Int}, {"nomi"}});
}

Reply catalogs(Ctx &c)
{
    return Reply::json({{QStringLiteral("implant_systems"), names(c.lab, QStringLiteral("implant_systems"))},
                        {QStringLiteral("surgical_kits"), names(c.lab, QStringLiteral("surgical_kits"))}});
}

// Sends list prices before any discount; a doctor's own percentage is applied when the order is
// created. Inactive services are hidden here and refused there by the same aktiv = 1 test.
Reply services(Ctx &c)
{
    const QJsonArray list = rowsJson(c.lab.db.all(QStringLiteral("SELECT * FROM services WHERE aktiv = 1 ORDER BY kategoriya, id")),
                                     {{"id", As::Int}, {"nomi"}, {"narx", As::Money}, {"kategoriya"}});
    return Reply::json({{QStringLiteral("services"), list}});
}

} // namespace

// Routes open to any role still narrow what they return: the order handlers do it through
// visibleOrders.
void addOrderRoutes(Router &r, Lab &lab)
{
    r.add("GET", QStringLiteral("/orders"), AnyRole, listOrders);
    // Limited to doctors because createOrder records the caller as the order's doctor.
    r.add("POST", QStringLiteral("/orders"), Doctor, createOrder);
    r.add("POST", QStringLiteral("/orders/tech"), Staff, createTechOrder);
    r.add("GET", QStringLiteral("/orders/{}"), AnyRole, orderDetail);
    r.add("GET", QStringLiteral("/catalogs"), AnyRole, catalogs);
    r.add("GET", QStringLiteral("/services"), AnyRole, services);
    addWorkflowRoutes(r, lab);
}

} // namespace lab
