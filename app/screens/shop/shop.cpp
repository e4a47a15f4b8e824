/*
 * Draws the shop page: a catalogue with a cart, a list of orders and, for an administrator,
 * product management. load() fetches the catalogue and then the orders into catalog_ and orders_,
 * and the draw methods rebuild the tabs from those two. User actions go through action_, which
 * reports to setBusy() and reloads after success, so a change shows up by being drawn again from
 * the server's answer. The cart is the exception: it lives in cart_ on the page, outlasts a reload
 * and is cleared by an accepted checkout. The free functions at the top keep the rules on tabs,
 * prices and order actions apart from the widgets.
 */
#include "screens/shop/shop.h"

#include "api.h"
#include "core/roles.h"
#include "kit/form_dialog.h"
#include "kit/page_body.h"
#include "kit/rows_area.h"
#include "screens/shop/shop_api.h"
#include "theme.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_button.h"
#include "widgets/ink_label.h"
#include "widgets/money.h"
#include "widgets/page_frame.h"
#include "widgets/picture_file.h"
#include "widgets/remote_picture.h"
#include "widgets/snack.h"
#include "widgets/soft_badge.h"
#include "widgets/toggle_switch.h"
#include "widgets/virtual_list.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

// ---- Rules ----------------------------------------------------------------------

QStringList shopTabTitles(bool admin)
{
    // The order of the titles is the order of the pages in the stack. ShopScreen joins the two by
    // index, so a title added here needs a page added at the same place.
    QStringList titles{QStringLiteral("Katalog"), admin ? QStringLiteral("Zakazlar") : QStringLiteral("Buyurtmalarim")};
    if (admin)
        titles << QStringLiteral("Boshqaruv");
    return titles;
}

QString priceLabel(const ShopProduct &product)
{
    // The so'm price wins when both are set: effPrice 120000 with priceUsd 10 shows so'm, effPrice
    // 0 with priceUsd 10 shows dollars, and 0 in both gives the text without a number.
    if (product.effPrice > 0)
        return Money::m(product.effPrice);
    if (product.priceUsd > 0)
        return fmtUsd(product.priceUsd);
    return QStringLiteral("narxi so'raladi");
}

QList<ShopProduct> shownProducts(const QList<ShopProduct> &all, std::optional<qint64> categoryId)
{
    QList<ShopProduct> shown;
    // Both category ids are optionals when compared, so a product without a category does not
    // equal a chosen one (empty is not 5) and appears in the unfiltered list alone. A product that
    // is switched off is left out either way.
    for (const ShopProduct &p : all)
        if (p.active && (!categoryId || p.categoryId == categoryId))
            shown.append(p);
    return shown;
}

int ShopCart::quantity(qint64 id) const
{
    // The first match is enough, because plus() and minus() keep at most one entry per product.
    for (const auto &[product, qty] : entries_)
        if (product == id)
            return qty;
    return 0;
}

void ShopCart::plus(qint64 id)
{
    for (auto &[product, qty] : entries_)
        if (product == id) {
            // At the limit a further plus leaves the quantity at kMaxQuantity. The return matters
            // too: falling through would append a second entry for the same product, and
            // quantity() would not see it.
            qty = qMin(qty + 1, kMaxQuantity);
            return;
        }
    entries_.append({id, 1});
}

// Taking the last piece removes the entry instead of leaving it at 0, since whatever is in
// entries_ is handed to checkoutBody(). From 2 the first call leaves 1 and the second removes the
// entry. A product that is not in the cart changes nothing.
void ShopCart::minus(qint64 id)
{
    for (qsizetype i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == id) {
            if (entries_[i].second <= 1)
                entries_.removeAt(i);
            else
                --entries_[i].second;
            return;
        }
}

double ShopCart::total(const QList<ShopProduct> &all) const
{
    // The sum walks the given products, not the cart, so the prices are those of the latest
    // catalogue: 2 pieces at 50000 and 1 at 30000 give 130000. A product outside the cart adds 0,
    // as its quantity is 0.
    double sum = 0;
    for (const ShopProduct &p : all)
        sum += p.effPrice * quantity(p.id);
    return sum;
}

QString checkoutTitle(const ShopCheckout &checkout)
{
    return QStringLiteral("Buyurtma qabul qilindi: %1").arg(checkout.orderNo);
}

QString checkoutText(const ShopCheckout &checkout)
{
    // Both values go in with one arg() call, which replaces the markers in a single pass. With
    // chained calls a percent marker inside the first value would be taken for a place to fill.
    return QStringLiteral("Jami: %1 so'm\n\nTo'lov kartasi:\n%2\n\nTo'lab bo'lgach «Zakazlar» bo'limidan chek yuboring.")
        .arg(fmtMoney(checkout.total), checkout.cardNumber);
}

QList<ShopOrderAction> shopOrderActions(const QString &status, bool admin)
{
    // The two waiting states count alike. For a customer they allow a receipt and a cancel; for an
    // administrator they allow Done, as does tolov_ok. Another status gives an empty list, and
    // orderCard() then draws no buttons.
    const bool awaiting = status == QLatin1String("tolov_kutilmoqda") || status == QLatin1String("tekshirilmoqda");
    if (admin)
        return awaiting || status == QLatin1String("tolov_ok") ? QList{ShopOrderAction::Done} : QList<ShopOrderAction>();
    return awaiting ? QList{ShopOrderAction::Receipt, ShopOrderAction::Cancel} : QList<ShopOrderAction>();
}

QColor shopTabStatusColor(const QString &status)
{
    // The theme looks its colours up by status name, so a shop status may borrow the name of
    // another status that has the wanted colour. A status not listed here ends at the neutral
    // colour and still gets a badge.
    if (status == QLatin1String("tekshirilmoqda"))
        return statusColor(QStringLiteral("pechat_kutilmoqda")); // amber
    if (status == QLatin1String("tolov_ok"))
        return ::palette().accent;
    if (status == QLatin1String("yakunlandi"))
        return statusColor(QStringLiteral("tayyor")); // green
    if (status == QLatin1String("bekor"))
        return statusColor(QStringLiteral("bekor")); // red
    return statusColor(QString()); // neutral
}

QString shopItemLine(const ShopOrderItem &item)
{
    return QStringLiteral("• %1 ×%2").arg(item.name).arg(item.qty);
}

// ---- Cards ----------------------------------------------------------------------

namespace {

constexpr int kCatalogPicture = 52;
constexpr int kManagePicture = 44;

// A product's row: its picture, its name and its price label, with the controls the
// tab puts at the right. Shown again for another product as the list scrolls.
class ProductRow : public QFrame {
public:
    // Builds what both kinds of card share. The text column takes the stretch, so the controls
    // that a derived class appends to row_ afterwards land at the right edge. The price colour
    // comes in as a pointer to a Palette member, so each kind of card names a colour role instead
    // of a fixed colour.
    ProductRow(int pictureSide, const TypeStyle &priceStyle, QColor Palette::*priceInk)
    {
        setProperty("card", true);
        row_ = new QHBoxLayout(this);
        row_->setContentsMargins(12, 10, 8, 10);
        row_->setSpacing(12);
        picture_ = new RemotePicture(pictureSide, Radius::control, this);
        row_->addWidget(picture_);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        name_ = new InkLabel(QString(), themeFont(TypeScale::rowTitle), ink(&Palette::titleInk), this);
        price_ = new InkLabel(QString(), themeFont(priceStyle), ink(priceInk), this);
        texts->addWidget(name_);
        texts->addWidget(price_);
        row_->addLayout(texts, 1);
    }

protected:
    void showProduct(const ShopProduct &product)
    {
        // The row may have shown another product before, so everything it displays has to be
        // overwritten here, even when the new value is empty. A field added to the row needs its
        // line here too.
        setAccessibleName(product.name);
        name_->setText(product.name);
        price_->setText(priceLabel(product));
        picture_->setAddress(product.photo);
    }

    QHBoxLayout *row_;
    InkLabel *name_;

private:
    RemotePicture *picture_;
    InkLabel *price_;
};

// A product of the catalogue, with its quantity in the cart between minus and plus.
class ProductCard : public ProductRow {
public:
    ProductCard(std::function<void(qint64)> onPlus, std::function<void(qint64)> onMinus)
        : ProductRow(kCatalogPicture, TypeScale::bodyStrong, &Palette::accent)
    {
        minus_ = new IconButton(Icon::Remove, ink(&Palette::iconInk), 20, QStringLiteral("Kamaytirish"), this);
        quantity_ = new InkLabel(QStringLiteral("0"), themeFont(TypeScale::bodyHeavy), ink(&Palette::titleInk), this);
        quantity_->setAlignment(Qt::AlignCenter);
        quantity_->setMinimumWidth(24);
        plus_ = new IconButton(Icon::Add, ink(&Palette::iconInk), 20, QStringLiteral("Qo'shish"), this);
        row_->addWidget(minus_);
        row_->addWidget(quantity_);
        row_->addWidget(plus_);
        // The handlers read id_ at the click and not at construction, because the same card is
        // given other products while the list scrolls. An id captured here would go on changing
        // the quantity of the first product shown.
        QObject::connect(minus_, &QToolButton::clicked, this, [this, onMinus] { onMinus(id_); });
        QObject::connect(plus_, &QToolButton::clicked, this, [this, onPlus] { onPlus(id_); });
    }

    // Hides QWidget::show(): this overload fills the card and does not make it visible. id_
    // changes together with the texts, so that clicks and cartChanged() refer to the product on
    // display.
    void show(const ShopProduct &product, int quantity)
    {
        id_ = product.id;
        showProduct(product);
        minus_->setAccessibleName(QStringLiteral("Kamaytirish: %1").arg(product.name));
        plus_->setAccessibleName(QStringLiteral("Qo'shish: %1").arg(product.name));
        setQuantity(quantity);
    }

    // Kept apart from show() so that cartChanged() can refresh the number without setting the
    // texts and the picture again. At 0 there is nothing to take away and minus is off; from 1 on
    // it works.
    void setQuantity(int quantity)
    {
        quantity_->setText(QString::number(quantity));
        minus_->setEnabled(quantity >= 1);
    }

    qint64 id() const { return id_; }

private:
    qint64 id_ = 0;
    IconButton *minus_;
    InkLabel *quantity_;
    IconButton *plus_;
};

// A product in the management tab (its name muted when switched off), with its
// picture, edit and on/off controls.
class ManageCard : public ProductRow {
public:
    struct Actions {
        std::function<void(const ShopProduct &)> photo;
        std::function<void(const ShopProduct &)> edit;
        std::function<void(const ShopProduct &, bool)> setActive;
    };

    explicit ManageCard(Actions actions)
        : ProductRow(kManagePicture, TypeScale::small, &Palette::muted), actions_(std::move(actions))
    {
        photo_ = new IconButton(Icon::PhotoCamera, ink(&Palette::iconInk), 20, QStringLiteral("Rasm"), this);
        edit_ = new IconButton(Icon::Edit, ink(&Palette::iconInk), 20, QStringLiteral("Tahrirlash"), this);
        active_ = new ToggleSwitch(this);
        row_->addWidget(photo_);
        row_->addWidget(edit_);
        row_->addWidget(active_);
        QObject::connect(photo_, &QToolButton::clicked, this, [this] { actions_.photo(product_); });
        QObject::connect(edit_, &QToolButton::clicked, this, [this] { actions_.edit(product_); });
        // Listens to clicked and not to toggled, because setChecked() in show() emits toggled when
        // the state changes. With toggled, drawing a card for another product could send a request
        // that nobody asked for.
        QObject::connect(active_, &QAbstractButton::clicked, this, [this](bool on) { actions_.setActive(product_, on); });
    }

    void show(const ShopProduct &product, bool busy)
    {
        // The card keeps its own copy for the handlers to pass on. setBusy() hands that very copy
        // back through product(), so this method has to work when the argument refers to product_
        // itself.
        product_ = product;
        showProduct(product);
        name_->setInk(ink(product.active ? &Palette::titleInk : &Palette::muted));
        photo_->setAccessibleName(QStringLiteral("Rasm: %1").arg(product.name));
        edit_->setAccessibleName(QStringLiteral("Tahrirlash: %1").arg(product.name));
        active_->setAccessibleName(QStringLiteral("Aktiv: %1").arg(product.name));
        active_->setChecked(product.active);
        for (QWidget *control : {static_cast<QWidget *>(photo_), static_cast<QWidget *>(edit_), static_cast<QWidget *>(active_)})
            control->setEnabled(!busy);
    }

    const ShopProduct &product() const { return product_; }

private:
    Actions actions_;
    ShopProduct product_;
    IconButton *photo_;
    IconButton *edit_;
    ToggleSwitch *active_;
};

QPushButton *newButton(Icon icon, const QString &text, const char *variant, QWidget *parent)
{
    // A null variant is the default button, which counts as filled like "success" and gets an icon
    // in the surface colour; other variants get the title ink. The null test comes first, and a
    // null variant sets no property below.
    const bool filled = variant == nullptr || qstrcmp(variant, "success") == 0;
    auto *button = new QPushButton(themeIcon(icon, filled ? &Palette::surface : &Palette::titleInk, 18), text, parent);
    if (variant)
        button->setProperty("variant", variant);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Keeps a list's place across a reload: setRows returns to the top.
int scrollOf(VirtualList *list)
{
    return list->verticalScrollBar()->value();
}

} // namespace

// ---- The page -------------------------------------------------------------------

ShopScreen::ShopScreen(QWidget *parent)
    : QWidget(parent),
      admin_(isAdministratorRole(Api::I().role())),
      load_(this),
      // A refused or failed action keeps the page as it was: no reload follows.
      action_(this, [this] { return load(); }, [this](bool busy) { setBusy(busy); })
{
    setObjectName(QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    body_ = new PageBody(this);
    // The retry of the page body, the refresh button and the reload given to action_ share load(),
    // so each of them fetches the catalogue as well as the orders.
    body_->setRetry([this] { load(); });
    load_.setBody(body_);
    layout->addWidget(body_);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(kPageEdge, 4, kPageEdge, 0);
    tabs_ = new QTabBar(content);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    for (const QString &title : shopTabTitles(admin_))
        tabs_->addTab(title);
    header->addWidget(tabs_);
    header->addStretch(1);
    // The orders come and go by others' actions: the page loads again on demand.
    auto *refresh = new IconButton(Icon::Refresh, ink(&Palette::iconInk), 22, QStringLiteral("Yangilash"), content);
    connect(refresh, &QToolButton::clicked, this, [this] { load(); });
    header->addWidget(refresh);
    column->addLayout(header);

    stack_ = new QStackedWidget(content);
    stack_->addWidget(catalogTab());
    stack_->addWidget(ordersTab());
    // manageTab() is what creates manageList_, so the list exists on an administrator's page
    // alone. Code that both roles run has to test admin_ or manageList_ before it touches the
    // list.
    if (admin_)
        stack_->addWidget(manageTab());
    connect(tabs_, &QTabBar::currentChanged, stack_, &QStackedWidget::setCurrentIndex);
    column->addWidget(stack_, 1);
    body_->setContent(content);
    // Comes after the tabs are built, because the callbacks in load() draw straight into
    // chipScroll_, catalogList_ and orderRows_, which the tab builders create.
    load();
    // While the catalogue is on its way.
    catalogList_->prepareRows([this] { return newProductCard(); });
}

Task<void> ShopScreen::load()
{
    // Copied into a local because the request for the orders is built later, after the catalogue's
    // answer; the lambda then takes the flag by value and needs nothing from the page.
    const bool all = admin_;
    // One after the other: the orders are asked for once the catalogue has come, and
    // the catalogue shows meanwhile.
    return load_.startInTurn<QJsonObject, QJsonArray>(
        ShopApi::shopCatalog(all), [all](const QJsonObject &) { return ShopApi::shopOrders(all); },
        [this](const QJsonObject &catalog) {
            // catalog_ is replaced and drawn before the orders arrive. When the request for the
            // orders fails, catalog_ is already the new one while orders_ keeps its earlier
            // content.
            catalog_ = decodeShopCatalog(catalog);
            drawCatalog();
        },
        [this](const QJsonObject &, const QJsonArray &orders) {
            orders_ = decodeShopOrders(orders);
            drawOrders();
        });
}

// The order counts. drawChips() may drop a filter whose category is gone, and drawProducts()
// filters by what is left. cartChanged() then works out the total with the new prices, which may
// differ from those shown when the products were put in the cart.
void ShopScreen::drawCatalog()
{
    drawChips();
    drawProducts(true);
    cartChanged();
    if (admin_)
        drawManaged(true);
}

// Reaches the controls that exist at this moment. Management cards built or reused later, while
// the action still runs, read action_.busy() for themselves in drawManaged().
void ShopScreen::setBusy(bool busy)
{
    // The entries are guarded pointers: order buttons are destroyed and made anew when the orders
    // are redrawn, and a destroyed one reads as null here instead of dangling.
    for (const QPointer<QAbstractButton> &button : std::as_const(busyOff_))
        if (button)
            button->setEnabled(!busy);
    if (checkout_)
        checkout_->setEnabled(!busy);
    // Also puts a switch turned by a refused action back as the catalogue has it.
    if (manageList_)
        for (QWidget *row : manageList_->builtRows())
            if (auto *card = dynamic_cast<ManageCard *>(row))
                card->show(card->product(), busy);
}

// ---- Catalogue ------------------------------------------------------------------

QWidget *ShopScreen::catalogTab()
{
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    chipScroll_ = new QScrollArea(tab);
    chipScroll_->setFrameShape(QFrame::NoFrame);
    chipScroll_->setFixedHeight(52);
    chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The chip row keeps the fixed size that drawChips() gives it, and the area scrolls sideways
    // when the row is wider than the tab.
    chipScroll_->setWidgetResizable(false);
    column->addWidget(chipScroll_);

    catalogList_ = new VirtualList(tab);
    // Room at the end, so that the last card is never the bar's neighbour in a tight fit.
    catalogList_->setPadding(QMargins(kPageEdge, 6, kPageEdge, 80));
    catalogList_->setRowGap(8);
    column->addWidget(catalogList_, 1);

    cartBar_ = new QWidget(tab);
    auto *barLayout = new QVBoxLayout(cartBar_);
    barLayout->setContentsMargins(kPageEdge, 6, kPageEdge, 10);
    auto *barCard = new QFrame(cartBar_);
    barCard->setProperty("card", true);
    barLayout->addWidget(barCard);
    auto *bar = new QHBoxLayout(barCard);
    bar->setContentsMargins(16, 10, 12, 10);
    cartTotal_ = new QLabel(barCard);
    cartTotal_->setFont(themeFont(TypeScale::bodyHeavy));
    bar->addWidget(cartTotal_, 1);
    checkout_ = newButton(Icon::ShoppingCart, QStringLiteral("Buyurtma berish"), nullptr, barCard);
    connect(checkout_, &QPushButton::clicked, this, [this] { checkout(); });
    bar->addWidget(checkout_);
    column->addWidget(cartBar_);
    // Starts hidden, as the cart is empty at first; cartChanged() decides from then on.
    cartBar_->hide();
    return tab;
}

void ShopScreen::drawChips()
{
    ChipRow::Entries entries{{QString(), QStringLiteral("Hammasi")}};
    for (const ShopCategory &c : std::as_const(catalog_.categories))
        entries.append({QString::number(c.id), c.name});
    // A category that went away takes its filter with it.
    bool known = !categoryId_;
    // With no filter set, known starts as true and the || skips its right side, so an empty
    // categoryId_ is not dereferenced. The id is compared and not the name, so a renamed category
    // keeps its filter.
    for (const ShopCategory &c : std::as_const(catalog_.categories))
        known = known || c.id == *categoryId_;
    if (!known)
        categoryId_.reset();
    chips_ = new ChipRow(entries, categoryId_ ? QString::number(*categoryId_) : QString());
    // One line that scrolls sideways: the chips are as wide as they all are.
    int width = 0;
    // Adds 8 pixels to each chip's width and takes the tallest chip for the height. Chips of 80,
    // 60 and 70 pixels give 88 + 68 + 78 = 234, to which both page edges are added below; a height
    // of 32 gives a row of 40, which fits the 52 of the scroll area.
    int height = 0;
    for (const auto &[value, label] : std::as_const(entries)) {
        const QSize hint = chips_->chip(value)->sizeHint();
        width += hint.width() + 8;
        height = qMax(height, hint.height());
    }
    chips_->setContentsMargins(kPageEdge, 2, kPageEdge, 2);
    chips_->setFixedSize(width + 2 * kPageEdge, height + 8);
    // Chip values are texts: the empty one stands for the whole catalogue and becomes an empty
    // optional, the others are category ids written as numbers. The connection is made again for
    // each new row, since the old one goes with its row.
    connect(chips_, &ChipRow::chosen, this, [this](const QString &value) {
        chooseCategory(value.isEmpty() ? std::nullopt : std::optional<qint64>(value.toLongLong()));
    });
    chipScroll_->setWidget(chips_); // the old row goes
}

// The list returns to the top here, as a place in the former selection means nothing in the new
// one. The chips are not rebuilt, so the row that sent the signal stays alive while its handler
// runs.
void ShopScreen::chooseCategory(std::optional<qint64> categoryId)
{
    categoryId_ = categoryId;
    drawProducts(false);
}

void ShopScreen::drawProducts(bool keepScroll)
{
    // Read before setRows(), which would lose it. If the new list is shorter, the scroll bar
    // limits the restored value to its own range.
    const int at = scrollOf(catalogList_);
    shown_ = shownProducts(catalog_.products, categoryId_);
    // Both callbacks may run long after this method, while the user scrolls, so they read the
    // members shown_ and cart_ and not local lists. shown_ has to change together with a setRows()
    // call, or an index could point past its end.
    catalogList_->setRows(
        int(shown_.size()),
        [this](int i) {
            auto *card = static_cast<ProductCard *>(newProductCard());
            card->show(shown_.at(i), cart_.quantity(shown_.at(i).id));
            return card;
        },
        [this](QWidget *row, int i) { static_cast<ProductCard *>(row)->show(shown_.at(i), cart_.quantity(shown_.at(i).id)); });
    if (keepScroll)
        catalogList_->verticalScrollBar()->setValue(at);
}

QWidget *ShopScreen::newProductCard()
{
    // The handlers change the cart first and then call cartChanged(), which reads it. One pair of
    // handlers serves whichever product the card shows, because the card passes the id.
    return new ProductCard([this](qint64 id) { cart_.plus(id); cartChanged(); },
                           [this](qint64 id) { cart_.minus(id); cartChanged(); });
}

void ShopScreen::cartChanged()
{
    // Updates the rows that are built now. Rows that come into view later take their quantity from
    // the cart in the callbacks of drawProducts(), so the whole list need not be set again and
    // keeps its place.
    for (QWidget *row : catalogList_->builtRows())
        if (auto *card = dynamic_cast<ProductCard *>(row))
            card->setQuantity(cart_.quantity(card->id()));
    cartTotal_->setText(QStringLiteral("Savat: %1 so'm").arg(fmtMoney(cart_.total(catalog_.products))));
    cartBar_->setVisible(!cart_.isEmpty());
}

QString ShopScreen::cartBarText() const
{
    return cartTotal_->text();
}

bool ShopScreen::cartBarShown() const
{
    // isVisibleTo() asks about the bar relative to this page, so the answer does not depend on the
    // window being on screen. It is false while another tab covers the catalogue, even with
    // products in the cart.
    return !cart_.isEmpty() && cartBar_->isVisibleTo(this);
}

void ShopScreen::checkout()
{
    // No body means there is nothing to send, and the click then has no effect. The body is made
    // before the action starts, so the request carries the cart as it was at the click.
    const std::optional<JsonBody> body = ShopApi::checkoutBody(cart_.entries());
    if (!body)
        return;
    action_.run({.request = [body] { return ShopApi::shopCreate(*body); },
                 .quiet = true,
                 .onSuccess = [this](const QJsonObject &answer) {
                     // The cart is cleared in the success handler and nowhere earlier, so a
                     // refused order leaves the chosen products in place for another try.
                     // cartChanged() then sets the quantities on the cards to 0 and hides the bar.
                     cart_.clear();
                     cartChanged();
                     const ShopCheckout done = decodeShopCheckout(answer);
                     // Not awaited: the page loads again behind the dialog at once.
                     auto *dialog = new FormDialog(this, checkoutTitle(done));
                     dialog->addNote(checkoutText(done));
                     dialog->present(QStringLiteral("Tushunarli"));
                 },
                 .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
}

// ---- Orders ---------------------------------------------------------------------

QWidget *ShopScreen::ordersTab()
{
    // Hands over the address of orderRows_, through which the page gets the layout that
    // drawOrders() fills. This has to happen before load() starts.
    return newRowsArea(&orderRows_, QMargins(kPageEdge, 10, kPageEdge, 24));
}

// Throws the old cards away and builds the list anew from orders_. The stretch at the end takes
// the spare height, so a few cards stay together at the top.
void ShopScreen::drawOrders()
{
    clearRows(orderRows_);
    // Drops the entries whose buttons have been destroyed; without this the list would grow by the
    // number of order buttons at each reload. The buttons of the management tab stay in it, as
    // that tab is built once.
    busyOff_.removeAll(nullptr);
    if (orders_.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("Hozircha zakaz yo'q"));
        none->setProperty("role", "muted");
        none->setAlignment(Qt::AlignCenter);
        orderRows_->addWidget(none);
    }
    for (const ShopOrder &order : std::as_const(orders_))
        orderRows_->addWidget(orderCard(order));
    orderRows_->addStretch(1);
}

QWidget *ShopScreen::orderCard(const ShopOrder &order)
{
    auto *card = new QFrame;
    card->setProperty("card", true);
    card->setAccessibleName(order.orderNo);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    // An administrator sees the orders of many customers, so the title adds the name, as in "Z-12
    // · Ali"; a customer's own list needs the number alone. The single arg() call keeps a percent
    // marker in a name from being replaced.
    const QString title = admin_ ? QStringLiteral("%1 · %2").arg(order.orderNo, order.customerName) : order.orderNo;
    top->addWidget(new InkLabel(title, themeFont(TypeScale::bodyHeavy), ink(&Palette::titleInk), card), 1);
    const QString status = order.status;
    auto *badge = new SoftBadge(order.statusLabel, shopTabStatusColor(status), TypeStyle{11.5, 700, 0.1}, card);
    top->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(top);
    for (const ShopOrderItem &item : order.items)
        column->addWidget(new InkLabel(shopItemLine(item), themeFont(TypeScale::small), ink(&Palette::muted), card));
    column->addWidget(new InkLabel(QStringLiteral("Jami: %1").arg(Money::m(order.total)), themeFont(TypeScale::bodyHeavy),
                                   ink(&Palette::ink), card));
    const QList<ShopOrderAction> actions = shopOrderActions(status, admin_);
    if (actions.isEmpty())
        return card;
    auto *buttons = new QWidget(card);
    auto *flow = new FlowLayout(buttons, 8);
    flow->setContentsMargins(0, 6, 0, 0);
    for (ShopOrderAction action : actions) {
        QPushButton *button = nullptr;
        switch (action) {
        case ShopOrderAction::Receipt:
            button = newButton(Icon::ReceiptLong, QStringLiteral("Chek yuborish"), nullptr, buttons);
            // The order is captured by value: a reload replaces orders_, so a reference into that
            // list could outlive its element.
            connect(button, &QPushButton::clicked, this, [this, order] { sendReceipt(order); });
            busyOff_.append(button);
            break;
        case ShopOrderAction::Cancel:
            button = newButton(Icon::Close, QStringLiteral("Bekor"), "outlined", buttons);
            connect(button, &QPushButton::clicked, this, [this, order] { cancel(order); });
            break;
        case ShopOrderAction::Done:
            button = newButton(Icon::LocalShipping, QStringLiteral("Jo'natildi"), "success", buttons);
            connect(button, &QPushButton::clicked, this, [this, order] { markDone(order); });
            busyOff_.append(button);
            break;
        }
        // Buttons of the same kind have the same text on each card. The order number tells a
        // screen reader's user which order the button belongs to.
        button->setAccessibleName(QStringLiteral("%1: %2").arg(button->text(), order.orderNo));
        button->setEnabled(action == ShopOrderAction::Cancel || !action_.busy());
        flow->addWidget(button);
    }
    column->addWidget(buttons);
    return card;
}

void ShopScreen::sendReceipt(const ShopOrder &order)
{
    const qint64 id = order.id;
    // Passes only the id to the request, which is built after the file has been picked. By then a
    // reload may have replaced the card and its order, while the id still names the same one.
    sendPicture(QStringLiteral("Chek rasmi"), FilePurpose::Photos, [id](const QByteArray &bytes) {
        return ShopApi::shopReceipt(id, bytes);
    }, QStringLiteral("Chek yuborildi — admin tekshiradi"));
}

// Shared by receipts and product pictures: the caller supplies the request that takes the bytes,
// and this method picks the file, runs the action and reports a failure to pick. The request is
// captured by value in both steps, as they run after this method has returned.
void ShopScreen::sendPicture(const QString &caption, FilePurpose purpose,
                             std::function<Task<QJsonObject>(const QByteArray &)> request, const QString &success)
{
    // Tested before the file dialog opens, so that the user does not choose a picture while
    // another action is still running.
    if (action_.busy())
        return;
    pickPictureFile(this, caption, purpose).then(this, [this, request, success](const QByteArray &bytes) {
        action_.run({.request = [request, bytes] { return request(bytes); },
                     .success = success,
                     .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    }, [this](const Failure &failure) {
        // A refused picture is said; nothing picked, or a file that would not open, is not.
        if (!failure.toString().isEmpty())
            snack(this, failure.toString());
    });
}

void ShopScreen::cancel(const ShopOrder &order)
{
    const qint64 id = order.id;
    // The question names the order by its number, because several cards can offer the same button.
    // The accepted cancel gives no message of its own; the order shows its new state when the page
    // loads again.
    action_.run({.request = [id] { return ShopApi::shopCancel(id); },
                 .quiet = true,
                 .confirm = Question{.title = QStringLiteral("%1 bekor qilinsinmi?").arg(order.orderNo),
                                     .okText = QStringLiteral("Ha"),
                                     .cancelText = QStringLiteral("Yo'q")},
                 .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
}

void ShopScreen::markDone(const ShopOrder &order)
{
    // Copies the id for a request that may run after the card has gone. The moved status comes
    // back with the reload; nothing in orders_ is changed here.
    const qint64 id = order.id;
    action_.run({.request = [id] { return ShopApi::shopOrderDone(id); },
                 .success = QStringLiteral("%1 jo'natildi deb belgilandi").arg(order.orderNo),
                 .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
}

// ---- Management -----------------------------------------------------------------

QWidget *ShopScreen::manageTab()
{
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(kPageEdge, 0, kPageEdge, 0);
    QPushButton *add = newButton(Icon::Add, QStringLiteral("Yangi mahsulot"), nullptr, tab);
    connect(add, &QPushButton::clicked, this, [this] { editProduct(std::nullopt); });
    QPushButton *category = newButton(Icon::Category, QStringLiteral("Kategoriya"), "outlined", tab);
    connect(category, &QPushButton::clicked, this, [this] { addCategory(); });
    // Both buttons are created once and live as long as the tab, unlike the order buttons that
    // share this list. Here setBusy() turns them off during an action, which also keeps their
    // forms from opening.
    busyOff_ << add << category;
    buttons->addWidget(add);
    buttons->addWidget(category);
    buttons->addStretch(1);
    column->addLayout(buttons);
    manageList_ = new VirtualList(tab);
    manageList_->setPadding(QMargins(kPageEdge, 4, kPageEdge, 12));
    manageList_->setRowGap(8);
    column->addWidget(manageList_, 1);
    return tab;
}

void ShopScreen::drawManaged(bool keepScroll)
{
    // As in drawProducts(), the place is read before setRows() resets it.
    const int at = scrollOf(manageList_);
    const ManageCard::Actions actions{.photo = [this](const ShopProduct &p) { uploadPhoto(p); },
                                      .edit = [this](const ShopProduct &p) { editProduct(p); },
                                      .setActive = [this](const ShopProduct &p, bool on) { setActive(p, on); }};
    // Lists the whole catalogue, switched-off products included, since this is where they are
    // switched on again. The callbacks index catalog_.products directly, so a new catalogue has to
    // be followed at once by this method, as load() does through drawCatalog(). They ask
    // action_.busy() when a row is shown, so a card scrolled into view during a request has its
    // controls off as well.
    manageList_->setRows(
        int(catalog_.products.size()),
        [this, actions](int i) {
            auto *card = new ManageCard(actions);
            card->show(catalog_.products.at(i), action_.busy());
            return card;
        },
        [this](QWidget *row, int i) { static_cast<ManageCard *>(row)->show(catalog_.products.at(i), action_.busy()); });
    if (keepScroll)
        manageList_->verticalScrollBar()->setValue(at);
}

// One form serves both cases: an empty optional means a new product, otherwise the fields start
// from the given one. The answer is handled in the accepted connection, which the form has to have
// before ask() is called.
void ShopScreen::editProduct(const std::optional<ShopProduct> &product)
{
    if (action_.busy())
        return;
    auto *form = new FormDialog(this, product ? QStringLiteral("Tahrirlash") : QStringLiteral("Yangi mahsulot"));
    QLineEdit *name = form->addText(QStringLiteral("Nomi *"), product ? product->name : QString());
    QList<QPair<QString, QVariant>> entries;
    for (const ShopCategory &c : std::as_const(catalog_.categories))
        entries.append({c.name, QVariant(c.id)});
    const std::optional<qint64> current = product ? product->categoryId : std::nullopt;
    // "—" only while the product has no category: a chosen one is not taken back.
    QComboBox *category = form->addDropDown(QStringLiteral("Kategoriya"), entries, !current);
    if (current)
        category->setCurrentIndex(qMax(0, category->findData(QVariant(*current))));
    // A price of 0 means not set, so its field starts blank instead of showing 0. With price 50000
    // and priceUsd 0, the so'm field is filled and the dollar field is empty.
    const QString som = product && product->price > 0 ? fmtMoney(product->price, MoneyForm::Plain) : QString();
    const QString usd = product && product->priceUsd > 0 ? fmtMoney(product->priceUsd, MoneyForm::Exact) : QString();
    QLineEdit *price = form->addNumber(QStringLiteral("Narx (so'm)"), som);
    QLineEdit *priceUsd = form->addNumber(QStringLiteral("Narx ($)"), usd);
    form->addNote(QStringLiteral("So'm YOKI $ kiriting — $ bo'lsa kurs bilan avtomatik"));
    QPlainTextEdit *description = form->addMultiline(QStringLiteral("Tavsif"), product ? product->description : QString());
    form->setValidator([name] { return !name->text().trimmed().isEmpty(); });
    // Keeps the id apart from the product: the reference may lead to a card's own copy, which
    // changes when the card is reused, while the form is still open.
    const std::optional<qint64> id = product ? std::optional<qint64>(product->id) : std::nullopt;
    connect(form, &QDialog::accepted, this, [this, id, name, category, price, priceUsd, description] {
        if (name->text().trimmed().isEmpty())
            return;
        // The entry without a category carries no data, so its QVariant is invalid and the body
        // gets an empty optional. Calling toLongLong() without this test would turn it into
        // category 0.
        const QVariant chosen = category->currentData();
        const JsonBody body = ShopApi::productBody(name->text(), description->toPlainText(), price->text(), priceUsd->text(),
                                                   chosen.isValid() ? std::optional<qint64>(chosen.toLongLong()) : std::nullopt);
        // The id decides between changing a product and adding one. The body is captured by value,
        // because the fields it was read from belong to the form.
        if (id)
            action_.run({.request = [id, body] { return ShopApi::shopProductUpdate(*id, body); },
                         .success = QStringLiteral("Saqlandi"),
                         .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
        else
            action_.run({.request = [body] { return ShopApi::shopProductCreate(body); },
                         .success = QStringLiteral("Mahsulot qo'shildi"),
                         .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    form->ask(QStringLiteral("Saqlash"));
}

void ShopScreen::uploadPhoto(const ShopProduct &product)
{
    // Takes the same path as a receipt, with another file purpose and request. The id is copied,
    // since the product belongs to a card that may show another one by the time the picture is
    // picked.
    const qint64 id = product.id;
    sendPicture(QStringLiteral("Mahsulot rasmi"), FilePurpose::Pictures, [id](const QByteArray &bytes) {
        return ShopApi::shopProductPhoto(id, bytes);
    }, QStringLiteral("Rasm yangilandi"));
}

void ShopScreen::addCategory()
{
    if (action_.busy())
        return;
    auto *form = new FormDialog(this, QStringLiteral("Yangi kategoriya"));
    QLineEdit *name = form->addText(QStringLiteral("Nomi"));
    form->setValidator([name] { return !name->text().trimmed().isEmpty(); });
    connect(form, &QDialog::accepted, this, [this, name] {
        // Trimmed before both the test and the request, so "  Mum " is sent as "Mum" and a name of
        // spaces alone sends nothing. The new category reaches the chips and the product form
        // through the reload, as both read catalog_.categories.
        const QString text = name->text().trimmed();
        if (text.isEmpty())
            return;
        action_.run({.request = [text] { return ShopApi::shopCategoryCreate(text); },
                     .quiet = true,
                     .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    form->ask(QStringLiteral("Qo'shish"));
}

// Sends the switch's state alone, without the product's other fields. The catalogue is not changed
// here: the card goes back to the stored state in setBusy(), and the new state arrives with the
// reload after success.
void ShopScreen::setActive(const ShopProduct &product, bool active)
{
    const qint64 id = product.id;
    action_.run({.request = [id, active] { return ShopApi::shopProductUpdate(id, ShopApi::activeBody(active)); },
                 .quiet = true,
                 .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
}
