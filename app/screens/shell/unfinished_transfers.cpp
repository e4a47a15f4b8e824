/*
 * Lists the orders, uploads and downloads that did not reach their end and lets the user continue
 * or drop them. The constructor builds the rows once from what Api reports, and rows_ keeps the
 * widgets and the transfer state of a row under the entry's key. A click calls resume or cancel
 * with that key; the callbacks of the running transfer change row.state and call show, which
 * copies the state into the widgets. An attempt finishes in ended, which puts its outcome in the
 * row and decides whether the buttons stay. showUnfinishedTransfers puts the list in a dialog and
 * hands a refused order over to the order form.
 */
#include "screens/shell/unfinished_transfers.h"

#include "api.h"
#include "kit/page_load.h"
#include "screens/orders/orders_answers.h"
#include "screens/orders/order_draft.h"
#include "screens/orders/orders_api.h"
#include "kit/form_dialog.h"
#include "widgets/file_rows.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Tugallanmagan yuklashlar");

// The order is named by its number once the server has told it; until then (or when
// it cannot be asked) by the id the upload was kept with.
QString uploadDetail(const UploadEntry &entry, const QString &orderNo = {})
{
    // The number wins over the id: with orderNo "A-17" the text is "Buyurtma A-17", with only id
    // 42 it is "Buyurtma #42", and with neither it speaks of a new order.
    const QString where = !orderNo.isEmpty() ? QStringLiteral("Buyurtma %1").arg(orderNo)
                          : entry.orderId    ? QStringLiteral("Buyurtma #%1").arg(*entry.orderId)
                                             : QStringLiteral("Yangi buyurtma uchun");
    // Both values go into one arg call, so a "%2" inside the order number would not be taken for a
    // placeholder.
    return QStringLiteral("Yuklash · %1 · %2").arg(where, fmtBytes(entry.size));
}

QString downloadDetail(const DownloadEntry &entry)
{
    // The size on disk is what has arrived so far; a partial file that does not exist counts as 0.
    // It is read once for the row, so this text stands still while the meter moves.
    const qint64 held = QFileInfo(entry.partial).size();
    // A negative size means the total is not known and shows as "?"; 0 is a real size.
    const QString total = entry.size >= 0 ? fmtBytes(entry.size) : QStringLiteral("?");
    return QStringLiteral("Yuklab olish · %1 / %2").arg(fmtBytes(held), total);
}

// Sending again cannot help: the user must look at the order (a refusal, a changed file).
bool needsTheForm(const Failure &failure)
{
    // Only a network failure or a timeout is worth the same send again; a failure of another kind,
    // including one added later, leads to the form.
    return failure.kind() != Failure::Kind::Network && failure.kind() != Failure::Kind::Timeout;
}

} // namespace

QString orderDraftTitle(const NewOrderForm &form)
{
    return QStringLiteral("Yangi buyurtma: %1").arg(form.patientName.trimmed());
}

QString orderDraftDetail(qsizetype files, qint64 bytes)
{
    return QStringLiteral("Buyurtma · %1 fayl · %2").arg(files).arg(fmtBytes(bytes));
}

UnfinishedTransfersScreen::UnfinishedTransfersScreen(QWidget *parent) : QWidget(parent)
{
    list_ = new QVBoxLayout(this);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(14);
    QSet<QString> orders;
    // Orders come before uploads because the upload loop needs the complete set of draft keys to
    // leave out files that an order's row already covers.
    for (const OrderDraft &draft : Api::I().unfinishedOrders()) {
        const std::optional<NewOrderForm> form = newOrderFormFrom(draft.form);
        // A draft whose form cannot be read gets no row, and its key stays out of the set, so its
        // uploads are listed on their own below.
        if (!form)
            continue;
        qint64 bytes = 0;
        // A file that is no longer on disk adds 0 bytes but is still counted: files of 2 MB, 3 MB
        // and a deleted one give 3 files and 5 MB.
        for (const OrderDraft::File &file : draft.files)
            bytes += QFileInfo(file.path).size();
        orders.insert(draft.key);
        addRow(draft.key, orderDraftTitle(*form), orderDraftDetail(draft.files.size(), bytes), Kind::Order);
    }
    for (const UploadEntry &entry : Api::I().unfinishedUploads()) {
        if (orders.contains(entry.draft))
            continue; // part of its order's row
        addRow(entry.key, QFileInfo(entry.path).fileName(), uploadDetail(entry), Kind::Upload);
        // The row already stands with the order's id; the number replaces it when the server
        // answers.
        if (entry.orderId)
            nameOrder(entry);
    }
    for (const DownloadEntry &entry : Api::I().unfinishedDownloads())
        addRow(entry.key, lastPathComponent(entry.fileName), downloadDetail(entry), Kind::Download);
}

void UnfinishedTransfersScreen::addRow(const QString &key, const QString &name, const QString &detail, Kind kind)
{
    Row row;
    row.kind = kind;
    row.box = new QWidget(this);
    auto *column = new QVBoxLayout(row.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *line = new FileLine(kind == Kind::Download ? Icon::Download : Icon::Upload, name, detail, row.box);
    // The detail label is found by its text, so FileLine has to show the detail unchanged in a
    // QLabel. nameOrder checks for a row where no label matched.
    for (QLabel *label : line->findChildren<QLabel *>()) {
        if (label->text() == detail)
            row.detail = label;
    }
    column->addWidget(line);
    row.progress = new TransferMeter(TypeScale::small, TransferMeter::TextFlow::Wrapped, row.box);
    row.progress->hide();
    column->addWidget(row.progress);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    row.resume = new QPushButton(QStringLiteral("Davom ettirish"), row.box);
    row.cancel = new QPushButton(QStringLiteral("Bekor qilish"), row.box);
    row.cancel->setProperty("variant", "text");
    // Buttons of several rows share their text: the accessible name tells which file.
    row.resume->setAccessibleName(QStringLiteral("Davom ettirish: %1").arg(name));
    row.cancel->setAccessibleName(QStringLiteral("Bekor qilish: %1").arg(name));
    buttons->addWidget(row.resume);
    if (kind == Kind::Order) {
        row.openForm = new QPushButton(QStringLiteral("Formani ochish"), row.box);
        row.openForm->setAccessibleName(QStringLiteral("Formani ochish: %1").arg(name));
        row.openForm->hide();
        buttons->addWidget(row.openForm);
        // The handlers capture the key and not the row, which is a local copied into rows_ at the
        // end of this method.
        connect(row.openForm, &QPushButton::clicked, this, [this, key] {
            // The draft is read again at the click, as it may have gone since the row was built;
            // the form and the paths are taken from it before the entry is cancelled.
            const std::optional<OrderDraft> draft = Api::I().transferJournal().draft(key);
            const std::optional<NewOrderForm> form = draft ? newOrderFormFrom(draft->form) : std::nullopt;
            if (!form)
                return;
            QStringList paths;
            for (const OrderDraft::File &file : draft->files)
                paths << file.path;
            // The form holds it from here on; its own send keeps it again.
            Api::I().cancelUnfinished(key);
            emit orderFormWanted(*form, paths,
                                 QStringLiteral("Buyurtma yuborilmagan edi. Tekshirib, qaytadan yuboring."));
        });
    }
    buttons->addWidget(row.cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
    list_->addWidget(row.box);

    connect(row.resume, &QPushButton::clicked, this, [this, key] { resume(key); });
    connect(row.cancel, &QPushButton::clicked, this, [this, key] { cancel(key); });
    rows_.insert(key, row);
}

void UnfinishedTransfersScreen::nameOrder(const UploadEntry &entry)
{
    // The entry must have an orderId, which the constructor checks before calling. The answer may
    // come while the upload is running or after it has ended, so it touches only the detail text
    // and not the state.
    OrdersApi::orderDetail(int(*entry.orderId))
        .then(
            this,
            [this, entry](const QJsonObject &answer) {
                const QString orderNo = decodeOrderDetail(answer).order.orderNo;
                const Row row = rows_.value(entry.key);
                if (orderNo.isEmpty() || !row.detail)
                    return;
                row.detail->setText(uploadDetail(entry, orderNo));
            },
            [](const Failure &) {}); // the id stays: the upload itself is what matters here
}

void UnfinishedTransfersScreen::resume(const QString &key)
{
    // The key must be one that addRow inserted: the index operator would otherwise create a row
    // without widgets.
    Row &row = rows_[key];
    if (row.state.busy)
        return;
    if (row.kind == Kind::Order) {
        resumeOrder(key);
        return;
    }
    // The row is looked up at each report, so no reference into rows_ has to outlive this call.
    // Uploads and downloads share the callback and differ only in the state method they feed.
    auto progress = [this, key](qint64 done, qint64 total) {
        Row &r = rows_[key];
        if (r.kind == Kind::Upload)
            r.state.onUploadProgress(done, total);
        else
            r.state.onDownloadProgress(done, total);
        show(key);
    };
    if (row.kind == Kind::Upload) {
        // The state is set and shown before the request starts, so the row is ready for the first
        // report.
        row.state.uploadStarted();
        show(key);
        Api::I()
            .resumeUpload(key, this, progress,
                          [this, key](const QString &text) {
                              rows_[key].state.onUploadStatus(text);
                              show(key);
                          })
            .then(this, [this, key](const QString &) { ended(key, QStringLiteral("Fayl yuklandi"), true); },
                  [this, key](const Failure &failure) {
                      // A refused or changed file is no longer kept: it leaves the list.
                      const bool gone = !Api::I().transferJournal().upload(key);
                      ended(key, QStringLiteral("Yuklash xatosi: ") + failureText(failure, failure.toString()), gone);
                  });
        return;
    }
    row.state.downloadStarted();
    show(key);
    Api::I()
        .resumeDownload(key, this, progress)
        .then(this,
              [this, key](const DownloadResult &result) {
                  // A result that is not a file carries a note, which is shown in place of the
                  // file name; either way the entry is done.
                  ended(key, result.isFile() ? QStringLiteral("Yuklab olindi: ") + result.file : result.note, true);
              },
              [this, key](const Failure &failure) {
                  // The journal decides whether another try is possible: while it still holds the
                  // download, the buttons come back.
                  const bool gone = !Api::I().transferJournal().download(key);
                  ended(key, QStringLiteral("Xato: ") + failureText(failure, failure.toString()), gone);
              });
}

void UnfinishedTransfersScreen::resumeOrder(const QString &key)
{
    rows_[key].state.uploadStarted();
    show(key);
    DraftProgress progress{[this, key](qint64 done, qint64 total) {
                               rows_[key].state.onUploadProgress(done, total);
                               show(key);
                           },
                           [this, key](const QString &text) {
                               rows_[key].state.onUploadStatus(text);
                               show(key);
                           }};
    finishOrderDraft(key, this, progress)
        .then(this,
              [this, key](const CreatedOrder &created) {
                  ended(key, QStringLiteral("Buyurtma yuborildi: %1").arg(created.orderNo), true);
              },
              [this, key](const Failure &failure) {
                  const QString text = failureText(failure, failure.toString());
                  // After a timeout with the draft still kept, the row offers to resume again. If
                  // the draft is gone, only the error stays, whatever the kind of failure. A
                  // refusal with the draft kept goes on to the form below.
                  if (!needsTheForm(failure) || !Api::I().transferJournal().draft(key)) {
                      ended(key, QStringLiteral("Xato: ") + text, !Api::I().transferJournal().draft(key));
                      return;
                  }
                  ended(key, QStringLiteral("Buyurtma yuborilmadi: ") + text, false);
                  Row &row = rows_[key];
                  // This has to follow ended, which makes the resume button visible again when
                  // gone is false. The cancel button stays, so the order can still be dropped.
                  row.resume->hide();
                  row.openForm->show();
              });
}

void UnfinishedTransfersScreen::cancel(const QString &key)
{
    Row &row = rows_[key];
    // A running transfer cannot be cancelled from here; the user has to wait until it ends.
    if (row.state.busy)
        return;
    Api::I().cancelUnfinished(key);
    ended(key, QStringLiteral("Bekor qilindi"), true);
}

void UnfinishedTransfersScreen::show(const QString &key)
{
    Row &row = rows_[key];
    row.resume->setEnabled(!row.state.busy);
    row.cancel->setEnabled(!row.state.busy);
    // While busy the meter shows bar and text; afterwards the bar goes and the outcome text keeps
    // the meter visible. A row that was never started has neither and shows no meter.
    row.progress->setVisible(row.state.busy || !row.state.label.isEmpty());
    row.progress->bar()->setVisible(row.state.busy);
    row.progress->setProgress(row.state.progress);
    row.progress->setText(row.state.label);
}

void UnfinishedTransfersScreen::ended(const QString &key, const QString &text, bool gone)
{
    Row &row = rows_[key];
    row.state.finished();
    // The text is set after finished(), so the outcome is what show displays, whatever label the
    // transfer left.
    row.state.label = text;
    show(key);
    // Nothing more to do with a finished, cancelled or dropped entry: only its outcome stays.
    row.resume->setVisible(!gone);
    row.cancel->setVisible(!gone);
}

void showUnfinishedTransfers(QWidget *context, OrderFormOpener openOrderForm)
{
    if (!Api::I().authed())
        return;
    auto *screen = new UnfinishedTransfersScreen;
    // The entries are known only once the screen is built. With none there is no dialog, and the
    // screen, which has no parent yet, is deleted here.
    if (!screen->hasEntries()) {
        delete screen;
        return;
    }
    auto *dialog = new FormDialog(context, kTitle);
    dialog->setMinimumWidth(440);
    dialog->addNote(QStringLiteral("Dastur yopilganda bu fayllar oxirigacha yetmagan edi."));
    dialog->addWidget(screen);
    QObject::connect(screen, &UnfinishedTransfersScreen::orderFormWanted, dialog,
                     [dialog, openOrderForm](const NewOrderForm &form, const QStringList &paths, const QString &message) {
                         // The dialog closes first, so the order form does not open on top of it.
                         // An empty opener is allowed; then only the dialog closes.
                         dialog->close();
                         if (openOrderForm)
                             openOrderForm(form, paths, message);
                     });
    dialog->present(QStringLiteral("Yopish"));
}
