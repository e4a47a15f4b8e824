#pragma once

// The lab's suppliers (SuppliersScreen) with what the lab owes each and in all, a
// payment to one of them and a new supplier. The server keeps every balance.

#include "kit/page_action.h"
#include "kit/page_load.h"
#include "screens/money/money_answers.h"

#include <QString>
#include <QWidget>

class PageBody;
class QPushButton;
class QVBoxLayout;

// A supplier's subtitle: the telephone and the note, each only when not empty, joined by " · ".
QString supplierSubtitle(const SupplierRow &supplier);
// True when the lab owes the supplier something (the badge is red).
inline bool owesSupplier(const SupplierRow &supplier) { return supplier.balance > 0; }

class SuppliersScreen : public QWidget {
    Q_OBJECT
public:
    explicit SuppliersScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    const SuppliersAnswer &data() const { return data_; }
    bool busy() const { return action_.busy(); }

private:
    Task<void> load();
    void redraw();
    QWidget *supplierRow(const SupplierRow &supplier);
    void payDialog(const SupplierRow &supplier);
    void addDialog();

    SuppliersAnswer data_;
    PageLoad load_;
    PageAction action_;
    PageBody *body_;
    QVBoxLayout *rows_;
    QPushButton *add_;
};
