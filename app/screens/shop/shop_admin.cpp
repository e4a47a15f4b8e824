/*
 * Builds two administration pages on the same pattern: the constructor lays out the page, a load
 * decodes the server's answer, and its callback fills the widgets. On the orders page a changed
 * status goes to the server and, on success, the whole list is loaded again, so cards are redrawn
 * from the answer and never patched in place. On the settings page a load overwrites the fields,
 * and a save reads them back only while the last load stands. The functions at the top turn a
 * status or an order into the texts, colours and indexes that the cards use.
 */
#include "screens/shop/shop_admin.h"

#include "api.h"
#include "core/roles.h"
#include "kit/floating_button.h"
#include "kit/loading_page.h"
#include "kit/page_body.h"
#include "kit/rows_area.h"
#include "kit/session_guard.h"
#include "screens/shop/shop_api.h"
#include "theme.h"
#include "widgets/form_parts.h"
#include "widgets/icon_button.h"
#include "widgets/ink_label.h"
#include "widgets/money.h"
#include "widgets/page_frame.h"
#include "widgets/scroll_column.h"
#include "widgets/snack.h"
#include "widgets/soft_badge.h"
#include "widgets/text_field.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// ---- Rules ----------------------------------------------------------------------

const QList<QPair<QString, QString>> &shopStatusChoices()
{
    // The key goes to the server and the label is shown. The position counts too:
    // shopStatusIndex() returns it as a row of the drop-down, which orderCard() fills from this
    // list in the same order.
    static const QList<QPair<QString, QString>> choices{
        {QStringLiteral("tolov_kutilmoqda"), QStringLiteral("To'lov kutilmoqda")},
        {QStringLiteral("tekshirilmoqda"), QStringLiteral("Chek tekshirilmoqda")},
        {QStringLiteral("tolov_ok"), QStringLiteral("To'lov OK — tayyorlanmoqda")},
        {QStringLiteral("yakunlandi"), QStringLiteral("Jo'natilgan (yakunlangan)")},
        {QStringLiteral("bekor"), QStringLiteral("Bekor qilingan")},
    };
    return choices;
}

int shopStatusIndex(const QString &status)
{
    const auto &choices = shopStatusChoices();
    for (qsizetype i = 0; i < choices.size(); ++i)
        if (choices.at(i).first == status)
            return int(i);
    // QComboBox takes -1 as no selection, so a status outside the list leaves the drop-down blank
    // instead of showing a wrong choice.
    return -1;
}

// The badge colours come mostly from the shared statusColor(), looked up under its own keys:
// "yakunlandi" takes the colour of "tayyor", "tekshirilmoqda" that of "pechat_kutilmoqda". Only
// "tolov_ok" has a colour set here.
QColor shopStColor(const QString &status)
{
    if (status == QLatin1String("yakunlandi"))
        return statusColor(QStringLiteral("tayyor"));
    if (status == QLatin1String("bekor"))
        return statusColor(QStringLiteral("bekor"));
    if (status == QLatin1String("tekshirilmoqda"))
        return statusColor(QStringLiteral("pechat_kutilmoqda"));
    if (status == QLatin1String("tolov_ok"))
        return QColor(0xFF177E96);
    // "tolov_kutilmoqda" has no branch of its own, so it shares this colour with statuses that are
    // not in the list.
    return statusColor(QString());
}

QString shopAdminOrderTitle(const ShopOrder &order)
{
    // Both values go in through one arg() call, so a "%1" or "%2" inside the number or the name
    // stays plain text. With no number, id 57 and customer "Klinika" the title is "57 · Klinika".
    return QStringLiteral("%1 · %2").arg(order.orderNo.isEmpty() ? QString::number(order.id) : order.orderNo, order.customerName);
}

QString shopAdminOrderSubtitle(const ShopOrder &order)
{
    return QStringLiteral("%1 · %2").arg(order.customerTel, Money::m(order.total));
}

QString shopAdminItemLine(const ShopOrderItem &item)
{
    return QStringLiteral("• %1 × %2").arg(item.name).arg(item.qty);
}

// ---- Orders administration ------------------------------------------------------

ShopOrdersAdminScreen::ShopOrdersAdminScreen(QWidget *parent)
    // A failure without an answer is said in its own words.
    : QWidget(parent), load_(this, nullptr, LoadPolicy{.offlineText = std::nullopt})
{
    PageFrame *frame = nullptr;
    // The call also hands back the page frame through `frame`, so it has to come before the
    // refresh button is added to that frame.
    body_ = newLoadingPage(this, QStringLiteral("Magazin buyurtmalari"), load_, [this] { load(); }, &frame);
    auto *refresh = new IconButton(Icon::Refresh, ink(&Palette::iconInk), 22, QStringLiteral("Yangilash"), this);
    connect(refresh, &QToolButton::clicked, this, [this] { load(); });
    frame->addAction(refresh);

    // This sets rows_, which redraw() fills, so it must be done before the first load() is
    // started.
    body_->setContent(newRowsArea(&rows_, QMargins(kPageEdge, 10, kPageEdge, 24)));
    load();
}

Task<void> ShopOrdersAdminScreen::load()
{
    // `true` asks for everybody's orders. The callback replaces orders_ as a whole before drawing,
    // so nothing from an earlier answer lingers.
    return load_.start(ShopApi::shopOrders(true), [this](const QJsonArray &orders) {
        orders_ = decodeShopOrders(orders);
        redraw();
    });
}

void ShopOrdersAdminScreen::redraw()
{
    // Each draw starts from an empty column; otherwise the cards, the empty-list notice and the
    // closing stretch of the previous draw would pile up.
    clearRows(rows_);
    if (orders_.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("Buyurtma yo'q"));
        none->setProperty("role", "muted");
        none->setAlignment(Qt::AlignCenter);
        rows_->addWidget(none);
    }
    for (const ShopOrder &order : std::as_const(orders_))
        rows_->addWidget(orderCard(order));
    // The stretch takes the spare height, so a few cards stay together at the top.
    rows_->addStretch(1);
}

QWidget *ShopOrdersAdminScreen::orderCard(const ShopOrder &order)
{
    auto *card = new QFrame;
    card->setProperty("card", true);
    // The same number-or-id rule as in the title. The drop-down below builds its accessible name
    // from this one, so this has to be set first.
    card->setAccessibleName(order.orderNo.isEmpty() ? QString::number(order.id) : order.orderNo);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->addWidget(new InkLabel(shopAdminOrderTitle(order), themeFont(TypeScale::bodyHeavy), ink(&Palette::titleInk), card), 1);
    // The text prefers the server's label and falls back to the raw key, while the colour depends
    // on the key alone.
    top->addWidget(new SoftBadge(order.statusLabel.isEmpty() ? order.status : order.statusLabel, shopStColor(order.status),
                                 TypeScale::badgeText, card),
                   0, Qt::AlignTop);
    column->addLayout(top);
    column->addWidget(new InkLabel(shopAdminOrderSubtitle(order), themeFont(TypeScale::small), ink(&Palette::muted), card));
    for (const ShopOrderItem &item : order.items)
        column->addWidget(new InkLabel(shopAdminItemLine(item), themeFont(TypeScale::small), ink(&Palette::ink), card));
    QComboBox *choice = newDropDown(QStringLiteral("Holatni o'zgartirish"), card);
    for (const auto &[key, label] : shopStatusChoices())
        choice->addItem(label, key);
    choice->setCurrentIndex(shopStatusIndex(order.status));
    choice->setAccessibleName(QStringLiteral("Holatni o'zgartirish: %1").arg(card->accessibleName()));
    choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // `activated` comes from the user's choice, not from setCurrentIndex() above, so showing the
    // current status sends nothing. It also fires when the same row is picked again, which the key
    // comparison filters out. The lambda keeps a copy of the order because orders_ is replaced by
    // the next load.
    connect(choice, &QComboBox::activated, this, [this, order, choice](int index) {
        const QString key = choice->itemData(index).toString();
        if (key != order.status)
            setStatus(order, key);
    });
    auto *label = new QLabel(QStringLiteral("Holatni o'zgartirish"), card);
    label->setProperty("role", "muted");
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 6, 0, 0);
    row->addWidget(label);
    row->addWidget(choice);
    row->addStretch(1);
    column->addLayout(row);
    return card;
}

void ShopOrdersAdminScreen::setStatus(const ShopOrder &order, const QString &status)
{
    // Each choice goes at once, with no question and no busy state: the server checks the move.
    ShopApi::shopOrderStatus(order.id, status).then(this, [this](const QJsonObject &) {
        snack(this, QStringLiteral("Holat yangilandi"));
        // The card is not touched here: the reload brings the new status together with its label,
        // and redraw() makes new cards from them.
        load();
    }, [this](const Failure &failure) {
        // When the guard takes over an unauthorized answer, no message is shown on top of it.
        if (SessionGuard::kickIfUnauthorized(this, failure))
            return;
        snack(this, failureText(failure, std::nullopt));
    });
}

// ---- Settings -------------------------------------------------------------------

namespace {

// Adds the label and then the field, so the order of calls is the order on the page. The caller
// keeps the returned pointer for loading and saving.
QLineEdit *addField(QVBoxLayout *column, QWidget *parent, const QString &label, Icon icon)
{
    column->addWidget(newFieldLabel(label, parent));
    QLineEdit *field = newTextField(label, icon, &Palette::iconInk, parent);
    column->addWidget(field);
    return field;
}

} // namespace

// The role is read once, at construction. It decides both whether the token field exists and
// whether settingsBody() sends a token, so the two cannot disagree during the page's life.
ShopSettingsScreen::ShopSettingsScreen(QWidget *parent)
    : QWidget(parent),
      superadmin_(isSuperAdminRole(Api::I().role())),
      load_(this, nullptr, LoadPolicy{.offlineText = std::nullopt}),
      send_(this)
{
    body_ = newLoadingPage(this, QStringLiteral("Do'kon sozlamalari"), load_, [this] { load(); });
    auto *content = new QWidget;
    QWidget *inner = newScrollColumn(content, 720, QMargins(16, 16, 16, 96));
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    counts_ = new QLabel(inner);
    counts_->setProperty("role", "muted");
    counts_->setFont(themeFont(TypeScale::bodyHeavy));
    column->addWidget(counts_);
    column->addSpacing(8);
    shopName_ = addField(column, inner, QStringLiteral("Do'kon nomi"), Icon::Storefront);
    shopCard_ = addField(column, inner, QStringLiteral("To'lov karta raqami"), Icon::Payments);
    webAppUrl_ = addField(column, inner, QStringLiteral("WebApp URL"), Icon::Devices);
    // For other roles botToken_ stays null, so load() and save() test it before use.
    if (superadmin_) {
        botToken_ = addField(column, inner, QStringLiteral("Magazin-bot tokeni (faqat superadmin)"), Icon::Lock);
        // A secret: masked on screen, and never read back into any text but the save.
        hideAsPassword(botToken_);
    }
    column->addStretch(1);
    body_->setContent(content);

    save_ = addFloatingButton(this, Icon::Save, QStringLiteral("Saqlash"), QStringLiteral("Saqlash"));
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    // A running save is one of the conditions in refreshSave(), so each change of the busy state
    // has to run it again, besides changing the caption.
    send_.setOnBusy([this](bool busy) {
        save_->setText(busy ? QStringLiteral("Saqlanmoqda…") : QStringLiteral("Saqlash"));
        refreshSave();
    });
    // Nothing is loaded yet, so this first call leaves the button disabled until an answer
    // arrives.
    refreshSave();
    load();
}

void ShopSettingsScreen::load()
{
    load_.start(ShopApi::shopAdminSettings(), [this](const QJsonObject &answer) {
        const ShopSettings settings = decodeShopSettings(answer);
        counts_->setText(QStringLiteral("%1 mahsulot · %2 buyurtma").arg(settings.products).arg(settings.orders));
        shopName_->setText(settings.shopName);
        shopCard_->setText(settings.shopCard);
        webAppUrl_->setText(settings.webAppUrl);
        // Without the field, a token in the answer goes nowhere: it is dropped with `settings`
        // when the callback ends.
        if (botToken_)
            botToken_->setText(settings.botToken);
        // From here the fields hold the server's values, which is what allows a save.
        loaded_ = true;
    }).then(this, [this] {
        // After a failed load the fields no longer stand for what the server holds.
        if (load_.error())
            loaded_ = false;
        // This point is reached after a load that ended in an error too, as the test above shows,
        // so the button is switched off as well as on from here.
        refreshSave();
    }, [](const Failure &) {});
}

void ShopSettingsScreen::refreshSave()
{
    // A failed load (a retry in progress included) shows the error, not the fields.
    save_->setEnabled(loaded_ && !load_.error() && !send_.busy());
}

void ShopSettingsScreen::save()
{
    // Repeats the load conditions of refreshSave(), so that save() itself sends nothing over
    // fields that were not loaded.
    if (!loaded_ || load_.error())
        return;
    // The fields are read once, here. `content` and `request` below both use this one body, so
    // typing during a running save does not change what is sent.
    const JsonBody body = ShopApi::settingsBody({.shopCard = shopCard_->text(),
                                                 .shopName = shopName_->text(),
                                                 .webAppUrl = webAppUrl_->text(),
                                                 .botToken = botToken_ ? botToken_->text() : QString()},
                                                superadmin_);
    // The key that `request` receives is posted along with the body. A success does not load
    // again, so the fields keep the text as typed, while the body carried it trimmed.
    send_.send({.content = body.toJson(),
                .request = [body](const ActionKey &key) { return ShopApi::shopAdminSettingsUpdate(body, key); },
                .onSuccess = [this](const QJsonObject &) {
                    snack(this, QStringLiteral("Saqlandi. Bot tokeni o'zgargan bo'lsa magazin-bot restart bo'lishi kerak."));
                },
                .showError = [this](const QString &text) { snack(this, text); },
                .offlineText = std::nullopt});
}
