/*
 * Shows one order and runs the work on it: workflow steps, uploads, downloads and viewing. load()
 * stores the server's answer in detail_, and redraw() then builds all cards anew from it, so the
 * server's flags decide which buttons appear. The state that must outlive a redraw is kept outside
 * the cards: acting_ for the workflow buttons, upload_ and downloads_ for transfers.
 * showTransfers() copies the transfer state onto whichever widgets exist at the moment, and has to
 * run after each change of that state. Widget pointers into the cards are good only until the next
 * redraw.
 */
#include "screens/orders/order.h"

#include "api.h"
#include "mesh/mesh_file.h"
#include "screens/orders/orders_api.h"
#include "kit/kept_mark.h"
#include "screens/orders/mesh_page.h"
#include "screens/orders/pdf_page.h"
#include "icons.h"
#include "core/json_text.h"
#include "kit/page_body.h"
#include "screens/orders/proposals.h"
#include "theme.h"
#include "widgets/money.h"
#include "widgets/file_drop.h"
#include "widgets/file_rows.h"
#include "widgets/centred_column.h"
#include "widgets/file_choice.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_button.h"
#include "widgets/icon_tile.h"
#include "widgets/ink_label.h"
#include "widgets/navigator.h"
#include "widgets/page_frame.h"
#include "widgets/scroll_column.h"
#include "widgets/side_sheet.h"
#include "widgets/snack.h"
#include "widgets/soft_badge.h"
#include "widgets/wrap_label.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>


namespace {

// Used by the action table and by the method that sends the file. The file steps pass their
// confirmation themselves; run() does not hand them the table's text.
const QString kPdfSent = QStringLiteral("PDF ichki tekshiruvga yuborildi — admin ko'rib chiqqach doktorga boradi");
const QString kPhotoTaken = QStringLiteral("Rasm qabul qilindi — ish jo'natish bo'limiga topshirildi");

// The one shared slot for the factory, empty until setProposalScreenFactory() fills it. Being
// local to the function, it is built on first use and does not depend on the start-up order of
// other statics.
ProposalPageFactory &proposalFactory()
{
    static ProposalPageFactory factory;
    return factory;
}

// Returns the card and passes its layout out through column, so the caller adds rows there while
// parenting them to the card.
QFrame *newCard(QWidget *parent, QVBoxLayout **column)
{
    auto *card = new QFrame(parent);
    card->setProperty("card", true);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(10);
    *column = layout;
    return card;
}

InkLabel *cardHeading(const QString &text, QWidget *parent)
{
    return new InkLabel(text, themeFont(TypeScale::heading), ink(&Palette::titleInk), parent);
}

} // namespace

const QString kTelegramNote = QStringLiteral(
    "Bu ish sizda. Yakunlash (Tugatdim) va taklif/PDF bosqichlari hozircha Telegram botda bajariladi.");

// One entry per workflow step: the server's flag, the button's label, the kind, the request, the
// confirmation and whether the step finishes a job. The order here is the order of the buttons on
// the page. The request is null for kinds that open a page or a file chooser, so only the Request
// kind may call it. A new kind also needs a branch in run().
const QList<OrderAction> &orderActions()
{
    using K = OrderAction::Kind;
    static const QList<OrderAction> actions{
        {QStringLiteral("can_take_design"), QStringLiteral("Loyihalashni qabul qilish"), K::Request, &OrdersApi::takeDesign,
         QStringLiteral("Loyihalash ishi sizga biriktirildi")},
        {QStringLiteral("can_take_print"), QStringLiteral("Pechatni qabul qilish"), K::Request, &OrdersApi::takePrint,
         QStringLiteral("Pechat ishi sizga biriktirildi")},
        {QStringLiteral("can_start_design"), QStringLiteral("Loyihalashni boshladim"), K::Request, &OrdersApi::startDesign,
         QStringLiteral("Loyihalash boshlandi — vaqt hisobi ketdi")},
        {QStringLiteral("can_start_print"), QStringLiteral("Pechatni boshladim"), K::Request, &OrdersApi::startPrint,
         QStringLiteral("Pechat boshlandi — vaqt hisobi ketdi")},
        {QStringLiteral("can_finish_design"), QStringLiteral("Tugatdim (loyihalash)"), K::Request, &OrdersApi::designFinish,
         QStringLiteral("Loyihalash yakunlandi — endi taklif/PDF bosqichi"), true},
        {QStringLiteral("can_add_proposals"), QStringLiteral("Doktorga taklif kiritish"), K::Proposals, nullptr, QString()},
        {QStringLiteral("can_send_pdf"), QStringLiteral("Loyiha PDF yuborish"), K::DesignPdf, nullptr, kPdfSent},
        {QStringLiteral("can_finish_print"), QStringLiteral("Tugatdim (pechat)"), K::Request, &OrdersApi::printFinish,
         QStringLiteral("Pechat tugatildi — endi ish rasmini yuboring"), true},
        {QStringLiteral("can_send_print_photo"), QStringLiteral("Pechat rasmini yuborish"), K::PrintPhoto, nullptr,
         kPhotoTaken},
    };
    return actions;
}

// The table sets the order, not the server: with can_send_pdf and can_add_proposals both set, the
// proposals button comes first. A flag the table does not know has no effect here.
QList<OrderAction> allowedActions(const OrderFlags &actions)
{
    QList<OrderAction> allowed;
    for (const OrderAction &action : orderActions()) {
        if (actions.has(action.flag))
            allowed.append(action);
    }
    return allowed;
}

// For a worker who holds the job but has no step to take here. "mine_design" alone gives true;
// together with "can_finish_design" it gives false, because a button is shown instead.
bool showsTelegramNote(const OrderFlags &actions)
{
    return allowedActions(actions).isEmpty()
        && (actions.has(QStringLiteral("mine_design")) || actions.has(QStringLiteral("mine_print")));
}

// No price gives an empty text, which makes orderInfoRows() drop the line. A price of 0 is a value
// and is still formatted.
QString orderPriceText(const std::optional<double> &price)
{
    return price ? Money::m(*price, MoneyForm::Plain) : QString();
}

// The order of the lines is fixed, and lines with an empty value are left out, so the card shows
// no bare labels.
QList<QPair<QString, QString>> orderInfoRows(const OrderInfo &order)
{
    const QList<QPair<QString, QString>> all{
        {QStringLiteral("Xizmat"), order.service},
        {QStringLiteral("Narx"), orderPriceText(order.price)},
        {QStringLiteral("Implant tizimi"), order.implantSystem},
        {QStringLiteral("Kit"), order.surgicalKit},
        {QStringLiteral("Operatsiya"), order.operation},
        {QStringLiteral("Izoh"), order.note},
    };
    QList<QPair<QString, QString>> shown;
    for (const auto &line : all) {
        if (!line.second.isEmpty())
            shown.append(line);
    }
    return shown;
}

QString orderFileSubtitle(const OrderFile &file)
{
    // All three values go into one arg() call, which replaces the markers in a single pass: a
    // percent sign inside a value is not taken for a marker.
    return QStringLiteral("%1 · %2 · %3").arg(fmtBytes(file.size), file.kind, file.uploadedRole);
}

// A file without a name is listed under its kind, so the line has a title as long as one of the
// two is set.
QString telegramFileTitle(const TelegramFile &file)
{
    return file.fileName.isEmpty() ? file.kind : file.fileName;
}

// Only "worker" marks the upload as a result; every other role, an empty one included, attaches it
// as a doctor's file.
QString attachKindFor(const QString &role)
{
    return role == QLatin1String("worker") ? QStringLiteral("natija") : QStringLiteral("doktor_fayl");
}

// An empty result means there is nothing to announce. Zero and negative amounts both count as no
// wage.
QString printWageMessage(const PrintPhotoAnswer &answer)
{
    if (!(answer.wage > 0))
        return {};
    return QStringLiteral("Pechat haqi %1 balansingizga qo'shildi").arg(Money::m(answer.wage, MoneyForm::Plain));
}

// Takes effect for pages opened afterwards. Passing an empty factory brings back the built-in
// ProposalScreen.
void setProposalScreenFactory(ProposalPageFactory factory)
{
    proposalFactory() = std::move(factory);
}

// --- The page --------------------------------------------------------------------------

OrderScreen::OrderScreen(int orderId, QWidget *parent)
    : QWidget(parent), orderId_(orderId),
      // A 401 is a message like any other here: the page does not sign out.
      load_(this, nullptr, LoadPolicy{.signOutOn401 = false, .clearErrorOnStart = true}),
      action_(this, [this] { return load(); }, [this](bool busy) { setActing(busy); }, false)
{
    frame_ = new PageFrame(QStringLiteral("Buyurtma"), this);
    auto *body = new QVBoxLayout(frame_->body());
    body->setContentsMargins(0, 0, 0, 0);
    body_ = new PageBody(frame_->body());
    // A failed load offers no retry here (the user closes the page); kept answers do.
    body_->setKeptRetry([this] { load(); });
    body->addWidget(body_);
    // load_ is constructed in the initialiser list, before body_ exists, so it starts with a null
    // body and is given the real one here. This must come before the first load().
    load_.setBody(body_);

    auto *contentView = new QWidget;
    QWidget *content = newScrollColumn(contentView, 860, QMargins(16, 16, 16, 28));
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    // The stretch takes up the spare height below, which keeps the cards at the top. redraw()
    // counts on it and inserts the cards at position 0, above it.
    column_->addStretch(1);
    body_->setContent(contentView);
    // No uploads while the page shows what was kept from an earlier visit.
    connect(KeptMark::of(this), &KeptMark::changed, this, [this] { showTransfers(); });
    // A file dropped on the page is attached as the upload button does.
    installFileDrop(this, [this](const QStringList &paths) { uploadPath(paths.first()); },
                    {false, [this] { return uploadButton_ && uploadButton_->isEnabled(); }});

    // Started last, once the body, the column and the drop handling are in place for the answer.
    load();
}

// Before the first answer, and for an order without a number, the general word for an order stands
// in.
QString OrderScreen::title() const
{
    const QString number = detail_ ? detail_->order.orderNo : QString();
    return number.isEmpty() ? QStringLiteral("Buyurtma") : number;
}

Task<void> OrderScreen::load()
{
    // The detail on screen stays until the answer comes; whoever waits on a load
    // waits for the newest answer, so nothing acts on a detail about to be replaced.
    return load_.start(OrdersApi::orderDetail(orderId_), [this](const QJsonObject &detail) {
        detail_ = decodeOrderDetail(detail);
        redraw();
    });
}

// Replaces every card, even if little has changed. That is why no lasting state may be kept in the
// card widgets.
void OrderScreen::redraw()
{
    frame_->setTitle(title());
    if (!detail_)
        return;
    // Hidden at once because the deletion happens later; otherwise the old and the new cards would
    // be on screen together for a moment.
    if (cards_) {
        cards_->hide();
        cards_->deleteLater(); // a button of the old cards may be the one being pressed
    }
    // Both collections point into the old cards, so they are emptied before the new cards add
    // their own buttons and rows.
    actionButtons_.clear();
    fileRows_.clear();
    // Assigned before the cards are built, since orderCard(), actionsCard() and filesCard() use
    // cards_ as their parent.
    cards_ = new QWidget(column_->parentWidget());
    auto *cards = new QVBoxLayout(cards_);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(14);
    cards->addWidget(orderCard(detail_->order));
    // There are two ways to have no actions card: the answer carries no flags at all, or
    // actionsCard() finds nothing to show and returns null.
    if (detail_->actions) {
        if (QWidget *card = actionsCard(*detail_->actions))
            cards->addWidget(card);
    }
    cards->addWidget(filesCard(detail_->files, detail_->telegramFiles));
    column_->insertWidget(0, cards_);
    // The new buttons and meters know nothing of a running transfer. This gives them its state, so
    // a redraw in the middle of a download does not lose the progress shown.
    showTransfers();
}

QWidget *OrderScreen::orderCard(const OrderInfo &order)
{
    QVBoxLayout *column = nullptr;
    QFrame *card = newCard(cards_, &column);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    const QString heading = order.orderNo + QStringLiteral(" — ") + order.patient;
    header->addWidget(new InkLabel(heading, themeFont(TypeScale::title), ink(&Palette::titleInk), card), 1);
    // An order without a status gets no badge, so no empty pill is drawn.
    if (!order.status.isEmpty())
        header->addWidget(new StatusBadge(order.status, TypeScale::badgeLarge, card), 0, Qt::AlignVCenter);
    column->addLayout(header);
    auto *divider = new QFrame(card);
    divider->setProperty("divider", true);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    for (const auto &[label, value] : orderInfoRows(order))
        column->addWidget(infoRow(label, value, card));
    return card;
}

QWidget *OrderScreen::infoRow(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    auto *name = new InkLabel(label, themeFont(TypeScale::label), ink(&Palette::muted), row);
    // The same width in each row lines the values up as a column. The label sits at the top so
    // that it stays beside the first line of a value that wraps.
    name->setFixedWidth(150);
    line->addWidget(name, 0, Qt::AlignTop);
    auto *text = new WrapLabel(value, row);
    text->setFont(themeFont(TypeScale::bodySemi));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(text, 1);
    return row;
}

// Has three outcomes: null when there is neither an action nor a note to show, a card with only
// the Telegram note, or a card with one button per allowed action. The caller has to check for
// null.
QWidget *OrderScreen::actionsCard(const OrderFlags &actions)
{
    const QList<OrderAction> allowed = allowedActions(actions);
    if (allowed.isEmpty() && !showsTelegramNote(actions))
        return nullptr;
    QVBoxLayout *column = nullptr;
    QFrame *card = newCard(cards_, &column);
    column->addWidget(cardHeading(QStringLiteral("Amallar"), card));
    if (allowed.isEmpty()) {
        auto *note = new WrapLabel(kTelegramNote, card);
        note->setProperty("role", "muted");
        column->addWidget(note);
        return card;
    }
    auto *buttons = new QWidget(card);
    auto *flow = new FlowLayout(buttons, 10);
    for (const OrderAction &action : allowed) {
        auto *button = new QPushButton(action.label, buttons);
        // Steps that finish a job get the success look, which sets them apart from those that take
        // or start one.
        if (action.finishes)
            button->setProperty("variant", "success");
        button->setCursor(Qt::PointingHandCursor);
        // A redraw can happen while a step is still running; without this the new buttons could be
        // pressed although the old ones were disabled.
        button->setEnabled(!acting_);
        // The action is copied into the handler because the list it comes from ends with this
        // method.
        connect(button, &QPushButton::clicked, this, [this, action] { run(action); });
        flow->addWidget(button);
        actionButtons_.append(button);
    }
    column->addWidget(buttons);
    return card;
}

// Builds the upload button and its meter anew and stores them in members, where showTransfers()
// finds them. Whether the button is enabled and the meter visible is not settled here, so
// showTransfers() has to follow, as it does in redraw().
QWidget *OrderScreen::filesCard(const QList<OrderFile> &files, const QList<TelegramFile> &tgFiles)
{
    QVBoxLayout *column = nullptr;
    QFrame *card = newCard(cards_, &column);
    auto *header = new QHBoxLayout;
    header->addWidget(cardHeading(QStringLiteral("Fayllar"), card), 1);
    uploadButton_ = new QPushButton(QStringLiteral("Fayl yuklash"), card);
    uploadButton_->setProperty("variant", "outlined");
    uploadButton_->setIcon(themeIcon(Icon::Upload, &Palette::titleInk, 18));
    uploadButton_->setCursor(Qt::PointingHandCursor);
    connect(uploadButton_, &QPushButton::clicked, this, &OrderScreen::pickAndUpload);
    header->addWidget(uploadButton_);
    column->addLayout(header);

    uploadProgress_ = new TransferMeter(TypeScale::small, TransferMeter::TextFlow::OneLine, card);
    column->addWidget(uploadProgress_);

    if (files.isEmpty() && tgFiles.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("Hozircha fayl yo'q"), card);
        none->setProperty("role", "muted");
        column->addWidget(none);
    }
    for (const OrderFile &file : files)
        column->addWidget(fileRow(file, card));
    // Files sent through Telegram are listed for information only: their lines get no download or
    // view button.
    for (const TelegramFile &file : tgFiles) {
        column->addWidget(
            new FileLine(Icon::Send, telegramFileTitle(file), QStringLiteral("Telegram orqali yuborilgan · ") + file.kind, card));
    }
    return card;
}

QWidget *OrderScreen::fileRow(const OrderFile &file, QWidget *parent)
{
    auto *row = new FileLine(Icon::InsertDriveFile, file.name, orderFileSubtitle(file), parent);

    // Transfers are tracked by this id and not by the widgets, which a redraw replaces.
    const QString id = file.id;
    FileRow parts;
    auto *button = new IconButton(Icon::Download, ink(&Palette::iconInk), 22, QStringLiteral("Yuklab olish"), row);
    button->setEnabled(!id.isEmpty()); // nothing to ask the server for
    connect(button, &QToolButton::clicked, this, [this, file] { download(file); });
    // A PDF is recognised by its kind or its name, a 3D model by its name alone. Other files can
    // only be downloaded, and parts.view stays null for them.
    if (isPdfFile(file.kind, file.name) || isMeshFileName(file.name)) {
        // A design, scan or model is looked at here, without a program of its own.
        auto *view = new IconButton(Icon::Visibility, ink(&Palette::iconInk), 22, QStringLiteral("Ko'rish"), row);
        view->setAccessibleName(QStringLiteral("Ko'rish: %1").arg(file.name));
        view->setEnabled(!id.isEmpty());
        connect(view, &QToolButton::clicked, this, [this, file] { download(file, true); });
        row->addTrailing(view);
        parts.view = view;
    }
    row->addTrailing(button);
    parts.button = button;

    parts.progress = new TransferMeter(TypeScale::micro, TransferMeter::TextFlow::OneLine, row);
    parts.progress->bar()->setFixedWidth(120);
    row->addTrailing(parts.progress);
    // A row without an id cannot be downloaded and is not tracked. showTransfers() never reaches
    // its meter, so the meter is hidden here.
    if (!id.isEmpty())
        fileRows_.insert(id, parts);
    else
        parts.progress->hide();
    return row;
}

// --- Transfers and acting ----------------------------------------------------------------

void OrderScreen::showTransfers()
{
    // Uploading needs both conditions: no upload under way, and the page not showing kept data.
    // The drop handler asks this same button whether it is enabled, so dropped files follow the
    // same rule.
    if (uploadButton_)
        uploadButton_->setEnabled(!upload_.busy && !KeptMark::of(this)->on());
    if (uploadProgress_) {
        uploadProgress_->setVisible(upload_.busy);
        uploadProgress_->setProgress(upload_.progress);
        uploadProgress_->setText(upload_.label);
    }
    // Each file has a state of its own, so several downloads can run side by side. While one runs,
    // its buttons give way to the meter; when it ends they come back.
    for (auto it = fileRows_.cbegin(); it != fileRows_.cend(); ++it) {
        const TransferState state = downloadState(it.key());
        const FileRow &parts = *it;
        if (!parts.button || !parts.progress)
            continue;
        parts.button->setVisible(!state.busy);
        // Files that cannot be viewed here have no such button.
        if (parts.view)
            parts.view->setVisible(!state.busy);
        parts.progress->setVisible(state.busy);
        parts.progress->setProgress(state.progress);
        parts.progress->setText(state.label);
    }
}

// Remembers the state as well as applying it, because actionsCard() reads acting_ when it makes
// new buttons. It is called by action_ around a request and by sendChosenFile() while a file is
// read.
void OrderScreen::setActing(bool acting)
{
    acting_ = acting;
    for (const QPointer<QPushButton> &button : std::as_const(actionButtons_)) {
        if (button)
            button->setEnabled(!acting);
    }
}

// --- Workflow actions ------------------------------------------------------------------

void OrderScreen::run(const OrderAction &action)
{
    switch (action.kind) {
    case OrderAction::Kind::Request:
        // Only the request pointer is copied out of the action. The order id is read when the
        // request is made.
        doAction([this, request = action.request] { return request(orderId_); }, action.confirmation);
        break;
    case OrderAction::Kind::Proposals:
        openProposals();
        break;
    case OrderAction::Kind::DesignPdf:
        pickAndSendPdf();
        break;
    case OrderAction::Kind::PrintPhoto:
        pickAndSendPrintPhoto();
        break;
    }
}

// Every workflow request goes through here and so through action_, which was given load() and
// setActing() in the constructor. The optional last argument sees the server's answer, for steps
// that have more to say than the fixed confirmation.
void OrderScreen::doAction(std::function<Task<QJsonObject>()> request, const QString &confirmation,
                           std::function<void(const QJsonObject &)> before)
{
    action_.run({.request = std::move(request), .success = confirmation, .onSuccess = std::move(before)});
}

void OrderScreen::openProposals()
{
    Navigator *nav = Navigator::of(this);
    // Without a navigator around the page there is nowhere to open another one, so the press does
    // nothing.
    if (!nav)
        return;
    const ProposalPageFactory &factory = proposalFactory();
    // The factory stands in for the built-in page if one has been set; both are given only the
    // order id.
    QWidget *page = factory ? factory(orderId_) : new ProposalScreen(orderId_);
    nav->push(page).then(
        this,
        [this](const QVariant &answer) {
            // The type is checked first because QVariant also turns numbers and many strings into
            // true. Only a real bool of true reloads the order; a page closed without an answer
            // leaves it as it is.
            if (answer.typeId() == QMetaType::Bool && answer.toBool())
                load();
        },
        [](const Failure &) {});
}

// Reads the whole file into memory and passes the bytes to send. After a successful read the
// buttons are still disabled, so send has to start an action through doAction(), whose end enables
// them again.
void OrderScreen::sendChosenFile(const QString &path, std::function<void(const QByteArray &)> send)
{
    // The workflow buttons stay disabled while the file is read, so that a second
    // press cannot send it twice.
    setActing(true);
    readWholeFile(path).then(
        this, [send](const QByteArray &bytes) { send(bytes); },
        [this](const Failure &failure) {
            // A file that cannot be read is not sent.
            snack(this, failureText(failure, std::nullopt));
            setActing(false);
        });
}

void OrderScreen::pickAndSendPdf()
{
    pickOpenFile(this, QStringLiteral("Loyiha PDF"), QStringLiteral("PDF (*.pdf)"), FilePurpose::Pdfs).then(this, [this](const QString &path) {
        // An empty path means the chooser was closed without a choice.
        if (path.isEmpty())
            return;
        // Only the file's own name goes with the request, not the folders it lies in.
        const QString name = QFileInfo(path).fileName();
        // The bytes and the name are held by copy, because the request is built after this
        // callback's arguments are gone.
        sendChosenFile(path, [this, name](const QByteArray &pdf) {
            doAction([this, pdf, name] { return OrdersApi::designPdf(orderId_, pdf, name); }, kPdfSent);
        });
    }, [](const Failure &) {});
}

void OrderScreen::pickAndSendPrintPhoto()
{
    const QString pictures = QStringLiteral("Rasmlar (*.jpg *.jpeg *.png *.heic *.heif *.webp *.bmp *.gif)");
    pickOpenFile(this, QStringLiteral("Pechat rasmi"), pictures, FilePurpose::Photos).then(this, [this](const QString &path) {
        if (path.isEmpty())
            return;
        sendChosenFile(path, [this](const QByteArray &image) {
            // The wage, when there is one, comes before the confirmation.
            doAction([this, image] { return OrdersApi::printPhoto(orderId_, image); }, kPhotoTaken,
                     [this](const QJsonObject &answer) {
                         // The message is empty when the answer holds no wage, and then only the
                         // confirmation is shown.
                         const QString wage = printWageMessage(decodePrintPhotoAnswer(answer));
                         if (!wage.isEmpty())
                             snack(this, wage);
                     });
        });
    }, [](const Failure &) {});
}

void OrderScreen::pickAndUpload()
{
    pickOpenFile(this, QStringLiteral("Fayl yuklash"), QString(), FilePurpose::Scans)
        .then(this, [this](const QString &path) { uploadPath(path); }, [](const Failure &) {});
}

// Shared by the upload button and by files dropped on the page. An empty path, from a closed
// chooser, is ignored, and so is a file that arrives while another is being uploaded: it is not
// queued.
void OrderScreen::uploadPath(const QString &path)
{
    if (path.isEmpty() || upload_.busy)
        return;
    // Marked as busy before the transfer starts, so a second call is already refused by the check
    // above.
    upload_.uploadStarted();
    showTransfers();
    Api::I()
        .uploadFile(
            path, attachKindFor(Api::I().role()), this,
            [this](qint64 sent, qint64 total) {
                upload_.onUploadProgress(sent, total);
                showTransfers();
            },
            [this](const QString &status) {
                upload_.onUploadStatus(status);
                showTransfers();
            },
            orderId_)
        .then(
            this,
            [this](const QString &) {
                // The state is cleared before the reload, so the cards drawn from the new answer
                // come up with the upload button enabled.
                upload_.finished();
                showTransfers();
                snack(this, QStringLiteral("Fayl yuklandi va buyurtmaga biriktirildi"));
                load(); // the new file shows in the list
            },
            [this](const Failure &failure) {
                // Ends the busy state on failure too; otherwise the button would stay disabled and
                // no further upload could start on this page.
                upload_.finished();
                showTransfers();
                snack(this, QStringLiteral("Yuklash xatosi: ") + failureText(failure, failure.toString()));
            });
}

// Fetches the file and, if view is set, opens it as well. Pressing view therefore downloads first
// and also reports where the file was stored.
void OrderScreen::download(const OrderFile &file, bool view)
{
    const QString id = file.id;
    // A second press for the same file is ignored while its download runs; other files are not
    // held up.
    if (id.isEmpty() || downloadState(id).busy)
        return;
    // The copy gets a fallback name because the download needs something to call the file.
    QString name = file.name;
    if (name.isEmpty())
        name = QStringLiteral("fayl");
    downloads_[id].downloadStarted();
    showTransfers();
    // Shared by success and failure. The entry is looked up by id each time instead of being held
    // by reference, as other downloads may add entries in the meantime.
    auto ended = [this, id] {
        downloads_[id].finished();
        showTransfers();
    };
    Api::I()
        .downloadFile(id, name, this,
                      [this, id](qint64 received, qint64 total) {
                          downloads_[id].onDownloadProgress(received, total);
                          showTransfers();
                      },
                      file.facts)
        .then(
            this,
            [this, ended, view, name](const DownloadResult &result) {
                // The row is put back in order before a viewer opens over the page.
                ended();
                // The view button exists only for 3D models and PDFs, so what is not a model by
                // name goes to the PDF page. A result that is not a file opens nothing.
                if (result.isFile() && view && isMeshFileName(name))
                    openMeshPage(this, name, result.file);
                else if (result.isFile() && view)
                    openDetail(this, new PdfPage(name, result.file), 900).then(this, [](const QVariant &) {}, [](const Failure &) {});
                // A result without a file means the server delivered it another way. Its own note
                // is shown if it has one, otherwise the standard line about the Telegram bot.
                if (result.isFile())
                    snack(this, QStringLiteral("Yuklab olindi: ") + result.file);
                else
                    snack(this, result.note.isEmpty() ? QStringLiteral("Fayl Telegram botingizga yuborildi") : result.note);
            },
            [this, ended](const Failure &failure) {
                ended();
                snack(this, QStringLiteral("Xato: ") + failureText(failure, failure.toString()));
            });
}
