/*
 * Maps each shop action to one server address and builds the JSON bodies that those calls send.
 * The callers first make a body with one of the body functions, which trim the typed text and turn
 * typed prices into numbers, and then pass it to the matching request. The requests return tasks
 * and leave both failures and decoding to the caller.
 */
#include "screens/shop/shop_api.h"

#include "api.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Asks Api for the transport on each call, so no reference to it is kept between requests.
Transport &transport()
{
    return Api::I().transport();
}

} // namespace

namespace ShopApi {

Task<QJsonObject> shopCatalog(bool all)
{
    return transport().get(all ? QStringLiteral("/shop/catalog?all=1") : QStringLiteral("/shop/catalog"));
}

Task<QJsonObject> shopCreate(const JsonBody &body)
{
    return transport().post(QStringLiteral("/shop/orders"), body);
}

// Returns nothing when no entry has a quantity above 0, so the caller must check before
// shopCreate(). A cart of (5, 2) and (8, 0) gives one item: product_id 5, qty 2.
std::optional<JsonBody> checkoutBody(const QList<QPair<qint64, int>> &cart)
{
    QList<JsonBody> items;
    for (const auto &[id, qty] : cart)
        if (qty > 0)
            items.append(JsonBody{{QStringLiteral("product_id"), id}, {QStringLiteral("qty"), qty}});
    if (items.isEmpty())
        return std::nullopt;
    JsonBody body;
    body.add(QStringLiteral("items"), items);
    return body;
}

Task<QJsonArray> shopOrders(bool all)
{
    Task<QJsonObject> answer = transport().get(all ? QStringLiteral("/shop/orders?all=1") : QStringLiteral("/shop/orders"));
    // The server wraps the list in an object; listUnder() takes the pending answer and yields the
    // array under "orders".
    return transport().listUnder(answer, QStringLiteral("orders"), false);
}

Task<QJsonObject> shopReceipt(qint64 id, const QByteArray &picture)
{
    return transport().postBytes(QStringLiteral("/shop/orders/%1/receipt").arg(id), picture, kPictureType,
                                 kReceiptTimeout);
}

Task<QJsonObject> shopCancel(qint64 id)
{
    // The address alone names the order, so the body is empty.
    return transport().post(QStringLiteral("/shop/orders/%1/cancel").arg(id), JsonBody{});
}

Task<QJsonObject> shopOrderDone(qint64 id)
{
    return transport().post(QStringLiteral("/shop/orders/%1/done").arg(id), JsonBody{});
}

Task<QJsonObject> shopOrderStatus(qint64 id, const QString &status)
{
    return transport().post(QStringLiteral("/shop/orders/%1/status").arg(id), JsonBody{{QStringLiteral("status"), status}});
}

Task<QJsonObject> shopProductCreate(const JsonBody &body)
{
    return transport().post(QStringLiteral("/shop/products"), body);
}

Task<QJsonObject> shopProductUpdate(qint64 id, const JsonBody &body)
{
    return transport().post(QStringLiteral("/shop/products/%1").arg(id), body);
}

Task<QJsonObject> shopProductPhoto(qint64 id, const QByteArray &picture)
{
    return transport().postBytes(QStringLiteral("/shop/products/%1/photo").arg(id), picture, kPictureType,
                                 kProductPhotoTimeout);
}

Task<QJsonObject> shopCategoryCreate(const QString &name)
{
    return transport().post(QStringLiteral("/shop/categories"), JsonBody{{QStringLiteral("nomi"), name}});
}

double plainDecimal(const QString &typed)
{
    static const QRegularExpression shape(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString text = typed.trimmed();
    if (!shape.match(text).hasMatch())
        return 0;
    const double value = text.toDouble();
    // A very long run of digits fits the shape but overflows to infinity, which JSON cannot carry,
    // so it becomes 0 too.
    return std::isfinite(value) ? value : 0;
}

// All five keys are in the body every time: an empty or unreadable price goes as 0, and a missing
// category as an explicit null.
JsonBody productBody(const QString &name, const QString &description, const QString &price, const QString &priceUsd,
                     std::optional<qint64> categoryId)
{
    JsonBody body;
    body.add(QStringLiteral("nomi"), name.trimmed())
        .add(QStringLiteral("tavsif"), description.trimmed())
        .add(QStringLiteral("narx"), plainDecimal(price))
        .add(QStringLiteral("narx_usd"), plainDecimal(priceUsd))
        .add(QStringLiteral("category_id"), categoryId ? QJsonValue(*categoryId) : QJsonValue(QJsonValue::Null));
    return body;
}

// Holds this one key only, so switching a product on or off does not resend its name or prices.
JsonBody activeBody(bool active)
{
    return JsonBody{{QStringLiteral("aktiv"), active}};
}

Task<QJsonObject> shopAdminSettings()
{
    return transport().get(QStringLiteral("/shop/admin/settings"));
}

// The action key comes from the caller, here the settings page's FormSend, and goes to the
// transport beside the body, not inside it.
Task<QJsonObject> shopAdminSettingsUpdate(const JsonBody &body, const ActionKey &action)
{
    return transport().post(QStringLiteral("/shop/admin/settings"), body, action);
}

JsonBody settingsBody(const SettingsTyped &typed, bool superadmin)
{
    JsonBody body;
    body.add(QStringLiteral("shop_card"), typed.shopCard.trimmed())
        .add(QStringLiteral("shop_name"), typed.shopName.trimmed())
        .add(QStringLiteral("shop_webapp_url"), typed.webAppUrl.trimmed());
    // For other roles the key is left out altogether; an empty text in its place would read as a
    // new, empty token.
    if (superadmin)
        body.add(QStringLiteral("shop_bot_token"), typed.botToken.trimmed());
    return body;
}

} // namespace ShopApi
