// The personal pages: the home page's summary, the user's own money, notifications.
// Each answers for the session's active role, named in its "role" key.

#include "lab.h"

namespace lab {

namespace {

// Answers the home page, money page and notification requests by reading the tables afresh and
// branching on the session's active role: workers get their balance and queues, doctors their
// debt, and the remaining roles figures for the whole lab. Order lists and notifications are
// filtered through visibleOrders, whose condition and arguments must travel together. Keys without
// a meaningful value, such as weather or debt, are left out of the reply instead of being sent as
// zero. Of the handlers here, markRead is the one that updates rows itself.
const QString kOpen = QStringLiteral("('tayyor', 'bekor', 'rad')");

// Needs a valid date: month() and dayOfWeek() count from 1, and an invalid QDate returns 0 for
// both, which would index before the arrays. 5 March 2025, a Wednesday, gives "5-mart 2025,
// chorshanba".
QString dateUz(const QDate &d)
{
    static const char *const months[] = {"yanvar", "fevral", "mart", "aprel", "may", "iyun", "iyul",
                                         "avgust", "sentabr", "oktabr", "noyabr", "dekabr"};
    static const char *const days[] = {"dushanba", "seshanba", "chorshanba", "payshanba", "juma", "shanba", "yakshanba"};
    return QStringLiteral("%1-%2 %3, %4")
        .arg(d.day())
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year())
        .arg(QLatin1String(days[d.dayOfWeek() - 1]));
}

// Picks the wording by the lab's clock: 5 to 10 is morning, 11 to 17 day, and 18 to 4 evening.
QJsonObject greeting(Lab &lab, const QString &name)
{
    const int hour = lab.now().time().hour();
    const bool morning = hour >= 5 && hour < 11;
    // The evening runs over midnight, so it is the union of two ranges and needs "or" where the
    // morning has "and".
    const bool evening = hour >= 18 || hour < 5;
    // Both texts go into one arg() call, which fills the places in a single pass; a name that
    // itself contains "%1" is therefore left as it is.
    QJsonObject g{{QStringLiteral("emoji"), morning ? QStringLiteral("☀️") : evening ? QStringLiteral("🌙") : QStringLiteral("👋")},
                  {QStringLiteral("text"), QStringLiteral("%1, %2!")
                                               .arg(morning ? QStringLiteral("Xayrli tong")
                                                            : evening ? QStringLiteral("Xayrli kech") : QStringLiteral("Xayrli kun"),
                                                    name)}};
    // The banner's text decides whether it is shown; an emoji set without a text has no effect.
    const QString banner = lab.setting(QStringLiteral("banner_text"));
    if (!banner.isEmpty())
        g.insert(QStringLiteral("banner"), QJsonObject{{QStringLiteral("emoji"), lab.setting(QStringLiteral("banner_emoji"))},
                                                       {QStringLiteral("text"), banner}});
    return g;
}

// No weather service here: a plausible figure for the city, steady through the day.
QJsonValue weather(Lab &lab)
{
    const QString city = lab.setting(QStringLiteral("weather_city"));
    // Without a city the result is null, and the dashboard then leaves the key out.
    if (city.isEmpty())
        return QJsonValue();
    static const int monthly[] = {2, 5, 11, 17, 23, 28, 31, 29, 23, 16, 9, 4};
    const QDate d = lab.now().date();
    // The day shifts the month's figure by -2 to +2: 8 July gives 31 + 3 - 2 = 32, and 10 January
    // gives 2 + 0 - 2 = 0.
    const int temp = monthly[d.month() - 1] + d.day() % 5 - 2;
    // Cold is tested first, so a day below 3 degrees shows snow even when its number divides by
    // four. 8 July is warm and 8 % 4 is 0, so it gets the cloud.
    const QString emoji = temp < 3 ? QStringLiteral("❄️") : d.day() % 4 == 0 ? QStringLiteral("⛅") : QStringLiteral("☀️");
    return QJsonObject{{QStringLiteral("temp"), temp}, {QStringLiteral("emoji"), emoji}, {QStringLiteral("city"), city}};
}

// The same date gives the same quote. The remainder stays inside the array whatever its length: 1
// January picks index 1, and day 10 of the year wraps to index 0.
QString quoteOfDay(const QDate &d)
{
    static const char *const quotes[] = {
        "Sabr tagi — sariq oltin.",
        "Ilm — aql chirog'i.",
        "Bir kun ko'rgan tanish, ming kun ko'rgan do'st.",
        "Shoshgan qiz erga yolchimas.",
        "Yetti o'lchab, bir kes.",
        "Mehnat — baxt keltirar.",
        "Ko'p yashagan emas, ko'p ko'rgan biladi.",
        "Aniq o'lchov — yaxshi natija.",
        "Tomchi-tomchi ko'l bo'lur.",
        "Har ishning o'z vaqti bor.",
    };
    // The texts contain dashes outside ASCII, so they need fromUtf8; the Latin-1 wrapper used for
    // the month names would garble them.
    return QString::fromUtf8(quotes[d.dayOfYear() % int(std::size(quotes))]);
}

// A doctor who has never been charged anything has no debt record at all (not a zero one).
bool charged(const DoctorDebt &debt)
{
    // Looks at what the record holds, not at its total, so a doctor whose total comes to zero can
    // still be shown a debt of 0.
    return !debt.jobs.isEmpty() || debt.opening != 0;
}

// Meant for statements that yield a single number; the arguments are bound in the order of the
// question marks.
int count(Lab &lab, const QString &sql, const QVariantList &args)
{
    return lab.db.value(sql, args).toInt();
}

// Builds the part common to all roles first, then adds the keys of the active one.
Reply dashboard(Ctx &c)
{
    Lab &lab = c.lab;
    const Visible v = visibleOrders(c.session);
    QJsonObject counts;
    // Grouping yields no row for a status without orders, so such statuses are absent from the
    // object and not listed as 0. A worker's counts include the free jobs in the queues as well as
    // their own.
    for (const QVariantMap &row : lab.db.all(
             QStringLiteral("SELECT o.status, count(*) AS n FROM orders o WHERE ") + v.where + QStringLiteral(" GROUP BY o.status"),
             v.args))
        counts.insert(row.value(QStringLiteral("status")).toString(), row.value(QStringLiteral("n")).toInt());
    // Despite its name, kOpen lists the statuses to exclude: it is used with NOT IN, so "tayyor",
    // "bekor" and "rad" orders drop out and the ten newest of the rest remain.
    const QJsonArray active = rowsJson(
        lab.db.all(QStringLiteral("SELECT o.* FROM orders o WHERE ") + v.where + QStringLiteral(" AND o.status NOT IN ") + kOpen
                       + QStringLiteral(" ORDER BY o.created_at DESC, o.id DESC LIMIT 10"),
                   v.args),
        {{"id", As::Int}, {"order_no"}, {"patient_name"}, {"status"}});
    const QDate today = lab.now().date();
    QJsonObject d{
        {QStringLiteral("role"), c.session.role},
        {QStringLiteral("greeting"), greeting(lab, c.session.name)},
        {QStringLiteral("date_uz"), dateUz(today)},
        {QStringLiteral("quote"), quoteOfDay(today)},
        {QStringLiteral("status_counts"), counts},
        {QStringLiteral("active_orders"), active},
    };
    const QJsonValue w = weather(lab);
    if (!w.isNull())
        d.insert(QStringLiteral("weather"), w);
    const Period month = lab.period(QStringLiteral("month"));
    const qint64 me = c.uid();
    if (c.is(Worker)) {
        d.insert(QStringLiteral("balance"), money(workerBalance(lab, me)));
        d.insert(QStringLiteral("month_earnings"), money(workerEarnings(lab, me, month)));
        // Repeats the free-design condition of visibleOrders. Change the two together, or the
        // number will disagree with the orders the worker can list.
        d.insert(QStringLiteral("design_queue"),
                 count(lab, QStringLiteral("SELECT count(*) FROM orders WHERE status = 'yangi' AND design_worker_id IS NULL"
                                           " AND print_only = 0"), {}));
        // The counterpart for printing, again matching visibleOrders: approved designs and
        // print-only orders wait here together.
        d.insert(QStringLiteral("print_queue"),
                 count(lab, QStringLiteral("SELECT count(*) FROM orders WHERE status IN ('tasdiqlandi', 'pechat_kutilmoqda')"
                                           " AND print_worker_id IS NULL"), {}));
        // Covers the stages from taking the job to its review; once the order moves on to printing
        // it leaves this count.
        d.insert(QStringLiteral("my_design"),
                 count(lab, QStringLiteral("SELECT count(*) FROM orders WHERE design_worker_id = ?"
                                           " AND status IN ('yangi', 'loyihalashda', 'korilmoqda')"), {me}));
        d.insert(QStringLiteral("my_print"),
                 count(lab, QStringLiteral("SELECT count(*) FROM orders WHERE print_worker_id = ?"
                                           " AND status IN ('pechat_kutilmoqda', 'pechatda')"), {me}));
        // Adds two separate counts, so an order the worker both designed and printed this month
        // counts as two pieces of work. The id and the month's start are each bound twice, in the
        // order of the subqueries.
        d.insert(QStringLiteral("month_done"),
                 count(lab, QStringLiteral("SELECT (SELECT count(*) FROM orders WHERE design_worker_id = ? AND design_finished_at >= ?)"
                                           " + (SELECT count(*) FROM orders WHERE print_worker_id = ? AND print_finished_at >= ?)"),
                       {me, month.from, me, month.from}));
    } else if (c.is(Doctor)) {
        const DoctorDebt debt = doctorDebt(lab, me);
        // A doctor with no charges gets no "debt" key, so the page can tell "nothing recorded"
        // from a debt of zero.
        if (charged(debt))
            d.insert(QStringLiteral("debt"), QJsonObject{{QStringLiteral("total"), money(debt.total)}});
    } else {
        // Cuts "2025-03-05 14:30" to its first ten characters and compares them with today's date.
        // Orders without an operation time hold no such text and never match; cancelled and
        // refused ones are left out.
        d.insert(QStringLiteral("today_ops"),
                 count(lab, QStringLiteral("SELECT count(*) FROM orders WHERE substr(operation_dt, 1, 10) = ? AND status NOT IN ('bekor', 'rad')"),
                       {today.toString(QStringLiteral("yyyy-MM-dd"))}));
        d.insert(QStringLiteral("month_income"), money(paymentsIn(lab, month)));
        d.insert(QStringLiteral("total_debt"), money(totalDoctorDebt(lab)));
        d.insert(QStringLiteral("shop_active"),
                 count(lab, QStringLiteral("SELECT count(*) FROM shop_orders WHERE status IN ('tolov_kutilmoqda', 'tekshirilmoqda', 'tolov_ok')"), {}));
    }
    return Reply::json(d);
}

// Lists payments newest first, the id breaking ties. The inner join supplies the order number and
// doctor, so a payment with no matching order is not listed. Any ? in `where` must have its value
// in `args`.
QJsonArray recentPayments(Lab &lab, const QString &where, const QVariantList &args, int limit, bool withDoctor)
{
    QJsonArray list;
    // `where` is one of two fixed texts below, never input.
    for (const QVariantMap &row : lab.db.all(
             QStringLiteral("SELECT p.summa, p.turi, p.vaqt, o.order_no, o.doctor_id FROM payments p JOIN orders o ON o.id = p.order_id"
                            " WHERE %1 ORDER BY p.vaqt DESC, p.id DESC LIMIT %2").arg(where).arg(limit),
             args)) {
        // The third member names the column where it differs from the key: order_no is sent as
        // "job_id".
        QJsonObject entry = rowJson(row, {{"summa", As::Money}, {"turi"}, {"job_id", As::Text, "order_no"}, {"vaqt", As::Minute}});
        if (withDoctor)
            entry.insert(QStringLiteral("doktor"), lab.userName(row.value(QStringLiteral("doctor_id")).toLongLong()));
        list.append(entry);
    }
    return list;
}

// The money page in three forms by active role. Someone who is both a doctor and a worker sees the
// figures of the role in use, not a mixture.
Reply finance(Ctx &c)
{
    Lab &lab = c.lab;
    const qint64 me = c.uid();
    const Period month = lab.period(QStringLiteral("month"));
    QJsonObject f{{QStringLiteral("role"), c.session.role}};
    if (c.is(Doctor)) {
        const DoctorDebt debt = doctorDebt(lab, me);
        QJsonArray orders;
        for (const DebtJob &job : debt.jobs)
            orders.append(QJsonObject{{QStringLiteral("job_id"), job.jobId},
                                      {QStringLiteral("patient_name"), job.patient},
                                      {QStringLiteral("jami"), money(job.jami)},
                                      {QStringLiteral("tolangan"), money(job.tolangan)},
                                      {QStringLiteral("qarz"), money(job.qarz())},
                                      {QStringLiteral("holat"), job.holat}});
        // The debt object is conditional, but "orders" and "payments" are sent in either case,
        // empty if there is nothing to show.
        if (charged(debt))
            f.insert(QStringLiteral("debt"), QJsonObject{{QStringLiteral("total"), money(debt.total)},
                                                         {QStringLiteral("ready"), money(debt.ready)},
                                                         {QStringLiteral("opening"), money(debt.opening)}});
        f.insert(QStringLiteral("orders"), orders);
        f.insert(QStringLiteral("payments"), recentPayments(lab, QStringLiteral("o.doctor_id = ?"), {me}, 50, false));
    } else if (c.is(Worker)) {
        // The hundred latest movements are just the visible history; the balance comes from
        // workerBalance and is not summed from this list.
        const QJsonArray history = rowsJson(
            lab.db.all(QStringLiteral("SELECT summa, izoh, vaqt FROM worker_moves WHERE worker_id = ? ORDER BY vaqt DESC, id DESC LIMIT 100"),
                       {me}),
            {{"summa", As::Money}, {"izoh"}, {"vaqt", As::Minute}});
        f.insert(QStringLiteral("balance"), money(workerBalance(lab, me)));
        f.insert(QStringLiteral("month_earnings"), money(workerEarnings(lab, me, month)));
        f.insert(QStringLiteral("history"), history);
    } else {
        QList<std::pair<Som, QString>> debtors;
        Som total = 0;
        // There is no filter on active users, so a doctor whose account is switched off still
        // counts towards the debt.
        for (const QVariantMap &row : lab.db.all(QStringLiteral("SELECT id, roles FROM users"))) {
            // The list is split and compared by whole names; a substring search would also accept
            // a role whose name merely contains "doctor".
            if (!row.value(QStringLiteral("roles")).toString().split(QLatin1Char(',')).contains(QStringLiteral("doctor")))
                continue;
            const qint64 id = row.value(QStringLiteral("id")).toLongLong();
            const Som owed = doctorDebt(lab, id).total;
            // Added before the test below, so a doctor whose total is negative lowers the sum
            // without being listed: 500 and -200 make 300, with one debtor.
            total += owed;
            if (owed > 0)
                debtors.append({owed, lab.userName(id)});
        }
        // Largest debt first. std::sort gives no promise about equal amounts, so doctors owing the
        // same may appear in either order.
        std::sort(debtors.begin(), debtors.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QJsonArray top;
        // mid() stops at the end of the list, so fewer than ten debtors is fine.
        for (const auto &[owed, name] : debtors.mid(0, 10))
            top.append(QJsonObject{{QStringLiteral("ism"), name}, {QStringLiteral("qarz"), money(owed)}});
        f.insert(QStringLiteral("month_income"), money(paymentsIn(lab, month)));
        f.insert(QStringLiteral("total_debt"), money(total));
        f.insert(QStringLiteral("top_debtors"), top);
        f.insert(QStringLiteral("recent_payments"), recentPayments(lab, QStringLiteral("1 = 1"), {}, 10, true));
    }
    return Reply::json(f);
}

// The notifications a session is shown: the user's own, and of those about an order only
// the ones whose order the active role may open now. A queue notice whose job another
// worker has since taken, or one about an order of another doctor, is not listed.
struct Shown {
    // Holds ? marks, so it is to be used together with `args`; it expects the aliases n and o.
    QString where; // over "notifications n LEFT JOIN orders o"
    // In the order of the marks in `where`; a query that adds marks after that text appends its
    // values at the end.
    QVariantList args;
};

// Gives the list and the unread count one shared filter, so that both judge a notification alike.
Shown shownNotifications(const Session &s)
{
    const Visible v = visibleOrders(s);
    // Notices without an order pass directly. For the others the o.id test is needed because the
    // left join leaves nulls when the order is gone, and a condition such as "1 = 1" would
    // otherwise let them through.
    return {QStringLiteral("n.user_id = ? AND (n.order_id IS NULL OR (o.id IS NOT NULL AND %1))").arg(v.where),
            QVariantList{s.userId} + v.args};
}

Reply notifications(Ctx &c)
{
    int limit = 50;
    if (c.hasQuery(QStringLiteral("limit"))) {
        bool ok = false;
        limit = c.query(QStringLiteral("limit")).toInt(&ok);
        if (!ok)
            badRequest(QStringLiteral("\"limit\" butun son bo'lishi kerak"));
        // Numbers out of range are pulled to the nearest bound and not refused: 0 becomes 1 and
        // 500 becomes 200. Text that is not a whole number has already been rejected above.
        limit = qBound(1, limit, 200);
    }
    const Shown shown = shownNotifications(c.session);
    QJsonArray list;
    // The limit's mark is the last in the statement, so its value goes after the filter's
    // arguments.
    for (const QVariantMap &n : c.lab.db.all(
             QStringLiteral("SELECT n.*, o.order_no, o.patient_name FROM notifications n LEFT JOIN orders o ON o.id = n.order_id"
                            " WHERE ") + shown.where + QStringLiteral(" ORDER BY n.created_at DESC, n.id DESC LIMIT ?"),
             shown.args + QVariantList{limit})) {
        QJsonObject entry = rowJson(n, {{"id", As::Int}, {"kind"}, {"action"}, {"unread", As::Flag}, {"created_at", As::Iso}});
        // Only orders the reader may open are named: the filter above leaves no other.
        if (!n.value(QStringLiteral("order_id")).isNull()) {
            entry.insert(QStringLiteral("order_id"), n.value(QStringLiteral("order_id")).toLongLong());
            entry.insert(QStringLiteral("order_no"), n.value(QStringLiteral("order_no")).toString());
            entry.insert(QStringLiteral("patient_name"), n.value(QStringLiteral("patient_name")).toString());
        }
        list.append(entry);
    }
    return Reply::json({{QStringLiteral("notifications"), list}});
}

// Counts without a limit, so the number can exceed the unread entries on one page of the list.
Reply unreadCount(Ctx &c)
{
    const Shown shown = shownNotifications(c.session);
    return Reply::json({{QStringLiteral("count"),
                         count(c.lab,
                               QStringLiteral("SELECT count(*) FROM notifications n LEFT JOIN orders o ON o.id = n.order_id WHERE ")
                                   + shown.where + QStringLiteral(" AND n.unread = 1"),
                               shown.args)}});
}

// Goes by user alone and not by the active role's filter, so notices hidden from the current role
// are marked as well, and "marked" can be higher than the last unread count.
Reply markRead(Ctx &c)
{
    // Testing unread = 1 keeps rows already read out of the update, so the affected rows are the
    // ones that changed.
    const int marked = c.lab.db.run(QStringLiteral("UPDATE notifications SET unread = 0 WHERE user_id = ? AND unread = 1"), {c.uid()})
                           .numRowsAffected();
    return Reply::ok({{QStringLiteral("marked"), marked}});
}

} // namespace

// All five routes accept any role because the handlers themselves choose what to show; none takes
// a user id, so each works on the session's own user.
void addPersonalRoutes(Router &r, Lab &)
{
    r.add("GET", QStringLiteral("/dashboard"), AnyRole, dashboard);
    r.add("GET", QStringLiteral("/finance"), AnyRole, finance);
    r.add("GET", QStringLiteral("/notifications"), AnyRole, notifications);
    r.add("GET", QStringLiteral("/notifications/unread_count"), AnyRole, unreadCount);
    r.add("POST", QStringLiteral("/notifications/read"), AnyRole, markRead);
}

} // namespace lab
