#pragma once

// The list of the signed-in user's transfers that did not finish before the program
// stopped ("Tugallanmagan yuklashlar"): each with "Davom ettirish", which goes on
// where the server (or the partial file) stopped, and "Bekor qilish", which forgets
// it. A transfer that cannot go on (its file changed or is gone) says so in its row
// and leaves the list. Transfers started here belong to Api and go on when the list
// closes.

#include "transfer/transfer.h"
#include "transfer/transfer_journal.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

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

private:
    struct Row {
        QWidget *box = nullptr;
        QPointer<QLabel> detail; // the line under the file's name
        TransferMeter *progress = nullptr;
        QPushButton *resume = nullptr;
        QPushButton *cancel = nullptr;
        TransferState state;
        bool upload = true;
    };

    void addRow(const QString &key, const QString &name, const QString &detail, bool upload);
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
// anything in it; does nothing otherwise.
void showUnfinishedTransfers(QWidget *context);
