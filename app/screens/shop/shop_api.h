#pragma once

// The shop area of the server: catalogue, checkout, shop orders with their receipts,
// products and categories, and the shop's settings. One typed operation per endpoint,
// and the request bodies as small pure functions.

#include "core/task.h"
#include "net/action_key.h"
#include "net/json_body.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <optional>

namespace ShopApi {

// Pictures go as raw bytes; the server reads any picture it is given under this type.
inline constexpr char kPictureType[] = "image/jpeg";
inline constexpr std::chrono::seconds kReceiptTimeout{180};
inline constexpr std::chrono::seconds kProductPhotoTimeout{120};

// ---- Catalogue and checkout -----------------------------------------------------

// "products" and "categories"; `all` (administrators) lists switched-off products too.
Task<QJsonObject> shopCatalog(bool all);
// "order_no", "total", "card_number".
Task<QJsonObject> shopCreate(const JsonBody &body);

// {"items": [{"product_id", "qty"}, …]} from (product id, quantity) pairs in cart order,
// leaving out quantities below 1; none when nothing is left.
std::optional<JsonBody> checkoutBody(const QList<QPair<qint64, int>> &cart);

// ---- Shop orders ------------------------------------------------------------------

// The "orders" list: the signed-in client's own, or everybody's (`all`, administrators).
// An answer without a list there fails: it is not an empty list.
Task<QJsonArray> shopOrders(bool all);
Task<QJsonObject> shopReceipt(qint64 id, const QByteArray &picture);
Task<QJsonObject> shopCancel(qint64 id);
Task<QJsonObject> shopOrderDone(qint64 id);
Task<QJsonObject> shopOrderStatus(qint64 id, const QString &status);

// ---- Products and categories ------------------------------------------------------

Task<QJsonObject> shopProductCreate(const JsonBody &body);
Task<QJsonObject> shopProductUpdate(qint64 id, const JsonBody &body);
Task<QJsonObject> shopProductPhoto(qint64 id, const QByteArray &picture);
Task<QJsonObject> shopCategoryCreate(const QString &name);

// A typed price: only a plain decimal number with a point ("12", "12.5", ".5") is read;
// anything else (empty, letters, "1 000", "12,5") is 0.
double plainDecimal(const QString &typed);
// {"nomi" (trimmed), "tavsif" (trimmed), "narx" and "narx_usd" (plainDecimal, as JSON
// numbers), "category_id" (null when none)}: sent whole on create and on edit.
JsonBody productBody(const QString &name, const QString &description, const QString &price, const QString &priceUsd,
                     std::optional<qint64> categoryId);
// {"aktiv"} alone: the catalogue switch.
JsonBody activeBody(bool active);

// ---- Settings -----------------------------------------------------------------------

// "settings" and "counts".
Task<QJsonObject> shopAdminSettings();
// A save sent again after a lost answer keeps its action key (kit/form_send.h).
Task<QJsonObject> shopAdminSettingsUpdate(const JsonBody &body, const ActionKey &action = ActionKey());

struct SettingsTyped {
    QString shopCard;
    QString shopName;
    QString webAppUrl;
    QString botToken;
};
// {"shop_card", "shop_name", "shop_webapp_url"} trimmed, and "shop_bot_token" (trimmed)
// only for a superadmin: an administrator's save never touches the token.
JsonBody settingsBody(const SettingsTyped &typed, bool superadmin);

} // namespace ShopApi
