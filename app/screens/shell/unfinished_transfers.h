#pragma once

// The list of the signed-in user's transfers that did not finish before the program
// stopped ("Tugallanmagan yuklashlar"): each with "Davom ettirish", which goes on
// where the server (or the partial file) stopped, and "Bekor qilish", which forgets
// it. A transfer that cannot go on (its file changed or is gone) says so in its row
// and leaves the list. Transfers started here belong to Api and go on when the list
// closes.
//
// A new order whose files were uploading is one row: going on uploads what is left
// and then sends the order (order_draft.h). When the order cannot be sent, the row
// offers "Formani ochish": the new-order form filled in again.

#include "screens/orders/new_order.h"
#include "transfer/transfer.h"
#include "transfer/transfer_journal.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class TransferMeter;
class QPushButton;
class QVBoxLayout;

class UnfinishedTransfersScreen : public QWidget {
    Q_OBJECT
public:
    explicit UnfinishedTransfersScreen(QWidget *parent = nullptr);

    // True when the list holds anything.
    bool hasEntries() const { return !rows_.isEmpty(); }

signals:
    // The user asks for the new-order form filled with a kept order that could not be sent.
    void orderFormWanted(const NewOrderForm &form, const QStringList &paths, const QString &message);

private:
    enum class Kind { Upload, Download, Order };
    struct Row {
        QWidget *box = nullptr;
        QPointer<QLabel> detail; // the line under the file's name
        TransferMeter *progress = nullptr;
        QPushButton *resume = nullptr;
        QPushButton *cancel = nullptr;
        QPushButton *openForm = nullptr;
        TransferState state;
        Kind kind = Kind::Upload;
    };

    void addRow(const QString &key, const QString &name, const QString &detail, Kind kind);
    void resumeOrder(const QString &key);
    // Names the order of a kept upload by its number ("Z-1025") once the server tells it.
    void nameOrder(const UploadEntry &entry);
    void resume(const QString &key);
    void cancel(const QString &key);
    void show(const QString &key);
    void ended(const QString &key, const QString &text, bool gone);

    QVBoxLayout *list_ = nullptr;
    QHash<QString, Row> rows_;
};

// On start, signed in: shows the list in a dialog over `context` when there is
// anything in it; does nothing otherwise. `openOrderForm` opens the new-order form
// filled in (the dialog closes first).
using OrderFormOpener = std::function<void(const NewOrderForm &form, const QStringList &paths, const QString &message)>;
void showUnfinishedTransfers(QWidget *context, OrderFormOpener openOrderForm);

// A kept new order's row: "Yangi buyurtma: {patient}" and "{n} fayl · {size}".
QString orderDraftTitle(const NewOrderForm &form);
QString orderDraftDetail(qsizetype files, qint64 bytes);
