#pragma once

// The order page: one order's fields and files, and the workflow buttons that the
// server allows the current user for it. The page holds no workflow rules of its own:
// each button posts one request, then the page says what happened and loads again.

#include "kit/page_action.h"
#include "kit/page_load.h"
#include "core/task.h"
#include "screens/orders/orders_answers.h"
#include "transfer/transfer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class Api;
class PageFrame;
class QLabel;
class TransferMeter;
class QPushButton;
class PageBody;
class QVBoxLayout;

// One workflow button: the permission flag that shows it, its label and what it does.
struct OrderAction {
    enum class Kind {
        Request,    // posts `request`, then says `confirmation`
        Proposals,  // opens the proposals page
        DesignPdf,  // a chosen PDF, then `confirmation`
        PrintPhoto, // a chosen picture, then the wage and `confirmation`
    };

    QString flag;
    QString label;
    Kind kind = Kind::Request;
    Task<QJsonObject> (*request)(int orderId) = nullptr;
    QString confirmation;
    bool finishes = false; // drawn green
};

// The nine workflow buttons in their fixed order.
const QList<OrderAction> &orderActions();
// The buttons whose flag the server granted, in the fixed order.
QList<OrderAction> allowedActions(const OrderFlags &actions);
// The line shown in place of buttons when none is allowed but the job is this user's.
bool showsTelegramNote(const OrderFlags &actions);
extern const QString kTelegramNote;

// "350000 so'm": rounded to a whole, no grouping; "" for no price.
QString orderPriceText(const std::optional<double> &price);
// The labelled lines of the order card whose value is not empty, in order.
QList<QPair<QString, QString>> orderInfoRows(const OrderInfo &order);
// "{size} · {kind} · {uploaded_role}".
QString orderFileSubtitle(const OrderFile &file);
// The file name of a file sent by the Telegram bot, or its kind when it has none.
QString telegramFileTitle(const TelegramFile &file);
// The kind under which this role attaches a file to an order.
QString attachKindFor(const QString &role);
// "Pechat haqi {wage} so'm balansingizga qo'shildi" for a print-photo answer with a
// wage above 0; "" otherwise.
QString printWageMessage(const PrintPhotoAnswer &answer);

// Makes the proposals page of an order; tests and demos put their own, an empty
// factory puts the real page back.
using ProposalPageFactory = std::function<QWidget *(int orderId)>;
void setProposalScreenFactory(ProposalPageFactory factory);

class OrderScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrderScreen(int orderId, QWidget *parent = nullptr);

    int orderId() const { return orderId_; }
    bool isActing() const { return action_.busy(); }
    const TransferState &uploadState() const { return upload_; }
    TransferState downloadState(const QString &fileId) const { return downloads_.value(fileId); }
    QString title() const;

private:
    // The parts of one file row that follow its download.
    struct FileRow {
        QPointer<QWidget> button;
        QPointer<QWidget> view; // a PDF's or 3D file's "Ko'rish"
        QPointer<TransferMeter> progress;
    };

    Task<void> load();
    void redraw();
    QWidget *orderCard(const OrderInfo &order);
    QWidget *infoRow(const QString &label, const QString &value, QWidget *parent);
    QWidget *actionsCard(const OrderFlags &actions);
    QWidget *filesCard(const QList<OrderFile> &files, const QList<TelegramFile> &tgFiles);
    QWidget *fileRow(const OrderFile &file, QWidget *parent);
    void run(const OrderAction &action);
    void doAction(std::function<Task<QJsonObject>()> request, const QString &confirmation,
                  std::function<void(const QJsonObject &)> before = {});
    void openProposals();
    // Reads a chosen file off the event loop, then hands its bytes to `send`.
    void sendChosenFile(const QString &path, std::function<void(const QByteArray &)> send);
    void pickAndSendPdf();
    void pickAndSendPrintPhoto();
    void pickAndUpload();
    void uploadPath(const QString &path);
    // Downloads the file; with `view`, a PDF or 3D file then opens in place.
    void download(const OrderFile &file, bool view = false);
    void setActing(bool acting);
    void showTransfers();

    int orderId_;
    std::optional<OrderDetail> detail_;
    TransferState upload_;
    QHash<QString, TransferState> downloads_;
    bool acting_ = false;
    PageLoad load_;
    PageAction action_;

    PageFrame *frame_;
    PageBody *body_;
    QVBoxLayout *column_;
    QPointer<QWidget> cards_;
    QList<QPointer<QPushButton>> actionButtons_;
    QPointer<QPushButton> uploadButton_;
    QPointer<TransferMeter> uploadProgress_;
    QHash<QString, FileRow> fileRows_;
};
