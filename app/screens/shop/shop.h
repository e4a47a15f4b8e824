#pragma once

// The shop (ShopScreen), the shell's "Magazin" page for doctors and administrators: the
// catalogue with its cart and checkout, the shop orders (a client's own with receipts
// and cancelling, everybody's for administrators), and for administrators the product
// management. One load (catalogue, then orders) feeds the three tabs; every action
// goes through one runner that keeps the page busy and loads again after a success.

#include "kit/page_action.h"
#include "kit/page_load.h"
#include "screens/shop/shop_answers.h"
#include "widgets/file_choice.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class ChipRow;
class PageBody;
class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class VirtualList;

// ---- Rules ----------------------------------------------------------------------

// "Katalog"; "Zakazlar" for administrators, else "Buyurtmalarim"; "Boshqaruv" for
// administrators only.
QStringList shopTabTitles(bool admin);
// "eff_price" in so'm when above 0, else "narx_usd" in dollars when above 0, else
// "narxi so'raladi".
QString priceLabel(const ShopProduct &product);
// The catalogue's cards: products switched on, of the chosen category when one is
// chosen, in the server's order.
QList<ShopProduct> shownProducts(const QList<ShopProduct> &all, std::optional<qint64> categoryId);

// The cart: product id → quantity in the order products were first put in.
class ShopCart {
public:
    static constexpr int kMaxQuantity = 99;

    int quantity(qint64 id) const;
    // One more, never above kMaxQuantity.
    void plus(qint64 id);
    // One fewer; at 1 the product leaves the cart.
    void minus(qint64 id);
    bool isEmpty() const { return entries_.isEmpty(); }
    void clear() { entries_.clear(); }
    const QList<QPair<qint64, int>> &entries() const { return entries_; }
    // The sum over every product of the catalogue (other categories and switched-off
    // ones too) of its "eff_price" times its quantity; entries no longer in the
    // catalogue add nothing.
    double total(const QList<ShopProduct> &all) const;

private:
    QList<QPair<qint64, int>> entries_;
};

// The payment dialog after a checkout: its title and its text.
QString checkoutTitle(const ShopCheckout &checkout);
QString checkoutText(const ShopCheckout &checkout);

// What an order's card offers: a client sends a receipt or cancels while payment is
// awaited; an administrator marks as sent what is neither sent nor cancelled.
enum class ShopOrderAction { Receipt, Cancel, Done };
QList<ShopOrderAction> shopOrderActions(const QString &status, bool admin);
// The badge colour of a status on the orders tab.
QColor shopTabStatusColor(const QString &status);
// "• {name} ×{qty}".
QString shopItemLine(const ShopOrderItem &item);

// ---- The page -------------------------------------------------------------------

class ShopScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShopScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    QTabBar *tabs() const { return tabs_; }
    const ShopCatalog &catalog() const { return catalog_; }
    const QList<ShopOrder> &orders() const { return orders_; }
    const ShopCart &cart() const { return cart_; }
    bool busy() const { return action_.busy(); }
    VirtualList *catalogList() const { return catalogList_; }
    VirtualList *manageList() const { return manageList_; }
    // The cart bar's text ("Savat: … so'm"), and whether it shows.
    QString cartBarText() const;
    bool cartBarShown() const;

private:
    Task<void> load();
    void drawCatalog();
    void setBusy(bool busy);

    QWidget *catalogTab();
    void drawChips();
    void chooseCategory(std::optional<qint64> categoryId);
    void drawProducts(bool keepScroll);
    QWidget *newProductCard(); // a catalogue card, not yet showing a product
    void cartChanged();
    void checkout();

    QWidget *ordersTab();
    void drawOrders();
    QWidget *orderCard(const ShopOrder &order);
    void sendReceipt(const ShopOrder &order);
    void cancel(const ShopOrder &order);
    void markDone(const ShopOrder &order);
    // A picture from the file dialog, checked, then sent by `request` through the runner.
    void sendPicture(const QString &caption, FilePurpose purpose,
                     std::function<Task<QJsonObject>(const QByteArray &)> request, const QString &success);

    QWidget *manageTab();
    void drawManaged(bool keepScroll);
    void editProduct(const std::optional<ShopProduct> &product);
    void uploadPhoto(const ShopProduct &product);
    void addCategory();
    void setActive(const ShopProduct &product, bool active);

    const bool admin_;
    ShopCatalog catalog_;
    QList<ShopOrder> orders_;
    QList<ShopProduct> shown_;
    std::optional<qint64> categoryId_;
    ShopCart cart_;

    PageLoad load_;
    PageAction action_;
    PageBody *body_;
    QTabBar *tabs_;
    QStackedWidget *stack_;

    QScrollArea *chipScroll_ = nullptr;
    ChipRow *chips_ = nullptr;
    VirtualList *catalogList_ = nullptr;
    QWidget *cartBar_ = nullptr;
    QLabel *cartTotal_ = nullptr;
    QPushButton *checkout_ = nullptr;

    QVBoxLayout *orderRows_ = nullptr;
    VirtualList *manageList_ = nullptr;
    // Controls that a running action switches off (the cancel buttons stay on).
    QList<QPointer<QAbstractButton>> busyOff_;
};
