// The lab server's contract: every endpoint answers each role with the keys the client
// reads, the role rules hold, a request without a valid session is refused with 401
// everywhere, and bad input gets a 4xx with an Uzbek "error" text and changes nothing.

#include "lab_fixture.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every endpoint that needs a session, as (method, path); "{order}" is an order id.
const std::pair<const char *, const char *> kProtected[] = {
    {"POST", "/auth/logout"}, {"POST", "/auth/logout_all"}, {"POST", "/auth/switch_role"}, {"GET", "/auth/sessions"},
    {"POST", "/auth/change_password"}, {"GET", "/me"}, {"POST", "/profile"}, {"POST", "/profile/avatar"},
    {"GET", "/notifications?limit=50"}, {"GET", "/notifications/unread_count"}, {"POST", "/notifications/read"},
    {"GET", "/dashboard"}, {"GET", "/finance"}, {"GET", "/orders"}, {"POST", "/orders"}, {"POST", "/orders/tech"},
    {"GET", "/orders/{order}"}, {"POST", "/orders/{order}/take_design"}, {"POST", "/orders/{order}/start_design"},
    {"POST", "/orders/{order}/design_finish"}, {"POST", "/orders/{order}/design_pdf?name=a.pdf"},
    {"POST", "/orders/{order}/proposals"}, {"POST", "/orders/{order}/take_print"}, {"POST", "/orders/{order}/start_print"},
    {"POST", "/orders/{order}/print_finish"}, {"POST", "/orders/{order}/print_photo"}, {"POST", "/orders/{order}/payment"},
    {"GET", "/catalogs"}, {"GET", "/services"}, {"GET", "/approvals"}, {"GET", "/approvals/1/pdf"},
    {"POST", "/approvals/1/approve"}, {"POST", "/approvals/1/reject"}, {"POST", "/files/init"},
    {"PUT", "/files/abc/chunk?offset=0"}, {"GET", "/files/abc/status"}, {"POST", "/files/abc/complete"},
    {"GET", "/files/abc/download"}, {"GET", "/admin/doctors"}, {"GET", "/admin/doctors/998901112233/debt_jobs"},
    {"GET", "/admin/workers"}, {"GET", "/admin/services"}, {"POST", "/admin/services"}, {"POST", "/admin/services/price"},
    {"POST", "/admin/services/toggle"}, {"GET", "/admin/price_history"}, {"GET", "/admin/finance/summary?period=month"},
    {"POST", "/admin/finance/kassa_op"}, {"POST", "/admin/finance/withdraw"}, {"GET", "/admin/reports?period=month"},
    {"GET", "/admin/expenses?period=month"}, {"POST", "/admin/expenses"}, {"POST", "/admin/expenses/1/delete"},
    {"POST", "/admin/expenses/recurring"}, {"POST", "/admin/expenses/recurring/1/toggle"},
    {"POST", "/admin/expenses/recurring/1/delete"}, {"POST", "/admin/expenses/categories"}, {"GET", "/admin/suppliers"},
    {"POST", "/admin/suppliers"}, {"POST", "/admin/suppliers/1/pay"}, {"GET", "/admin/inventory"},
    {"GET", "/admin/inventory/materials/1"}, {"POST", "/admin/inventory/purchase"}, {"POST", "/admin/inventory/consume"},
    {"POST", "/admin/inventory/materials"}, {"GET", "/admin/users"}, {"POST", "/admin/users"}, {"POST", "/admin/users/1/edit"},
    {"POST", "/admin/users/1/toggle"}, {"GET", "/admin/settings"}, {"POST", "/admin/settings"}, {"GET", "/shop/catalog"},
    {"GET", "/shop/catalog?all=1"}, {"POST", "/shop/orders"}, {"GET", "/shop/orders"}, {"GET", "/shop/orders?all=1"},
    {"POST", "/shop/orders/1/receipt"}, {"POST", "/shop/orders/1/cancel"}, {"POST", "/shop/orders/1/done"},
    {"POST", "/shop/orders/1/status"}, {"POST", "/shop/products"}, {"POST", "/shop/products/1"},
    {"POST", "/shop/products/1/photo"}, {"POST", "/shop/categories"}, {"GET", "/shop/admin/settings"},
    {"POST", "/shop/admin/settings"},
};

// Dotted paths in the notation keys() produces, each under "settings". They are kept as a ready
// list because the "settings" row joins them to the approver keys. A setting the client starts to
// read belongs here, or its absence from the answer goes unnoticed.
const QStringList kSettingKeys{
    QStringLiteral("settings.system_name"), QStringLiteral("settings.currency"), QStringLiteral("settings.contact_phone"),
    QStringLiteral("settings.web_app_url"), QStringLiteral("settings.workers_group_id"), QStringLiteral("settings.done_group_id"),
    QStringLiteral("settings.dist_group_id"), QStringLiteral("settings.electron_group_id"), QStringLiteral("settings.weather_city"),
    QStringLiteral("settings.weather_lat"), QStringLiteral("settings.weather_lon"), QStringLiteral("settings.madel_butun_name"),
    QStringLiteral("settings.madel_butun_price"), QStringLiteral("settings.madel_yarim_name"),
    QStringLiteral("settings.madel_yarim_price")};

// Requests that must be refused: name, user ("" for none), method, path, body (null: an
// oversized JSON body), status.
struct BadCase {
    // Becomes the name of the test row, so it should be unique to let one case be picked out and
    // run alone.
    const char *name;
    // A login handed to lab_.token(). The empty string skips that call and sends the request
    // without a token, as the login cases need.
    const char *user;
    const char *method;
    // Goes through path(), so "{order}" turns into a real order id and the refusal is about the
    // body rather than about an unknown order.
    const char *path;
    // The first character also decides the content type: a body that opens with a brace or a
    // bracket is sent as JSON, anything else as image/jpeg.
    const char *body;
    // Compared exactly, so a 404 where the table says 400 is a failure even though both are
    // refusals.
    int status;
};

// Used by two tests: one runs each row alone, the other sends the whole table between two
// snapshots. A new row must therefore leave the server's data as it was, and must not depend on an
// earlier row having changed something.
const BadCase kBad[] = {
    {"malformed JSON", "998901112233", "POST", "/orders", "{\"patient_name\": ", 400},
    {"JSON that is a list", "998901112233", "POST", "/orders", "[1, 2]", 400},
    {"login without password", "", "POST", "/auth/login", "{\"username\": \"admin\"}", 400},
    {"login name of wrong type", "", "POST", "/auth/login", "{\"username\": 5, \"password\": \"x\"}", 400},
    {"wrong password", "", "POST", "/auth/login", "{\"username\": \"admin\", \"password\": \"nope\"}", 401},
    {"patient name as number", "998901112233", "POST", "/orders", "{\"patient_name\": 7, \"upload_ids\": []}", 400},
    {"upload ids missing", "998901112233", "POST", "/orders", "{\"patient_name\": \"Ali\"}", 400},
    {"upload ids of numbers", "998901112233", "POST", "/orders", "{\"patient_name\": \"Ali\", \"upload_ids\": [1]}", 400},
    {"unknown upload id", "998901112233", "POST", "/orders", "{\"patient_name\": \"Ali\", \"upload_ids\": [\"ffff\"]}", 400},
    {"operation time not a date", "998901112233", "POST", "/orders",
        "{\"patient_name\": \"Ali\", \"upload_ids\": [], \"operation_dt\": \"ertaga\"}", 400},
    {"print only without files", "998901112233", "POST", "/orders",
        "{\"patient_name\": \"Ali\", \"upload_ids\": [], \"print_only\": true, \"service_name\": \"Pechat: shablon (SLA)\"}", 400},
    {"print flag as text", "998901112233", "POST", "/orders", "{\"patient_name\": \"Ali\", \"upload_ids\": [], \"print_only\": \"ha\"}", 400},
    {"unknown order", "admin", "GET", "/orders/999999", "", 404},
    {"order id not a number", "admin", "GET", "/orders/abc", "", 404},
    {"payment amount as words", "admin", "POST", "/orders/{order}/payment", "{\"summa\": \"ko'p\", \"turi\": \"naqd\"}", 400},
    {"payment of a negative amount", "admin", "POST", "/orders/{order}/payment", "{\"summa\": -5.0, \"turi\": \"naqd\"}", 400},
    {"payment method unknown", "admin", "POST", "/orders/{order}/payment", "{\"summa\": 5.0, \"turi\": \"bitcoin\"}", 400},
    {"expense category as text", "admin", "POST", "/admin/expenses",
        "{\"category_id\": \"1\", \"summa\": \"100\", \"to_lov_turi\": \"naqd\", \"supplier_id\": null, \"izoh\": \"\"}", 400},
    {"expense of an unknown category", "admin", "POST", "/admin/expenses",
        "{\"category_id\": 999, \"summa\": \"100\", \"to_lov_turi\": \"naqd\", \"supplier_id\": null, \"izoh\": \"\"}", 404},
    {"cash operation of an unknown kind", "admin", "POST", "/admin/finance/kassa_op",
        "{\"tur\": \"steal\", \"summa\": \"100\", \"usul\": \"naqd\", \"yon\": \"plus\", \"direction\": \"naqd_karta\", \"izoh\": \"\"}", 400},
    {"unknown material", "admin", "GET", "/admin/inventory/materials/999", "", 404},
    {"consume more than held", "admin", "POST", "/admin/inventory/consume", "{\"material_id\": 1, \"miqdor\": \"999999\"}", 400},
    {"unknown approval", "admin", "POST", "/approvals/999/approve", "{}", 404},
    {"unknown period", "admin", "GET", "/admin/reports?period=decade", "", 400},
    {"shop quantity of zero", "998901112233", "POST", "/shop/orders", "{\"items\": [{\"product_id\": 1, \"qty\": 0}]}", 400},
    {"shop quantity of a hundred", "998901112233", "POST", "/shop/orders", "{\"items\": [{\"product_id\": 1, \"qty\": 100}]}", 400},
    {"unknown product", "998901112233", "POST", "/shop/orders", "{\"items\": [{\"product_id\": 999, \"qty\": 1}]}", 404},
    {"product off sale", "998901112233", "POST", "/shop/orders", "{\"items\": [{\"product_id\": 7, \"qty\": 1}]}", 400},
    {"empty cart", "998901112233", "POST", "/shop/orders", "{\"items\": []}", 400},
    {"unknown shop order", "998901112233", "POST", "/shop/orders/999/cancel", "{}", 404},
    {"unknown setting", "superadmin", "POST", "/admin/settings", "{\"root_password\": \"x\"}", 400},
    {"approvers that are not ids", "superadmin", "POST", "/admin/settings", "{\"admin_users\": \"1; DROP TABLE users\"}", 400},
    {"user of an unknown role", "superadmin", "POST", "/admin/users",
        "{\"role\": \"king\", \"username\": \"k\", \"password\": \"secret1\"}", 400},
    {"short password for a new user", "superadmin", "POST", "/admin/users",
        "{\"role\": \"doctor\", \"username\": \"k\", \"password\": \"12\"}", 400},
    {"taken user name", "superadmin", "POST", "/admin/users",
        "{\"role\": \"doctor\", \"username\": \"admin\", \"password\": \"secret1\"}", 409},
    {"unknown path", "998901112233", "GET", "/no/such/thing", "", 404},
    {"wrong method", "998901112233", "DELETE", "/orders", "", 405},
    {"oversized JSON body", "998901112233", "POST", "/profile", nullptr, 413},
    {"avatar that is not a picture", "998901112233", "POST", "/profile/avatar", "GIF89a-not-really", 400},
    {"avatar preset out of range", "998901112233", "POST", "/profile/avatar", "{\"preset\": \"brand:0-9\"}", 400},
    {"switch to a role not held", "998901112233", "POST", "/auth/switch_role", "{\"role\": \"superadmin\"}", 403},
};

// Turns a space-separated list of dotted paths into the list that missingKeys() takes. A "[]" step
// stands for the elements of a list, while a number names one position, as in
// "approvals.0.proposals.0.narx".
QStringList keys(const char *text)
{
    // Skipping empty parts means doubled or leading spaces do no harm: " a  b.c" gives "a" and
    // "b.c", with no empty key that would have to be looked up.
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Drives one lab server over HTTP and compares its answers with tables of expected keys, roles and
// statuses. Qt Test runs the slots in the order they are declared, and feeds each test from the
// slot of the same name ending in _data. All but the HTTPS test talk to the server behind lab_, so
// what one test changes there is seen by the tests after it. Requests with placeholders in their
// paths go through path() first, which looks up the ids of the demo orders.
class TestLabContract : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void endpointsAnswerWithTheKeysTheClientReads_data();
    void endpointsAnswerWithTheKeysTheClientReads();
    void roleRules_data();
    void roleRules();
    void ordersListFollowsTheRole();
    void pagesNameTheActiveRole();
    void personalPagesHaveSomethingToShow();
    void sessionIsRequiredEverywhere_data();
    void sessionIsRequiredEverywhere();
    void badInputIsRefusedInUzbek_data();
    void badInputIsRefusedInUzbek();
    // Has no _data slot on purpose of its method: it needs the whole table to pass between one
    // pair of snapshots, not one run for each row.
    void badInputChangesNothing();
    void siteServesHealthAndAvatars();
    void servesHttpsWithACertificate();

private:
    // Takes its argument by value because it edits that copy in place and returns it.
    QString path(QString p);
    // Shared by both bad-input tests, so that the request whose status is checked is the same one
    // that is shown to change nothing.
    HttpAnswer sendBad(int index);
    QJsonObject snapshot();
    // Lives as long as the test object, so the server, the demo data and the tokens are set up
    // once and not for each row.
    LabFixture lab_;
};

void TestLabContract::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the other tests, so a server that did not
    // come up is reported once here and not as a failure in each row.
    QVERIFY(lab_.ok());
}

// Fills the placeholders with database ids, which tests cannot write down in advance because they
// know the orders by number. For example "/orders/{Z-1005}" becomes "/orders/" followed by the id
// the fixture finds for Z-1005. A path without placeholders comes back unchanged.
QString TestLabContract::path(QString p)
{
    // Only these three numbers are recognised in braces. A row that uses another one must add it
    // here, or the braces stay in the path that is sent. The ids are looked up on each call, even
    // when the path holds no placeholder.
    for (const char *no : {"Z-1001", "Z-1005", "Z-1018"})
        p.replace(QStringLiteral("{%1}").arg(QLatin1String(no)), QString::number(lab_.orderId(QLatin1String(no))));
    // The short form always means Z-1001. Other tests count on that order being in the list of
    // demo::doctor and in the design queue, so pointing it elsewhere would change what the role
    // rows prove.
    p.replace(QStringLiteral("{order}"), QString::number(lab_.orderId(QStringLiteral("Z-1001"))));
    return p;
}

// Each row names a user, a path and the keys that must be present. The lists hold what the client
// reads, so a key the server adds needs no change here, while one it drops or renames must fail.
void TestLabContract::endpointsAnswerWithTheKeysTheClientReads_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");

    const char *const roles = "role roles name avatar username";
    QTest::newRow("me doctor") << demo::doctor << "/me" << keys(roles);
    QTest::newRow("me worker") << demo::worker << "/me" << keys(roles);
    // The adjacent literals are joined by the compiler with nothing between them, so each
    // continuation starts with a space. Without it "quote" and "weather.temp" would merge into one
    // key that exists nowhere.
    const char *const dash = "role greeting.emoji greeting.text greeting.banner.text greeting.banner.emoji date_uz quote"
                             " weather.temp weather.emoji weather.city status_counts active_orders[].id"
                             " active_orders[].order_no active_orders[].patient_name active_orders[].status";
    // The debt key is asked for here because this doctor has been charged. It is not part of the
    // common list: personalPagesHaveSomethingToShow() requires it to be absent for a doctor
    // without charges.
    QTest::newRow("dashboard doctor") << demo::doctor << "/dashboard" << keys(dash) + keys("debt.total");
    QTest::newRow("dashboard worker") << demo::worker << "/dashboard"
                                      << keys(dash) + keys("balance month_earnings design_queue print_queue my_design my_print month_done");
    QTest::newRow("dashboard admin") << demo::admin << "/dashboard"
                                     << keys(dash) + keys("today_ops month_income total_debt shop_active");
    // Superadmin must get the same extra keys as admin, so a key added to one of these two rows
    // normally belongs in the other.
    QTest::newRow("dashboard superadmin") << demo::super << "/dashboard"
                                          << keys(dash) + keys("today_ops month_income total_debt shop_active");
    QTest::newRow("finance doctor")
        << demo::doctor << "/finance"
        << keys("role debt.total debt.ready orders[].job_id orders[].patient_name orders[].jami orders[].tolangan orders[].qarz"
                " payments[].summa payments[].turi payments[].job_id payments[].vaqt");
    QTest::newRow("finance worker") << demo::worker << "/finance"
                                    << keys("role balance month_earnings history[].summa history[].izoh history[].vaqt");
    QTest::newRow("finance admin")
        << demo::admin << "/finance"
        << keys("role month_income total_debt top_debtors[].ism top_debtors[].qarz recent_payments[].summa"
                " recent_payments[].doktor recent_payments[].job_id recent_payments[].vaqt");
    QTest::newRow("notifications") << demo::doctor << "/notifications?limit=50"
                                   << keys("notifications[].kind notifications[].action notifications[].unread"
                                           " notifications[].created_at");
    QTest::newRow("unread count") << demo::worker << "/notifications/unread_count" << keys("count");
    const char *const summary = "orders[].id orders[].order_no orders[].patient_name orders[].service_name"
                                " orders[].implant_system orders[].operation_dt orders[].status";
    // The user is part of the row name, which keeps the four rows apart in the report. All four
    // roles must give the same summary keys, although the lists themselves differ in length.
    for (const QString &user : {demo::doctor, demo::worker, demo::admin, demo::super})
        QTest::newRow(qPrintable(QStringLiteral("orders ") + user)) << user << "/orders" << keys(summary);
    // The action flags are expected even for a doctor, who may not take a design: the client reads
    // the flag and needs it present whatever its value. Here tg_files is named only as a whole,
    // and the next row looks at the keys inside it.
    QTest::newRow("order detail")
        << demo::doctor << "/orders/{Z-1001}"
        << keys("order.order_no order.patient_name order.status order.service_name order.price order.implant_system"
                " order.surgical_kit order.operation_dt order.izoh files[].id files[].orig_name files[].size_bytes files[].sha256 files[].kind"
                " files[].uploaded_role tg_files actions.can_take_design actions.can_take_print actions.can_start_design"
                " actions.can_start_print actions.can_finish_design actions.can_add_proposals actions.can_send_pdf"
                " actions.can_finish_print actions.can_send_print_photo actions.mine_design actions.mine_print");
    // Uses another doctor and order Z-1018 because the keys inside tg_files can be checked only on
    // an order that has such files.
    QTest::newRow("order telegram files") << demo::doctorNoTg << "/orders/{Z-1018}" << keys("tg_files[].kind tg_files.0.file_name");
    QTest::newRow("catalogs") << demo::doctor << "/catalogs" << keys("implant_systems[].nomi surgical_kits[].nomi");
    QTest::newRow("services") << demo::worker << "/services"
                              << keys("services[].id services[].nomi services[].narx services[].kategoriya");
    QTest::newRow("sessions") << demo::doctor << "/auth/sessions"
                              << keys("sessions[].device sessions[].last_used_at sessions[].current");
    // The numbered paths look into the first approval and its first proposal, so this row needs
    // the demo data to keep at least one approval with a proposal at the head of the list.
    QTest::newRow("approvals")
        << demo::admin << "/approvals"
        << keys("approvals[].id approvals[].order_no approvals[].patient_name approvals[].pdf_rev approvals[].doctor_name"
                " approvals[].doktor_tel approvals[].proposals approvals[].pdf_name approvals.0.implant_count"
                " approvals.0.proposals.0.service_name approvals.0.proposals.0.narx approvals.0.proposals.0.izoh");
    QTest::newRow("doctors") << demo::admin << "/admin/doctors"
                             << keys("doctors[].ism doctors[].telefon doctors[].klinika doctors[].qarz");
    QTest::newRow("debt jobs") << demo::admin << "/admin/doctors/998901112233/debt_jobs"
                               << keys("total_debt opening_debt jobs[].job_id jobs[].order_id jobs[].patient_name jobs[].jami"
                                       " jobs[].tolangan jobs[].qarz jobs[].holat");
    QTest::newRow("workers") << demo::admin << "/admin/workers"
                             << keys("workers[].ism workers[].telefon workers[].tg_bor workers[].balans");
    QTest::newRow("admin services") << demo::admin << "/admin/services"
                                    << keys("services[].nomi services[].kategoriya services[].narx services[].aktiv");
    QTest::newRow("price history") << demo::super << "/admin/price_history"
                                   << keys("history[].xizmat_nomi history[].eski_narx history[].yangi_narx history[].sabab"
                                           " history[].admin history[].vaqt");
    QTest::newRow("finance summary")
        << demo::admin << "/admin/finance/summary?period=all"
        << keys("kassa.naqd kassa.karta kassa.jami cashflow.kirim cashflow.chiqim cashflow.net pnl.revenue pnl.material"
                " pnl.labor pnl.net expense.jami owner_draw payments[].doktor payments[].summa payments[].turi payments[].sana"
                " withdrawals[].summa withdrawals[].usul withdrawals[].izoh withdrawals[].sana");
    QTest::newRow("reports") << demo::admin << "/admin/reports?period=all"
                             << keys("summary.total_jobs summary.total_revenue summary.total_paid summary.total_debt daily[].d"
                                     " daily[].rev services[].service_name services[].qty services[].total");
    QTest::newRow("expenses")
        << demo::admin << "/admin/expenses?period=all"
        << keys("expenses[].id expenses[].category_nomi expenses[].summa expenses[].sana expenses[].supplier_nomi"
                " expenses[].izoh recurring[].id recurring[].nomi recurring[].summa recurring[].kun recurring[].aktiv total count"
                " supplier_debt categories[].id categories[].nomi suppliers[].id suppliers[].nomi");
    QTest::newRow("suppliers") << demo::admin << "/admin/suppliers"
                               << keys("suppliers[].id suppliers[].nomi suppliers[].telefon suppliers[].izoh suppliers[].balans"
                                       " total_debt");
    QTest::newRow("inventory") << demo::admin << "/admin/inventory"
                               << keys("materials[].id materials[].nomi materials[].kategoriya materials[].qoldiq"
                                       " materials[].birlik materials[].min_qoldiq summary.material_cnt summary.jami_qiymat"
                                       " summary.low_stock_cnt suppliers[].id suppliers[].nomi");
    QTest::newRow("material") << demo::admin << "/admin/inventory/materials/1"
                              << keys("material.qoldiq material.birlik material.qiymat movements[].turi movements[].miqdor"
                                      " movements[].narx movements[].sana movements[].izoh");
    QTest::newRow("users") << demo::super << "/admin/users"
                           << keys("users[].id users[].username users[].full_name users[].role users[].telefon users[].klinika"
                                   " users[].chegirma_percent users[].oylik_stavka users[].telegram_id users[].salary_mode"
                                   " users[].active counts.super_admin counts.admin counts.doctor counts.worker");
    // Asked as superadmin, since a plain admin is refused this page with 403 in roleRules_data().
    QTest::newRow("settings") << demo::super << "/admin/settings"
                              << kSettingKeys + keys("approvers[].id approvers[].name approvers[].role approver_candidates[].id"
                                                     " approver_candidates[].name approver_candidates[].role");
    // Shared by the doctor's catalogue and the admin's full one, so both views must keep the same
    // product and category keys.
    const char *const product = "products[].id products[].nomi products[].tavsif products[].narx products[].narx_usd"
                                " products[].eff_price products[].category_id products[].photo products[].aktiv"
                                " categories[].id categories[].nomi";
    QTest::newRow("shop catalog") << demo::doctor << "/shop/catalog" << keys(product);
    QTest::newRow("shop catalog all") << demo::admin << "/shop/catalog?all=1" << keys(product);
    const char *const shopOrder = "orders[].id orders[].order_no orders[].status orders[].status_label orders[].items"
                                  " orders[].total orders.0.items.0.nomi orders.0.items.0.qty";
    QTest::newRow("shop orders") << demo::doctor << "/shop/orders" << keys(shopOrder);
    // The customer's name and phone are required in addition when the list covers all customers.
    // The row for the doctor's own orders does not ask for them.
    QTest::newRow("shop orders all") << demo::admin << "/shop/orders?all=1"
                                     << keys(shopOrder) + keys("orders[].customer_name orders[].customer_tel");
    QTest::newRow("shop settings") << demo::admin << "/shop/admin/settings"
                                   << keys("settings.shop_name settings.shop_card settings.shop_webapp_url"
                                           " settings.shop_bot_token counts.p counts.o");
}

// Checks in the order status, content type, keys. Each macro returns from the function when it
// fails, so an error answer is reported by its status and not as a long list of missing keys.
void TestLabContract::endpointsAnswerWithTheKeysTheClientReads()
{
    QFETCH(QString, user);
    QFETCH(QString, path);
    QFETCH(QStringList, expected);
    // QFETCH declares a local variable named path that hides the member function, hence the
    // explicit this.
    const HttpAnswer a = lab_.http->get(this->path(path), lab_.token(user));
    QCOMPARE(a.status, 200);
    QVERIFY2(a.header("content-type").contains("json"), a.header("content-type"));
    // Collects the absent keys instead of stopping at the first, so one failing run shows all that
    // the answer lacks. Keys beyond the expected ones are not reported.
    const QStringList missing = missingKeys(a.json, expected);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

// Looks at values rather than at key names: the demo data must give the personal pages something
// to display, and a user without data must get a page that says so by leaving the key out.
void TestLabContract::personalPagesHaveSomethingToShow()
{
    // A doctor who was never charged has no debt record on either page, not a zero one.
    const QString fresh = lab_.token(demo::doctorNew);
    // Tested with contains() because reading an absent key and converting it to a number gives 0,
    // which could not be told from a real debt of zero.
    QVERIFY(!lab_.http->get(QStringLiteral("/dashboard"), fresh).json.contains(QStringLiteral("debt")));
    const QJsonObject freshFinance = lab_.http->get(QStringLiteral("/finance"), fresh).json;
    QVERIFY(!freshFinance.contains(QStringLiteral("debt")));
    QCOMPARE(freshFinance.value(QStringLiteral("orders")).toArray().size(), 0);
    // The counterpart of the checks above: a doctor with charges does have the key, so its absence
    // for the new doctor is not just a page that never sends it.
    QVERIFY(lab_.http->get(QStringLiteral("/finance"), lab_.token(demo::doctor)).json.contains(QStringLiteral("debt")));

    // A worker's pay history holds payouts (negative) beside wages.
    bool payout = false;
    // The loop may run over this chain because toArray() returns the array by value and the loop
    // keeps that result alive, although the answer it was taken from is already gone. One negative
    // sum anywhere in the history is enough.
    for (const QJsonValue &h : lab_.http->get(QStringLiteral("/finance"), lab_.token(demo::worker)).json.value(QStringLiteral("history")).toArray())
        payout = payout || h.toObject().value(QStringLiteral("summa")).toDouble() < 0;
    QVERIFY(payout);

    // Every kind of notification, from the last hour to more than a week ago, some unread;
    // a doctor new to the lab has only the notices about no order, since none of the
    // lab's orders is theirs.
    for (const QString &user : {demo::doctor, demo::worker, demo::admin, demo::super, demo::doctorNew}) {
        // A set, because several notices may share a kind and only which kinds occur matters.
        QSet<QString> kinds;
        // Both start out invalid, which the comparisons below use as the sign that no notice has
        // been seen yet.
        QDateTime newest, oldest;
        bool unread = false;
        for (const QJsonValue &v : lab_.http->get(QStringLiteral("/notifications?limit=50"), lab_.token(user)).json.value(QStringLiteral("notifications")).toArray()) {
            const QJsonObject n = v.toObject();
            kinds.insert(n.value(QStringLiteral("kind")).toString());
            unread = unread || n.value(QStringLiteral("unread")).toBool();
            const QDateTime at = QDateTime::fromString(n.value(QStringLiteral("created_at")).toString(), Qt::ISODate);
            // A text that is not an ISO date would give an invalid time, and the age checks after
            // the loop would then compare nonsense.
            QVERIFY(at.isValid());
            // Newest and oldest are worked out by comparison, so the test does not depend on the
            // order in which the server lists the notices.
            if (!newest.isValid() || at > newest)
                newest = at;
            // A separate test and not an else branch: the first notice is both the newest and the
            // oldest so far. With a single notice, an else would leave oldest invalid.
            if (!oldest.isValid() || at < oldest)
                oldest = at;
        }
        // Also catches an empty list, since the flag starts as false. The age checks below can
        // therefore rely on at least one notice having been read.
        QVERIFY(unread);
        // The difference is in seconds: a notice created 20 minutes ago gives 1200 and passes, one
        // from two hours ago gives 7200 and fails.
        QVERIFY(newest.secsTo(QDateTime::currentDateTime()) < 3600);
        if (user == demo::doctorNew) {
            // The outer parentheses are needed because the preprocessor would otherwise split the
            // braced list at its comma and pass QCOMPARE too many arguments.
            QCOMPARE(kinds, (QSet<QString>{"shop", "info"}));
            // Skips the full list of kinds and the week-old check, which are asked of the four
            // other users only.
            continue;
        }
        // Compared as whole sets, so a kind the server adds fails here just as a missing one does,
        // and this list has to grow with it.
        QCOMPARE(kinds, (QSet<QString>{"created", "design", "pdf", "print", "done", "payment", "shop", "info"}));
        // daysTo() counts changes of date and not periods of 24 hours. The result must be at least
        // 8, so a notice dated exactly seven days back is not enough.
        QVERIFY(oldest.daysTo(QDateTime::currentDateTime()) > 7);
    }

    // Sessions on other devices besides this one.
    QVERIFY(lab_.http->get(QStringLiteral("/auth/sessions"), lab_.token(demo::worker2)).json.value(QStringLiteral("sessions")).toArray().size() >= 3);
}

// Only the user with two roles names one. The other rows leave it empty and pass that on to
// lab_.token(). Most rows expect a refusal, and the few with 200 show that the same page does open
// for the right role.
void TestLabContract::roleRules_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");

    QTest::newRow("worker on administration") << demo::worker << "" << QByteArray("GET") << "/admin/doctors" << 403;
    QTest::newRow("doctor on the cash desk") << demo::doctor << "" << QByteArray("GET") << "/admin/finance/summary?period=month" << 403;
    QTest::newRow("admin on users") << demo::admin << "" << QByteArray("GET") << "/admin/users" << 403;
    QTest::newRow("admin on settings") << demo::admin << "" << QByteArray("GET") << "/admin/settings" << 403;
    QTest::newRow("admin on price history") << demo::admin << "" << QByteArray("GET") << "/admin/price_history" << 403;
    // The request carries an empty JSON object, so the row also fixes an order of checks: the role
    // must be refused with 403 before the missing fields could be answered with 400.
    QTest::newRow("admin withdraws") << demo::admin << "" << QByteArray("POST") << "/admin/finance/withdraw" << 403;
    QTest::newRow("worker in the shop") << demo::worker << "" << QByteArray("GET") << "/shop/catalog" << 403;
    QTest::newRow("doctor asks every product") << demo::doctor << "" << QByteArray("GET") << "/shop/catalog?all=1" << 403;
    QTest::newRow("doctor asks every shop order") << demo::doctor << "" << QByteArray("GET") << "/shop/orders?all=1" << 403;
    QTest::newRow("doctor marks shop order sent") << demo::doctor << "" << QByteArray("POST") << "/shop/orders/1/done" << 403;
    QTest::newRow("doctor opens a technical order") << demo::doctor << "" << QByteArray("POST") << "/orders/tech" << 403;
    QTest::newRow("worker creates an order") << demo::worker << "" << QByteArray("POST") << "/orders" << 403;
    QTest::newRow("doctor takes a design") << demo::doctor << "" << QByteArray("POST") << "/orders/{order}/take_design" << 403;
    QTest::newRow("doctor reviews PDFs") << demo::doctor << "" << QByteArray("GET") << "/approvals" << 403;
    QTest::newRow("worker without approver right") << demo::worker << "" << QByteArray("GET") << "/approvals" << 403;
    QTest::newRow("worker takes a payment") << demo::worker << "" << QByteArray("POST") << "/orders/{order}/payment" << 403;
    // This row and the next send the same user to the same page and expect 403 and 200. The role
    // chosen for the session decides, not the set of roles the user holds.
    QTest::newRow("dual user as doctor") << demo::dual << "doctor" << QByteArray("GET") << "/admin/doctors" << 403;
    QTest::newRow("dual user as admin") << demo::dual << "admin" << QByteArray("GET") << "/admin/doctors" << 200;
    QTest::newRow("admin reviews PDFs") << demo::admin << "" << QByteArray("GET") << "/approvals" << 200;
    // Somebody else's order is answered with 404 and not 403, the same status as an order id that
    // does not exist in kBad. The answer so does not tell the two apart.
    QTest::newRow("other doctor's order") << demo::doctor2 << "" << QByteArray("GET") << "/orders/{order}" << 404;
    QTest::newRow("worker on another's job") << demo::worker2 << "" << QByteArray("GET") << "/orders/{Z-1005}" << 404;
}

void TestLabContract::roleRules()
{
    QFETCH(QString, user);
    QFETCH(QString, role);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    // POST rows get an empty object so that the body is at least valid JSON and cannot be refused
    // as malformed. Other methods are sent without a body.
    const HttpAnswer a = lab_.http->send(method, this->path(path), method == "POST" ? QByteArray("{}") : QByteArray(),
                                         "application/json", lab_.token(user, role));
    QCOMPARE(a.status, status);
    // Rows that expect 200 have no error text to look for.
    if (status >= 400)
        QVERIFY(!a.error().isEmpty());
}

// Fetches the same list as four users and compares which order numbers each one sees. It relies on
// the demo orders keeping their numbers and stages, as the remarks beside the checks name them.
void TestLabContract::ordersListFollowsTheRole()
{
    // Returns the order numbers in the sequence the server sends them. A failed request gives an
    // empty list, which the contains() and size checks on the four lists then turn into a failure.
    const auto numbers = [&](const QString &user) {
        QStringList out;
        for (const QJsonValue &o : lab_.http->get(QStringLiteral("/orders"), lab_.token(user)).json.value(QStringLiteral("orders")).toArray())
            out.append(o.toObject().value(QStringLiteral("order_no")).toString());
        return out;
    };
    const QStringList all = numbers(demo::admin);
    const QStringList doctor = numbers(demo::doctor);
    const QStringList designer = numbers(demo::worker);
    const QStringList printer = numbers(demo::worker2);
    QVERIFY(all.size() >= 21);
    // A doctor sees exactly their own orders.
    QVERIFY(doctor.contains(QStringLiteral("Z-1001")));
    // An order of somebody else, so the list is shown to be filtered and not merely to include the
    // doctor's own.
    QVERIFY(!doctor.contains(QStringLiteral("Z-1002")));
    // Cross-checks the list against the detail page. Another doctor's order answers 404 there, as
    // roleRules_data() requires, so an order that slipped into the list would fail in this loop.
    for (const QString &no : doctor)
        QCOMPARE(lab_.http->get(QStringLiteral("/orders/%1").arg(lab_.orderId(no)), lab_.token(demo::doctor)).status, 200);
    // A worker sees the queues and their own jobs, not other workers' jobs in progress.
    QVERIFY(designer.contains(QStringLiteral("Z-1001"))); // design queue
    // The same order must be missing from the other worker's list further down. The pair shows
    // that a job in progress is visible to the one who holds it.
    QVERIFY(designer.contains(QStringLiteral("Z-1003"))); // their design
    QVERIFY(printer.contains(QStringLiteral("Z-1001")));
    QVERIFY(printer.contains(QStringLiteral("Z-1008"))); // print queue
    QVERIFY(printer.contains(QStringLiteral("Z-1010"))); // their print
    // Z-1003 is the first worker's design. Without this check, a server that gave each worker all
    // orders would pass the contains() checks above.
    QVERIFY(!printer.contains(QStringLiteral("Z-1003")));
    // Admin must see strictly more than a single worker, which fails if the worker's list is not
    // filtered at all.
    QVERIFY(all.size() > designer.size());
}

// Checks that the dashboard, the finance page and the profile agree on the role of the session
// that asks. The user with two roles appears twice, so a server that reported a fixed role per
// user would fail one of the two.
void TestLabContract::pagesNameTheActiveRole()
{
    // The first entry spells out std::pair to give the list its element type, and the entries in
    // plain braces are converted to it. Removing that name stops the loop from compiling.
    for (const auto &[user, role] : {std::pair{demo::dual, QStringLiteral("doctor")}, {demo::dual, QStringLiteral("admin")},
                                     {demo::worker, QStringLiteral("worker")}, {demo::super, QStringLiteral("superadmin")}}) {
        // One token serves all three requests, so the pages are compared within the same session.
        const QString token = lab_.token(user, role);
        QCOMPARE(lab_.http->get(QStringLiteral("/dashboard"), token).json.value(QStringLiteral("role")).toString(), role);
        QCOMPARE(lab_.http->get(QStringLiteral("/finance"), token).json.value(QStringLiteral("role")).toString(), role);
        QCOMPARE(lab_.http->get(QStringLiteral("/me"), token).json.value(QStringLiteral("role")).toString(), role);
    }
}

void TestLabContract::sessionIsRequiredEverywhere_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    // The row name includes the method because some paths occur with both GET and POST, such as
    // "/orders".
    for (const auto &[method, path] : kProtected)
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(method), QLatin1String(path))))
            << QByteArray(method) << QString::fromUtf8(path);
}

// Many of the paths name things that need not exist, such as file "abc", and the body is an empty
// object throughout. Expecting 401 for all of them means the session has to be checked before any
// lookup or check of the body.
void TestLabContract::sessionIsRequiredEverywhere()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    // Three ways of having no valid session: no token at all, a short word, and a string of 64
    // characters that was never issued by a login.
    for (const QString &token : {QString(), QStringLiteral("not-a-token"), QString(64, QLatin1Char('0'))}) {
        const HttpAnswer a = lab_.http->send(method, this->path(path), QByteArray("{}"), "application/json", token);
        QCOMPARE(a.status, 401);
        // The Uzbek words ask the user to log in again. Matching just this part leaves the rest of
        // the sentence free to change.
        QVERIFY(a.error().contains(QStringLiteral("qayta kiring")));
    }
}

// Only the position in kBad travels through the column. The test and sendBad() both look the case
// up from it, so the struct itself need not be known to Qt's type system.
void TestLabContract::badInputIsRefusedInUzbek_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kBad)); ++i)
        QTest::newRow(kBad[i].name) << i;
}

// Builds one request from its table row and returns the answer unjudged, leaving the comparison
// with the expected status to the caller.
HttpAnswer TestLabContract::sendBad(int index)
{
    const BadCase &bad = kBad[index];
    // A null body stands for 2 * 1024 * 1024 = 2097152 letters inside a well-formed object. As the
    // JSON itself is valid, the refusal with 413 has to come from the size and not from a parsing
    // error.
    const QByteArray body = bad.body ? QByteArray(bad.body) : "{\"display_name\": \"" + QByteArray(2 * 1024 * 1024, 'a') + "\"}";
    // "[1, 2]" goes out as JSON and must be refused for not being an object, while
    // "GIF89a-not-really" goes out as an image and must be refused for its content. An empty body
    // counts as not JSON too, which matters little for the GET and DELETE rows that use it.
    const QByteArray type = body.startsWith('{') || body.startsWith('[') ? "application/json" : "image/jpeg";
    const QString user = QString::fromUtf8(bad.user);
    return lab_.http->send(bad.method, path(QString::fromUtf8(bad.path)), body, type, user.isEmpty() ? QString() : lab_.token(user));
}

// Beyond the status, the refusal must be JSON with a non-empty error text. The language of that
// text is not examined here.
void TestLabContract::badInputIsRefusedInUzbek()
{
    QFETCH(int, index);
    const HttpAnswer a = sendBad(index);
    QCOMPARE(a.status, kBad[index].status);
    // On failure, prints the first 200 bytes of the raw body, which shows what came back when it
    // was not the expected JSON.
    QVERIFY2(!a.error().isEmpty(), a.body.left(200));
    QVERIFY(a.header("content-type").contains("json"));
    // Asked after each bad request, so a server that answered correctly but then stopped
    // responding is caught in the row that caused it.
    QCOMPARE(lab_.http->get(QStringLiteral("site:/healthz")).status, 200);
}

// Gathers what the refused requests could have altered into one object. A new row in kBad that
// aims at other data needs its page added here, or badInputChangesNothing() cannot notice a
// change.
QJsonObject TestLabContract::snapshot()
{
    // The token is the superadmin's despite the variable's name, because the users and settings
    // pages answer a plain admin with 403.
    const QString admin = lab_.token(demo::super);
    QJsonObject s;
    // Each entry takes one member out of its page. Inserting an absent value stores nothing in a
    // QJsonObject, so if the server renames a member, rename it here as well: otherwise both
    // snapshots would lack it and still be equal.
    s.insert(QStringLiteral("orders"), lab_.http->get(QStringLiteral("/orders"), admin).json.value(QStringLiteral("orders")));
    // The cash balance covers the refused payments, expense and cash operations, which would show
    // up in it if they had been booked.
    s.insert(QStringLiteral("kassa"), lab_.http->get(QStringLiteral("/admin/finance/summary?period=all"), admin).json.value(QStringLiteral("kassa")));
    s.insert(QStringLiteral("doctors"), lab_.http->get(QStringLiteral("/admin/doctors"), admin).json.value(QStringLiteral("doctors")));
    s.insert(QStringLiteral("users"), lab_.http->get(QStringLiteral("/admin/users"), admin).json.value(QStringLiteral("users")));
    // The materials carry the quantity held, which the refused attempt to consume 999999 must
    // leave untouched.
    s.insert(QStringLiteral("inventory"), lab_.http->get(QStringLiteral("/admin/inventory"), admin).json.value(QStringLiteral("materials")));
    s.insert(QStringLiteral("shop"), lab_.http->get(QStringLiteral("/shop/orders?all=1"), admin).json.value(QStringLiteral("orders")));
    s.insert(QStringLiteral("settings"), lab_.http->get(QStringLiteral("/admin/settings"), admin).json.value(QStringLiteral("settings")));
    // Taken as the doctor and not the superadmin, since the refused changes of profile, avatar and
    // role in kBad are made under that doctor's login.
    s.insert(QStringLiteral("me"), lab_.http->get(QStringLiteral("/me"), lab_.token(demo::doctor)).json);
    return s;
}

void TestLabContract::badInputChangesNothing()
{
    const QJsonObject before = snapshot();
    // The statuses are checked again here so that a request which was unexpectedly accepted is
    // reported as such, before the snapshots are compared.
    for (int i = 0; i < int(std::size(kBad)); ++i)
        QCOMPARE(sendBad(i).status, kBad[i].status);
    // Compared as text. QJsonObject keeps its keys sorted, so equal content gives equal text, but
    // lists must come back in the same order both times. A difference says that something changed,
    // not which case did it, and the rows of the other test help to narrow that down.
    QCOMPARE(QJsonDocument(snapshot()).toJson(), QJsonDocument(before).toJson());
}

void TestLabContract::siteServesHealthAndAvatars()
{
    // The "site:" prefix sends the request to the server's public site address and not to the API.
    // No token is passed, so these pages have to work without a session.
    const HttpAnswer health = lab_.http->get(QStringLiteral("site:/healthz"));
    QCOMPARE(health.status, 200);
    QCOMPARE(health.json.value(QStringLiteral("ok")).toBool(), true);
    const HttpAnswer avatar = lab_.http->get(QStringLiteral("site:/avatar/4-6.png"));
    QCOMPARE(avatar.status, 200);
    QCOMPARE(avatar.header("content-type"), QByteArray("image/png"));
    // The first four bytes of the PNG signature. The escape ends before the P, as that is not a
    // hexadecimal digit.
    QVERIFY(avatar.body.startsWith("\x89PNG"));
    // Same pattern of name as the avatar above, but with a number that has no picture, so it must
    // be a plain 404.
    QCOMPARE(lab_.http->get(QStringLiteral("site:/avatar/10-1.png")).status, 404);
    // "%2F" is an encoded slash. Decoded, the name would climb out of the avatar folder to a
    // database file, so it must be answered like any unknown avatar.
    QCOMPARE(lab_.http->get(QStringLiteral("site:/avatar/..%2Flab.sqlite")).status, 404);
    QCOMPARE(lab_.http->get(QStringLiteral("site:/media/receipt/x.jpg")).status, 404);
    // The demo products' pictures are served at the addresses the catalogue gives.
    const QJsonArray products = lab_.http->get(QStringLiteral("/shop/catalog"), lab_.token(demo::doctor)).json.value(QStringLiteral("products")).toArray();
    // If the list were empty, first() would give an undefined value and this an empty text, which
    // the next check refuses.
    const QString photo = products.first().toObject().value(QStringLiteral("photo")).toString();
    // Has to come before the cut below, which removes as many characters as the site address has
    // and would give a meaningless path for an address elsewhere.
    QVERIFY(photo.startsWith(lab_.server->siteUrl().toString()));
    // Cuts the site address off the full link and puts the prefix in its place, because the test
    // client takes paths and adds the address itself.
    const HttpAnswer picture = lab_.http->get(QStringLiteral("site:") + photo.mid(lab_.server->siteUrl().toString().size()));
    QCOMPARE(picture.status, 200);
    QVERIFY(picture.header("content-type").startsWith("image/"));
}

// Starts a server of its own and leaves lab_ alone, since TLS has to be set up before start() and
// the shared server is already running.
void TestLabContract::servesHttpsWithACertificate()
{
    // Declared before the server, so it is destroyed after it and the folder is not removed while
    // the server still uses it.
    QTemporaryDir dir;
    LabServer server(dir.path());
    // A missing certificate must be reported by the return value. The next line then succeeds on
    // the same object, which shows that a failed attempt does not spoil a later one.
    // ZORVEL_TEST_DATA has to be a string literal, since it is joined to the file names by the
    // compiler.
    QVERIFY(!server.useTls(QStringLiteral(ZORVEL_TEST_DATA "/missing.crt"), QStringLiteral(ZORVEL_TEST_DATA "/selfsigned.key")));
    QVERIFY(server.useTls(QStringLiteral(ZORVEL_TEST_DATA "/selfsigned.crt"), QStringLiteral(ZORVEL_TEST_DATA "/selfsigned.key")));
    QVERIFY(server.start());
    QCOMPARE(server.baseUrl().scheme(), QStringLiteral("https"));
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(server.siteUrl().toString() + QStringLiteral("/healthz")));
    QNetworkReply *reply = nam.get(request);
    // Must be called before the event loop runs, so that the decision is in place when the
    // handshake meets the certificate.
    reply->ignoreSslErrors(); // the test certificate is self-signed
    // Created before the wait below starts the event loop, so the signal cannot arrive unseen.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Runs the event loop for up to ten seconds, which the transfer needs to make progress. It
    // returns false if the reply has not finished by then.
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // Looks for the text as it stands on the wire, so it depends on the JSON being written
    // compactly, without a space after the colon.
    QVERIFY(reply->readAll().contains("\"ok\":true"));
    // Reached only when all checks passed. After an early return the reply is deleted together
    // with its manager, which is its parent.
    delete reply;
}

// The class is declared with Q_OBJECT in a .cpp file, so the code that moc generates for it has to
// be included here, after the class, or the test will not link.
QTEST_MAIN(TestLabContract)
#include "test_labserver_contract.moc"
