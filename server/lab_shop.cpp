// The shop: catalogue, orders paid by card transfer with a receipt photo, and its
// administration. A shop order's money enters the cash desk (card) when an
// administrator confirms the payment or marks it sent, and leaves it again when a paid
// order goes back to an unpaid state or is cancelled.

#include "lab.h"

#include <QFile>
#include <QRegularExpression>

namespace lab {

namespace {

// The statuses changeStatus accepts. The first two are unpaid (see awaitingPayment), the next two
// count as paid in setStatus, and the last is a cancelled order. An order that reaches either of
// the last two is closed, and changeStatus does not move it again.
const QStringList kStatuses{QStringLiteral("tolov_kutilmoqda"), QStringLiteral("tekshirilmoqda"), QStringLiteral("tolov_ok"),
                            QStringLiteral("yakunlandi"), QStringLiteral("bekor")};
// The settings that shopSettings reports and updateShopSettings accepts; a key missing here is
// refused on writing. The bot token has a stricter rule than the rest, checked in both methods.
const QStringList kShopSettings{QStringLiteral("shop_name"), QStringLiteral("shop_card"), QStringLiteral("shop_webapp_url"),
                                QStringLiteral("shop_bot_token")};

// The so'm price, or the dollar price at the lab's rate. The conversion is the one place a
// shop price is rounded (to whole so'm, halves up): cents times a rate need not be whole.
Som effectivePrice(Lab &lab, const QVariantMap &p)
{
    // A positive so'm price wins, so the dollar price counts only while narx is zero.
    const Som narx = p.value(QStringLiteral("narx")).toLongLong();
    if (narx > 0)
        return narx;
    const qint64 cents = p.value(QStringLiteral("narx_usd_cents")).toLongLong();
    // A rate that cannot be read becomes 0, and the price is then 0 rather than an error.
    const qint64 rate = exactDecimal(QJsonValue(lab.setting(QStringLiteral("usd_rate"))), 2).value_or(0); // so'm, in hundredths
    if (cents <= 0 || rate <= 0)
        return 0;
    // Hundredths of a dollar times hundredths of a so'm gives ten-thousandths, hence the division
    // by 10000; adding 5000 first rounds halves up. For 100 cents at a rate of 12650.50 (1265050),
    // 126505000 + 5000 over 10000 gives 12651. The product is taken in 128 bits so that a large
    // price and rate cannot overflow it.
    return Som((__int128(cents) * rate + 5000) / 10000);
}

// Builds the catalogue entry of one product row. eff_price is worked out at reading time, so a
// dollar price follows the current rate without a change to the row.
QJsonObject product(Ctx &c, const QVariantMap &p)
{
    const QString photo = p.value(QStringLiteral("photo")).toString();
    QJsonObject o = rowJson(p, {{"id", As::Int}, {"nomi"}, {"tavsif"}, {"narx", As::Money}, {"narx_usd", As::Cents, "narx_usd_cents"},
                                {"category_id", As::Null}, {"aktiv", As::Flag}});
    o.insert(QStringLiteral("eff_price"), money(effectivePrice(c.lab, p)));
    // The row holds a path on this site, and the client gets a full address. A product without a
    // picture keeps an empty string, not the bare site address.
    o.insert(QStringLiteral("photo"), photo.isEmpty() ? QString() : c.siteAddress() + photo);
    return o;
}

// Reads the "all=1" switch shared by the catalogue and the order list. Asking for it without a
// Staff role is refused outright, not quietly narrowed; this relies on forbidden() not returning,
// as the next step answers true.
bool wantsAll(Ctx &c)
{
    if (c.query(QStringLiteral("all")) != QLatin1String("1"))
        return false;
    if (!c.is(Staff))
        forbidden(QStringLiteral("Barcha ro'yxat faqat administratorlarga"));
    return true;
}

Reply catalog(Ctx &c)
{
    const bool all = wantsAll(c);
    QJsonArray products;
    // The bound 1 or 0 switches the filter off or on, so one statement serves both lists: with 1
    // the hidden products come too.
    for (const QVariantMap &p : c.lab.db.all(QStringLiteral("SELECT * FROM shop_products WHERE aktiv = 1 OR ? ORDER BY id"),
                                             {all ? 1 : 0}))
        products.append(product(c, p));
    const QJsonArray categories = rowsJson(c.lab.db.all(QStringLiteral("SELECT * FROM shop_categories ORDER BY id")),
                                           {{"id", As::Int}, {"nomi"}});
    return Reply::json({{QStringLiteral("products"), products}, {QStringLiteral("categories"), categories}});
}

// Builds the answer for one order. Names and prices of the items come from the order's own lines,
// not from the products, so later catalogue edits do not change an old order. The customer's name
// and phone are looked up at reading time and do follow changes.
QJsonObject shopOrder(Lab &lab, const QVariantMap &o)
{
    const QJsonArray items = rowsJson(
        lab.db.all(QStringLiteral("SELECT * FROM shop_order_items WHERE order_id = ? ORDER BY id"), {o.value(QStringLiteral("id"))}),
        {{"nomi"}, {"qty", As::Int}, {"narx", As::Money}});
    const QString status = o.value(QStringLiteral("status")).toString();
    const qint64 user = o.value(QStringLiteral("user_id")).toLongLong();
    QJsonObject answer = rowJson(o, {{"id", As::Int}, {"order_no"}, {"status"}, {"total", As::Money}, {"created_at"}});
    answer.insert(QStringLiteral("customer_name"), lab.userName(user));
    answer.insert(QStringLiteral("customer_tel"), lab.db.value(QStringLiteral("SELECT telefon FROM users WHERE id = ?"), {user}).toString());
    answer.insert(QStringLiteral("status_label"), shopStatusLabel(status));
    answer.insert(QStringLiteral("items"), items);
    // The client learns that a receipt exists, but not the name it is stored under.
    answer.insert(QStringLiteral("has_receipt"), !o.value(QStringLiteral("receipt")).toString().isEmpty());
    return answer;
}

Reply listOrders(Ctx &c)
{
    const bool all = wantsAll(c);
    QJsonArray list;
    // With 1 bound first, the condition holds for every row; with 0 it falls back to the caller's
    // own orders. The id breaks ties between orders made at the same moment.
    for (const QVariantMap &o : c.lab.db.all(
             QStringLiteral("SELECT * FROM shop_orders WHERE ? OR user_id = ? ORDER BY created_at DESC, id DESC"),
             {all ? 1 : 0, c.uid()}))
        list.append(shopOrder(c.lab, o));
    return Reply::json({{QStringLiteral("orders"), list}});
}

// Works in two stages: the whole basket is checked, merged and priced first, and the database is
// written after that, so a bad entry is refused before anything is stored. Prices come from the
// product rows; the request supplies product ids and quantities.
Reply createOrder(Ctx &c)
{
    const QJsonArray items = c.body().array(QStringLiteral("items"));
    if (items.isEmpty())
        badRequest(QStringLiteral("Savat bo'sh"));
    // Counts the entries as sent, before duplicates are merged, which also bounds the lookups
    // below.
    if (items.size() > 50)
        badRequest(QStringLiteral("Savatda mahsulot juda ko'p"));
    QList<std::pair<QVariantMap, qint64>> lines; // product, quantity; duplicates merged
    for (const QJsonValue &v : items) {
        if (!v.isObject())
            badRequest(QStringLiteral("Har bir mahsulot obyekt bo'lishi kerak"));
        const Body item(v.toObject());
        const qint64 qty = item.integer(QStringLiteral("qty"));
        const QVariantMap p = rowById(c.lab.db, QStringLiteral("shop_products"), item.integer(QStringLiteral("product_id")),
                                      QStringLiteral("Mahsulot topilmadi"));
        // A hidden product may still sit in a client's basket, so its state is checked again when
        // the order is placed.
        if (p.value(QStringLiteral("aktiv")).toInt() != 1)
            badRequest(QStringLiteral("Mahsulot sotuvda yo'q: %1").arg(p.value(QStringLiteral("nomi")).toString()));
        // A linear search is enough for at most 50 lines.
        auto same = std::find_if(lines.begin(), lines.end(), [&](const auto &l) {
            return l.first.value(QStringLiteral("id")) == p.value(QStringLiteral("id"));
        });
        // The upper limit applies to the merged quantity: 60 and then 40 of one product make 100
        // and are refused. The lower limit applies to the entry itself, so 5 followed by -2 is
        // refused although the sum would be 3.
        const qint64 total = qty + (same == lines.end() ? 0 : same->second);
        if (qty < 1 || total > 99)
            badRequest(QStringLiteral("Miqdor 1 dan 99 gacha bo'lishi kerak"));
        if (same == lines.end())
            lines.append({p, qty});
        else
            same->second = total;
    }
    Som total = 0;
    for (const auto &[p, qty] : lines)
        total += effectivePrice(c.lab, p) * qty;
    // The card number is copied into the order, which keeps the number the customer was told even
    // if the setting changes later.
    const QString card = c.lab.setting(QStringLiteral("shop_card"));
    Db::Tx tx(c.lab.db);
    // An empty table gives 1. The number is read inside the transaction that inserts the order, so
    // the two steps belong together.
    const qint64 next = c.lab.db.value(QStringLiteral("SELECT coalesce(max(id), 0) + 1 FROM shop_orders")).toLongLong();
    // Padded with zeros to four digits and longer when needed: 7 gives M-0007, 12345 gives
    // M-12345.
    const QString orderNo = QStringLiteral("M-%1").arg(next, 4, 10, QLatin1Char('0'));
    // paid_at is not filled in here; setStatus takes a null there to mean that the money has not
    // been booked.
    const qint64 id = c.lab.db.insert(
        QStringLiteral("INSERT INTO shop_orders(order_no, user_id, status, total, card_number, created_at)"
                       " VALUES(?, ?, 'tolov_kutilmoqda', ?, ?, ?)"),
        {orderNo, c.uid(), total, card, c.lab.nowText()});
    // Each line keeps the name and unit price of this moment. The price is computed from the same
    // rows as the total above, so the lines add up to it.
    for (const auto &[p, qty] : lines)
        c.lab.db.run(QStringLiteral("INSERT INTO shop_order_items(order_id, product_id, nomi, qty, narx) VALUES(?, ?, ?, ?, ?)"),
                     {id, p.value(QStringLiteral("id")), p.value(QStringLiteral("nomi")), qty, effectivePrice(c.lab, p)});
    c.lab.notify(c.uid(), QStringLiteral("shop"), QStringLiteral("Do'kon buyurtmasi qabul qilindi: %1").arg(orderNo));
    c.lab.notifyRoles(Staff, QStringLiteral("shop"), QStringLiteral("Yangi do'kon buyurtmasi: %1").arg(orderNo));
    tx.commit();
    return Reply::json({{QStringLiteral("id"), id},
                        {QStringLiteral("order_no"), orderNo},
                        {QStringLiteral("total"), money(total)},
                        {QStringLiteral("card_number"), card}});
}

// Finds the order named in the path without asking whose it is. It is enough for the Staff routes;
// customer routes go through ownShopOrder.
QVariantMap shopOrderById(Ctx &c)
{
    return rowById(c.lab.db, QStringLiteral("shop_orders"), c.id(), QStringLiteral("Buyurtma topilmadi"));
}

QVariantMap ownShopOrder(Ctx &c)
{
    const QVariantMap o = shopOrderById(c);
    // Another customer's order gets the same answer as a missing one, so the reply does not reveal
    // that the number exists.
    if (o.value(QStringLiteral("user_id")).toLongLong() != c.uid())
        notFound(QStringLiteral("Buyurtma topilmadi"));
    return o;
}

// The two states before payment is confirmed. A customer may send a receipt or cancel in these
// alone, and markDone uses the same test to tell open orders from closed ones.
bool awaitingPayment(const QString &status)
{
    return status == QLatin1String("tolov_kutilmoqda") || status == QLatin1String("tekshirilmoqda");
}

// Moves an order to a status and keeps the cash desk in step with whether it is paid.
void setStatus(Lab &lab, const QVariantMap &o, const QString &status)
{
    const qint64 id = o.value(QStringLiteral("id")).toLongLong();
    // Whether money was booked is read from paid_at, not from the old status. That keeps it to one
    // booking per payment: going from tolov_ok to yakunlandi finds paid_at set and moves no money.
    const bool wasPaid = !o.value(QStringLiteral("paid_at")).isNull();
    const bool paid = status == QLatin1String("tolov_ok") || status == QLatin1String("yakunlandi");
    const Som total = o.value(QStringLiteral("total")).toLongLong();
    const QString orderNo = o.value(QStringLiteral("order_no")).toString();
    if (paid && !wasPaid) {
        cashMove(lab, QStringLiteral("shop"), QStringLiteral("karta"), total, QStringLiteral("Do'kon: %1").arg(orderNo), id);
        lab.db.run(QStringLiteral("UPDATE shop_orders SET paid_at = ? WHERE id = ?"), {lab.nowText(), id});
    } else if (!paid && wasPaid) {
        // The first booking stays, and an opposite one is added. An order of 150000 that is
        // confirmed and then cancelled shows +150000 and -150000.
        cashMove(lab, QStringLiteral("shop"), QStringLiteral("karta"), -total, QStringLiteral("Do'kon (qaytarildi): %1").arg(orderNo), id);
        // Clearing the mark lets a later confirmation book the money again.
        lab.db.run(QStringLiteral("UPDATE shop_orders SET paid_at = NULL WHERE id = ?"), {id});
    }
    // The cash move, paid_at and the status must change together, so the caller has to hold a
    // transaction, as moveTo does.
    lab.db.run(QStringLiteral("UPDATE shop_orders SET status = ? WHERE id = ?"), {status, id});
    lab.notify(o.value(QStringLiteral("user_id")).toLongLong(), QStringLiteral("shop"),
               QStringLiteral("%1: %2").arg(orderNo, shopStatusLabel(status)));
}

Reply sendReceipt(Ctx &c)
{
    const QVariantMap o = ownShopOrder(c);
    // Checked before the picture is stored, so a refused request leaves no file behind.
    if (!awaitingPayment(o.value(QStringLiteral("status")).toString()))
        conflict(QStringLiteral("Bu buyurtmaga chek yuborib bo'lmaydi"));
    // Receipts are kept but never served: only the lab looks at them (in its bot).
    const QString stored = storePicture(c.lab, c.raw(), QStringLiteral("receipt"), 2000);
    Db::Tx tx(c.lab.db);
    // Written directly and not through setStatus: both states allowed above are unpaid, so the
    // cash desk has nothing to follow, and the notice goes to the staff instead of the customer.
    c.lab.db.run(QStringLiteral("UPDATE shop_orders SET receipt = ?, status = 'tekshirilmoqda' WHERE id = ?"), {stored, c.id()});
    c.lab.notifyRoles(Staff, QStringLiteral("shop"),
                      QStringLiteral("Chek yuborildi: %1").arg(o.value(QStringLiteral("order_no")).toString()));
    tx.commit();
    return Reply::ok({{QStringLiteral("status"), QStringLiteral("tekshirilmoqda")}});
}

// The shared last step of cancel, markDone and changeStatus. It does not judge whether the move is
// allowed, so callers check that first and pass the row as just read, because setStatus decides
// about money from its paid_at.
Reply moveTo(Ctx &c, const QVariantMap &o, const QString &status)
{
    Db::Tx tx(c.lab.db);
    setStatus(c.lab, o, status);
    tx.commit();
    return Reply::ok({{QStringLiteral("status"), status}});
}

// The customer's own cancellation. A paid order is refused here; giving money back goes through
// the staff's changeStatus.
Reply cancel(Ctx &c)
{
    const QVariantMap o = ownShopOrder(c);
    if (!awaitingPayment(o.value(QStringLiteral("status")).toString()))
        conflict(QStringLiteral("Bu holatdagi buyurtmani bekor qilib bo'lmaydi"));
    return moveTo(c, o, QStringLiteral("bekor"));
}

Reply markDone(Ctx &c)
{
    const QVariantMap o = shopOrderById(c);
    const QString status = o.value(QStringLiteral("status")).toString();
    // An order may be closed straight from an unpaid state, and setStatus then books the payment.
    // From tolov_ok the money is already in, and just the status changes.
    if (!awaitingPayment(status) && status != QLatin1String("tolov_ok"))
        conflict(QStringLiteral("Bu buyurtma allaqachon yopilgan"));
    return moveTo(c, o, QStringLiteral("yakunlandi"));
}

Reply changeStatus(Ctx &c)
{
    const QVariantMap o = shopOrderById(c);
    const QString status = c.body().text(QStringLiteral("status"));
    if (!kStatuses.contains(status))
        badRequest(QStringLiteral("Noma'lum holat: %1").arg(status.left(40)));
    const QString current = o.value(QStringLiteral("status")).toString();
    // Tested before the closed states, so repeating yakunlandi on a finished order succeeds, with
    // no second notice to the customer.
    if (status == current)
        return Reply::ok({{QStringLiteral("status"), status}});
    // Closed orders stay closed. A paid order can still be cancelled from tolov_ok, which takes
    // its money out of the cash desk.
    if (current == QLatin1String("yakunlandi") || current == QLatin1String("bekor"))
        conflict(QStringLiteral("Yakunlangan yoki bekor qilingan buyurtma holatini o'zgartirib bo'lmaydi"));
    return moveTo(c, o, status);
}

// Returns the value to store for a product's category: null for none, or an id that was checked to
// exist. The row itself is not needed; looking it up is what refuses an unknown id.
QVariant category(Lab &lab, const Body &b)
{
    const std::optional<qint64> id = b.optInteger(QStringLiteral("category_id"));
    if (!id)
        return QVariant();
    rowById(lab.db, QStringLiteral("shop_categories"), *id, QStringLiteral("Kategoriya topilmadi"));
    return *id;
}

// The fields are read and checked while the argument list is built, so a refusal comes before the
// insert runs. A price left out is stored as 0, and with both left out eff_price is 0.
Reply createProduct(Ctx &c)
{
    const Body b = c.body();
    const qint64 id = c.lab.db.insert(
        QStringLiteral("INSERT INTO shop_products(nomi, tavsif, narx, narx_usd_cents, category_id) VALUES(?, ?, ?, ?, ?)"),
        {limited(b.trimmed(QStringLiteral("nomi")), 120, QStringLiteral("Mahsulot nomi")),
         limited(b.optText(QStringLiteral("tavsif")).trimmed(), 2000, QStringLiteral("Tavsif")),
         b.has(QStringLiteral("narx")) ? b.price(QStringLiteral("narx")) : Som(0),
         b.has(QStringLiteral("narx_usd")) ? b.cents(QStringLiteral("narx_usd")) : qint64(0), category(c.lab, b)});
    return Reply::ok({{QStringLiteral("id"), id}});
}

QVariantMap productById(Ctx &c)
{
    return rowById(c.lab.db, QStringLiteral("shop_products"), c.id(), QStringLiteral("Mahsulot topilmadi"));
}

// The whole product body, or any part of it (the catalogue switch sends {"aktiv": ...} alone).
Reply updateProduct(Ctx &c)
{
    // The row is not used; the call refuses an unknown id, for which the updates below would
    // change nothing and still report success.
    productById(c);
    const Body b = c.body();
    const QJsonObject o = b.object();
    if (o.isEmpty())
        badRequest(QStringLiteral("O'zgartirish uchun maydon yuborilmadi"));
    // Fields are checked and written one after another, so a later one may be refused when earlier
    // ones are already written. Such a request leaves before commit().
    Db::Tx tx(c.lab.db);
    const auto set = [&](const char *column, const QVariant &value) {
        // `column` is one of the fixed names below, never input.
        c.lab.db.run(QStringLiteral("UPDATE shop_products SET %1 = ? WHERE id = ?").arg(QLatin1String(column)), {value, c.id()});
    };
    if (o.contains(QStringLiteral("nomi")))
        set("nomi", limited(b.trimmed(QStringLiteral("nomi")), 120, QStringLiteral("Mahsulot nomi")));
    if (o.contains(QStringLiteral("tavsif")))
        set("tavsif", limited(b.optText(QStringLiteral("tavsif")).trimmed(), 2000, QStringLiteral("Tavsif")));
    if (o.contains(QStringLiteral("narx")))
        set("narx", b.price(QStringLiteral("narx")));
    if (o.contains(QStringLiteral("narx_usd")))
        set("narx_usd_cents", b.cents(QStringLiteral("narx_usd")));
    // Sending null is different from leaving the field out: null takes the product out of its
    // category, absence keeps the category as it is.
    if (o.contains(QStringLiteral("category_id")))
        set("category_id", category(c.lab, b));
    if (o.contains(QStringLiteral("aktiv")))
        set("aktiv", b.flag(QStringLiteral("aktiv")) ? 1 : 0);
    tx.commit();
    return Reply::ok();
}

Reply productPhoto(Ctx &c)
{
    const QVariantMap p = productById(c);
    // The new picture is stored and the row pointed at it before the old file goes, so the row
    // does not name a deleted file if a step fails.
    const QString name = storePicture(c.lab, c.raw(), QStringLiteral("shop"), 800);
    c.lab.db.run(QStringLiteral("UPDATE shop_products SET photo = ? WHERE id = ?"), {QStringLiteral("/media/shop/") + name, c.id()});
    const QString old = p.value(QStringLiteral("photo")).toString();
    // Removes the old file only when its path has the form written here. mid(6) drops "/media", so
    // "/media/shop/a.jpg" becomes "/shop/a.jpg" below the media folder.
    if (old.startsWith(QStringLiteral("/media/shop/")))
        QFile::remove(c.lab.mediaDir() + old.mid(6));
    return Reply::ok({{QStringLiteral("photo"), c.siteAddress() + QStringLiteral("/media/shop/") + name}});
}

Reply createCategory(Ctx &c)
{
    const QString name = limited(c.body().trimmed(QStringLiteral("nomi")), 80, QStringLiteral("Kategoriya nomi"));
    // The name is compared after trimming, so added spaces at the ends do not make a second
    // category.
    if (c.lab.db.value(QStringLiteral("SELECT count(*) FROM shop_categories WHERE nomi = ?"), {name}).toInt() > 0)
        conflict(QStringLiteral("Bunday kategoriya bor"));
    const qint64 id = c.lab.db.insert(QStringLiteral("INSERT INTO shop_categories(nomi) VALUES(?)"), {name});
    return Reply::ok({{QStringLiteral("id"), id}});
}

Reply shopSettings(Ctx &c)
{
    QJsonObject values;
    for (const QString &key : kShopSettings)
        values.insert(key, c.lab.setting(key));
    // Only a superadmin sees (and sets) the bot's token.
    if (!c.is(Super))
        values.insert(QStringLiteral("shop_bot_token"), QString());
    // The counts have no filter: hidden products and cancelled orders are included.
    return Reply::json({{QStringLiteral("settings"), values},
                        {QStringLiteral("counts"), QJsonObject{
                             {QStringLiteral("p"), c.lab.db.value(QStringLiteral("SELECT count(*) FROM shop_products")).toInt()},
                             {QStringLiteral("o"), c.lab.db.value(QStringLiteral("SELECT count(*) FROM shop_orders")).toInt()}}}});
}

// Takes any subset of the settings. Every key and value is checked before the first write, so one
// bad entry refuses the whole request.
Reply updateShopSettings(Ctx &c)
{
    const Body b = c.body();
    QHash<QString, QString> values;
    for (const QString &key : b.object().keys()) {
        if (!kShopSettings.contains(key))
            badRequest(QStringLiteral("Noma'lum sozlama: %1").arg(key.left(40)));
        values.insert(key, limited(b.text(key).trimmed(), 500, key));
    }
    // The presence of the key is what counts, even with an empty value. An administrator's client
    // that sends back what shopSettings gave it must leave the token out.
    if (values.contains(QStringLiteral("shop_bot_token")) && !c.is(Super))
        forbidden(QStringLiteral("Bot tokenini faqat superadmin o'zgartiradi"));
    static const QRegularExpression card(QStringLiteral("^[0-9 ]{0,30}$"));
    // A request without the card reads as an empty string here, which the pattern accepts, so the
    // other settings can be changed alone. An empty card clears the setting.
    if (!card.match(values.value(QStringLiteral("shop_card"))).hasMatch())
        badRequest(QStringLiteral("Karta raqami faqat raqam va bo'shliqlardan iborat bo'lsin"));
    const QString url = values.value(QStringLiteral("shop_webapp_url"));
    if (!url.isEmpty() && !url.startsWith(QStringLiteral("https://")) && !url.startsWith(QStringLiteral("http://")))
        badRequest(QStringLiteral("WebApp URL http:// yoki https:// bilan boshlansin"));
    Db::Tx tx(c.lab.db);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        c.lab.setSetting(it.key(), it.value());
    tx.commit();
    return Reply::ok();
}

} // namespace

// Binds the paths to the handlers. The role given here is the access check for most of them:
// markDone, for instance, does not test the role itself. The two routes whose handlers read a raw
// picture also pass kImageMax.
void addShopRoutes(Router &r, Lab &)
{
    r.add("GET", QStringLiteral("/shop/catalog"), ShopRoles, catalog);
    r.add("GET", QStringLiteral("/shop/orders"), ShopRoles, listOrders);
    r.add("POST", QStringLiteral("/shop/orders"), ShopRoles, createOrder);
    r.add("POST", QStringLiteral("/shop/orders/{}/receipt"), ShopRoles, sendReceipt, kImageMax);
    r.add("POST", QStringLiteral("/shop/orders/{}/cancel"), ShopRoles, cancel);
    r.add("POST", QStringLiteral("/shop/orders/{}/done"), Staff, markDone);
    r.add("POST", QStringLiteral("/shop/orders/{}/status"), Staff, changeStatus);
    r.add("POST", QStringLiteral("/shop/products"), Staff, createProduct);
    r.add("POST", QStringLiteral("/shop/products/{}"), Staff, updateProduct);
    r.add("POST", QStringLiteral("/shop/products/{}/photo"), Staff, productPhoto, kImageMax);
    r.add("POST", QStringLiteral("/shop/categories"), Staff, createCategory);
    r.add("GET", QStringLiteral("/shop/admin/settings"), Staff, shopSettings);
    r.add("POST", QStringLiteral("/shop/admin/settings"), Staff, updateShopSettings);
}

} // namespace lab
