// Administration on the lab server: the shop (prices, checkout, the order statuses and
// the money they move, its settings and products), services with their price log, user
// accounts, system settings and the approvers who may review design PDFs.

#include "lab_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

namespace {

// A small half-transparent picture made in memory, so that the tests need no image file. Its 30 by
// 20 pixels are checked again when the product photo is read back. It is real PNG data, though the
// tests send it as image/jpeg.
QByteArray png()
{
    QImage image(30, 20, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device that is open for writing.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One line of a checkout: a product id and how many of it.
QJsonObject item(qint64 product, int qty)
{
    return {{QStringLiteral("product_id"), product}, {QStringLiteral("qty"), qty}};
}

} // namespace

// The slots run in the order they are declared, on one server, and what they change stays changed.
// catalogueAndCheckout expects the demo card number, which shopSettingsAndTheBotToken replaces
// later, so moving a test can break another. Sums and counts are therefore mostly compared with a
// value read just before.
class TestLabAdmin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void catalogueAndCheckout();
    void shopOrderStatusesMoveTheCashDesk();
    void clientActionsOnShopOrders();
    void shopSettingsAndTheBotToken();
    void shopProducts();
    void shopRulesByRole();
    void servicePriceChangesAreLogged();
    void servicesSwitchOnAndOff();
    void userAccounts();
    void switchedOffAccountLosesItsSessions();
    void settingsAndApprovers();

private:
    HttpAnswer post(const QString &user, const QString &path, const QJsonObject &body);
    QJsonObject shopOrder(const QString &orderNo);
    double karta();
    QJsonObject findBy(const QJsonArray &list, const QString &key, const QJsonValue &value);
    LabFixture lab_;
};

// When this fails, Qt Test runs none of the other slots, so they may use the client without
// checking it.
void TestLabAdmin::initTestCase()
{
    QVERIFY(lab_.ok());
}

HttpAnswer TestLabAdmin::post(const QString &user, const QString &path, const QJsonObject &body)
{
    return lab_.http->post(path, body, lab_.token(user));
}

// Gives the first object whose key equals the value, or an empty one; tests read an empty result
// as "not listed". The JSON type counts too: a number doesn't match the same digits in a text,
// which is why approver ids are looked up as strings.
QJsonObject TestLabAdmin::findBy(const QJsonArray &list, const QString &key, const QJsonValue &value)
{
    for (const QJsonValue &v : list)
        if (v.toObject().value(key) == value)
            return v.toObject();
    return {};
}

// Looks among the orders of all customers, which takes an administrator's token. An unknown number
// gives an empty object, so its status reads as an empty text and fails the comparison.
QJsonObject TestLabAdmin::shopOrder(const QString &orderNo)
{
    return findBy(lab_.http->get(QStringLiteral("/shop/orders?all=1"), lab_.token(demo::admin)).json.value(QStringLiteral("orders")).toArray(),
                  QStringLiteral("order_no"), orderNo);
}

// The card balance of the cash desk over all time. Tests compare it before and after a step, so
// the balance they start from doesn't matter.
double TestLabAdmin::karta()
{
    return at(lab_.http->get(QStringLiteral("/admin/finance/summary?period=all"), lab_.token(demo::admin)).json,
              QStringLiteral("kassa.karta")).toDouble();
}

void TestLabAdmin::catalogueAndCheckout()
{
    const QString doctor = lab_.token(demo::doctor);
    const QJsonObject catalog = lab_.http->get(QStringLiteral("/shop/catalog"), doctor).json;
    const QJsonArray products = catalog.value(QStringLiteral("products")).toArray();
    for (const QJsonValue &p : products)
        QCOMPARE(p.toObject().value(QStringLiteral("aktiv")).toBool(), true);
    // Product 7 is switched off in the demo data: missing from a doctor's catalogue, still listed
    // for an administrator who asks for all.
    QVERIFY(findBy(products, QStringLiteral("id"), 7).isEmpty()); // switched off
    QVERIFY(!findBy(lab_.http->get(QStringLiteral("/shop/catalog?all=1"), lab_.token(demo::admin)).json.value(QStringLiteral("products")).toArray(),
                    QStringLiteral("id"), 7).isEmpty());
    // A dollar price is charged in so'm at the lab's rate; no price at all is 0.
    const QJsonObject dollars = findBy(products, QStringLiteral("id"), 3);
    QCOMPARE(dollars.value(QStringLiteral("narx_usd")).toDouble(), 45.0);
    // 45 dollars at 12750 give 573750 so'm.
    QCOMPARE(dollars.value(QStringLiteral("eff_price")).toDouble(), 45.0 * 12750);
    QCOMPARE(findBy(products, QStringLiteral("id"), 6).value(QStringLiteral("eff_price")).toDouble(), 0.0);

    // The same product twice counts as one line.
    const HttpAnswer order = post(demo::doctor, QStringLiteral("/shop/orders"),
                                  {{QStringLiteral("items"), QJsonArray{item(1, 1), item(3, 1), item(1, 1), item(6, 4)}}});
    QCOMPARE(order.status, 200);
    // Two of product 1 at 180000 and one of product 3 at 573750 make 933750; the four of product 6
    // have no price and add nothing.
    QCOMPARE(order.json.value(QStringLiteral("total")).toDouble(), 2 * 180000.0 + 45 * 12750);
    QCOMPARE(order.json.value(QStringLiteral("card_number")).toString(), QStringLiteral("8600 1234 5678 9012"));
    const QJsonObject listed = findBy(lab_.http->get(QStringLiteral("/shop/orders"), doctor).json.value(QStringLiteral("orders")).toArray(),
                                      QStringLiteral("order_no"), order.json.value(QStringLiteral("order_no")));
    QCOMPARE(listed.value(QStringLiteral("status")).toString(), QStringLiteral("tolov_kutilmoqda"));
    QCOMPARE(listed.value(QStringLiteral("status_label")).toString(), QStringLiteral("To'lov kutilmoqda"));
    // Four entries were sent and three lines are kept: product 1 came twice and is now the first
    // line, with a quantity of 2.
    QCOMPARE(listed.value(QStringLiteral("items")).toArray().size(), 3);
    QCOMPARE(at(listed, QStringLiteral("items.0.qty")).toInt(), 2);
    // A doctor lists only their own orders.
    for (const QJsonValue &o : lab_.http->get(QStringLiteral("/shop/orders"), doctor).json.value(QStringLiteral("orders")).toArray())
        QCOMPARE(o.toObject().value(QStringLiteral("customer_tel")).toString(), demo::doctor);
    // 60 and 40 of the same product count as one line of 100, and that quantity is refused.
    QCOMPARE(post(demo::doctor, QStringLiteral("/shop/orders"), {{QStringLiteral("items"), QJsonArray{item(1, 60), item(1, 40)}}}).status, 400);
}

void TestLabAdmin::shopOrderStatusesMoveTheCashDesk()
{
    const HttpAnswer created = post(demo::doctor2, QStringLiteral("/shop/orders"), {{QStringLiteral("items"), QJsonArray{item(5, 2)}}});
    const qint64 id = created.json.value(QStringLiteral("id")).toInteger();
    const double total = created.json.value(QStringLiteral("total")).toDouble();
    // Sends a status as administrator and gives back the HTTP code, so the steps below read as a
    // sequence on this one order.
    const auto status = [&](const char *to) {
        return post(demo::admin, QStringLiteral("/shop/orders/%1/status").arg(id), {{QStringLiteral("status"), QLatin1String(to)}});
    };
    // Read after the order is made and before any status changes; the sums below are this value
    // with or without the order's total.
    const double before = karta();
    // An order that is still unpaid can't be marked as on its way.
    QCOMPARE(status("yolda").status, 400);
    QCOMPARE(status("tolov_ok").status, 200);
    // Marking the order as paid books its total on the card balance.
    QCOMPARE(karta(), before + total);
    QCOMPARE(status("tolov_ok").status, 200); // the same status again moves nothing
    QCOMPARE(karta(), before + total);
    QCOMPARE(status("tekshirilmoqda").status, 200); // back to unpaid: the money goes back
    QCOMPARE(karta(), before);
    // Finishing an order that is unpaid at this point books the payment as well, so the balance
    // rises by the total once more.
    QCOMPARE(post(demo::admin, QStringLiteral("/shop/orders/%1/done").arg(id), {}).status, 200);
    QCOMPARE(karta(), before + total);
    QCOMPARE(shopOrder(created.json.value(QStringLiteral("order_no")).toString()).value(QStringLiteral("status")).toString(),
             QStringLiteral("yakunlandi"));
    // A finished order is closed: finishing it again or cancelling it is a conflict, and the
    // balance checked after both shows that no money moved.
    QCOMPARE(post(demo::admin, QStringLiteral("/shop/orders/%1/done").arg(id), {}).status, 409);
    QCOMPARE(status("bekor").status, 409);
    QCOMPARE(karta(), before + total);
    // The administrators' dashboard counts the shop orders still open.
    const double open = at(lab_.http->get(QStringLiteral("/dashboard"), lab_.token(demo::admin)).json, QStringLiteral("shop_active")).toDouble();
    post(demo::doctor2, QStringLiteral("/shop/orders"), {{QStringLiteral("items"), QJsonArray{item(4, 1)}}});
    // Compared with the count read just before, since earlier tests leave open orders behind.
    QCOMPARE(at(lab_.http->get(QStringLiteral("/dashboard"), lab_.token(demo::admin)).json, QStringLiteral("shop_active")).toDouble(), open + 1);
}

void TestLabAdmin::clientActionsOnShopOrders()
{
    const HttpAnswer created = post(demo::dual, QStringLiteral("/shop/orders"), {{QStringLiteral("items"), QJsonArray{item(2, 1)}}});
    const qint64 id = created.json.value(QStringLiteral("id")).toInteger();
    const QString receipt = QStringLiteral("/shop/orders/%1/receipt").arg(id);
    // The content is checked, not the declared type: plain text sent as image/jpeg is refused,
    // while the PNG below is accepted under the same type.
    QCOMPARE(lab_.http->send("POST", receipt, "not a picture", "image/jpeg", lab_.token(demo::dual)).status, 400);
    // Another client's order is answered as not found, so the reply doesn't tell that it exists.
    QCOMPARE(lab_.http->send("POST", receipt, png(), "image/jpeg", lab_.token(demo::doctor)).status, 404); // not theirs
    QCOMPARE(lab_.http->send("POST", receipt, png(), "image/jpeg", lab_.token(demo::dual)).status, 200);
    // A receipt moves the order on to being checked without any action by an administrator.
    QCOMPARE(shopOrder(created.json.value(QStringLiteral("order_no")).toString()).value(QStringLiteral("status")).toString(),
             QStringLiteral("tekshirilmoqda"));
    // A client may send a better picture while the first is still being checked.
    QCOMPARE(lab_.http->send("POST", receipt, png(), "image/jpeg", lab_.token(demo::dual)).status, 200); // again, while checked
    QCOMPARE(post(demo::doctor, QStringLiteral("/shop/orders/%1/cancel").arg(id), {}).status, 404);
    QCOMPARE(post(demo::dual, QStringLiteral("/shop/orders/%1/cancel").arg(id), {}).status, 200);
    // The order is already cancelled: a second cancel is a conflict and, below, so is a new
    // receipt.
    QCOMPARE(post(demo::dual, QStringLiteral("/shop/orders/%1/cancel").arg(id), {}).status, 409);
    QCOMPARE(lab_.http->send("POST", receipt, png(), "image/jpeg", lab_.token(demo::dual)).status, 409);
    // A paid order is no longer the client's to cancel.
    QCOMPARE(post(demo::doctor, QStringLiteral("/shop/orders/3/cancel"), {}).status, 404);
    // Order 3 comes with the demo data and belongs to this account: the other doctor gets 404 for
    // it, the owner 409 because of its status.
    QCOMPARE(post(demo::dual, QStringLiteral("/shop/orders/3/cancel"), {}).status, 409);
}

void TestLabAdmin::shopSettingsAndTheBotToken()
{
    // Returns just the status, since the cases below differ only in who saves what.
    const auto save = [&](const QString &user, const QJsonObject &body) { return post(user, QStringLiteral("/shop/admin/settings"), body).status; };
    const auto settings = [&](const QString &user) {
        return lab_.http->get(QStringLiteral("/shop/admin/settings"), lab_.token(user)).json.value(QStringLiteral("settings")).toObject();
    };
    // An administrator sees the field empty, while a superadmin gets the stored value.
    QVERIFY(settings(demo::admin).value(QStringLiteral("shop_bot_token")).toString().isEmpty());
    QVERIFY(!settings(demo::super).value(QStringLiteral("shop_bot_token")).toString().isEmpty());
    // Reading and writing go together: an administrator can't replace this setting either.
    QCOMPARE(save(demo::admin, {{QStringLiteral("shop_bot_token"), QStringLiteral("x")}}), 403);
    // Letters in the card number, an address that is not a web address and an unsuitable owner are
    // refused one by one, each in a request of its own, so that one can't hide another.
    QCOMPARE(save(demo::admin, {{QStringLiteral("shop_card"), QStringLiteral("8600 ABCD")}}), 400);
    QCOMPARE(save(demo::admin, {{QStringLiteral("shop_webapp_url"), QStringLiteral("ftp://shop")}}), 400);
    QCOMPARE(save(demo::admin, {{QStringLiteral("shop_owner"), QStringLiteral("men")}}), 400);
    QCOMPARE(save(demo::admin, {{QStringLiteral("shop_card"), QStringLiteral("  9860 0000 1111 2222 ")},
                                {QStringLiteral("shop_name"), QStringLiteral("Zorvel Do'kon")},
                                {QStringLiteral("shop_webapp_url"), QStringLiteral("https://shop.example.uz")}}),
             200);
    // The blanks around the number are cut off before it is stored; those between its groups stay.
    QCOMPARE(settings(demo::admin).value(QStringLiteral("shop_card")).toString(), QStringLiteral("9860 0000 1111 2222"));
    QCOMPARE(save(demo::super, {{QStringLiteral("shop_bot_token"), QStringLiteral("1:new")}}), 200);
    QCOMPARE(settings(demo::super).value(QStringLiteral("shop_bot_token")).toString(), QStringLiteral("1:new"));
    // Checkout pays to the card set here.
    QCOMPARE(post(demo::doctor, QStringLiteral("/shop/orders"), {{QStringLiteral("items"), QJsonArray{item(4, 1)}}})
                 .json.value(QStringLiteral("card_number")).toString(),
             QStringLiteral("9860 0000 1111 2222"));
}

void TestLabAdmin::shopProducts()
{
    // A price of 0 so'm beside 10 dollars means that the dollar price counts: 10 * 12750 = 127500.
    // The blanks around the name are there to be trimmed.
    const HttpAnswer created = post(demo::admin, QStringLiteral("/shop/products"),
                                    {{QStringLiteral("nomi"), QStringLiteral(" Yangi frez ")}, {QStringLiteral("tavsif"), QString()},
                                     {QStringLiteral("narx"), 0}, {QStringLiteral("narx_usd"), 10.0},
                                     {QStringLiteral("category_id"), QJsonValue::Null}});
    QCOMPARE(created.status, 200);
    const qint64 id = created.json.value(QStringLiteral("id")).toInteger();
    // Finds the new product by its id in the list a given user gets, or an empty object when that
    // list leaves it out.
    const auto product = [&](const QString &user, const QString &path) {
        return findBy(lab_.http->get(path, lab_.token(user)).json.value(QStringLiteral("products")).toArray(), QStringLiteral("id"), id);
    };
    QCOMPARE(product(demo::doctor, QStringLiteral("/shop/catalog")).value(QStringLiteral("eff_price")).toDouble(), 127500.0);
    QCOMPARE(product(demo::doctor, QStringLiteral("/shop/catalog")).value(QStringLiteral("nomi")).toString(), QStringLiteral("Yangi frez"));

    // An update may carry a single field; here the product is just switched off.
    QCOMPARE(post(demo::admin, QStringLiteral("/shop/products/%1").arg(id), {{QStringLiteral("aktiv"), false}}).status, 200);
    QVERIFY(product(demo::doctor, QStringLiteral("/shop/catalog")).isEmpty());
    // Switched off is not deleted: administrators still find the product, marked as inactive.
    QCOMPARE(product(demo::admin, QStringLiteral("/shop/catalog?all=1")).value(QStringLiteral("aktiv")).toBool(), false);
    QCOMPARE(post(demo::admin, QStringLiteral("/shop/products/%1").arg(id), {{QStringLiteral("narx"), -1}}).status, 400);
    // An unknown category is answered like an unknown product, with 404, while a bad value such as
    // a negative price gets 400.
    QCOMPARE(post(demo::admin, QStringLiteral("/shop/products/%1").arg(id), {{QStringLiteral("category_id"), 99}}).status, 404);
    QCOMPARE(post(demo::admin, QStringLiteral("/shop/products/999"), {{QStringLiteral("aktiv"), true}}).status, 404);
    // The name is trimmed before it is checked, so blanks alone count as no name.
    QCOMPARE(post(demo::admin, QStringLiteral("/shop/products"), {{QStringLiteral("nomi"), QStringLiteral("  ")}}).status, 400);

    const QString photo = QStringLiteral("/shop/products/%1/photo").arg(id);
    // Starts like a PDF, so it is refused although it is declared as a picture.
    QCOMPARE(lab_.http->send("POST", photo, "%PDF-1.4", "image/jpeg", lab_.token(demo::admin)).status, 400);
    QCOMPARE(lab_.http->send("POST", photo, png(), "image/jpeg", lab_.token(demo::admin)).status, 200);
    // Read from the administrator's full list, because the product was switched off above and is
    // no longer in the doctor's catalogue.
    const QString address = product(demo::admin, QStringLiteral("/shop/catalog?all=1")).value(QStringLiteral("photo")).toString();
    // Only the path of the address is used, after "site:", so the request goes to the test's own
    // server whatever host the address names. No token is sent: pictures can be fetched without
    // signing in.
    const HttpAnswer picture = lab_.http->get(QStringLiteral("site:") + QUrl(address).path());
    QCOMPARE(picture.status, 200);
    // The picture can be decoded and still has the size that png() gave it.
    QCOMPARE(QImage::fromData(picture.body).size(), QSize(30, 20));

    QCOMPARE(post(demo::admin, QStringLiteral("/shop/categories"), {{QStringLiteral("nomi"), QStringLiteral("Yangi bo'lim")}}).status, 200);
    // The same category name a second time is a conflict.
    QCOMPARE(post(demo::admin, QStringLiteral("/shop/categories"), {{QStringLiteral("nomi"), QStringLiteral("Yangi bo'lim")}}).status, 409);
}

void TestLabAdmin::shopRulesByRole()
{
    // Only administrators mark orders sent, move statuses, edit products or see every order.
    const QString doctor = lab_.token(demo::dual, QStringLiteral("doctor"));
    // Posts an empty body with a given token. The token decides here, not the user, because one
    // account is tried in two roles.
    const auto as = [&](const QString &token, const QString &path) { return lab_.http->post(path, {}, token).status; };
    // This account is an administrator too, but the token was issued for the doctor's role, and
    // the rights follow the token.
    QCOMPARE(as(doctor, QStringLiteral("/shop/orders/1/done")), 403);
    QCOMPARE(lab_.http->post(QStringLiteral("/shop/orders/1/status"), {{QStringLiteral("status"), QStringLiteral("tolov_ok")}}, doctor).status, 403);
    QCOMPARE(lab_.http->post(QStringLiteral("/shop/products"), {{QStringLiteral("nomi"), QStringLiteral("X")}}, doctor).status, 403);
    QCOMPARE(lab_.http->get(QStringLiteral("/shop/orders?all=1"), doctor).status, 403);
    QCOMPARE(lab_.http->get(QStringLiteral("/shop/catalog?all=1"), doctor).status, 403);
    // A worker doesn't even get the plain catalogue.
    QCOMPARE(lab_.http->get(QStringLiteral("/shop/catalog"), lab_.token(demo::worker)).status, 403);
    // The same account as administrator may.
    QCOMPARE(lab_.http->get(QStringLiteral("/shop/orders?all=1"), lab_.token(demo::dual, QStringLiteral("admin"))).status, 200);

    // One cent at 12 750 so'm per dollar is 127.5 so'm: charged as 128, the one rounding.
    const HttpAnswer created = post(demo::admin, QStringLiteral("/shop/products"),
                                    {{QStringLiteral("nomi"), QStringLiteral("Tiyin")}, {QStringLiteral("narx_usd"), 0.01}});
    const qint64 id = created.json.value(QStringLiteral("id")).toInteger();
    const QJsonObject cent = findBy(lab_.http->get(QStringLiteral("/shop/catalog"), doctor).json.value(QStringLiteral("products")).toArray(),
                                    QStringLiteral("id"), id);
    QCOMPARE(cent.value(QStringLiteral("narx_usd")).toDouble(), 0.01);
    // Rounded once, when the dollar price is turned into so'm.
    QCOMPARE(cent.value(QStringLiteral("eff_price")).toDouble(), 128.0);
    const HttpAnswer bought = lab_.http->post(QStringLiteral("/shop/orders"), {{QStringLiteral("items"), QJsonArray{item(id, 3)}}}, doctor);
    // 3 * 128 = 384. Rounding the sum instead would start from 3 * 127.5 = 382.5 and miss this
    // total.
    QCOMPARE(bought.json.value(QStringLiteral("total")).toDouble(), 384.0);

    // Product pictures never change under their address: clients may keep them.
    const QString photo = findBy(lab_.http->get(QStringLiteral("/shop/catalog"), doctor).json.value(QStringLiteral("products")).toArray(),
                                 QStringLiteral("id"), 1).value(QStringLiteral("photo")).toString();
    const HttpAnswer picture = lab_.http->get(QStringLiteral("site:") + QUrl(photo).path());
    QCOMPARE(picture.status, 200);
    // Names are stored in lower case by the client, so the lookup works however the server writes
    // the header.
    QVERIFY(picture.header("cache-control").contains("immutable"));
}

void TestLabAdmin::servicePriceChangesAreLogged()
{
    const QString name = QStringLiteral("Pechat: model (yarim)");
    // Reads the price of this one service from a given list; a service that is not listed gives 0,
    // which none of the comparisons expects.
    const auto price = [&](const QString &user, const QString &path) {
        return findBy(lab_.http->get(path, lab_.token(user)).json.value(QStringLiteral("services")).toArray(), QStringLiteral("nomi"), name)
            .value(QStringLiteral("narx")).toDouble();
    };
    // Takes a JSON value, so that refused and accepted prices go through the same request with the
    // same reason.
    const auto change = [&](const QJsonValue &narx) {
        return post(demo::admin, QStringLiteral("/admin/services/price"),
                    {{QStringLiteral("nomi"), name}, {QStringLiteral("narx"), narx}, {QStringLiteral("sabab"), QStringLiteral("Smola qimmatladi")}});
    };
    QCOMPARE(change(-1.0).status, 400);
    // An unknown service is not created by setting its price.
    QCOMPARE(post(demo::admin, QStringLiteral("/admin/services/price"),
                  {{QStringLiteral("nomi"), QStringLiteral("Yo'q xizmat")}, {QStringLiteral("narx"), 1.0}, {QStringLiteral("sabab"), QString()}}).status, 404);
    QCOMPARE(change(175000.0).status, 200);
    // The new price shows at once both in the workers' list and in the administrators'.
    QCOMPARE(price(demo::worker, QStringLiteral("/services")), 175000.0);
    QCOMPARE(price(demo::admin, QStringLiteral("/admin/services")), 175000.0);
    // The newest entry comes first, so this is the change just made. The log is read as
    // superadmin, since administrators are refused there.
    const QJsonObject logged = at(lab_.http->get(QStringLiteral("/admin/price_history"), lab_.token(demo::super)).json,
                                  QStringLiteral("history.0")).toObject();
    QCOMPARE(logged.value(QStringLiteral("xizmat_nomi")).toString(), name);
    // The price from the demo data; a test that changed this service earlier would break the
    // comparison.
    QCOMPARE(logged.value(QStringLiteral("eski_narx")).toDouble(), 150000.0);
    QCOMPARE(logged.value(QStringLiteral("yangi_narx")).toDouble(), 175000.0);
    QCOMPARE(logged.value(QStringLiteral("sabab")).toString(), QStringLiteral("Smola qimmatladi"));
    QCOMPARE(logged.value(QStringLiteral("admin")).toString(), QStringLiteral("Dilnoza Karimova"));
    // A doctor's new print-only order is priced at the new price.
    const QString doctor = lab_.token(demo::doctor);
    // 300 bytes fit in one chunk. An upload that was refused would give an empty id here.
    const QString stl = lab_.upload(doctor, someBytes(300, 3), QStringLiteral("m.stl"), QStringLiteral("stl"));
    const HttpAnswer order = post(demo::doctor, QStringLiteral("/orders"),
                                  {{QStringLiteral("patient_name"), QStringLiteral("Narx Bemor")}, {QStringLiteral("upload_ids"), QJsonArray{stl}},
                                   {QStringLiteral("print_only"), true}, {QStringLiteral("service_name"), name}});
    // The checkout answer names the order by its number; the server object turns that into the id
    // used in the path. The price is read back from the stored order.
    QCOMPARE(at(lab_.http->get(QStringLiteral("/orders/%1").arg(lab_.orderId(order.json.value(QStringLiteral("order_no")).toString())),
                               doctor).json, QStringLiteral("order.price")).toDouble(), 175000.0);
}

void TestLabAdmin::servicesSwitchOnAndOff()
{
    // Asks as a doctor, whose list leaves out services that are switched off.
    const auto listed = [&](const QString &name) {
        return !findBy(lab_.http->get(QStringLiteral("/services"), lab_.token(demo::doctor)).json.value(QStringLiteral("services")).toArray(),
                       QStringLiteral("nomi"), name).isEmpty();
    };
    const QString fresh = QStringLiteral("Sinov xizmati");
    QCOMPARE(post(demo::admin, QStringLiteral("/admin/services"),
                  {{QStringLiteral("nomi"), fresh}, {QStringLiteral("narx"), 99000.0}, {QStringLiteral("kategoriya"), QStringLiteral("Boshqa")}}).status, 200);
    // The name identifies a service, so a second one with the same name is a conflict even at
    // another price.
    QCOMPARE(post(demo::admin, QStringLiteral("/admin/services"),
                  {{QStringLiteral("nomi"), fresh}, {QStringLiteral("narx"), 1.0}, {QStringLiteral("kategoriya"), QStringLiteral("Boshqa")}}).status, 409);
    QVERIFY(listed(fresh));
    // The route takes no target state. It flips the present one and answers with the result, so
    // calling it twice ends where it began.
    QCOMPARE(post(demo::admin, QStringLiteral("/admin/services/toggle"), {{QStringLiteral("nomi"), fresh}}).json.value(QStringLiteral("aktiv")).toBool(),
             false);
    QVERIFY(!listed(fresh));
    QCOMPARE(findBy(lab_.http->get(QStringLiteral("/admin/services"), lab_.token(demo::admin)).json.value(QStringLiteral("services")).toArray(),
                    QStringLiteral("nomi"), fresh).value(QStringLiteral("aktiv")).toBool(), false);
    post(demo::admin, QStringLiteral("/admin/services/toggle"), {{QStringLiteral("nomi"), fresh}});
    QVERIFY(listed(fresh));
}

void TestLabAdmin::userAccounts()
{
    // Gives the whole answer, because both the user list and the counts by role are needed. An
    // empty role leaves the filter out.
    const auto users = [&](const QString &role) {
        return lab_.http->get(QStringLiteral("/admin/users") + (role.isEmpty() ? QString() : QStringLiteral("?role=") + role),
                              lab_.token(demo::super)).json;
    };
    // Compared with the count after adding, so the number of demo workers may change.
    const int workers = users(QString()).value(QStringLiteral("counts")).toObject().value(QStringLiteral("worker")).toInt();
    const HttpAnswer added = post(demo::super, QStringLiteral("/admin/users"),
                                  {{QStringLiteral("role"), QStringLiteral("worker")}, {QStringLiteral("username"), QStringLiteral("bobur")},
                                   {QStringLiteral("password"), QStringLiteral("bobur123")}, {QStringLiteral("full_name"), QStringLiteral("Bobur Karimov")},
                                   {QStringLiteral("telefon"), QStringLiteral("998901110000")}, {QStringLiteral("klinika"), QString()},
                                   {QStringLiteral("chegirma_percent"), QString()}, {QStringLiteral("telegram_id"), QString()},
                                   {QStringLiteral("oylik_stavka"), QStringLiteral("3000000")}, {QStringLiteral("salary_mode"), true}});
    QCOMPARE(added.status, 200);
    const qint64 id = added.json.value(QStringLiteral("id")).toInteger();
    QCOMPARE(users(QString()).value(QStringLiteral("counts")).toObject().value(QStringLiteral("worker")).toInt(), workers + 1);
    for (const QJsonValue &u : users(QStringLiteral("worker")).value(QStringLiteral("users")).toArray())
        QCOMPARE(u.toObject().value(QStringLiteral("role")).toString(), QStringLiteral("worker"));
    // A role that doesn't exist is an error, not an empty list.
    QCOMPARE(lab_.http->get(QStringLiteral("/admin/users?role=boss"), lab_.token(demo::super)).status, 400);
    const QJsonObject record = findBy(users(QStringLiteral("worker")).value(QStringLiteral("users")).toArray(), QStringLiteral("id"), id);
    // The rate is sent and returned as text, so the comparison is with a string.
    QCOMPARE(record.value(QStringLiteral("oylik_stavka")).toString(), QStringLiteral("3000000"));
    QCOMPARE(record.value(QStringLiteral("salary_mode")).toBool(), true);
    // Signs in over HTTP, which shows that the password was stored with the account; the fixture's
    // own tokens would not.
    QVERIFY(!lab_.http->login(QStringLiteral("bobur"), QStringLiteral("bobur123")).isEmpty());
    QCOMPARE(findBy(users(QStringLiteral("super_admin")).value(QStringLiteral("users")).toArray(), QStringLiteral("username"),
                    demo::super).value(QStringLiteral("role")).toString(), QStringLiteral("super_admin"));

    // An edit with an empty password keeps it; a worker without Telegram gets a warning.
    const QJsonObject edit{{QStringLiteral("username"), QStringLiteral("bobur.k")}, {QStringLiteral("password"), QString()},
                           {QStringLiteral("full_name"), QStringLiteral("Bobur Karimov")}, {QStringLiteral("telefon"), QString()},
                           {QStringLiteral("klinika"), QString()}, {QStringLiteral("salary_mode"), false}};
    const HttpAnswer edited = post(demo::super, QStringLiteral("/admin/users/%1/edit").arg(id), edit);
    QCOMPARE(edited.status, 200);
    QVERIFY(!edited.json.value(QStringLiteral("warning")).toString().isEmpty());
    // The new username works with the old password, so the empty one in the form was not stored.
    QVERIFY(!lab_.http->login(QStringLiteral("bobur.k"), QStringLiteral("bobur123")).isEmpty());
    // Left-out numbers keep their value.
    QCOMPARE(findBy(users(QStringLiteral("worker")).value(QStringLiteral("users")).toArray(), QStringLiteral("id"), id)
                 .value(QStringLiteral("oylik_stavka")).toString(), QStringLiteral("3000000"));

    QJsonObject withPassword = edit;
    withPassword.insert(QStringLiteral("password"), QStringLiteral("boshqa123"));
    withPassword.insert(QStringLiteral("telegram_id"), QStringLiteral("700000001"));
    // Opened before the password changes, to see what becomes of a session that already exists.
    const QString session = lab_.http->login(QStringLiteral("bobur.k"), QStringLiteral("bobur123"));
    const HttpAnswer changed = post(demo::super, QStringLiteral("/admin/users/%1/edit").arg(id), withPassword);
    QVERIFY(!changed.json.value(QStringLiteral("note")).toString().isEmpty());
    // With a Telegram id in the form the reason for the warning is gone, and the key is left out
    // altogether.
    QVERIFY(!changed.json.contains(QStringLiteral("warning")));
    // Changing the password ends the account's open sessions, so a token from before it no longer
    // works.
    QCOMPARE(lab_.http->get(QStringLiteral("/me"), session).status, 401);
    QVERIFY(!lab_.http->login(QStringLiteral("bobur.k"), QStringLiteral("boshqa123")).isEmpty());

    // Both forms are copies of the valid edit with one field spoilt: a username that is taken
    // gives 409, a Telegram name where a numeric id belongs gives 400.
    QJsonObject taken = edit;
    taken.insert(QStringLiteral("username"), demo::admin);
    QCOMPARE(post(demo::super, QStringLiteral("/admin/users/%1/edit").arg(id), taken).status, 409);
    QJsonObject badTelegram = edit;
    badTelegram.insert(QStringLiteral("telegram_id"), QStringLiteral("@bobur"));
    QCOMPARE(post(demo::super, QStringLiteral("/admin/users/%1/edit").arg(id), badTelegram).status, 400);
    // The body is the valid edit, so the 404 is about the unknown id.
    QCOMPARE(post(demo::super, QStringLiteral("/admin/users/999/edit"), edit).status, 404);
}

void TestLabAdmin::switchedOffAccountLosesItsSessions()
{
    const qint64 id = lab_.server->userId(QStringLiteral("nodira"));
    // A session of its own by signing in. A token from the fixture's cache would be handed out
    // again later, although switching the account off had ended it.
    const QString session = lab_.http->login(QStringLiteral("nodira"), QStringLiteral("worker123"));
    QVERIFY(!session.isEmpty());
    QCOMPARE(post(demo::super, QStringLiteral("/admin/users/%1/toggle").arg(id), {}).json.value(QStringLiteral("active")).toBool(), false);
    // The session opened before ends with the switch; it doesn't go on until the token expires.
    QCOMPARE(lab_.http->get(QStringLiteral("/dashboard"), session).status, 401);
    // The password is right, so this is 403 for a closed account and not the 401 of a wrong
    // password.
    QCOMPARE(lab_.http->post(QStringLiteral("/auth/login"), {{QStringLiteral("username"), QStringLiteral("nodira")},
                                                             {QStringLiteral("password"), QStringLiteral("worker123")}}).status, 403);
    QCOMPARE(post(demo::super, QStringLiteral("/admin/users/%1/toggle").arg(id), {}).json.value(QStringLiteral("active")).toBool(), true);
    // Switching the account on again is enough to sign in; the password is unchanged.
    QVERIFY(!lab_.http->login(QStringLiteral("nodira"), QStringLiteral("worker123")).isEmpty());
    // Nobody switches themselves off.
    QCOMPARE(post(demo::super, QStringLiteral("/admin/users/%1/toggle").arg(lab_.server->userId(demo::super)), {}).status, 400);
}

void TestLabAdmin::settingsAndApprovers()
{
    const auto settings = [&] { return lab_.http->get(QStringLiteral("/admin/settings"), lab_.token(demo::super)).json; };
    const auto save = [&](const QJsonObject &body) { return post(demo::super, QStringLiteral("/admin/settings"), body); };
    QJsonObject values = settings().value(QStringLiteral("settings")).toObject();
    // The approvers are tested on their own below. The 15 settings left are a fixed set, so adding
    // one on the server means changing this number.
    values.remove(QStringLiteral("admin_users"));
    QCOMPARE(values.size(), 15);
    // Sending back what was read changes nothing: the answer counts the values that differ, not
    // those that were sent.
    QCOMPARE(save(values).json.value(QStringLiteral("updated")).toInt(), 0);
    values.insert(QStringLiteral("weather_city"), QStringLiteral("Samarqand"));
    values.insert(QStringLiteral("weather_lat"), QStringLiteral(" 39.65 "));
    // Two of the 15 values sent are new, so the count is 2. The latitude is stored without its
    // blanks.
    QCOMPARE(save(values).json.value(QStringLiteral("updated")).toInt(), 2);
    QCOMPARE(at(settings(), QStringLiteral("settings.weather_lat")).toString(), QStringLiteral("39.65"));
    QCOMPARE(at(lab_.http->get(QStringLiteral("/dashboard"), lab_.token(demo::doctor)).json, QStringLiteral("weather.city")).toString(),
             QStringLiteral("Samarqand"));
    // Settings travel as texts: the same latitude as a JSON number is refused.
    QCOMPARE(save({{QStringLiteral("weather_lat"), 39.65}}).status, 400);
    QCOMPARE(save({}).json.value(QStringLiteral("updated")).toInt(), 0);

    // Approvers are kept by Telegram id; a worker listed there may review PDFs.
    const QString designer = lab_.token(demo::worker);
    // Checked before the list is saved, so that the 200 further down can only come from it.
    QCOMPARE(lab_.http->get(QStringLiteral("/approvals"), designer).status, 403);
    QCOMPARE(save({{QStringLiteral("admin_users"), QStringLiteral("500000001,500000020,123")}}).status, 200);
    const QJsonObject now = settings();
    // All three ids are kept, also the one that belongs to nobody; it is listed with an empty
    // role.
    QCOMPARE(now.value(QStringLiteral("approvers")).toArray().size(), 3);
    // The order of the ids is kept, so index 1 is the second one saved.
    QCOMPARE(at(now, QStringLiteral("approvers.1.name")).toString(), QStringLiteral("Jasur Aliyev"));
    QCOMPARE(at(now, QStringLiteral("approvers.1.role")).toString(), QStringLiteral("Ishchi"));
    QCOMPARE(at(now, QStringLiteral("approvers.2.role")).toString(), QString()); // nobody has that id
    // Someone already listed is no longer offered as a candidate, while an account that is not
    // listed still is.
    QVERIFY(findBy(now.value(QStringLiteral("approver_candidates")).toArray(), QStringLiteral("id"), QStringLiteral("500000020")).isEmpty());
    QVERIFY(!findBy(now.value(QStringLiteral("approver_candidates")).toArray(), QStringLiteral("id"), QStringLiteral("500000002")).isEmpty());
    // The same token as for the 403 above: the list is looked at on each request, so the worker
    // need not sign in again.
    QCOMPARE(lab_.http->get(QStringLiteral("/approvals"), designer).status, 200);
    QCOMPARE(save({{QStringLiteral("admin_users"), QString()}}).status, 200);
    // An empty text clears the list; it doesn't leave one approver with an empty id.
    QCOMPARE(settings().value(QStringLiteral("approvers")).toArray().size(), 0);
    QCOMPARE(lab_.http->get(QStringLiteral("/approvals"), designer).status, 403);
    // Administrators may review whether they are listed or not.
    QCOMPARE(lab_.http->get(QStringLiteral("/approvals"), lab_.token(demo::admin)).status, 200);
}

// The application object made by this macro has to exist before the fixture, which is a member of
// the test object, can use the network.
QTEST_MAIN(TestLabAdmin)
#include "test_labserver_admin.moc"
