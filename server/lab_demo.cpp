// The demo data: a small lab with every role, orders in every status with their files,
// approvals, money history across the periods, stock, suppliers and a shop. Times are
// relative to the server's clock, so the periods ("today", "month", ...) always have data.

#include "lab.h"
#include "lab_server.h"

#include <QDir>
#include <QFile>

namespace lab {

namespace {

// One row feeds both the users table and LabServer::demoAccounts(). The password is kept as plain
// text so that demoAccounts() can hand it out; users() stores only its hash. roles is a
// comma-separated list whose first entry becomes the role of the user's files and demo sessions.
struct DemoUser {
    const char *username;
    const char *password;
    const char *roles;
    const char *name;
    const char *telefon;
    const char *klinika;
    // Percent taken off the list price of the doctor's orders: 10 turns 1 200 000 into 1 080 000.
    double chegirma;
    const char *telegram;
    Som openingDebt;
    // An inactive user still gets a row, but no notifications, no sessions and no place in
    // demoAccounts().
    bool active;
};

// The usernames are keys for the rest of the seeding: orders, files, wages and notifications look
// people up by them through user(). Rename one here and every use below has to follow.
const DemoUser kUsers[] = {
    {"superadmin", "super123", "superadmin", "Rustam Xolmatov", "998901000001", "", 0, "500000001", 0, true},
    {"admin", "admin123", "admin", "Dilnoza Karimova", "998901000002", "", 0, "500000002", 0, true},
    {"998901112233", "doctor123", "doctor", "Dr. Aziz Rahimov", "998901112233", "Rahimov Dental", 0, "500000010", 450000, true},
    {"998901112244", "doctor123", "doctor", "Dr. Malika Yusupova", "998901112244", "Smile Clinic", 10, "500000011", 0, true},
    {"998935556677", "doctor123", "doctor", "Dr. Bekzod Tursunov", "998935556677", "Tursunov Stom", 0, "", 0, true},
    // New to the lab: nothing ordered, nothing charged.
    {"998933334455", "doctor123", "doctor", "Dr. Kamola Ahmedova", "998933334455", "Ahmedova Dent", 0, "500000014", 0, true},
    {"998977778899", "dual1234", "doctor,admin", "Dr. Shoira Nazarova", "998977778899", "Nazarova Implant Markazi", 5,
     "500000013", 0, true},
    {"jasur", "worker123", "worker", "Jasur Aliyev", "998901234567", "", 0, "500000020", 0, true},
    {"otabek", "worker123", "worker", "Otabek Qodirov", "998909876543", "", 0, "500000021", 0, true},
    {"nodira", "worker123", "worker", "Nodira Saidova", "998935554433", "", 0, "", 0, true},
    {"998900000099", "doctor123", "doctor", "Dr. Sardor Ergashev", "998900000099", "Ergashev Klinikasi", 0, "", 0, false},
};

// Fills the tables step by step. Ids handed out by SQLite are kept in the hashes under readable
// names, so that later steps can refer to a user, service or category by name. Small helpers write
// one event together with the rows that belong to it, such as a payment with its cash move.
class Seeder {
public:
    // The clock is read once, so rows meant to share a moment, such as the two halves of a
    // transfer, get the same time.
    explicit Seeder(Lab &lab) : lab_(lab), now_(lab.now()) {}

    // Expects tables without this data: usernames and service names are unique, so a second run
    // fails and is rolled back. An exception from any step leaves before commit(). The transaction
    // covers the rows, not the files written to disk.
    void run()
    {
        Db::Tx tx(lab_.db);
        // The order matters. orders() needs the users and the service prices, stock() needs an
        // expense category that money() creates, shop() reads the card number from the settings,
        // and notifications() picks from the finished orders.
        settings();
        users();
        catalogue();
        orders();
        money();
        stock();
        shop();
        notifications();
        sessions();
        tx.commit();
    }

private:
    // Days may be fractions: 0.05 is 4320 seconds, or 72 minutes ago. A smaller number is a later
    // time.
    QString at(double daysAgo) const { return timeText(now_.addSecs(-qint64(daysAgo * 86400))); }
    // An unknown name gives 0, which is no user's id, so the REFERENCES users(id) check refuses
    // the row.
    qint64 user(const char *username) const { return users_.value(QLatin1String(username)); }

    void settings()
    {
        // Some of these numbers are written out again further down: usd_rate in shop(),
        // design_wage and print_wage in the wages of orders(). Change them together, or the demo's
        // sums no longer agree.
        const std::pair<const char *, const char *> values[] = {
            {"system_name", "Zorvel Lab"}, {"currency", "so'm"}, {"contact_phone", "+998 71 200 00 00"},
            {"web_app_url", "https://lab.zorvel.uz/app"}, {"workers_group_id", "-1001234567890"},
            {"done_group_id", "-1001234567891"}, {"dist_group_id", "-1001234567892"}, {"electron_group_id", ""},
            {"weather_city", "Toshkent"}, {"weather_lat", "41.311"}, {"weather_lon", "69.279"},
            {"madel_butun_name", "Butun model"}, {"madel_butun_price", "250000"}, {"madel_yarim_name", "Yarim model"},
            {"madel_yarim_price", "150000"}, {"admin_users", "500000001,500000002"}, {"print_wage", "30000"},
            {"design_wage", "80000"}, {"default_service", "Xirurgik shablon (to'liq)"}, {"usd_rate", "12750"},
            {"banner_text", "Dekabr aksiyasi: pechat xizmatlariga 10% chegirma!"}, {"banner_emoji", "🎉"},
            {"shop_name", "Zorvel Market"}, {"shop_card", "8600 1234 5678 9012"},
            {"shop_webapp_url", "https://shop.zorvel.uz"}, {"shop_bot_token", "7000000001:DEMO-shop-bot-token"},
        };
        for (const auto &[key, value] : values)
            lab_.setSetting(QString::fromUtf8(key), QString::fromUtf8(value));
    }

    void users()
    {
        for (const DemoUser &u : kUsers) {
            // nodira alone gets salary_mode 1, with an oylik_stavka of 4 000 000; for the rest
            // both are 0. The accounts date from 420 days ago, before the opening balances (410)
            // and the oldest order (400).
            const qint64 id = lab_.db.insert(
                QStringLiteral("INSERT INTO users(username, pass, full_name, roles, telefon, klinika, chegirma, telegram_id,"
                               " opening_debt, active, salary_mode, oylik_stavka, created_at)"
                               " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {QString::fromUtf8(u.username), hashPassword(QString::fromUtf8(u.password), passwordIterations()),
                 QString::fromUtf8(u.name), QString::fromUtf8(u.roles), QString::fromUtf8(u.telefon),
                 QString::fromUtf8(u.klinika), u.chegirma, QString::fromUtf8(u.telegram), u.openingDebt, u.active ? 1 : 0,
                 QLatin1String(u.username) == QLatin1String("nodira") ? 1 : 0,
                 QLatin1String(u.username) == QLatin1String("nodira") ? 4000000 : 0, at(420)});
            users_.insert(QString::fromUtf8(u.username), id);
        }
        lab_.db.run(QStringLiteral("UPDATE users SET avatar = '/avatar/1-2.png' WHERE username = '998901112233'"));
        lab_.db.run(QStringLiteral("UPDATE users SET avatar = '/avatar/6-5.png' WHERE username = 'jasur'"));
    }

    void catalogue()
    {
        // addOrder() and proposal() find a service by its exact name, so the spelling, apostrophes
        // included, has to match there. The last one is inactive.
        const std::tuple<const char *, Som, const char *, bool> services[] = {
            {"Xirurgik shablon (to'liq)", 1200000, "Shablon", true},
            {"Xirurgik shablon (1-2 implant)", 850000, "Shablon", true},
            {"Xirurgik shablon (3+ implant)", 1500000, "Shablon", true},
            {"Loyihalash (faqat dizayn)", 600000, "Loyiha", true},
            {"Pechat: shablon (SLA)", 350000, "Pechat", true},
            {"Pechat: model (butun)", 250000, "Pechat", true},
            {"Pechat: model (yarim)", 150000, "Pechat", true},
            {"Vtulka o'rnatish", 50000, "Qo'shimcha", true},
            {"Eski xizmat (arxiv)", 100000, "Boshqa", false},
        };
        for (const auto &[name, price, category, active] : services)
            services_.insert(QString::fromUtf8(name),
                             lab_.db.insert(QStringLiteral("INSERT INTO services(nomi, narx, kategoriya, aktiv) VALUES(?, ?, ?, ?)"),
                                            {QString::fromUtf8(name), price, QString::fromUtf8(category), active ? 1 : 0}));
        // Each new price equals the current one in the list above, so the history ends where the
        // price list stands.
        const std::tuple<const char *, Som, Som, const char *, double> history[] = {
            {"Xirurgik shablon (to'liq)", 1100000, 1200000, "Smola narxi oshdi", 95},
            {"Pechat: shablon (SLA)", 300000, 350000, "", 60},
            {"Vtulka o'rnatish", 45000, 50000, "Yetkazib beruvchi narxi", 12},
        };
        for (const auto &[name, before, after, reason, days] : history)
            lab_.db.run(QStringLiteral("INSERT INTO price_history(xizmat_nomi, eski_narx, yangi_narx, sabab, admin, vaqt)"
                                       " VALUES(?, ?, ?, ?, ?, ?)"),
                        {QString::fromUtf8(name), before, after, QString::fromUtf8(reason), QStringLiteral("Rustam Xolmatov"),
                         at(days)});
        for (const char *name : {"Straumann BLT", "Nobel Biocare Active", "Osstem TS III", "MegaGen AnyRidge", "Dentium SuperLine",
                                 "Alpha-Bio NeO"})
            lab_.db.run(QStringLiteral("INSERT INTO implant_systems(nomi) VALUES(?)"), {QString::fromUtf8(name)});
        for (const char *name : {"Straumann Guided Surgery Kit", "Osstem OneGuide", "MegaGen R2 Gate", "Nobel Guided Surgery Kit"})
            lab_.db.run(QStringLiteral("INSERT INTO surgical_kits(nomi) VALUES(?)"), {QString::fromUtf8(name)});
    }

    // A short form of an order, from which addOrder() works out price, timestamps and worker ids.
    // A null designer or printer means nobody is assigned, implants 0 is stored as NULL, and a
    // negative operationInDays is an operation already past.
    struct Order {
        const char *doctor;
        const char *patient;
        const char *status;
        double createdDaysAgo;
        const char *service; // null: the full template job
        bool printOnly;
        const char *designer;
        const char *printer;
        int stage; // 1 design started, 2 design finished, 3 print started, 4 print finished
        double operationInDays;
        int implants;
        bool tech;
        const char *izoh;
    };

    // Returns the new id. Price and times are derived, not listed, so the demo keeps to the
    // catalogue's prices and the doctor's discount.
    qint64 addOrder(const Order &o)
    {
        const qint64 doctor = user(o.doctor);
        const QString service = QString::fromUtf8(o.service ? o.service : "Xirurgik shablon (to'liq)");
        // A technical order costs nothing. For the others, a name missing from services would also
        // give 0 and no error, because integer() returns 0 when there is no row.
        const Som listPrice = o.tech ? 0
            : lab_.db.integer(QStringLiteral("SELECT narx FROM services WHERE nomi = ?"), {service});
        const double discount = lab_.db.number(QStringLiteral("SELECT chegirma FROM users WHERE id = ?"), {doctor});
        const QString created = at(o.createdDaysAgo);
        const QDateTime operation = now_.addSecs(qint64(o.operationInDays * 86400));
        // Gives NULL for a stage not reached, else a share of the order's age. The fractions
        // passed in fall from 0.8 to 0.3, which keeps the steps in order: an order 14 days old at
        // stage 3 has its design started 11.2 days ago and finished 8.4 days ago, its print
        // started 5.6 days ago and no print finish.
        const auto stamp = [&](int stage, double fraction) {
            return o.stage >= stage ? QVariant(at(o.createdDaysAgo * fraction)) : QVariant();
        };
        // On an empty table coalesce turns NULL into 0, so the first number is 1. SQLite gives a
        // new row the highest id plus one, so order_no matches the id: id 1 is Z-1001.
        // notifications() names orders by these numbers.
        const qint64 next = lab_.db.value(QStringLiteral("SELECT coalesce(max(id), 0) + 1 FROM orders")).toLongLong();
        // The discount is worked out in double and rounded to whole so'm, because the price column
        // takes only integers: 850 000 less 10 percent is 765 000. The operation hour runs from 09
        // to 16 by 9 + next % 8, so order 1 is at 10:00 and order 8 at 09:00. The null QStrings
        // become empty text in run(), which the NOT NULL columns need.
        const qint64 id = lab_.db.insert(
            QStringLiteral("INSERT INTO orders(order_no, doctor_id, patient_name, service_name, price, implant_system, surgical_kit,"
                           " operation_dt, izoh, status, print_only, tech, design_worker_id, print_worker_id, design_started_at,"
                           " design_finished_at, print_started_at, print_finished_at, implant_count, created_at)"
                           " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("Z-%1").arg(1000 + next), doctor, QString::fromUtf8(o.patient),
             o.tech ? QString() : service, Som(std::llround(double(listPrice) * (100 - discount) / 100)),
             o.printOnly ? QString() : QStringLiteral("Straumann BLT"),
             o.printOnly ? QString() : QStringLiteral("Straumann Guided Surgery Kit"),
             QStringLiteral("%1 %2:00").arg(operation.date().toString(QStringLiteral("yyyy-MM-dd"))).arg(9 + next % 8, 2, 10, QLatin1Char('0')),
             QString::fromUtf8(o.izoh), QString::fromUtf8(o.status), o.printOnly ? 1 : 0, o.tech ? 1 : 0,
             o.designer ? QVariant(user(o.designer)) : QVariant(), o.printer ? QVariant(user(o.printer)) : QVariant(),
             stamp(1, 0.8), stamp(2, 0.6), stamp(3, 0.4), stamp(4, 0.3), o.implants > 0 ? QVariant(o.implants) : QVariant(),
             created});
        return id;
    }

    // Writes the bytes under filesDir() with the random id as file name, then the row that points
    // to them; the name given by the caller lives only in orig_name. With onlyInBot nothing goes
    // to disk and tg_only is 1, though size and hash are still those of the bytes passed in.
    QString addFile(qint64 orderId, const char *owner, const QString &kind, const QString &name, const QByteArray &bytes,
                    double daysAgo, bool onlyInBot = false)
    {
        const QString id = randomHex(16);
        if (!onlyInBot) {
            QFile out(lab_.filesDir() + QLatin1Char('/') + id);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                fail(500, QStringLiteral("Demo faylini yozib bo'lmadi"));
        }
        const qint64 ownerId = user(owner);
        const QString role = lab_.db.value(QStringLiteral("SELECT roles FROM users WHERE id = ?"), {ownerId}).toString().section(QLatin1Char(','), 0, 0);
        // received equals size and complete is 1, as for an upload that has ended.
        lab_.db.run(QStringLiteral("INSERT INTO files(id, owner_id, order_id, kind, orig_name, size, sha256, received, complete,"
                                   " tg_only, uploaded_role, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)"),
                    {id, ownerId, orderId, kind, name, bytes.size(), sha256Hex(bytes), bytes.size(), onlyInBot ? 1 : 0, role,
                     at(daysAgo)});
        return id;
    }

    // Makes 24 580 bytes that begin like a ZIP file but cannot be unpacked: four signature bytes
    // and 24 KiB of noise. The same seed gives the same bytes, and different seeds give files with
    // different content.
    static QByteArray scanArchive(int seed)
    {
        QByteArray bytes("PK\x03\x04", 4);
        quint32 x = 2463534242u + quint32(seed);
        for (int i = 0; i < 24 * 1024; ++i) {
            // A 32-bit xorshift step. A state of 0 would stay 0 for ever, which the large start
            // value rules out for the small seeds used here.
            x ^= x << 13; x ^= x >> 17; x ^= x << 5;
            bytes.append(char(x & 0xff));
        }
        return bytes;
    }

    // ASCII STL with 40 loose triangles, one in each plane from x = 0 to x = 39. A single arg(i)
    // fills all three %1 marks.
    static QByteArray stlModel(const QString &name)
    {
        QByteArray stl = "solid " + name.toLatin1() + "\n";
        for (int i = 0; i < 40; ++i)
            stl += QStringLiteral("  facet normal 0 0 1\n    outer loop\n      vertex %1 0 0\n      vertex %1 1 0\n"
                                  "      vertex %1 0 1\n    endloop\n  endfacet\n").arg(i).toLatin1();
        return stl + "endsolid " + name.toLatin1() + "\n";
    }

    // The PDF is added first, because approvals.file_id must point to an existing file. A pending
    // approval has neither time nor person of decision; any other is decided by admin 0.1 day, or
    // 2 hours 24 minutes, after it was made, so its daysAgo has to be above 0.1 to stay in the
    // past.
    void approval(qint64 orderId, const QString &orderNo, const char *patient, int rev, const char *status, double daysAgo,
                  const char *reason = "")
    {
        const QString file = addFile(orderId, "jasur", QStringLiteral("pdf"), QStringLiteral("%1_loyiha_v%2.pdf").arg(orderNo).arg(rev),
                                     designPdf(orderNo, QString::fromUtf8(patient), rev), daysAgo);
        lab_.db.run(QStringLiteral("INSERT INTO approvals(order_id, file_id, pdf_rev, status, reason, created_at, decided_at, decided_by)"
                                   " VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
                    {orderId, file, rev, QString::fromUtf8(status), QString::fromUtf8(reason), at(daysAgo),
                     QLatin1String(status) == QLatin1String("pending") ? QVariant() : QVariant(at(daysAgo - 0.1)),
                     QLatin1String(status) == QLatin1String("pending") ? QVariant() : QVariant(user("admin"))});
    }

    // The price is copied from the service list, without the doctor's discount. A service name
    // that is not there makes the subquery NULL, which the narx column refuses. parts holds pin,
    // vtulka, vint, sverlo and vintovod, in that order.
    void proposal(qint64 orderId, const char *service, std::array<int, 5> parts, const char *izoh)
    {
        const QString name = QString::fromUtf8(service);
        lab_.db.run(QStringLiteral("INSERT INTO proposals(order_id, xizmat_id, service_name, narx, pin, vtulka, vint, sverlo, vintovod, izoh)"
                                   " VALUES(?, ?, ?, (SELECT narx FROM services WHERE nomi = ?), ?, ?, ?, ?, ?, ?)"),
                    {orderId, services_.value(name), name, name, parts[0], parts[1], parts[2], parts[3], parts[4],
                     QString::fromUtf8(izoh)});
    }

    // A payment is two rows: one in payments for the order and one in cash_moves, tied together by
    // ref_id. Both must carry the same sum and time.
    void payment(qint64 orderId, Som summa, const char *turi, double daysAgo)
    {
        const QString orderNo = lab_.db.value(QStringLiteral("SELECT order_no FROM orders WHERE id = ?"), {orderId}).toString();
        const qint64 id = lab_.db.insert(QStringLiteral("INSERT INTO payments(order_id, summa, turi, vaqt, admin_id) VALUES(?, ?, ?, ?, ?)"),
                                         {orderId, summa, QString::fromUtf8(turi), at(daysAgo), user("admin")});
        cash("payment", turi, summa, QStringLiteral("To'lov: %1").arg(orderNo), daysAgo, id);
    }

    // summa is signed by the caller: money in is positive, money out negative. What ref points to
    // depends on kind: a payment, a shop order or a supplier; 0 is stored as NULL. The id returned
    // is what expense() keeps as cash_move_id.
    qint64 cash(const char *kind, const char *usul, Som summa, const QString &izoh, double daysAgo, qint64 ref = 0)
    {
        return lab_.db.insert(QStringLiteral("INSERT INTO cash_moves(kind, usul, summa, izoh, vaqt, ref_id) VALUES(?, ?, ?, ?, ?, ?)"),
                              {QString::fromUtf8(kind), QString::fromUtf8(usul), summa, izoh, at(daysAgo),
                               ref > 0 ? QVariant(ref) : QVariant()});
    }

    // A positive sum is earned, a negative one paid out, so a worker's balance is the plain sum of
    // the rows.
    void wage(const char *worker, Som summa, const QString &izoh, double daysAgo, qint64 orderId = 0)
    {
        lab_.db.run(QStringLiteral("INSERT INTO worker_moves(worker_id, summa, izoh, vaqt, order_id) VALUES(?, ?, ?, ?, ?)"),
                    {user(worker), summa, izoh, at(daysAgo), orderId > 0 ? QVariant(orderId) : QVariant()});
        // Only a payout touches the cash; earning a wage moves no money yet.
        if (summa < 0)
            cash("wage", "naqd", summa, QStringLiteral("Ish haqi: %1").arg(lab_.userName(user(worker))), daysAgo);
    }

    void orders()
    {
        // doctor, patient, status, created (days ago), service (null: the full template job), print only,
        // designer, printer, stage, operation (days ahead), implants, technical order, note
        const Order list[] = {
            {"998901112233", "Aliyev Sherzod", "yangi", 0.2, nullptr, false, nullptr, nullptr, 0, 9, 2, false, "Pastki jag', 36 va 46"},
            {"998901112244", "Karimova Nodira", "yangi", 1, nullptr, false, "jasur", nullptr, 0, 12, 0, false, ""},
            {"998901112233", "Toshmatov Bobur", "loyihalashda", 3, nullptr, false, "jasur", nullptr, 1, 5, 0, false, ""},
            {"998977778899", "Rashidova Gulnora", "loyihalashda", 5, nullptr, false, "jasur", nullptr, 2, 8, 3, false, ""},
            {"998901112244", "Qodirov Anvar", "korilmoqda", 6, nullptr, false, "jasur", nullptr, 2, 4, 2, false, ""},
            {"998935556677", "Sobirov Jamshid", "korilmoqda", 9, nullptr, false, "jasur", nullptr, 2, 3, 1, false, ""},
            {"998901112233", "Umarova Zarina", "tasdiqlandi", 10, nullptr, false, "jasur", nullptr, 2, 2, 0, false, ""},
            {"998901112244", "Ergasheva Madina", "pechat_kutilmoqda", 0.5, "Pechat: shablon (SLA)", true, nullptr, nullptr, 0, 6, 0, false, ""},
            {"998977778899", "Hamidov Sanjar", "pechat_kutilmoqda", 12, nullptr, false, "jasur", "otabek", 2, 1, 0, false, ""},
            {"998901112233", "Yo'ldosheva Feruza", "pechatda", 14, nullptr, false, "jasur", "otabek", 3, 0, 0, false, ""},
            {"998901112244", "Abdullayev Rustam", "pechatda", 15, nullptr, false, "jasur", "otabek", 4, 0, 0, false, ""},
            {"998901112233", "Mirzayev Olim", "chiqarishda", 18, nullptr, false, "jasur", "otabek", 4, 0, 0, false, ""},
            {"998901112233", "Sultonova Dilfuza", "tayyor", 40, nullptr, false, "jasur", "otabek", 4, -30, 0, false, ""},
            {"998901112244", "Nazarov Farrux", "tayyor", 25, "Xirurgik shablon (3+ implant)", false, "jasur", "otabek", 4, -18, 4, false, ""},
            {"998977778899", "Ismoilova Sevara", "tayyor", 70, nullptr, false, "nodira", "otabek", 4, -60, 0, false, ""},
            {"998935556677", "Karimov Akmal", "rad", 30, nullptr, false, nullptr, nullptr, 0, -20, 0, false, "KT sifati past"},
            {"998901112233", "Bekmurodov Ulug'bek", "bekor", 50, nullptr, false, nullptr, nullptr, 0, -40, 0, false, ""},
            {"998935556677", "Xolmatova Shahnoza", "yangi", 0.1, nullptr, false, nullptr, nullptr, 0, 10, 0, true,
             "Doktor bot ishlatmaydi, fayllar guruhda"},
            {"998901112233", "Po'latov Doniyor", "tayyor", 200, "Pechat: model (butun)", true, nullptr, "otabek", 4, -190, 0, false, ""},
            {"998901112244", "Jo'rayev Aziz", "tayyor", 400, "Xirurgik shablon (1-2 implant)", false, "jasur", "otabek", 4, -390, 0, false, ""},
            {"998977778899", "Xasanova Lola", "loyihalashda", 2, nullptr, false, "nodira", nullptr, 1, 11, 0, false, ""},
        };
        // ids[i] belongs to list[i], and the index lists below rely on it. Add new orders at the
        // end of the list: one put in the middle would shift files, approvals, payments and wages
        // onto other orders.
        QList<qint64> ids;
        for (const Order &o : list)
            ids.append(addOrder(o));
        const auto no = [&](int i) {
            return lab_.db.value(QStringLiteral("SELECT order_no FROM orders WHERE id = ?"), {ids[i]}).toString();
        };
        // Scans and models from the doctors, results from the workers.
        for (int i : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 20})
            addFile(ids[i], list[i].doctor, QStringLiteral("dicom"),
                    QStringLiteral("KT_%1.zip").arg(QString::fromUtf8(list[i].patient).section(QLatin1Char(' '), 0, 0)),
                    scanArchive(i), list[i].createdDaysAgo);
        // Orders 7 and 18 are the print-only ones; they have a model to print and no scan.
        for (int i : {2, 7, 18})
            addFile(ids[i], list[i].doctor, QStringLiteral("stl"), QStringLiteral("skaner_%1.stl").arg(i + 1),
                    stlModel(QStringLiteral("skaner")), list[i].createdDaysAgo);
        // A scan and a model to look at in 3D.
        addFile(ids[2], list[2].doctor, QStringLiteral("stl"), QStringLiteral("tish_skaner.stl"), toothStl(), list[2].createdDaysAgo);
        addFile(ids[2], list[2].doctor, QStringLiteral("ply"), QStringLiteral("jag_modeli.ply"), archPly(), list[2].createdDaysAgo);
        // Shares of an order's age place the events in turn: design finished at 0.6, PDF at 0.58,
        // wage at 0.57, result at 0.55, print finished at 0.3 and picture at 0.25. For the order
        // that is 10 days old, the PDF is 5.8 days back, its approval 5.7 and the result 5.5.
        for (int i : {6, 8, 9, 10, 11, 12, 13})
            addFile(ids[i], "jasur", QStringLiteral("natija"), QStringLiteral("shablon_%1.stl").arg(no(i)),
                    stlModel(QStringLiteral("shablon")), list[i].createdDaysAgo * 0.55);
        for (int i : {11, 12, 13, 14})
            addFile(ids[i], "otabek", QStringLiteral("rasm"), QStringLiteral("pechat_%1.jpg").arg(no(i)),
                    productPicture(i, QStringLiteral("jpg")), list[i].createdDaysAgo * 0.25);
        // A large series the doctor sent only to the bot, and files the bot holds for two orders.
        addFile(ids[6], "998901112233", QStringLiteral("dicom"), QStringLiteral("KT_toliq_seriya.zip"), scanArchive(99), 10, true);
        // Three rows in one statement; the third has its empty name written in the SQL, so it
        // takes two values instead of three. Order 17 has no rows in files, so the two given to it
        // here are all it has.
        lab_.db.run(QStringLiteral("INSERT INTO tg_files(order_id, file_name, kind) VALUES(?, ?, ?), (?, ?, ?), (?, '', ?)"),
                    {ids[17], QStringLiteral("KT_Xolmatova.zip"), QStringLiteral("dicom"), ids[2], QStringLiteral("foto_og'iz.jpg"),
                     QStringLiteral("other"), ids[17], QStringLiteral("stl")});

        // Approvals: two waiting (one a second revision), the rest decided.
        approval(ids[4], no(4), list[4].patient, 1, "pending", 1);
        // Order 5 shows a second round: revision 1 refused with a reason, then revision 2 waiting.
        approval(ids[5], no(5), list[5].patient, 1, "rejected", 4, "Vtulka o'qi 36-tishda noto'g'ri");
        approval(ids[5], no(5), list[5].patient, 2, "pending", 0.5);
        for (int i : {6, 8, 9, 10, 11, 12, 13, 19})
            approval(ids[i], no(i), list[i].patient, 1, "approved", list[i].createdDaysAgo * 0.58);
        proposal(ids[4], "Xirurgik shablon (1-2 implant)", {2, 2, 2, 1, 1}, "Straumann BLT 4.1 uchun");
        proposal(ids[4], "Xirurgik shablon (to'liq)", {3, 2, 2, 2, 1}, "");
        proposal(ids[5], "Xirurgik shablon (1-2 implant)", {1, 1, 1, 1, 1}, "Bitta implant");

        // Payments: full, partial and none, spread over the periods.
        payment(ids[11], 300000, "naqd", 0.05);
        // With this, order 11 has paid 500 000 of its 1 200 000 and stays partly open.
        payment(ids[11], 200000, "karta", 3);
        payment(ids[12], 700000, "karta", 35);
        payment(ids[12], 500000, "naqd", 28);
        payment(ids[14], 600000, "naqd", 60);
        payment(ids[18], 250000, "naqd", 190);
        // Order 19 in full: 850 000 less the doctor's 10 percent. These sums are fixed numbers, so
        // a change of price or discount above would turn a settled order into an open or overpaid
        // one.
        payment(ids[19], 765000, "karta", 385);
        payment(ids[9], 400000, "naqd", 6);
        // A job from outside the orders table, with 500 000 still owed. No payment or cash move is
        // written for the part already paid.
        lab_.db.run(QStringLiteral("INSERT INTO legacy_jobs(doctor_id, job_id, patient_name, jami, tolangan, holat) VALUES(?, ?, ?, ?, ?, ?)"),
                    {user("998901112233"), QStringLiteral("ESKI-017"), QStringLiteral("Qurbonov Ilhom"), 800000, 300000,
                     QStringLiteral("Tayyor (eski tizim)")});

        // Wages for the approved designs and sent prints, and payouts.
        for (int i : {6, 8, 9, 10, 11, 12, 13, 19})
            wage("jasur", 80000, QStringLiteral("Loyiha haqi: %1").arg(no(i)), list[i].createdDaysAgo * 0.57, ids[i]);
        wage("nodira", 80000, QStringLiteral("Loyiha haqi: %1").arg(no(14)), 40, ids[14]);
        for (int i : {11, 12, 13, 14, 18, 19})
            wage("otabek", 30000, QStringLiteral("Pechat haqi: %1").arg(no(i)), list[i].createdDaysAgo * 0.25, ids[i]);
        // jasur has earned 8 x 80 000 = 640 000, so 240 000 is left after this payout; otabek has
        // earned 6 x 30 000 = 180 000 and is left with 90 000.
        wage("jasur", -400000, QStringLiteral("Oylik to'landi"), 20);
        wage("otabek", -90000, QStringLiteral("Oylik to'landi"), 20);
    }

    void money()
    {
        // Dated before the other cash moves, the oldest of which is the payment from 385 days ago,
        // so the balance of each method starts from these two rows.
        cash("opening", "naqd", 15000000, QStringLiteral("Boshlang'ich qoldiq"), 410);
        cash("opening", "karta", 25000000, QStringLiteral("Boshlang'ich qoldiq"), 410);
        cash("withdraw", "naqd", -2000000, QStringLiteral("Owner ulushi"), 20);
        cash("withdraw", "karta", -1500000, QStringLiteral("Owner ulushi"), 45);
        // A transfer is two moves with the same time and opposite signs, so the total over both
        // methods stays the same.
        cash("transfer", "naqd", -1000000, QStringLiteral("O'tkazma naqd → karta"), 10);
        cash("transfer", "karta", 1000000, QStringLiteral("O'tkazma naqd → karta"), 10);
        cash("adjust", "naqd", 15000, QStringLiteral("Tuzatish: mayda pul"), 2);

        // Only the first entry spells out std::pair; the compiler takes the type of the whole list
        // from it. stock() needs Materiallar from here.
        for (const auto &[name, kind] : {std::pair{"Ijara", "operatsion"}, {"Kommunal", "operatsion"}, {"Materiallar", "material"},
                                         {"Reklama", "operatsion"}, {"Transport", "operatsion"}})
            categories_.insert(QString::fromUtf8(name),
                               lab_.db.insert(QStringLiteral("INSERT INTO expense_categories(nomi, turi) VALUES(?, ?)"),
                                              {QString::fromUtf8(name), QString::fromUtf8(kind)}));
        const std::tuple<const char *, Som, const char *, const char *, double> expenses[] = {
            {"Ijara", 5000000, "karta", "Dekabr ijarasi", 3}, {"Ijara", 5000000, "karta", "Noyabr ijarasi", 33},
            {"Ijara", 5000000, "karta", "Oktabr ijarasi", 63}, {"Kommunal", 850000, "naqd", "Elektr va suv", 12},
            {"Reklama", 1200000, "karta", "Instagram reklama", 20}, {"Transport", 150000, "naqd", "Kuryer", 0.1},
            {"Kommunal", 300000, "karta", "Internet", 40},
        };
        for (const auto &[category, summa, turi, izoh, days] : expenses)
            expense(category, summa, turi, QVariant(), QString::fromUtf8(izoh), days, true);
        // These rows book no expense and no cash move by themselves. The last one is switched off.
        const std::tuple<const char *, const char *, Som, int, bool> recurring[] = {
            {"Ijara", "Ijara (ofis)", 5000000, 1, true}, {"Kommunal", "Internet", 300000, 10, true},
            {"Reklama", "Instagram reklama", 500000, 15, false},
        };
        for (const auto &[category, name, summa, day, active] : recurring)
            lab_.db.run(QStringLiteral("INSERT INTO recurring(category_id, nomi, summa, kun, aktiv) VALUES(?, ?, ?, ?, ?)"),
                        {categories_.value(QString::fromUtf8(category)), QString::fromUtf8(name), summa, day, active ? 1 : 0});
    }

    // Paid: a negative cash move is written first, because its id goes into the expense row. Not
    // paid: there is no cash move, the type becomes "qarz" whatever turi says, and the caller has
    // to record the debt in supplier_moves, as stock() does.
    void expense(const char *category, Som summa, const char *turi, const QVariant &supplier, const QString &izoh,
                 double daysAgo, bool paid)
    {
        const qint64 move = paid ? cash("expense", turi, -summa, QStringLiteral("%1: %2").arg(QString::fromUtf8(category), izoh), daysAgo) : 0;
        lab_.db.run(QStringLiteral("INSERT INTO expenses(category_id, summa, to_lov_turi, supplier_id, izoh, sana, cash_move_id)"
                                   " VALUES(?, ?, ?, ?, ?, ?, ?)"),
                    {categories_.value(QString::fromUtf8(category)), summa, paid ? QString::fromUtf8(turi) : QStringLiteral("qarz"),
                     supplier, izoh, at(daysAgo), move > 0 ? QVariant(move) : QVariant()});
    }

    void stock()
    {
        QHash<QString, qint64> suppliers;
        const std::tuple<const char *, const char *, const char *> supplierList[] = {
            {"Dental Market Toshkent", "998712001122", "Gips, qo'lqop, qadoq"},
            {"SLA Resin Pro", "998901115566", "Fotopolimer smola"},
            {"Implant Parts UZ", "998935007788", "Metall vtulkalar"},
        };
        for (const auto &[name, phone, note] : supplierList)
            suppliers.insert(QString::fromUtf8(name),
                             lab_.db.insert(QStringLiteral("INSERT INTO suppliers(nomi, telefon, izoh) VALUES(?, ?, ?)"),
                                            {QString::fromUtf8(name), QString::fromUtf8(phone), QString::fromUtf8(note)}));
        // bought and used are amounts in unit, unitPrice is whole so'm for one unit, and an empty
        // supplier means a purchase without one.
        struct Material {
            const char *name, *category, *unit;
            double minimum, bought;
            Som unitPrice;
            double used;
            const char *supplier;
            bool paid;
        };
        // The first two end below their minimum and are also the two bought on credit: 3000 - 2200
        // = 800 against 1000, and 60 - 48 = 12 against 20.
        const Material materials[] = {
            {"Fotopolimer smola (Surgical Guide)", "Smola", "ml", 1000, 3000, 800, 2200, "SLA Resin Pro", false},
            {"Metall vtulka 5.0 mm", "Vtulka", "dona", 20, 60, 15000, 48, "Implant Parts UZ", false},
            {"Gips (IV klass)", "Gips", "gr", 2000, 20000, 60, 5000, "Dental Market Toshkent", true},
            {"IPA (izopropil spirt)", "Kimyo", "ml", 2000, 10000, 30, 5000, "Dental Market Toshkent", true},
            {"Nitril qo'lqop", "Gigiena", "dona", 100, 500, 900, 100, "Dental Market Toshkent", true},
            {"Qadoqlash qutisi", "Qadoq", "dona", 0, 100, 3000, 40, "", true},
        };
        for (const Material &m : materials) {
            // The amount is made an integer first, so the product stays whole as the money columns
            // demand. The cast drops fractions, so amounts bought and used have to be whole
            // numbers. For the resin it is 3000 x 800 = 2 400 000.
            const Som total = Som(m.bought) * m.unitPrice;
            const qint64 id = lab_.db.insert(
                QStringLiteral("INSERT INTO materials(nomi, kategoriya, birlik, min_qoldiq, qoldiq, avg_narx) VALUES(?, ?, ?, ?, ?, ?)"),
                {QString::fromUtf8(m.name), QString::fromUtf8(m.category), QString::fromUtf8(m.unit), m.minimum, m.bought - m.used,
                 m.unitPrice});
            const QVariant supplier = *m.supplier ? QVariant(suppliers.value(QString::fromUtf8(m.supplier))) : QVariant();
            // One incoming and one outgoing move. miqdor is positive in both, turi tells the
            // direction, and narx is the value of the whole move, not the price of a unit: 2200 x
            // 800 = 1 760 000 for the resin used.
            lab_.db.run(QStringLiteral("INSERT INTO material_moves(material_id, turi, miqdor, narx, sana, izoh) VALUES(?, 'kirim', ?, ?, ?, ?),"
                                       " (?, 'sarf', ?, ?, ?, ?)"),
                        {id, m.bought, total, at(30), *m.supplier ? QString::fromUtf8(m.supplier) : QStringLiteral("Xarid"),
                         id, m.used, Som(m.used) * m.unitPrice, at(4), QStringLiteral("Sarf: ishlab chiqarish")});
            expense("Materiallar", total, "naqd", supplier, QStringLiteral("Kirim: %1").arg(QString::fromUtf8(m.name)), 30, m.paid);
            // Bought on credit: a positive row raises what the lab owes the supplier.
            if (!m.paid)
                lab_.db.run(QStringLiteral("INSERT INTO supplier_moves(supplier_id, summa, izoh, vaqt) VALUES(?, ?, ?, ?)"),
                            {supplier, total, QStringLiteral("Kirim (qarzga): %1").arg(QString::fromUtf8(m.name)), at(30)});
        }
        const qint64 resin = suppliers.value(QStringLiteral("SLA Resin Pro"));
        // Paying off lowers the debt from 2 400 000 to 1 400 000. The cost was booked as an
        // expense at the purchase, so here only the debt and the cash change.
        lab_.db.run(QStringLiteral("INSERT INTO supplier_moves(supplier_id, summa, izoh, vaqt) VALUES(?, ?, ?, ?)"),
                    {resin, -1000000, QStringLiteral("Yetkazib beruvchiga to'lov: SLA Resin Pro"), at(8)});
        cash("supplier", "naqd", -1000000, QStringLiteral("Yetkazib beruvchiga to'lov: SLA Resin Pro"), 8, resin);
    }

    // Returns the path under /media/shop/ that goes into the photo column, not the place on disk.
    // mkpath() also succeeds when the folder is there already.
    QString picture(int seed, const QString &format)
    {
        const QString name = randomHex(16) + QLatin1Char('.') + format;
        QDir().mkpath(lab_.mediaDir() + QStringLiteral("/shop"));
        QFile out(lab_.mediaDir() + QStringLiteral("/shop/") + name);
        // write() gives -1 on an error and 0 for an empty picture; both stop the seeding.
        if (!out.open(QIODevice::WriteOnly) || out.write(productPicture(seed, format)) <= 0)
            fail(500, QStringLiteral("Demo rasmini yozib bo'lmadi"));
        return QStringLiteral("/media/shop/") + name;
    }

    void shop()
    {
        QList<qint64> categories;
        for (const char *name : {"Implant aksessuarlari", "Frezalar va sverlolar", "Gigiena va parvarish"})
            categories.append(lab_.db.insert(QStringLiteral("INSERT INTO shop_categories(nomi) VALUES(?)"), {QString::fromUtf8(name)}));
        // A price is given in so'm or in US cents, never in both; 0 in both means a price on
        // request. category is an index into categories, not a row id.
        struct Product {
            const char *name, *description;
            Som narx;
            qint64 usdCents;
            int category;
            const char *format; // "" for none
            bool active;
        };
        const Product products[] = {
            {"Yo'naltiruvchi vtulka to'plami (10 dona)", "Ø5.0 mm, titan, sterilizatsiyaga chidamli", 180000, 0, 0, "png", true},
            {"Xirurgik sverlo Ø2.0", "Pilot sverlo, shablon bilan ishlash uchun", 95000, 0, 1, "jpg", true},
            {"Pilot freza to'plami", "4 ta freza, kassetada", 0, 4500, 1, "jpg", true},
            {"Ortodontik mum", "Qadoqda 5 ta", 25000, 0, 2, "", true},
            {"Antiseptik eritma 500 ml", "Xlorgeksidin 0.05%", 38000, 0, 2, "png", true},
            {"Implant drayver (kalit)", "Narxi buyurtma bo'yicha", 0, 0, 0, "jpg", true},
            {"Eski katalog mahsuloti", "Sotuvdan olingan", 50000, 0, 0, "jpg", false},
        };
        // Keeps id, name and so'm price at the product's index, which the orders below use to
        // refer to it.
        QList<QVariantMap> rows;
        int seed = 0;
        for (const Product &p : products) {
            const QString format = QString::fromUtf8(p.format);
            // seed moves on only when a picture is made, so the six pictures get seeds 0 to 5.
            const qint64 id = lab_.db.insert(
                QStringLiteral("INSERT INTO shop_products(nomi, tavsif, narx, narx_usd_cents, category_id, photo, aktiv) VALUES(?, ?, ?, ?, ?, ?, ?)"),
                {QString::fromUtf8(p.name), QString::fromUtf8(p.description), p.narx, p.usdCents, categories[p.category],
                 format.isEmpty() ? QString() : picture(seed++, format), p.active ? 1 : 0});
            // A price in cents is turned into so'm at the rate from settings(): 4500 x 12750 / 100
            // = 573 750. Multiplying first keeps the integer division from cutting off cents.
            rows.append({{QStringLiteral("id"), id}, {QStringLiteral("nomi"), QString::fromUtf8(p.name)},
                         {QStringLiteral("narx"), p.narx > 0 ? p.narx : p.usdCents * 12750 / 100}});
        }
        // Each pair is a product index and a quantity. The first order comes to 2 x 180 000 + 95
        // 000 = 455 000; the last one holds the product without a price, so its total is 0.
        const std::tuple<const char *, const char *, std::vector<std::pair<int, int>>, double> orders[] = {
            {"998901112233", "tolov_kutilmoqda", {{0, 2}, {1, 1}}, 0.3},
            {"998901112244", "tekshirilmoqda", {{4, 3}}, 2},
            {"998977778899", "tolov_ok", {{2, 1}, {3, 2}}, 6},
            {"998901112233", "yakunlandi", {{1, 2}}, 21},
            {"998935556677", "bekor", {{5, 1}}, 15},
        };
        int n = 0;
        for (const auto &[customer, status, items, days] : orders) {
            Som total = 0;
            for (const auto &[index, qty] : items)
                total += rows[index].value(QStringLiteral("narx")).toLongLong() * qty;
            // Only these two statuses get paid_at and a cash move; tekshirilmoqda has a receipt
            // but does not count as paid.
            const bool paid = QLatin1String(status) == QLatin1String("tolov_ok") || QLatin1String(status) == QLatin1String("yakunlandi");
            const QString orderNo = QStringLiteral("M-%1").arg(++n, 4, 10, QLatin1Char('0'));
            // The card number is copied into the order, and the items below copy name and price,
            // so later changes to the setting or the product leave old orders as they were.
            const qint64 id = lab_.db.insert(
                QStringLiteral("INSERT INTO shop_orders(order_no, user_id, status, total, card_number, receipt, paid_at, created_at)"
                               " VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
                {orderNo, user(customer), QString::fromUtf8(status), total, lab_.setting(QStringLiteral("shop_card")),
                 QLatin1String(status) == QLatin1String("tolov_kutilmoqda") || QLatin1String(status) == QLatin1String("bekor")
                     ? QString() : QStringLiteral("demo.jpg"),
                 paid ? QVariant(at(days - 0.5)) : QVariant(), at(days)});
            for (const auto &[index, qty] : items)
                lab_.db.run(QStringLiteral("INSERT INTO shop_order_items(order_id, product_id, nomi, qty, narx) VALUES(?, ?, ?, ?, ?)"),
                            {id, rows[index].value(QStringLiteral("id")), rows[index].value(QStringLiteral("nomi")), qty,
                             rows[index].value(QStringLiteral("narx"))});
            if (paid)
                cash("shop", "karta", total, QStringLiteral("Do'kon: %1").arg(orderNo), days - 0.5, id);
        }
    }

    void note(const char *username, const char *kind, const QString &action, const QVariant &order, double daysAgo, bool unread)
    {
        lab_.db.run(QStringLiteral("INSERT INTO notifications(user_id, kind, action, order_id, created_at, unread) VALUES(?, ?, ?, ?, ?, ?)"),
                    {user(username), QString::fromUtf8(kind), action, order, at(daysAgo), unread ? 1 : 0});
    }

    void notifications()
    {
        // Every kind for every account, the newest few unread. A notice about an order goes
        // only to those who may open that order: where an account may not, it is about one
        // of the account's own orders instead, and an account with none gets no such notice.
        const std::tuple<const char *, const char *, const char *> kinds[] = {
            {"created", "Buyurtma qabul qilindi", "Z-1001"},
            {"design", "Loyihalash boshlandi", "Z-1003"},
            {"pdf", "Loyiha PDF tasdiqlandi va sizga yuborildi", "Z-1007"},
            {"print", "Shablon pechat navbatiga qo'yildi", "Z-1009"},
            {"done", "Shablon tayyor — jo'natishga topshirildi", "Z-1012"},
            {"payment", "To'lov qabul qilindi: 300 000 so'm", "Z-1012"},
            {"shop", "Do'kon buyurtmasi qabul qilindi: M-0001", nullptr},
            {"info", "Laboratoriya 1-yanvar kuni dam oladi", nullptr},
        };
        const auto orderIds = lab_.db.all(QStringLiteral("SELECT id, order_no FROM orders ORDER BY id DESC"));
        for (const DemoUser &u : kUsers) {
            if (!u.active)
                continue;
            QList<qint64> visible; // newest first
            for (const QVariantMap &o : orderIds)
                if (userMaySeeOrder(lab_, user(u.username), o.value(QStringLiteral("id")).toLongLong()))
                    visible.append(o.value(QStringLiteral("id")).toLongLong());
            double days = 0.0005; // from "just now" through minutes, hours and days to over a week
            int written = 0;
            for (const auto &[kind, action, orderNo] : kinds) {
                QVariant order;
                if (orderNo) {
                    const qint64 named = lab_.db.value(QStringLiteral("SELECT id FROM orders WHERE order_no = ?"),
                                                       {QString::fromUtf8(orderNo)}).toLongLong();
                    // The account's own orders are used in turn: with two of them, written = 3
                    // gives index 1. A skipped notice leaves days and written alone, so there is
                    // no gap in time and the first three written are still the unread ones.
                    if (visible.contains(named))
                        order = named;
                    else if (!visible.isEmpty())
                        order = visible.at(written % visible.size());
                    else
                        continue;
                }
                note(u.username, kind, QString::fromUtf8(action), order, days, written < 3);
                // Spreads the times out: 0.0005 of a day is 43 seconds, then come about 0.05,
                // 0.16, 0.41, 0.95, 2.1, 4.7 and, for an eighth notice, 10.5 days.
                days = days * 2.2 + 0.05;
                ++written;
            }
        }
    }

    // Sessions on other devices, so that the security page has a list to show and to close.
    void sessions()
    {
        const std::pair<const char *, double> devices[] = {{"Android · Telegram WebApp", 0.3}, {"iPhone · Safari", 4.5}};
        for (const DemoUser &u : kUsers) {
            if (!u.active)
                continue;
            for (const auto &[device, daysAgo] : devices) {
                createSession(lab_, user(u.username), QString::fromUtf8(u.roles).section(QLatin1Char(','), 0, 0),
                              QString::fromUtf8(device));
                // Moves the session just made back in time. last_insert_rowid() is the last row
                // inserted on this connection, so no other insert may come between the session's
                // own and this statement. The first device was then opened 20.3 days ago and last
                // used 0.3 days ago; expires_at stays as it was set.
                lab_.db.run(QStringLiteral("UPDATE sessions SET last_used_at = ?, created_at = ? WHERE id = last_insert_rowid()"),
                            {at(daysAgo), at(daysAgo + 20)});
            }
        }
    }

    Lab &lab_;
    const QDateTime now_;
    QHash<QString, qint64> users_;
    QHash<QString, qint64> services_;
    // Filled by money() and read by expense(), so an expense booked before its category exists
    // would get category 0 and be refused.
    QHash<QString, qint64> categories_;
};

} // namespace

void seedDemo(Lab &lab)
{
    Seeder(lab).run();
}

} // namespace lab

// Reads the built-in list and not the database, so it works before any seeding and does not follow
// a password changed later.
QList<LabServer::DemoAccount> LabServer::demoAccounts()
{
    QList<DemoAccount> accounts;
    for (const lab::DemoUser &u : lab::kUsers)
        if (u.active)
            accounts.append({QString::fromUtf8(u.username), QString::fromUtf8(u.password),
                             QString::fromUtf8(u.roles).split(QLatin1Char(',')), QString::fromUtf8(u.name)});
    return accounts;
}
