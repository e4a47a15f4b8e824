// The shop's rules, bodies and answers, called directly.

#include "screens/shop/shop.h"
#include "screens/shop/shop_admin.h"
#include "screens/shop/shop_answers.h"
#include "screens/shop/shop_api.h"
#include "widgets/money.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// The name comes from the id: product(2, 10, 2, false) is P2 at price 10 in category 2, switched
// off. Without the last two arguments a product has no category and is on.
ShopProduct product(qint64 id, double eff, std::optional<qint64> category = std::nullopt, bool active = true)
{
    ShopProduct p;
    p.id = id;
    p.name = QStringLiteral("P%1").arg(id);
    p.effPrice = eff;
    p.categoryId = category;
    p.active = active;
    return p;
}

QList<qint64> idsOf(const QList<ShopProduct> &products)
{
    QList<qint64> ids;
    for (const ShopProduct &p : products)
        ids << p.id;
    return ids;
}

} // namespace

// Qt Test finds the private slots through the meta-object. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name without the suffix, which then runs
// once per row.
class TestShopRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dollars_data();
    void dollars();
    void priceLabels_data();
    void priceLabels();
    void tabsByRole();
    void catalogueHidesSwitchedOffAndFilters();
    void cartStaysWithinZeroTo99();
    void cartTotalCountsEveryProduct();
    void checkoutBodyInCartOrder();
    void checkoutDialogTexts();
    void orderActions_data();
    void orderActions();
    void productBodyPrices_data();
    void productBodyPrices();
    void productBodyNamesAndCategory();
    void settingsBodyByRole();
    void decodesProductsAndCatalogue();
    void decodesOrdersInBothSpellings();
    void decodesSettingsWithoutCounts();
    void adminOrderLines();
};

void TestShopRules::dollars_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole gets .0") << 12.0 << "12.0$";
    QTest::newRow("one decimal") << 12.5 << "12.5$";
    QTest::newRow("cents") << 12.25 << "12.25$";
    // The double nearest to 0.105 lies slightly below it, so plain rounding of the stored value to
    // two places would print 0.10. This row holds fmtUsd to the decimal reading, where the half
    // cent goes up.
    QTest::newRow("cents round") << 0.105 << "0.11$";
    QTest::newRow("thousands not grouped") << 1500.0 << "1500.0$";
    QTest::newRow("zero") << 0.0 << "0.0$";
}

void TestShopRules::dollars()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(fmtUsd(amount), text);
}

void TestShopRules::priceLabels_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("label");
    // With both prices set the so'm price is shown, grouped by thousands, and the 45 dollars are
    // ignored. The dollar price is a fallback for a so'm price that is zero or missing.
    QTest::newRow("so'm wins") << QJsonObject{{"eff_price", 573750}, {"narx_usd", 45}} << "573 750 so'm";
    QTest::newRow("dollars when no so'm") << QJsonObject{{"eff_price", 0}, {"narx_usd", 15}} << "15.0$";
    QTest::newRow("dollars, price missing") << QJsonObject{{"narx_usd", 12.5}} << "12.5$";
    QTest::newRow("both zero") << QJsonObject{{"eff_price", 0}, {"narx_usd", 0}} << "narxi so'raladi";
    QTest::newRow("both missing") << QJsonObject{} << "narxi so'raladi";
    QTest::newRow("null price") << QJsonObject{{"eff_price", QJsonValue::Null}} << "narxi so'raladi";
    QTest::newRow("list price alone is not charged") << QJsonObject{{"narx", 1000}} << "narxi so'raladi";
}

void TestShopRules::priceLabels()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, label);
    QCOMPARE(priceLabel(decodeShopProduct(json)), label);
}

void TestShopRules::tabsByRole()
{
    QCOMPARE(shopTabTitles(false), QStringList({"Katalog", "Buyurtmalarim"}));
    QCOMPARE(shopTabTitles(true), QStringList({"Katalog", "Zakazlar", "Boshqaruv"}));
}

void TestShopRules::catalogueHidesSwitchedOffAndFilters()
{
    const QList<ShopProduct> all{product(1, 10, 1), product(2, 10, 2, false), product(3, 10, 2), product(4, 10)};
    // Product 2 is dropped because it is off, and product 4 shows that having no category does not
    // hide a product while no filter is set.
    QCOMPARE(idsOf(shownProducts(all, std::nullopt)), QList<qint64>({1, 3, 4}));
    QCOMPARE(idsOf(shownProducts(all, 2)), QList<qint64>({3}));
    QCOMPARE(idsOf(shownProducts(all, 9)), QList<qint64>());
}

void TestShopRules::cartStaysWithinZeroTo99()
{
    ShopCart cart;
    // One call more than the limit: the 100th plus changes nothing. The minus that follows must
    // give 98, which proves that the surplus was not counted in the background.
    for (int i = 0; i < 100; ++i)
        cart.plus(7);
    QCOMPARE(cart.quantity(7), 99);
    cart.minus(7);
    QCOMPARE(cart.quantity(7), 98);
    cart.plus(3);
    cart.minus(3); // at 1 the product leaves the cart
    QCOMPARE(cart.quantity(3), 0);
    // Product 7 is the one entry left. Product 3 has to be removed rather than kept at quantity 0,
    // which quantity() alone could not tell apart.
    QCOMPARE(cart.entries().size(), 1);
    cart.minus(3); // nothing to take
    QCOMPARE(cart.quantity(3), 0);
    cart.minus(7);
    for (int i = 0; i < 97; ++i)
        cart.minus(7);
    QVERIFY(cart.isEmpty());
}

void TestShopRules::cartTotalCountsEveryProduct()
{
    // Other categories and switched-off products count; a product gone from the catalogue does not.
    const QList<ShopProduct> all{product(1, 1000, 1), product(2, 250.5, 2, false), product(3, 0, 2)};
    ShopCart cart;
    cart.plus(1);
    cart.plus(1);
    cart.plus(2);
    cart.plus(3);
    cart.plus(99);
    // 2 × 1000 for product 1 plus 250.5 for product 2 gives 2250.5. Product 3 adds 0 because of
    // its price, and id 99 adds nothing because it is not in the list.
    QCOMPARE(cart.total(all), 2250.5);
    QCOMPARE(ShopCart().total(all), 0.0);
}

void TestShopRules::checkoutBodyInCartOrder()
{
    ShopCart cart;
    cart.plus(5);
    cart.plus(2);
    // Adding 5 again raises its quantity to 2 in place; it keeps the position of its first plus,
    // so it stays ahead of 2 in the body.
    cart.plus(5);
    QCOMPARE(ShopApi::checkoutBody(cart.entries())->toJson(),
             QByteArray(R"({"items":[{"product_id":5,"qty":2},{"product_id":2,"qty":1}]})"));
    QCOMPARE(ShopApi::checkoutBody({{4, 0}, {6, 3}})->toJson(), QByteArray(R"({"items":[{"product_id":6,"qty":3}]})"));
    // No lines, or only lines with quantity 0, give no body at all, so the caller has to test the
    // result before using it.
    QVERIFY(!ShopApi::checkoutBody({}));
    QVERIFY(!ShopApi::checkoutBody({{4, 0}}));
}

void TestShopRules::checkoutDialogTexts()
{
    const ShopCheckout done = decodeShopCheckout(QJsonObject{{"order_no", "M-0007"}, {"total", 1234567}, {"card_number", "8600 1234"}});
    QCOMPARE(checkoutTitle(done), QStringLiteral("Buyurtma qabul qilindi: M-0007"));
    QCOMPARE(checkoutText(done), QStringLiteral("Jami: 1 234 567 so'm\n\nTo'lov kartasi:\n8600 1234\n\n"
                                                "To'lab bo'lgach «Zakazlar» bo'limidan chek yuboring."));
    QVERIFY(checkoutText(decodeShopCheckout(QJsonObject{{"total", 0}})).contains("To'lov kartasi:\n\n\n"));
}

void TestShopRules::orderActions_data()
{
    using A = ShopOrderAction;
    QTest::addColumn<QString>("status");
    QTest::addColumn<QList<ShopOrderAction>>("client");
    QTest::addColumn<QList<ShopOrderAction>>("admin");
    QTest::newRow("awaiting payment") << "tolov_kutilmoqda" << QList{A::Receipt, A::Cancel} << QList{A::Done};
    QTest::newRow("receipt being checked") << "tekshirilmoqda" << QList{A::Receipt, A::Cancel} << QList{A::Done};
    // An empty list has no element to deduce its type from, so the type is spelled out here,
    // unlike in the rows above.
    QTest::newRow("paid") << "tolov_ok" << QList<A>() << QList{A::Done};
    QTest::newRow("sent") << "yakunlandi" << QList<A>() << QList<A>();
    QTest::newRow("cancelled") << "bekor" << QList<A>() << QList<A>();
    QTest::newRow("unknown") << "qaytarildi" << QList<A>() << QList<A>();
}

void TestShopRules::orderActions()
{
    QFETCH(QString, status);
    QFETCH(QList<ShopOrderAction>, client);
    QFETCH(QList<ShopOrderAction>, admin);
    QCOMPARE(shopOrderActions(status, false), client);
    QCOMPARE(shopOrderActions(status, true), admin);
}

void TestShopRules::productBodyPrices_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("sent");
    QTest::newRow("whole") << "150000" << 150000.0;
    QTest::newRow("decimal with a point") << "12.5" << 12.5;
    QTest::newRow("blanks around") << "  45 " << 45.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letters") << "ming" << 0.0;
    // Text that is not a plain number as a whole counts as 0. It must not be read up to the first
    // odd character, which would send a price of 150 here.
    QTest::newRow("blank between thousands") << "150 000" << 0.0;
    QTest::newRow("comma decimal") << "12,5" << 0.0;
    QTest::newRow("grouped with commas") << "1,000" << 0.0;
    QTest::newRow("exponent") << "1e3" << 0.0;
    QTest::newRow("two points") << "1.2.3" << 0.0;
}

void TestShopRules::productBodyPrices()
{
    QFETCH(QString, typed);
    QFETCH(double, sent);
    QCOMPARE(ShopApi::plainDecimal(typed), sent);
    const QJsonObject body = ShopApi::productBody("X", "", typed, typed, std::nullopt).toObject();
    QVERIFY(body.value("narx").isDouble());
    QCOMPARE(body.value("narx").toDouble(), sent);
    QCOMPARE(body.value("narx_usd").toDouble(), sent);
}

void TestShopRules::productBodyNamesAndCategory()
{
    // The comparison is on the serialized text, so it also fixes the key order, which is not
    // alphabetical; QJsonObject would sort the keys. An absent category is written as null, not
    // left out.
    QCOMPARE(ShopApi::productBody("  Frez  ", "  uzun\n ", "1000", "", std::nullopt).toJson(),
             QByteArray(R"({"nomi":"Frez","tavsif":"uzun","narx":1000,"narx_usd":0,"category_id":null})"));
    QCOMPARE(ShopApi::productBody("Frez", "", "", "4.5", 3).toJson(),
             QByteArray(R"({"nomi":"Frez","tavsif":"","narx":0,"narx_usd":4.5,"category_id":3})"));
    QCOMPARE(ShopApi::activeBody(false).toJson(), QByteArray(R"({"aktiv":false})"));
}

void TestShopRules::settingsBodyByRole()
{
    const ShopApi::SettingsTyped typed{.shopCard = "  8600 1234 5678 9012 ", .shopName = " Do'kon ", .webAppUrl = " https://a.uz ",
                                       .botToken = " 1:abc "};
    // The bot token was typed but is left out of the body when the flag is false; with true it is
    // appended as the last key.
    QCOMPARE(ShopApi::settingsBody(typed, false).toJson(),
             QByteArray("{\"shop_card\":\"8600 1234 5678 9012\",\"shop_name\":\"Do'kon\",\"shop_webapp_url\":\"https://a.uz\"}"));
    QCOMPARE(ShopApi::settingsBody(typed, true).toJson(),
             QByteArray("{\"shop_card\":\"8600 1234 5678 9012\",\"shop_name\":\"Do'kon\",\"shop_webapp_url\":\"https://a.uz\",\"shop_bot_token\":\"1:abc\"}"));
}

void TestShopRules::decodesProductsAndCatalogue()
{
    const ShopCatalog catalog = decodeShopCatalog(QJsonObject{
        {"products", QJsonArray{QJsonObject{{"id", 1}, {"nomi", "A"}, {"category_id", 4}},
                                QJsonObject{{"id", 2}, {"aktiv", false}, {"category_id", QJsonValue::Null}},
                                QJsonObject{{"id", 3}, {"aktiv", 0}}}},
        {"categories", QJsonArray{QJsonObject{{"id", 4}, {"nomi", "Frezalar"}}}}});
    QCOMPARE(catalog.products.size(), 3);
    QVERIFY(catalog.products[0].active); // missing counts as on
    QCOMPARE(catalog.products[0].categoryId, std::optional<qint64>(4));
    QVERIFY(!catalog.products[1].active);
    QVERIFY(!catalog.products[1].categoryId);
    QVERIFY(catalog.products[2].active); // only the JSON false switches off
    QCOMPARE(catalog.categories.size(), 1);
    QCOMPARE(catalog.categories[0].name, QStringLiteral("Frezalar"));
    QVERIFY(decodeShopCatalog(QJsonObject{}).products.isEmpty());
}

void TestShopRules::decodesOrdersInBothSpellings()
{
    // The first item uses nomi and qty, the second name and soni, and the third has neither name
    // nor quantity; the decoder must bring all of them to the same fields.
    const QList<ShopOrder> orders = decodeShopOrders(QJsonArray{QJsonObject{
        {"id", 9}, {"status", "tolov_ok"}, {"total", 1500},
        {"items", QJsonArray{QJsonObject{{"nomi", "A"}, {"qty", 2}}, QJsonObject{{"name", "B"}, {"soni", 3}}, QJsonObject{}}}}});
    QCOMPARE(orders.size(), 1);
    const ShopOrder &o = orders[0];
    QCOMPARE(o.items.size(), 3);
    QCOMPARE(shopItemLine(o.items[0]), QStringLiteral("• A ×2"));
    QCOMPARE(shopAdminItemLine(o.items[1]), QStringLiteral("• B × 3"));
    // An item with no quantity counts as 1. Its name is empty, which leaves the two blanks in a
    // row.
    QCOMPARE(shopAdminItemLine(o.items[2]), QStringLiteral("•  × 1"));
    QVERIFY(o.customerName.isEmpty());
}

void TestShopRules::decodesSettingsWithoutCounts()
{
    const ShopSettings s = decodeShopSettings(QJsonObject{{"settings", QJsonObject{{"shop_card", "8600"}}}});
    QCOMPARE(s.shopCard, QStringLiteral("8600"));
    QCOMPARE(s.products, qint64(0));
    QCOMPARE(s.orders, qint64(0));
    QVERIFY(decodeShopSettings(QJsonObject{}).shopName.isEmpty());
}

void TestShopRules::adminOrderLines()
{
    ShopOrder order = decodeShopOrder(QJsonObject{{"id", 41}, {"customer_tel", "998901112233"}, {"total", 95000}});
    // Without an order number the title falls back to the id, and the separator stays even though
    // the customer name is empty.
    QCOMPARE(shopAdminOrderTitle(order), QStringLiteral("41 · "));
    QCOMPARE(shopAdminOrderSubtitle(order), QStringLiteral("998901112233 · 95 000 so'm"));
    order.orderNo = "M-0001";
    order.customerName = "Dr. Aziz";
    QCOMPARE(shopAdminOrderTitle(order), QStringLiteral("M-0001 · Dr. Aziz"));
    QCOMPARE(shopStatusIndex("tolov_ok"), 2);
    QCOMPARE(shopStatusIndex("qaytarildi"), -1);
    QCOMPARE(shopStatusChoices().size(), 5);
    QCOMPARE(shopStColor("tolov_ok"), QColor(0xFF177E96));
}

// Q_OBJECT stands in a .cpp file here, so the moc output has to be included after the class;
// without it the meta-object has no definition and the test does not link.
QTEST_MAIN(TestShopRules)
#include "test_shop_rules.moc"
