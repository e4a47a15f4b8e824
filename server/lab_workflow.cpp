// The production workflow of an order, as a worker drives it:
//
//   full order:  yangi --take_design--> yangi (assigned) --start_design--> loyihalashda
//                --design_finish--> loyihalashda (finished: proposals, design PDF)
//                --design_pdf--> korilmoqda (PDF under internal review)
//                   approve --> tasdiqlandi          reject --> loyihalashda (new PDF)
//   print:       tasdiqlandi | pechat_kutilmoqda (print-only orders start here)
//                --take_print--> pechat_kutilmoqda (assigned) --start_print--> pechatda
//                --print_finish--> pechatda (finished) --print_photo--> chiqarishda
//
// "rad", "bekor" and "tayyor" are set outside this client (the bot and the web panel).
// Each action is allowed exactly when its "can_*" flag of the order detail is true.

#include "lab.h"

#include <QFile>
#include <QFileInfo>

namespace lab {

// Writes all eleven keys whatever their value, so a client can tell a refused action from a
// missing key. The two "mine_*" entries are not permissions; they report that the session's user
// is the assigned designer or printer.
QJsonObject OrderActions::toJson() const
{
    return {
        {QStringLiteral("can_take_design"), takeDesign},
        {QStringLiteral("can_take_print"), takePrint},
        {QStringLiteral("can_start_design"), startDesign},
        {QStringLiteral("can_start_print"), startPrint},
        {QStringLiteral("can_finish_design"), finishDesign},
        {QStringLiteral("can_add_proposals"), addProposals},
        {QStringLiteral("can_send_pdf"), sendPdf},
        {QStringLiteral("can_finish_print"), finishPrint},
        {QStringLiteral("can_send_print_photo"), sendPrintPhoto},
        {QStringLiteral("mine_design"), mineDesign},
        {QStringLiteral("mine_print"), minePrint},
    };
}

namespace {

// Only undecided rows count. An order with two rejected PDFs and no new one gives 0 and so false,
// while one freshly sent PDF makes this true until approve() or reject() changes its status.
bool pendingApproval(Lab &lab, qint64 orderId)
{
    return lab.db.value(QStringLiteral("SELECT count(*) FROM approvals WHERE order_id = ? AND status = 'pending'"),
                        {orderId}).toInt() > 0;
}

// NULL, empty text and a key absent from the row all count as not set, which lets the finish
// timestamps serve as yes/no markers.
bool isSet(const QVariantMap &order, const char *key)
{
    return !order.value(QLatin1String(key)).isNull() && !order.value(QLatin1String(key)).toString().isEmpty();
}

} // namespace

// Derives the flags from the order row and the caller alone, plus one approvals query. runStep()
// enforces these same flags, so a change here changes both what is reported and what is allowed.
// The row must carry the columns read below: a missing one is not an error but reads as 0 or empty
// text, for example a missing print_worker_id looks like "no printer assigned".
OrderActions orderActions(Lab &lab, const Session &s, const QVariantMap &order)
{
    OrderActions a;
    // Other roles get the struct as constructed, with nothing computed for them.
    if (roleBit(s.role) != Worker)
        return a;
    const QString status = order.value(QStringLiteral("status")).toString();
    // A NULL worker column converts to 0, and 0 is what the take flags below test for as "nobody
    // assigned".
    const qint64 designer = order.value(QStringLiteral("design_worker_id")).toLongLong();
    const qint64 printer = order.value(QStringLiteral("print_worker_id")).toLongLong();
    const bool printOnly = order.value(QStringLiteral("print_only")).toInt() == 1;
    a.mineDesign = designer == s.userId;
    a.minePrint = printer == s.userId;
    // Taking a design leaves the status at 'yangi', so the worker column separates this flag from
    // the next one. With the column at 0 the design can be taken; once worker 7 has taken it,
    // takeDesign is false for everyone and startDesign is true for worker 7 only.
    a.takeDesign = !printOnly && status == QLatin1String("yangi") && designer == 0;
    a.startDesign = a.mineDesign && status == QLatin1String("yangi");
    // Finishing does not change the status either; the timestamp splits 'loyihalashda' into work
    // in progress and work ready for its PDF.
    a.finishDesign = a.mineDesign && status == QLatin1String("loyihalashda") && !isSet(order, "design_finished_at");
    // The approvals query comes last so that it runs only for the caller's own finished design.
    // reject() puts the order back to 'loyihalashda' and leaves design_finished_at set, so this
    // stage opens again at once, without a second start or finish.
    const bool reviewStage = a.mineDesign && status == QLatin1String("loyihalashda") && isSet(order, "design_finished_at")
                          && !pendingApproval(lab, order.value(QStringLiteral("id")).toLongLong());
    a.addProposals = reviewStage;
    a.sendPdf = reviewStage;
    // Covers both approved full orders and print-only ones. Once a printer is assigned the flag is
    // false, although the status may still be 'pechat_kutilmoqda'.
    a.takePrint = (status == QLatin1String("tasdiqlandi") || status == QLatin1String("pechat_kutilmoqda")) && printer == 0;
    a.startPrint = a.minePrint && status == QLatin1String("pechat_kutilmoqda");
    // Same split as for the design: print_finished_at decides whether finishing or sending the
    // photo is the next action, so the two flags are never true together.
    a.finishPrint = a.minePrint && status == QLatin1String("pechatda") && !isSet(order, "print_finished_at");
    a.sendPrintPhoto = a.minePrint && status == QLatin1String("pechatda") && isSet(order, "print_finished_at");
    return a;
}

namespace {

using Step = std::function<QJsonObject(Ctx &, const QVariantMap &order)>;

// Runs one workflow step when its flag allows it, in one transaction.
Reply runStep(Ctx &c, bool OrderActions::*flag, const Step &step)
{
    // The step receives this row as it was before its own updates, so any column it changes is
    // stale in the map afterwards.
    const QVariantMap order = visibleOrder(c, c.id());
    // The flag is a pointer to member, which lets one function guard every worker action. The
    // steps do not test the state again and rely on this check having passed.
    if (!(orderActions(c.lab, c.session, order).*flag))
        conflict(QStringLiteral("Bu amal buyurtmaning hozirgi holatida mumkin emas"));
    // Everything a step writes, including notifications, wages and file rows, shares this
    // transaction. A step that fails leaves by exception and never reaches commit(), so it must
    // not commit on its own.
    Db::Tx tx(c.lab.db);
    QJsonObject extra = step(c, order);
    tx.commit();
    // Read again from the database because the step may have changed the status. It is inserted
    // last, so it would replace a "status" key returned by the step.
    extra.insert(QStringLiteral("status"),
                 c.lab.db.value(QStringLiteral("SELECT status FROM orders WHERE id = ?"), {c.id()}).toString());
    return Reply::ok(extra);
}

// The arguments must be in the order of the placeholders in the assignments; the order id is
// appended last to match the one in WHERE.
void update(Ctx &c, const QString &assignments, QVariantList args)
{
    // `assignments` is one of the fixed texts below, never input.
    args.append(c.id());
    c.lab.db.run(QStringLiteral("UPDATE orders SET %1 WHERE id = ?").arg(assignments), args);
}

qint64 doctorOf(const QVariantMap &order)
{
    return order.value(QStringLiteral("doctor_id")).toLongLong();
}

// A wage from the settings in whole so'm; the fallback when it is not one.
Som wageSetting(Lab &lab, const QString &key, Som fallback)
{
    // Zero is a valid setting and is returned as is, which the callers take as "pay nothing". With
    // a fallback of 30000, "45000" gives 45000, "0" gives 0, and "abc" or "-5" gives 30000.
    const std::optional<qint64> v = exactDecimal(QJsonValue(lab.setting(key)), 0);
    return v && *v >= 0 ? *v : fallback;
}

// Keeps a file the server made itself (a design PDF, a print photo) with the order.
QString storeOrderFile(Ctx &c, qint64 orderId, const QByteArray &bytes, const QString &name, const QString &kind)
{
    // The random id is both the key of the row and the name on disk. The display name is kept only
    // in the row and never becomes part of a path.
    const QString id = randomHex(16);
    QFile out(c.lab.filesDir() + QLatin1Char('/') + id);
    // A short write or a failed flush counts as failure too, so the row below is inserted only
    // after the full content was written.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
        fail(500, QStringLiteral("Faylni saqlab bo'lmadi"));
    // The content arrives in one piece, so received equals size and complete is set to 1 straight
    // away.
    c.lab.db.run(QStringLiteral("INSERT INTO files(id, owner_id, order_id, kind, orig_name, size, sha256, received, complete,"
                                " uploaded_role, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)"),
                 {id, c.uid(), orderId, kind, name, bytes.size(), sha256Hex(bytes), bytes.size(), c.session.role,
                  c.lab.nowText()});
    return id;
}

// Sets only the worker and leaves the status at 'yangi'. That assignment is what turns on
// startDesign for this worker and turns off takeDesign for the others.
Reply takeDesign(Ctx &c)
{
    return runStep(c, &OrderActions::takeDesign, [](Ctx &c, const QVariantMap &o) {
        update(c, QStringLiteral("design_worker_id = ?"), {c.uid()});
        c.lab.notify(doctorOf(o), QStringLiteral("design"), QStringLiteral("Loyihalash ishi qabul qilindi"), c.id());
        return QJsonObject();
    });
}

Reply startDesign(Ctx &c)
{
    return runStep(c, &OrderActions::startDesign, [](Ctx &c, const QVariantMap &o) {
        update(c, QStringLiteral("status = 'loyihalashda', design_started_at = ?"), {c.lab.nowText()});
        c.lab.notify(doctorOf(o), QStringLiteral("design"), QStringLiteral("Loyihalash boshlandi"), c.id());
        return QJsonObject();
    });
}

// Records the time only. This is what opens the stage for proposals and the PDF; the staff are
// told, not the doctor.
Reply finishDesign(Ctx &c)
{
    return runStep(c, &OrderActions::finishDesign, [](Ctx &c, const QVariantMap &) {
        update(c, QStringLiteral("design_finished_at = ?"), {c.lab.nowText()});
        c.lab.notifyRoles(Staff, QStringLiteral("design"), QStringLiteral("Loyihalash yakunlandi"), c.id());
        return QJsonObject();
    });
}

// Stores the PDF, opens a pending approval for it and hands the order to the approvers, all within
// the transaction of runStep().
Reply sendPdf(Ctx &c)
{
    return runStep(c, &OrderActions::sendPdf, [](Ctx &c, const QVariantMap &) {
        const QByteArray pdf = c.raw();
        // Looks at the leading signature only, before anything is stored.
        if (!pdf.startsWith("%PDF-"))
            badRequest(QStringLiteral("Yuborilgan fayl PDF emas"));
        QString name = safeFileName(c.query(QStringLiteral("name")));
        if (name.isEmpty())
            name = QStringLiteral("loyiha.pdf");
        const qint64 orderId = c.id();
        // Counts decided approvals as well, so revisions keep rising: after two rejected PDFs the
        // count is 2 and the new one becomes revision 3. This depends on approvals being kept
        // after a decision, never deleted.
        const int rev = c.lab.db.value(QStringLiteral("SELECT count(*) FROM approvals WHERE order_id = ?"), {orderId}).toInt() + 1;
        // The file row has to come first because the approval refers to its id.
        const QString fileId = storeOrderFile(c, orderId, pdf, name, QStringLiteral("pdf"));
        const qint64 approval = c.lab.db.insert(
            QStringLiteral("INSERT INTO approvals(order_id, file_id, pdf_rev, status, created_at) VALUES(?, ?, ?, 'pending', ?)"),
            {orderId, fileId, rev, c.lab.nowText()});
        // Leaving 'loyihalashda' turns off both sendPdf and addProposals, so the proposals cannot
        // change through this route while the PDF is under review.
        update(c, QStringLiteral("status = 'korilmoqda'"), {});
        c.lab.notifyRoles(Staff, QStringLiteral("pdf"), QStringLiteral("Tekshiruv uchun loyiha PDF keldi"), orderId);
        return QJsonObject{{QStringLiteral("approval_id"), approval}, {QStringLiteral("pdf_rev"), rev}};
    });
}

// Also sets the status, because startPrint requires 'pechat_kutilmoqda' and an approved full order
// arrives here as 'tasdiqlandi'. For a print-only order that part changes nothing.
Reply takePrint(Ctx &c)
{
    return runStep(c, &OrderActions::takePrint, [](Ctx &c, const QVariantMap &o) {
        update(c, QStringLiteral("print_worker_id = ?, status = 'pechat_kutilmoqda'"), {c.uid()});
        c.lab.notify(doctorOf(o), QStringLiteral("print"), QStringLiteral("Shablon pechat navbatiga qo'yildi"), c.id());
        return QJsonObject();
    });
}

Reply startPrint(Ctx &c)
{
    return runStep(c, &OrderActions::startPrint, [](Ctx &c, const QVariantMap &o) {
        update(c, QStringLiteral("status = 'pechatda', print_started_at = ?"), {c.lab.nowText()});
        c.lab.notify(doctorOf(o), QStringLiteral("print"), QStringLiteral("Pechat boshlandi"), c.id());
        return QJsonObject();
    });
}

// Records the time only, which makes the photo the next action. Nobody is notified here; the
// doctor and the staff hear of the result from sendPrintPhoto().
Reply finishPrint(Ctx &c)
{
    return runStep(c, &OrderActions::finishPrint, [](Ctx &c, const QVariantMap &) {
        update(c, QStringLiteral("print_finished_at = ?"), {c.lab.nowText()});
        return QJsonObject();
    });
}

// Ends the printer's part: stores the photo, moves the order on and pays the wage together. The
// new status turns the flag off, so a later repeat of the call gets a conflict instead of a second
// wage.
Reply sendPrintPhoto(Ctx &c)
{
    return runStep(c, &OrderActions::sendPrintPhoto, [](Ctx &c, const QVariantMap &o) {
        // The re-encoded bytes, not the raw upload, are what is stored, measured and hashed.
        const QByteArray bytes = reencodePicture(c.raw(), 2000);
        storeOrderFile(c, c.id(), bytes, QStringLiteral("pechat_%1.jpg").arg(o.value(QStringLiteral("order_no")).toString()),
                       QStringLiteral("rasm"));
        update(c, QStringLiteral("status = 'chiqarishda'"), {});
        // A wage of 0 skips the credit, yet the reply still reports it as 0.
        const Som wage = wageSetting(c.lab, QStringLiteral("print_wage"), 30000);
        if (wage > 0)
            creditWage(c.lab, c.uid(), wage, QStringLiteral("Pechat haqi: %1").arg(o.value(QStringLiteral("order_no")).toString()),
                       c.id());
        c.lab.notify(doctorOf(o), QStringLiteral("done"), QStringLiteral("Shablon tayyor — jo'natishga topshirildi"), c.id());
        c.lab.notifyRoles(Staff, QStringLiteral("print"), QStringLiteral("Pechat rasmi keldi — jo'natish kerak"), c.id());
        return QJsonObject{{QStringLiteral("wage"), money(wage)}};
    });
}

// Each call replaces the order's whole list of proposals, so the client has to send all of them,
// from 1 to 20, and not just the changed ones.
Reply sendProposals(Ctx &c)
{
    return runStep(c, &OrderActions::addProposals, [](Ctx &c, const QVariantMap &) {
        const Body b = c.body();
        const QJsonArray list = b.array(QStringLiteral("proposals"));
        b.optFlag(QStringLiteral("done"));
        if (list.isEmpty())
            badRequest(QStringLiteral("Kamida bitta variant kerak"));
        if (list.size() > 20)
            badRequest(QStringLiteral("Variantlar juda ko'p (ko'pi bilan 20)"));
        // Deleting before the entries are checked relies on the surrounding transaction: a bad
        // entry later in the loop leaves the step before commit(), so the deletion is not
        // committed either.
        c.lab.db.run(QStringLiteral("DELETE FROM proposals WHERE order_id = ?"), {c.id()});
        for (const QJsonValue &v : list) {
            if (!v.isObject())
                badRequest(QStringLiteral("Har bir variant obyekt bo'lishi kerak"));
            const Body p(v.toObject());
            // Name and price are copied from the service, never taken from the request, and later
            // changes to the service do not reach the stored proposal. An inactive service is
            // refused just like an unknown id.
            const QVariantMap s = c.lab.db.one(QStringLiteral("SELECT nomi, narx FROM services WHERE id = ? AND aktiv = 1"),
                                               {p.integer(QStringLiteral("xizmat_id"))});
            if (s.isEmpty())
                badRequest(QStringLiteral("Xizmat topilmadi"));
            QVariantList args{c.id(), p.integer(QStringLiteral("xizmat_id")), s.value(QStringLiteral("nomi")),
                              s.value(QStringLiteral("narx"))};
            // The names must stay in the column order of the INSERT below, because the counts are
            // bound by position. A missing count becomes 0, and both 0 and 100 are accepted.
            for (const char *part : {"pin", "vtulka", "vint", "sverlo", "vintovod"}) {
                const qint64 count = p.optInteger(QLatin1String(part)).value_or(0);
                if (count < 0 || count > 100)
                    badRequest(QStringLiteral("\"%1\" 0 dan 100 gacha bo'lishi kerak").arg(QLatin1String(part)));
                args.append(count);
            }
            // The note completes the ten values of the INSERT: four from the order and the
            // service, five counts, and this one.
            args.append(limited(p.optText(QStringLiteral("izoh")).trimmed(), 500, QStringLiteral("Izoh")));
            c.lab.db.run(QStringLiteral("INSERT INTO proposals(order_id, xizmat_id, service_name, narx, pin, vtulka, vint,"
                                        " sverlo, vintovod, izoh) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         args);
        }
        return QJsonObject{{QStringLiteral("count"), list.size()}};
    });
}

// ---- Approvals ------------------------------------------------------------------

// Administrators, and the approvers named in the settings (by Telegram id).
void requireApprover(Ctx &c)
{
    // The approval routes accept any role, so this function is what restricts them; every approval
    // handler has to go through it.
    if (c.is(Staff))
        return;
    const QString tg = c.lab.db.value(QStringLiteral("SELECT telegram_id FROM users WHERE id = ?"), {c.uid()}).toString();
    // Whole list entries are compared, so id 123 does not match an entry 1234. A user without a
    // Telegram id is refused before the list is searched.
    const QStringList approvers = c.lab.setting(QStringLiteral("admin_users")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (tg.isEmpty() || !approvers.contains(tg))
        forbidden(QStringLiteral("PDF tasdiqlash huquqingiz yo'q"));
}

// Here the id in the route is that of the approval, not of the order. The joins are inner ones, so
// an approval whose order or file row is gone is reported as not found. The order columns are
// those approve() and reject() need for wages, price and notifications.
QVariantMap approvalById(Ctx &c)
{
    return found(c.lab.db,
                 QStringLiteral("SELECT a.*, o.order_no, o.patient_name, o.doctor_id, o.design_worker_id, o.price,"
                                " o.implant_count, f.orig_name, f.size FROM approvals a JOIN orders o ON o.id = a.order_id"
                                " JOIN files f ON f.id = a.file_id WHERE a.id = ?"),
                 {c.id()}, QStringLiteral("Tasdiqlash topilmadi"));
}

Reply listApprovals(Ctx &c)
{
    requireApprover(c);
    // Oldest first, with the id breaking ties between equal timestamps, so the queue keeps a
    // stable order.
    const auto rows = c.lab.db.all(
        QStringLiteral("SELECT a.id, a.order_id, a.pdf_rev, a.created_at, o.order_no, o.patient_name, o.implant_count,"
                       " o.design_worker_id, u.full_name AS doctor_name, u.telefon AS doktor_tel, f.orig_name"
                       " FROM approvals a JOIN orders o ON o.id = a.order_id JOIN users u ON u.id = o.doctor_id"
                       " JOIN files f ON f.id = a.file_id WHERE a.status = 'pending' ORDER BY a.created_at, a.id"));
    QJsonArray list;
    for (const QVariantMap &a : rows) {
        QJsonArray proposals;
        for (const QVariantMap &p : c.lab.db.all(QStringLiteral("SELECT * FROM proposals WHERE order_id = ? ORDER BY id"),
                                                 {a.value(QStringLiteral("order_id"))})) {
            proposals.append(rowJson(p, {{"service_name"}, {"narx", As::Money}, {"izoh"}, {"pin", As::Int}, {"vtulka", As::Int},
                                         {"vint", As::Int}, {"sverlo", As::Int}, {"vintovod", As::Int}}));
        }
        // "pdf_name" is filled from the column orig_name; the other keys carry the name of their
        // column.
        QJsonObject entry = rowJson(a, {{"id", As::Int}, {"order_id", As::Int}, {"order_no"}, {"patient_name"},
                                        {"pdf_rev", As::Int}, {"doctor_name"}, {"doktor_tel"}, {"pdf_name", As::Text, "orig_name"},
                                        {"created_at"}});
        entry.insert(QStringLiteral("proposals"), proposals);
        entry.insert(QStringLiteral("worker_name"), c.lab.userName(a.value(QStringLiteral("design_worker_id")).toLongLong()));
        // Left out when NULL, so the client can tell an unknown count from a real 0.
        if (!a.value(QStringLiteral("implant_count")).isNull())
            entry.insert(QStringLiteral("implant_count"), a.value(QStringLiteral("implant_count")).toInt());
        list.append(entry);
    }
    return Reply::json({{QStringLiteral("approvals"), list}});
}

Reply approvalPdf(Ctx &c)
{
    // The approval's status is not tested, so a PDF that has already been decided can still be
    // downloaded.
    requireApprover(c);
    const QVariantMap a = approvalById(c);
    const QString path = c.lab.filesDir() + QLatin1Char('/') + a.value(QStringLiteral("file_id")).toString();
    // The row can outlive the file on disk, so the file is checked separately before its size is
    // read.
    if (!QFileInfo::exists(path))
        notFound(QStringLiteral("PDF fayli topilmadi"));
    Reply r = Reply::file(path, 0, QFileInfo(path).size(), "application/pdf");
    // A fixed name keeps the stored file name, which came from the upload, out of the header.
    r.headers.append(std::pair<QByteArray, QByteArray>("Content-Disposition", "attachment; filename=\"review.pdf\""));
    return r;
}

// Shared entry check of approve() and reject(). Permission is tested before the lookup, so a
// caller who is no approver gets the same refusal whether or not the id exists. A decided approval
// gives a conflict, so a repeated approve does not pay the designer again.
QVariantMap pendingById(Ctx &c)
{
    requireApprover(c);
    const QVariantMap a = approvalById(c);
    if (a.value(QStringLiteral("status")).toString() != QLatin1String("pending"))
        conflict(QStringLiteral("Bu PDF allaqachon ko'rib chiqilgan"));
    return a;
}

// Decides the approval and moves the order to 'tasdiqlandi', where takePrint becomes possible. The
// price, the designer's wage and the notifications belong to the same transaction.
Reply approve(Ctx &c)
{
    const QVariantMap a = pendingById(c);
    const qint64 orderId = a.value(QStringLiteral("order_id")).toLongLong();
    const qint64 doctor = a.value(QStringLiteral("doctor_id")).toLongLong();
    const qint64 worker = a.value(QStringLiteral("design_worker_id")).toLongLong();
    Db::Tx tx(c.lab.db);
    c.lab.db.run(QStringLiteral("UPDATE approvals SET status = 'approved', decided_at = ?, decided_by = ? WHERE id = ?"),
                 {c.lab.nowText(), c.uid(), c.id()});
    c.lab.db.run(QStringLiteral("UPDATE orders SET status = 'tasdiqlandi' WHERE id = ?"), {orderId});
    // An order without a price (a technical order) takes the first proposal's service.
    if (a.value(QStringLiteral("price")).toLongLong() <= 0) {
        // sendProposals() inserts in the order of the client's list, so the lowest id is the first
        // entry sent. With a price of 0 and proposals of 300000 and 450000, the order gets 300000.
        // Without proposals the price stays as it was.
        const QVariantMap p = c.lab.db.one(
            QStringLiteral("SELECT service_name, narx FROM proposals WHERE order_id = ? ORDER BY id LIMIT 1"), {orderId});
        if (!p.isEmpty())
            c.lab.db.run(QStringLiteral("UPDATE orders SET service_name = ?, price = ? WHERE id = ?"),
                         {p.value(QStringLiteral("service_name")), p.value(QStringLiteral("narx")), orderId});
    }
    const Som wage = wageSetting(c.lab, QStringLiteral("design_wage"), 80000);
    // An order without a designer earns nobody a wage, and a wage set to 0 credits nothing.
    if (worker > 0 && wage > 0)
        creditWage(c.lab, worker, wage, QStringLiteral("Loyiha haqi: %1").arg(a.value(QStringLiteral("order_no")).toString()),
                   orderId);
    c.lab.notify(doctor, QStringLiteral("pdf"), QStringLiteral("Loyiha PDF tasdiqlandi va sizga yuborildi"), orderId);
    c.lab.notify(worker, QStringLiteral("pdf"), QStringLiteral("Loyiha PDF tasdiqlandi"), orderId);
    tx.commit();
    // Affects only the answer. The approval is already committed, so a doctor without Telegram
    // leads to a warning and not to a failure.
    const bool notified = c.lab.hasTelegram(doctor);
    QJsonObject answer{{QStringLiteral("doctor_notified"), notified}};
    if (!notified)
        answer.insert(QStringLiteral("warning"),
                      QStringLiteral("Tasdiqlandi, lekin doktorda Telegram ulanmagan — PDF yuborilmadi"));
    return Reply::ok(answer);
}

// Returns the order to its designer. Only the status goes back; design_finished_at stays, which
// lets the worker change proposals and send a new PDF without finishing again.
Reply reject(Ctx &c)
{
    const QVariantMap a = pendingById(c);
    const QString reason = c.body().text(QStringLiteral("reason")).trimmed();
    // The reason is trimmed first, so one made of spaces is refused as well, before anything is
    // written.
    if (reason.isEmpty())
        badRequest(QStringLiteral("Sabab majburiy"));
    const qint64 orderId = a.value(QStringLiteral("order_id")).toLongLong();
    const qint64 worker = a.value(QStringLiteral("design_worker_id")).toLongLong();
    Db::Tx tx(c.lab.db);
    c.lab.db.run(QStringLiteral("UPDATE approvals SET status = 'rejected', reason = ?, decided_at = ?, decided_by = ?"
                                " WHERE id = ?"),
                 {limited(reason, 1000, QStringLiteral("Sabab")), c.lab.nowText(), c.uid(), c.id()});
    c.lab.db.run(QStringLiteral("UPDATE orders SET status = 'loyihalashda' WHERE id = ?"), {orderId});
    // The notification carries at most the first 200 characters, while the approval row has a
    // limit of 1000.
    c.lab.notify(worker, QStringLiteral("pdf"), QStringLiteral("Loyiha PDF rad etildi: %1").arg(reason.left(200)), orderId);
    tx.commit();
    // False both when the order has no designer and when the designer has no Telegram.
    return Reply::ok({{QStringLiteral("worker_notified"), worker > 0 && c.lab.hasTelegram(worker)}});
}

} // namespace

// The role given here is only the first gate. Worker routes are checked further by the flags in
// runStep(). The approval routes take any role because approvers are also named in the settings,
// and a new one must call requireApprover() or pendingById() itself.
void addWorkflowRoutes(Router &r, Lab &)
{
    r.add("POST", QStringLiteral("/orders/{}/take_design"), Worker, takeDesign);
    r.add("POST", QStringLiteral("/orders/{}/start_design"), Worker, startDesign);
    r.add("POST", QStringLiteral("/orders/{}/design_finish"), Worker, finishDesign);
    r.add("POST", QStringLiteral("/orders/{}/design_pdf"), Worker, sendPdf, kPdfMax);
    r.add("POST", QStringLiteral("/orders/{}/proposals"), Worker, sendProposals);
    r.add("POST", QStringLiteral("/orders/{}/take_print"), Worker, takePrint);
    r.add("POST", QStringLiteral("/orders/{}/start_print"), Worker, startPrint);
    r.add("POST", QStringLiteral("/orders/{}/print_finish"), Worker, finishPrint);
    r.add("POST", QStringLiteral("/orders/{}/print_photo"), Worker, sendPrintPhoto, kImageMax);
    r.add("GET", QStringLiteral("/approvals"), AnyRole, listApprovals);
    r.add("GET", QStringLiteral("/approvals/{}/pdf"), AnyRole, approvalPdf);
    r.add("POST", QStringLiteral("/approvals/{}/approve"), AnyRole, approve);
    r.add("POST", QStringLiteral("/approvals/{}/reject"), AnyRole, reject);
}

} // namespace lab
