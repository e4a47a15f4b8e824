#pragma once

// The administration hub (ManageScreen): every administration page as a tile, grouped
// into sections; the "Tizim (superadmin)" section only for the active role "superadmin".

#include "icons.h"

#include <QList>
#include <QString>

// The accent of a tile's pictogram, one per kind of page.
enum class TileTone { Money, Work, People, Catalogue, Stock, Shop, System };

struct ManageTile {
    Icon icon;
    TileTone tone;
    QString title;
    QString subtitle;
    QString page; // the id of the page the tile opens
};

struct ManageSection {
    QString title;
    QList<ManageTile> tiles;
};

// Page ids of the hub's tiles that are not shell pages.
namespace AdminPage {
inline const QString payments = QStringLiteral("doctors_payment"); // DoctorsScreen in payment mode
inline const QString techOrder = QStringLiteral("tech_order");
inline const QString doctors = QStringLiteral("doctors");
inline const QString workers = QStringLiteral("workers");
inline const QString services = QStringLiteral("services_admin");
inline const QString approvals = QStringLiteral("approvals");
inline const QString finance = QStringLiteral("finance_admin");
inline const QString reports = QStringLiteral("reports");
inline const QString expenses = QStringLiteral("expenses");
inline const QString suppliers = QStringLiteral("suppliers");
inline const QString inventory = QStringLiteral("inventory");
inline const QString shopOrders = QStringLiteral("shop_orders_admin");
inline const QString shopSettings = QStringLiteral("shop_settings");
inline const QString users = QStringLiteral("users");
inline const QString settings = QStringLiteral("settings_admin");
inline const QString priceHistory = QStringLiteral("price_history");
} // namespace AdminPage

// The sections for an active role: "Asosiy", "Moliya", "Magazin", and "Tizim
// (superadmin)" only when the role is exactly "superadmin".
QList<ManageSection> manageSections(const QString &role);

// Windows of the hub's body this wide or wider draw cards; narrower, list rows.
constexpr int kManageWideFrom = 700;
constexpr int kManageCardWidth = 340;
