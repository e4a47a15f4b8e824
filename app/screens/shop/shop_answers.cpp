/*
 * Turns the server's JSON answers into plain structs, with one function for each shape. The
 * functions keep no state; those for whole answers hand the row decoders to decodeList(), so a
 * product or an order is read by the same rules wherever it appears.
 */
#include "screens/shop/shop_answers.h"

ShopProduct decodeShopProduct(const JsonRow &row)
{
    ShopProduct p;
    p.id = row.integer("id");
    p.name = row.text("nomi");
    p.description = row.text("tavsif");
    p.price = row.number("narx");
    p.priceUsd = row.number("narx_usd");
    p.effPrice = row.number("eff_price");
    // Read only when the row has one, so "no category" stays an empty optional and is not mistaken
    // for the id 0.
    if (row.has("category_id"))
        p.categoryId = integerOf(row.value("category_id"));
    p.photo = row.text("photo");
    // A product is on unless the server says false.
    p.active = !(row.value("aktiv").isBool() && !row.value("aktiv").toBool());
    return p;
}

ShopCategory decodeShopCategory(const JsonRow &row)
{
    return {.id = row.integer("id"), .name = row.text("nomi")};
}

ShopCatalog decodeShopCatalog(const JsonRow &answer)
{
    return {.products = decodeList(answer.value("products"), decodeShopProduct),
            .categories = decodeList(answer.value("categories"), decodeShopCategory)};
}

ShopOrderItem decodeShopOrderItem(const JsonRow &row)
{
    ShopOrderItem item;
    // The choice rests on has(), not on the text that was read, so "name" is tried only when
    // "nomi" is not there.
    item.name = row.has("nomi") ? row.text("nomi") : row.text("name");
    // {"soni": 3} gives 3; {"qty": 2, "soni": 3} gives 2; with neither key the struct's own 1
    // stays.
    if (row.has("qty"))
        item.qty = row.integer("qty", 1);
    else if (row.has("soni"))
        item.qty = row.integer("soni", 1);
    return item;
}

ShopOrder decodeShopOrder(const JsonRow &row)
{
    return {.id = row.integer("id"),
            .orderNo = row.text("order_no"),
            .customerName = row.text("customer_name"),
            .customerTel = row.text("customer_tel"),
            .status = row.text("status"),
            .statusLabel = row.text("status_label"),
            .items = decodeList(row.value("items"), decodeShopOrderItem),
            .total = row.number("total")};
}

QList<ShopOrder> decodeShopOrders(const QJsonArray &orders)
{
    return decodeList(orders, decodeShopOrder);
}

ShopCheckout decodeShopCheckout(const JsonRow &answer)
{
    return {.orderNo = answer.text("order_no"), .total = answer.number("total"), .cardNumber = answer.text("card_number")};
}

ShopSettings decodeShopSettings(const JsonRow &answer)
{
    // The answer nests two objects: the texts come from "settings", the numbers from "counts",
    // where "p" fills products and "o" fills orders.
    const JsonRow settings = answer.object("settings");
    const JsonRow counts = answer.object("counts");
    return {.shopName = settings.text("shop_name"),
            .shopCard = settings.text("shop_card"),
            .webAppUrl = settings.text("shop_webapp_url"),
            .botToken = settings.text("shop_bot_token"),
            .products = counts.integer("p"),
            .orders = counts.integer("o")};
}
