#pragma once

// The lab's warehouse (InventoryScreen): every material with its stock, those at or
// below their warning minimum marked, a purchase (stock in, which the server also books
// as an expense and, unpaid, as the supplier's debt), a consumption (stock out) and a
// new material. And one material's stock, value and movements (MaterialDetailScreen),
// read once per opening. The server keeps every figure; the page computes only which
// materials are low.

#include "kit/page_action.h"
#include "kit/page_load.h"
#include "screens/money/money_answers.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class PageBody;
class QPushButton;
class QVBoxLayout;

// A stock figure as the low-stock rule reads it: the trimmed text as a number, 0 when it
// is not one.
double stockFigure(const QString &text);
// Low: the minimum is above 0 and the stock is at or below it. Both are read from their
// text forms, so that a stock sent as "3" and a minimum sent as 4 compare as numbers.
bool isLowStock(const QString &stock, const QString &minimum);
inline bool isLowStock(const MaterialRow &material) { return isLowStock(material.stock, material.minimum); }

// "{stock} {unit}".
QString stockText(const QString &stock, const QString &unit);
// A material's subtitle: "{category} · qoldiq {stock} {unit}".
QString materialSubtitle(const MaterialRow &material);
// The summary's title: "{count} material · qiymat {value}".
QString inventorySummaryTitle(const InventoryAnswer &answer);
// "{n} ta kam qoldiq!" when the server counts low materials, else empty.
QString lowStockLine(const InventoryAnswer &answer);
// The detail's header: "Qoldiq: {stock} {unit} · qiymat {value}".
QString materialHeader(const MaterialDetail &detail);
// A movement's title "{kind} · {quantity} · {price}" and subtitle "{date in whole
// seconds} {note}".
QString movementTitle(const StockMovement &movement);
QString movementSubtitle(const StockMovement &movement);
inline bool isIncoming(const StockMovement &movement) { return movement.kind == QLatin1String("kirim"); }

// The units a new material may have, the default first.
const QStringList &materialUnits();

class InventoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit InventoryScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    const InventoryAnswer &data() const { return data_; }
    bool busy() const { return action_.busy(); }

private:
    Task<void> load();
    void redraw();
    QWidget *materialRow(const MaterialRow &material);
    void openMaterial(const MaterialRow &material);
    void purchaseDialog();
    void consumeDialog(const MaterialRow &material);
    void addMaterialDialog();

    InventoryAnswer data_;
    PageLoad load_;
    PageAction action_;
    PageBody *body_;
    QVBoxLayout *rows_;
    QPushButton *purchase_;
};

class MaterialDetailScreen : public QWidget {
    Q_OBJECT
public:
    MaterialDetailScreen(qint64 materialId, const QString &materialName, QWidget *parent = nullptr);

    qint64 materialId() const { return materialId_; }
    const QString &materialName() const { return materialName_; }
    PageBody *body() const { return body_; }
    const MaterialDetail &data() const { return data_; }

private:
    void load();
    void redraw();

    qint64 materialId_;
    QString materialName_;
    MaterialDetail data_;
    PageLoad load_;
    PageBody *body_;
    QVBoxLayout *rows_;
};
