#pragma once

// What the shop pages show, decoded once from the server's answers with the
// missing-value rules applied (missing or null: empty text, 0, empty list). The pages
// read fields only.

#include "core/json_text.h"

#include <QList>
#include <QString>

#include <optional>

// One product of the catalogue.
struct ShopProduct {
    qint64 id = 0;
    QString name;
    QString description;
    double price = 0;    // so'm list price ("narx")
    double priceUsd = 0; // dollars ("narx_usd"), used when there is no so'm price
    double effPrice = 0; // so'm the server charges now
    std::optional<qint64> categoryId;
    QString photo; // the picture's address; empty: none
    bool active = true; // only the JSON false switches it off
};
ShopProduct decodeShopProduct(const JsonRow &row);

struct ShopCategory {
    qint64 id = 0;
    QString name;
};
ShopCategory decodeShopCategory(const JsonRow &row);

// The catalogue answer: "products" and "categories".
struct ShopCatalog {
    QList<ShopProduct> products;
    QList<ShopCategory> categories;
};
ShopCatalog decodeShopCatalog(const JsonRow &answer);

// One line of a shop order. Both spellings are read: the name from "nomi" or else
// "name", the quantity from "qty" or else "soni" (1 when neither is there).
struct ShopOrderItem {
    QString name;
    qint64 qty = 1;
};
ShopOrderItem decodeShopOrderItem(const JsonRow &row);

struct ShopOrder {
    qint64 id = 0;
    QString orderNo;
    QString customerName;
    QString customerTel;
    QString status;
    QString statusLabel;
    QList<ShopOrderItem> items;
    double total = 0;
};
ShopOrder decodeShopOrder(const JsonRow &row);
QList<ShopOrder> decodeShopOrders(const QJsonArray &orders);

// The answer to a checkout.
struct ShopCheckout {
    QString orderNo;
    double total = 0;
    QString cardNumber;
};
ShopCheckout decodeShopCheckout(const JsonRow &answer);

// The shop's settings with its counts.
struct ShopSettings {
    QString shopName;
    QString shopCard;
    QString webAppUrl;
    QString botToken; // a secret: shown masked, never written anywhere else
    qint64 products = 0;
    qint64 orders = 0;
};
ShopSettings decodeShopSettings(const JsonRow &answer);
