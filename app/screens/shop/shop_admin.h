#pragma once

// The shop's administration pages, opened from the administration hub:
// ShopOrdersAdminScreen ("Magazin buyurtmalari"), every shop order with a status
// choice that moves it (receipt checked → payment confirmed → sent, or cancelled);
// ShopSettingsScreen ("Do'kon sozlamalari"), the shop's name, payment card and web
// app address, and for a superadmin the shop bot's token.

#include "kit/form_send.h"
#include "kit/page_load.h"
#include "screens/shop/shop_answers.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QWidget>

class PageBody;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// ---- Rules ----------------------------------------------------------------------

// The statuses an administrator chooses from, in order: (key, label).
const QList<QPair<QString, QString>> &shopStatusChoices();
// The index of `status` among the choices, or -1 (nothing selected).
int shopStatusIndex(const QString &status);
// The badge colour of a status on the administrators' list.
QColor shopStColor(const QString &status);
// "{order_no} · {customer_name}", with the id when there is no number.
QString shopAdminOrderTitle(const ShopOrder &order);
// "{customer_tel} · {total} so'm".
QString shopAdminOrderSubtitle(const ShopOrder &order);
// "• {name} × {qty}".
QString shopAdminItemLine(const ShopOrderItem &item);

// ---- Orders administration ------------------------------------------------------

class ShopOrdersAdminScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShopOrdersAdminScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    const QList<ShopOrder> &orders() const { return orders_; }

private:
    Task<void> load();
    void redraw();
    QWidget *orderCard(const ShopOrder &order);
    void setStatus(const ShopOrder &order, const QString &status);

    QList<ShopOrder> orders_;
    PageLoad load_;
    PageBody *body_;
    QVBoxLayout *rows_;
};

// ---- Settings -------------------------------------------------------------------

class ShopSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShopSettingsScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    QPushButton *saveButton() const { return save_; }

private:
    void load();
    void save();
    // Saving is possible only over settings that were loaded: before the first answer
    // or after a failed load the fields are empty, and a save would wipe the stored ones.
    void refreshSave();

    const bool superadmin_;
    PageLoad load_;
    FormSend send_;
    PageBody *body_;
    QLabel *counts_;
    QLineEdit *shopName_;
    QLineEdit *shopCard_;
    QLineEdit *webAppUrl_;
    QLineEdit *botToken_ = nullptr;
    QPushButton *save_;
    bool loaded_ = false;
};
