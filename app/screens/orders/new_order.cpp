/*
 * Takes an order from the doctor's input to a created order on the server. The plain functions at
 * the top check a NewOrderForm and turn it into request fields; the screen below fills such a form
 * from its widgets. Sending takes one snapshot and carries it through submit(), uploadFrom() once
 * per file, and createOrder(), with the list of upload ids growing on the way. submitting_ is the
 * shared lock: upload callbacks reach files_ and fileRows_ by index, so neither list may change
 * while it is set. A journal draft follows the send and is dropped when the order is made or an
 * error ends the attempt.
 */
#include "screens/orders/new_order.h"

#include "api.h"
#include "mesh/mesh_file.h"
#include "screens/orders/mesh_page.h"
#include "screens/orders/order_draft.h"
#include "screens/orders/orders_api.h"
#include "icons.h"
#include "core/json_text.h"
#include "screens/shell/auth_guard.h"
#include "theme.h"
#include "transfer/transfer.h"
#include "widgets/date_time_pickers.h"
#include "widgets/file_drop.h"
#include "widgets/file_rows.h"
#include "widgets/confirm_dialog.h"
#include "widgets/file_choice.h"
#include "widgets/form_parts.h"
#include "widgets/icon_button.h"
#include "widgets/ink_label.h"
#include "widgets/money.h"
#include "widgets/navigator.h"
#include "widgets/page_frame.h"
#include "widgets/scroll_column.h"
#include "widgets/segmented.h"
#include "kit/close_with_message.h"
#include "kit/page_load.h"
#include "widgets/snack.h"
#include "widgets/text_field.h"
#include "widgets/wrap_label.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Must stay equal to the default status of PickedFile in the header: refreshFile() hides the
// status label by comparing with this text.
const QString kWaiting = QStringLiteral("kutilmoqda");
const QString kUploading = QStringLiteral("yuklanmoqda");
const QString kReady = QStringLiteral("tayyor");
const QString kSend = QStringLiteral("Buyurtma yuborish");
const QString kSending = QStringLiteral("Yuborilmoqda...");
const QString kDateLabel = QStringLiteral("Operatsiya sanasi");
const QString kTimeLabel = QStringLiteral("Vaqti");
constexpr int kDateRangeDays = 60;
constexpr int kSpinnerSize = 18;

// Takes the values kindOf() returns. "other", and any value added there later, gets the plain file
// icon.
Icon iconForKind(const QString &kind)
{
    if (kind == QLatin1String("dicom"))
        return Icon::Archive;
    if (kind == QLatin1String("stl"))
        return Icon::ViewInAr;
    return Icon::InsertDriveFile;
}

// An index of -1 means nothing is chosen and gives no value, which differs from an item whose text
// is empty. With byData the item's hidden value is returned: a print service is listed with its
// price, but the request needs the bare name.
std::optional<QString> chosen(const QComboBox *combo, bool byData = false)
{
    if (combo->currentIndex() < 0)
        return std::nullopt;
    return byData ? combo->currentData().toString() : combo->currentText();
}

// The send button's icon while sending: a turning arc in place of the send arrow.
QIcon spinnerIcon(int angle)
{
    // The picture has twice the logical size for sharp edges on dense screens: 36 by 36 pixels
    // with a ratio of 2, so the coordinates below still run from 0 to 18.
    QPixmap pixmap(kSpinnerSize * 2, kSpinnerSize * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor arc = onFilled();
    arc.setAlpha(220);
    QPen pen(arc, 2.2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The minus sign therefore
    // makes a growing angle turn clockwise, and 270 * 16 draws three quarters of a circle. The
    // inset of 2 leaves room for half the pen's width, 1.1, which would otherwise be cut off at
    // the edge.
    painter.drawArc(QRectF(2, 2, kSpinnerSize - 4, kSpinnerSize - 4), -angle * 16, 270 * 16);
    // Painting ends before the pixmap is copied into the icon; a pixmap should not be copied while
    // a painter is active on it.
    painter.end();
    QIcon icon;
    // The button is disabled while sending; the arc looks the same either way.
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

} // namespace

// --- Pure rules ----------------------------------------------------------------------

QString kindOf(const QString &fileName)
{
    // Only the end of the name counts, so "Jaw.stl.zip" is "dicom", not "stl". The name is lowered
    // once here because the comparisons below are case-sensitive.
    const QString name = fileName.toLower();
    auto endsWithAny = [&name](std::initializer_list<const char *> endings) {
        for (const char *ending : endings) {
            if (name.endsWith(QLatin1String(ending)))
                return true;
        }
        return false;
    };
    if (endsWithAny({".zip", ".rar"}))
        return QStringLiteral("dicom");
    if (endsWithAny({".stl", ".ply", ".obj"}))
        return QStringLiteral("stl");
    return QStringLiteral("other");
}

std::optional<QString> operationDt(const std::optional<QDate> &date, const std::optional<QTime> &time)
{
    // An invalid date counts as no date, and newOrderBody() then leaves the field out altogether.
    // A time without a date is dropped in the same way.
    if (!date || !date->isValid())
        return std::nullopt;
    const QTime at = time && time->isValid() ? *time : QTime(9, 0);
    // The padding keeps the width fixed: 5 March 2026 at 9:05 gives "2026-03-05 09:05". The
    // inserted values are digits only, so no later arg() can mistake them for a marker.
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(date->year(), 4, 10, QLatin1Char('0'))
        .arg(date->month(), 2, 10, QLatin1Char('0'))
        .arg(date->day(), 2, 10, QLatin1Char('0'))
        .arg(at.hour(), 2, 10, QLatin1Char('0'))
        .arg(at.minute(), 2, 10, QLatin1Char('0'));
}

QString dateButtonText(const std::optional<QDate> &date)
{
    if (!date || !date->isValid())
        return kDateLabel;
    return QStringLiteral("%1.%2.%3").arg(date->day()).arg(date->month()).arg(date->year());
}

// The file count is the one the server reports, not the length of the form's list. A full order
// "A-12" with 3 files reads "A-12 (3 fayl)" and names Loyihalash as the department it went to.
QString createdOrderMessage(const CreatedOrder &answer, bool printOnly)
{
    return QStringLiteral("Buyurtma yaratildi: %1 (%2 fayl). %3 bo\u02BBlimiga yuborildi.")
        .arg(answer.orderNo)
        .arg(answer.attachedFiles)
        .arg(printOnly ? QStringLiteral("Pechat") : QStringLiteral("Loyihalash"));
}

// The checks run in the order the user meets the fields, and only the first problem is returned. A
// full order needs nothing but the patient's name: files, implant system and kit may all be
// missing.
QString validateNewOrder(const NewOrderForm &form, qsizetype fileCount)
{
    // Trimmed as in newOrderBody(), so a name of spaces only is refused here and not sent as an
    // empty one.
    if (form.patientName.trimmed().isEmpty())
        return QStringLiteral("Bemor ismini kiriting");
    if (form.printOnly && fileCount == 0)
        return QStringLiteral("Faqat-pechat uchun tayyor STL fayl kerak");
    if (form.printOnly && !form.printService)
        return QStringLiteral("Pechat xizmatini tanlang");
    return {};
}

// Unset values are left out, not sent as empty strings. createOrder() derives the send key from
// the bytes of this body, so equal input has to give an equal body: nothing that varies between
// tries, such as the current time, belongs in here.
JsonBody newOrderBody(const NewOrderForm &form, const QStringList &uploadIds)
{
    JsonBody body;
    body.add(QStringLiteral("patient_name"), form.patientName.trimmed());
    // A drop-down keeps its choice when a mode switch hides it, and form() reads it all the same.
    // The mode is checked here so that a hidden choice does not slip into a print-only order.
    if (!form.printOnly && form.implantSystem)
        body.add(QStringLiteral("implant_system"), *form.implantSystem);
    if (!form.printOnly && form.surgicalKit)
        body.add(QStringLiteral("surgical_kit"), *form.surgicalKit);
    if (const auto dt = operationDt(form.date, form.time))
        body.add(QStringLiteral("operation_dt"), *dt);
    if (const QString note = form.note.trimmed(); !note.isEmpty())
        body.add(QStringLiteral("izoh"), note);
    // Present even without files, then as an empty array.
    body.add(QStringLiteral("upload_ids"), QJsonArray::fromStringList(uploadIds));
    if (form.printOnly) {
        body.add(QStringLiteral("print_only"), true);
        // validateNewOrder() has already refused a print-only form without a service; the empty
        // fallback matters only to a caller that skips that check.
        body.add(QStringLiteral("service_name"), form.printService.value_or(QString()));
    }
    return body;
}

// Keeps the order of the incoming list. The category is compared exactly, so another spelling or
// case is left out.
QList<ServiceRow> printServices(const QList<ServiceRow> &services)
{
    QList<ServiceRow> print;
    for (const ServiceRow &service : services) {
        if (service.category == QLatin1String("Pechat"))
            print.append(service);
    }
    return print;
}

QString printServiceText(const ServiceRow &service)
{
    return QStringLiteral("%1 — %2").arg(service.name, Money::m(service.price));
}

// --- The page ------------------------------------------------------------------------

NewOrderScreen::NewOrderScreen(QWidget *parent) : QWidget(parent), sender_(this), spin_(new QTimer(this))
{
    // The order in this constructor matters: widgets first, then connections, then the first
    // setMode() and refreshIcons(), which use the pointers assigned here.
    auto *frame = new PageFrame(QStringLiteral("Yangi buyurtma"), this);
    QWidget *content = newScrollColumn(frame->body(), 640, QMargins(16, 20, 16, 28));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Form card.
    QVBoxLayout *form = nullptr;
    // The helper returns the card and passes out its inner column; the column's parent widget is
    // then the right parent for the fields.
    column->addWidget(newFormCard(content, &form));
    QWidget *formCard = form->parentWidget();
    mode_ = new SegmentedChoice({QStringLiteral("To'liq"), QStringLiteral("Faqat pechat")}, 0, formCard);
    form->addWidget(mode_);
    modeHint_ = (new WrapLabel(QString(), formCard))->withRole("muted");
    modeHint_->setFont(themeFont(TypeScale::fieldLabel));
    form->addWidget(modeHint_);
    form->addSpacing(6);

    form->addWidget(newFieldLabel(QStringLiteral("Bemor ismi *"), formCard));
    patient_ = newTextField(QStringLiteral("Bemor ismi *"), Icon::Person, ::palette().iconInk, formCard);
    form->addWidget(patient_);

    // The fields of each mode sit in a container of their own, so setMode() swaps them with a
    // single call and their choices survive the switch.
    printBlock_ = new QWidget(formCard);
    auto *printColumn = new QVBoxLayout(printBlock_);
    printColumn->setContentsMargins(0, 4, 0, 0);
    printColumn->setSpacing(8);
    printColumn->addWidget(newFieldLabel(QStringLiteral("Pechat xizmati (narx)"), printBlock_));
    printService_ = newDropDown(QStringLiteral("Pechat xizmati (narx)"), printBlock_);
    printColumn->addWidget(printService_);
    form->addWidget(printBlock_);

    fullBlock_ = new QWidget(formCard);
    auto *fullColumn = new QVBoxLayout(fullBlock_);
    fullColumn->setContentsMargins(0, 4, 0, 0);
    fullColumn->setSpacing(8);
    fullColumn->addWidget(newFieldLabel(QStringLiteral("Implant tizimi"), fullBlock_));
    implant_ = newDropDown(QStringLiteral("Implant tizimi"), fullBlock_);
    fullColumn->addWidget(implant_);
    fullColumn->addWidget(newFieldLabel(QStringLiteral("Xirurgik kit"), fullBlock_));
    kit_ = newDropDown(QStringLiteral("Xirurgik kit"), fullBlock_);
    fullColumn->addWidget(kit_);
    form->addWidget(fullBlock_);

    form->addSpacing(4);
    auto *when = new QHBoxLayout;
    when->setSpacing(10);
    dateButton_ = new QPushButton(kDateLabel, formCard);
    // The accessible name stays on the field's label, because the visible text is replaced by the
    // chosen date and would no longer say what the button is for.
    dateButton_->setAccessibleName(kDateLabel);
    timeButton_ = new QPushButton(kTimeLabel, formCard);
    timeButton_->setAccessibleName(kTimeLabel);
    for (QPushButton *b : {dateButton_, timeButton_}) {
        b->setProperty("variant", "outlined");
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(44);
        when->addWidget(b, 1);
    }
    form->addLayout(when);

    form->addSpacing(4);
    form->addWidget(newFieldLabel(QStringLiteral("Izoh"), formCard));
    note_ = new QPlainTextEdit(formCard);
    note_->setAccessibleName(QStringLiteral("Izoh"));
    note_->setPlaceholderText(QStringLiteral("Izoh"));
    // Tab goes on to the next field instead of typing a tab character into the note.
    note_->setTabChangesFocus(true);
    // Two lines high.
    note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 2 + 26);
    form->addWidget(note_);

    // Files card.
    QVBoxLayout *files = nullptr;
    column->addWidget(newFormCard(content, &files));
    QWidget *filesCard = files->parentWidget();
    auto *heading = new QHBoxLayout;
    // Its colour is picked when drawn: it follows a switch of the theme.
    filesTitle_ = new InkLabel(QString(), themeFont(TypeScale::cardTitle), ink(&Palette::titleInk), filesCard);
    heading->addWidget(filesTitle_, 1);
    chooseButton_ = new QPushButton(QStringLiteral("Tanlash"), filesCard);
    chooseButton_->setProperty("variant", "outlined");
    chooseButton_->setCursor(Qt::PointingHandCursor);
    heading->addWidget(chooseButton_);
    files->addLayout(heading);
    // Starts empty; rebuildFiles() puts one block per chosen file into it.
    fileColumn_ = new QVBoxLayout;
    fileColumn_->setSpacing(6);
    files->addLayout(fileColumn_);

    error_ = newErrorLine(content);
    column->addWidget(error_);

    send_ = new QPushButton(kSend, content);
    send_->setMinimumHeight(50);
    send_->setIconSize(QSize(kSpinnerSize, kSpinnerSize));
    send_->setCursor(Qt::PointingHandCursor);
    column->addWidget(send_);
    column->addStretch(1);

    // With 24 degrees a tick, a full turn takes 15 ticks, that is 600 ms.
    spin_->setInterval(40);
    connect(spin_, &QTimer::timeout, this, [this] {
        spinAngle_ = (spinAngle_ + 24) % 360;
        send_->setIcon(spinnerIcon(spinAngle_));
    });
    // Index 1 is print only, following the order of the labels given to the switch above.
    connect(mode_, &SegmentedChoice::changed, this, [this](int index) { setMode(index == 1); });
    connect(dateButton_, &QPushButton::clicked, this, &NewOrderScreen::pickDate);
    connect(timeButton_, &QPushButton::clicked, this, &NewOrderScreen::pickTime);
    connect(chooseButton_, &QPushButton::clicked, this, &NewOrderScreen::pickFiles);
    connect(send_, &QPushButton::clicked, this, &NewOrderScreen::submit);
    connect(&themeModeNotifier(), &ThemeModeNotifier::changed, this, &NewOrderScreen::refreshIcons);

    setError({});
    // Also supplies the hint and the title of the files card, both created without text.
    setMode(false);
    refreshIcons();
    // Focus given to the page as a whole lands in the patient's name.
    setFocusProxy(patient_);
    // Files dropped on the form join its list as chosen ones do.
    sender_.setOnBusy([this](bool busy) { setSubmitting(busy); });
    installFileDrop(this, [this](const QStringList &paths) { addFiles(paths); }, {true, [this] { return !submitting_; }});
    // Comes last because the answers fill drop-downs that have to exist by then.
    loadCatalogs();
}

QString NewOrderScreen::errorText() const
{
    return errorOf(error_);
}

// Meant for a freshly opened form: the files are appended to those already listed, and a missing
// time leaves the time button's text as it is.
void NewOrderScreen::restore(const NewOrderForm &form, const QStringList &paths, const QString &message)
{
    setMode(form.printOnly);
    patient_->setText(form.patientName);
    note_->setPlainText(form.note);
    date_ = form.date;
    dateButton_->setText(dateButtonText(date_));
    time_ = form.time;
    if (time_)
        timeButton_->setText(timeButtonText(*time_));
    // The drop-downs fill when their lists come; the choices wait for them.
    restoring_ = form;
    // Handles lists that are already there. restoring_ is kept afterwards, since the catalogues
    // and the services arrive separately and each answer applies it again.
    applyRestoredChoices();
    QStringList present;
    for (const QString &path : paths) {
        // Files deleted or moved since the earlier send are left out silently, as are folders.
        if (QFileInfo(path).isFile())
            present << path;
    }
    addFiles(present);
    setError(message);
}

// May run before a list has arrived. The lookup then gives -1, which leaves the drop-down unchosen
// until a later call finds the value. If the catalogues come first, the implant system is set on
// that call and the print service only after loadServices(). A value the server no longer offers
// stays unchosen.
void NewOrderScreen::applyRestoredChoices()
{
    if (!restoring_)
        return;
    auto choose = [](QComboBox *combo, const std::optional<QString> &value, bool byData) {
        if (value)
            combo->setCurrentIndex(byData ? combo->findData(*value) : combo->findText(*value));
    };
    choose(implant_, restoring_->implantSystem, false);
    choose(kit_, restoring_->surgicalKit, false);
    // Looked up by the stored name, because the visible text holds the price, which may have
    // changed since the earlier send.
    choose(printService_, restoring_->printService, true);
}

// A raw snapshot: the texts are not trimmed and the choices of both modes are included. Trimming
// and filtering by mode are left to validateNewOrder() and newOrderBody().
NewOrderForm NewOrderScreen::form() const
{
    NewOrderForm form;
    form.printOnly = printOnly_;
    form.patientName = patient_->text();
    form.note = note_->toPlainText();
    form.implantSystem = chosen(implant_);
    form.surgicalKit = chosen(kit_);
    form.printService = chosen(printService_, true);
    form.date = date_;
    form.time = time_;
    return form;
}

void NewOrderScreen::loadCatalogs()
{
    // Both catalogues are optional helps: a failure leaves the drop-downs empty, unsaid.
    OrdersApi::catalogs().then(this, [this](const QJsonObject &answer) {
        const Catalogues catalogues = decodeCatalogues(answer);
        if (catalogues.bothLists) {
            implant_->addItems(catalogues.implantSystemNames);
            kit_->addItems(catalogues.surgicalKitNames);
            // Qt selects the first item when an empty drop-down is filled. Without this reset
            // form() would report a choice the user never made. It has to come before
            // applyRestoredChoices(), or it would wipe the restored values.
            implant_->setCurrentIndex(-1);
            kit_->setCurrentIndex(-1);
            applyRestoredChoices();
        }
        // The services are asked for after the catalogues have succeeded or failed, so a failure
        // of the first request does not cost the second list.
        loadServices();
    }, [this](const Failure &) { loadServices(); });
}

void NewOrderScreen::loadServices()
{
    OrdersApi::services().then(this, [this](const QJsonArray &services) {
        // The text shows name and price, while the item's data holds the name alone, which form()
        // and applyRestoredChoices() work with.
        for (const ServiceRow &service : printServices(decodeList(services, decodeServiceRow)))
            printService_->addItem(printServiceText(service), service.name);
        printService_->setCurrentIndex(-1);
        applyRestoredChoices();
    }, [](const Failure &) {});
}

// --- Files -------------------------------------------------------------------------------

void NewOrderScreen::pickFiles()
{
    // The chooser answers later, when a send may have started, so addFiles() checks the flag
    // again.
    if (submitting_)
        return;
    chooseFiles(this, {QStringLiteral("Fayllarni tanlang"), QString(), true, FilePurpose::Scans})
        .then(this, [this](const QStringList &paths) { addFiles(paths); }, [](const Failure &) {});
}

void NewOrderScreen::addFiles(const QStringList &paths)
{
    // The list is walked by position while sending; it holds still until then.
    if (submitting_ || paths.isEmpty())
        return;
    for (const QString &path : paths) {
        // The size is read now and serves only the line's text. A path chosen twice makes two
        // entries, each uploaded on its own.
        const QFileInfo info(path);
        PickedFile picked;
        picked.file = path;
        picked.name = info.fileName();
        picked.size = info.size();
        picked.kind = kindOf(picked.name);
        files_.append(picked);
    }
    rebuildFiles();
}

// The rebuild is needed even for a single removal: every remove button holds the index it was made
// with, and the entries after the removed one have moved up.
void NewOrderScreen::removeFile(int index)
{
    if (submitting_ || index < 0 || index >= files_.size())
        return;
    files_.removeAt(index);
    rebuildFiles();
}

void NewOrderScreen::rebuildFiles()
{
    // The old blocks are hidden at once but deleted later, because this may run inside the click
    // of a remove button that sits in one of them.
    for (const FileRow &row : std::as_const(fileRows_)) {
        row.block->hide();
        row.block->deleteLater();
    }
    fileRows_.clear();
    QWidget *card = filesTitle_->parentWidget();
    for (int i = 0; i < files_.size(); ++i) {
        const PickedFile &picked = files_.at(i);
        FileRow row;
        row.block = new QWidget(card);
        auto *blockColumn = new QVBoxLayout(row.block);
        blockColumn->setContentsMargins(0, 0, 0, 4);
        blockColumn->setSpacing(0);
        auto *line = new FileLine(iconForKind(picked.kind),
                                  QStringLiteral("%1 (%2)").arg(picked.name, fmtBytes(picked.size)), QString(), row.block);
        if (isMeshFileName(picked.name)) {
            // The doctor looks at the scan before it goes.
            auto *view = new IconButton(Icon::Visibility, ink(&Palette::iconInk), 18, QStringLiteral("Ko'rish"), row.block);
            view->setAccessibleName(QStringLiteral("Ko'rish: %1").arg(picked.name));
            // Holds a copy of the entry, so it does not depend on the entry's place in the list,
            // unlike the remove button below.
            connect(view, &QToolButton::clicked, this, [this, picked] { openMeshPage(this, picked.name, picked.file); });
            line->addTrailing(view);
        }
        auto *remove = new IconButton(Icon::Close, ink(&Palette::muted), 18, QStringLiteral("Olib tashlash"), row.block);
        // The index stays right because each change of files_ goes through rebuildFiles(), which
        // makes new buttons.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeFile(i); });
        line->addTrailing(remove);
        row.remove = remove;
        blockColumn->addWidget(line);
        row.progress = new TransferMeter(TypeScale::fieldLabel, TransferMeter::TextFlow::Wrapped, row.block);
        row.progress->setAccessibleNames(QStringLiteral("%1 yuklanishi").arg(picked.name),
                                         QStringLiteral("%1 holati").arg(picked.name));
        blockColumn->addWidget(row.progress);
        fileColumn_->addWidget(row.block);
        fileRows_.append(row);
        // Only after the row is appended, since refreshFile() ignores an index beyond fileRows_.
        refreshFile(i);
    }
}

// Copies the state of one entry onto its widgets. files_ holds the truth, so a rebuilt row picks
// up its progress and status from there.
void NewOrderScreen::refreshFile(int index)
{
    if (index < 0 || index >= fileRows_.size() || index >= files_.size())
        return;
    const PickedFile &picked = files_.at(index);
    const FileRow &row = fileRows_.at(index);
    row.remove->setVisible(!submitting_);
    row.progress->setProgress(picked.progress);
    // The bar shows only in mid-transfer: 5 of 20 MB is 0.25 and visible, while 0 and 1 hide it
    // and leave the status text to speak.
    row.progress->bar()->setVisible(picked.progress > 0 && picked.progress < 1);
    row.progress->setText(picked.status);
    row.progress->label()->setVisible(picked.status != kWaiting);
}

// --- Sending -----------------------------------------------------------------------------

void NewOrderScreen::submit()
{
    if (submitting_)
        return;
    // What is validated is what is sent, even if a field changes while files upload.
    const NewOrderForm entered = form();
    // Checked before anything is locked or written to the journal, so a refused form stays open
    // for editing.
    if (const QString problem = validateNewOrder(entered, files_.size()); !problem.isEmpty()) {
        setError(problem);
        return;
    }
    // The lock comes before the first upload, which relies on fixed indexes, and keepDraft() comes
    // before uploadFrom(), which hands the draft's key to each upload.
    setSubmitting(true);
    setError({});
    keepDraft(entered);
    uploadFrom(0, entered, {});
}

// The draft's files are written in the order of files_, so one index means the same file in both.
// Each upload id starts empty and is filled in as its upload ends.
void NewOrderScreen::keepDraft(const NewOrderForm &entered)
{
    OrderDraft draft;
    draft.key = TransferJournal::newDraftKey();
    draft.owner = Api::I().transferOwner();
    draft.form = newOrderFormJson(entered);
    for (const PickedFile &picked : std::as_const(files_))
        draft.files.append({picked.file, picked.kind, {}});
    draft_ = draft.key;
    Api::I().transferJournal().put(draft);
}

// Reads the stored draft, changes the copy and writes it back. If the journal no longer has the
// draft, nothing happens and none is created.
void NewOrderScreen::updateDraft(const std::function<void(OrderDraft &)> &change)
{
    TransferJournal &journal = Api::I().transferJournal();
    if (std::optional<OrderDraft> draft = journal.draft(draft_)) {
        change(*draft);
        journal.put(*draft);
    }
}

// A second call does nothing, because the key is cleared at the end of the first.
void NewOrderScreen::dropDraft()
{
    // What the form shows is what the user acts on now; nothing is left to finish later.
    if (!draft_.isEmpty())
        Api::I().cancelUnfinished(draft_);
    draft_.clear();
}

// Uploads one file and calls itself for the next from the success callback, so two uploads never
// overlap. Two files run as index 0 with no ids, 1 with [a], 2 with [a, b], which creates the
// order; an empty list goes there directly. The form and the ids are taken by value because the
// callbacks outlive this call.
void NewOrderScreen::uploadFrom(int index, NewOrderForm entered, QStringList uploadIds)
{
    if (index >= files_.size()) {
        createOrder(entered, uploadIds);
        return;
    }
    PickedFile &picked = files_[index];
    picked.status = kUploading;
    picked.progress = 0;
    refreshFile(index);
    auto onProgress = [this, index](qint64 sent, qint64 total) {
        if (index >= files_.size())
            return;
        // A total of 0 would divide by zero, so it counts as no progress.
        files_[index].progress = total > 0 ? double(sent) / double(total) : 0.0;
        refreshFile(index);
    };
    auto onStatus = [this, index](const QString &text) {
        if (index >= files_.size())
            return;
        files_[index].status = text;
        refreshFile(index);
    };
    // No order exists yet, so nothing is given where the order page passes its order id. The
    // draft's key goes along instead.
    Api::I().uploadFile(picked.file, picked.kind, this, onProgress, onStatus, std::nullopt, draft_)
        .then(this, [this, index, entered, uploadIds](const QString &uploadId) mutable {
            // Noted in the journal before the next file starts, so the draft knows each finished
            // upload if the send is interrupted.
            updateDraft([index, uploadId](OrderDraft &draft) {
                if (index < draft.files.size())
                    draft.files[index].uploadId = uploadId;
            });
            files_[index].progress = 1;
            files_[index].status = kReady;
            refreshFile(index);
            uploadIds << uploadId;
            uploadFrom(index + 1, entered, uploadIds);
        }, [this](const Failure &failure) { fail(failure); });
}

// The last step of a send. The same bytes give the key and go to the sender, so the key kept in
// the draft belongs to exactly this content.
void NewOrderScreen::createOrder(const NewOrderForm &entered, const QStringList &uploadIds)
{
    const bool printOnly = entered.printOnly;
    const JsonBody body = newOrderBody(entered, uploadIds);
    const QByteArray content = body.toJson();
    // Kept before the request leaves, so that a restart sends with the same key.
    updateDraft([key = sender_.keyFor(content)](OrderDraft &draft) { draft.sendKey = key; });
    // None of these callbacks unlocks the form: that is done by the busy callback given to sender_
    // in the constructor.
    sender_.send({
        .content = content,
        .request = [body](const ActionKey &key) { return OrdersApi::createOrder(body, key); },
        .onSuccess = [this, printOnly](const QJsonObject &answer) {
            // The draft goes before the page closes, so a finished order is not left behind as an
            // unfinished send.
            dropDraft();
            closeWithMessage(this, createdOrderMessage(decodeCreatedOrder(answer), printOnly));
        },
        .showError = [this](const QString &error) {
            dropDraft();
            setError(error);
        },
        .offlineText = std::nullopt,
    });
}

// Ends a send whose upload failed. The next press of the button starts again at the first file
// with an empty id list, even if some lines already read as ready.
void NewOrderScreen::fail(const Failure &failure)
{
    setSubmitting(false);
    dropDraft();
    // A lost sign-in is dealt with by the guard, so no error text is added to the form.
    if (kickIfUnauthorized(this, failure))
        return;
    setError(failureText(failure, std::nullopt));
}

// --- Pickers -----------------------------------------------------------------------------

void NewOrderScreen::pickDate()
{
    // The choice runs from today to 60 days ahead and opens on the date chosen before, if there is
    // one. The leading :: below is needed because this method hides the free function of the same
    // name.
    const QDate today = QDate::currentDate();
    ::pickDate(this, kDateLabel, today, today.addDays(kDateRangeDays), date_.value_or(today), [this](QDate chosen) {
        date_ = chosen;
        dateButton_->setText(dateButtonText(date_));
    });
}

void NewOrderScreen::pickTime()
{
    ::pickTime(this, kTimeLabel, QTime(9, 0), [this](QTime chosen) {
        time_ = chosen;
        timeButton_->setText(timeButtonText(*time_));
    });
}

// --- Look ------------------------------------------------------------------------------

void NewOrderScreen::setMode(bool printOnly)
{
    printOnly_ = printOnly;
    // Set here as well, since restore() and the constructor change the mode without a press on the
    // switch.
    mode_->setSelected(printOnly ? 1 : 0);
    modeHint_->setText(printOnly
                           ? QStringLiteral("Tayyor STL loyihangizni yuklang — to'g'ridan pechatga ketadi (loyihalashsiz).")
                           : QStringLiteral("Loyihalash + pechat: biz loyihalab, so'ng chop etamiz."));
    printBlock_->setVisible(printOnly);
    fullBlock_->setVisible(!printOnly);
    filesTitle_->setText(printOnly ? QStringLiteral("Tayyor STL fayl(lar) *") : QStringLiteral("Fayllar (DICOM zip, STL)"));
}

void NewOrderScreen::setSubmitting(bool submitting)
{
    // Set before the rows are refreshed at the end, because refreshFile() reads it to show or hide
    // the remove buttons. The text fields stay editable; submit() works on its own snapshot.
    submitting_ = submitting;
    chooseButton_->setEnabled(!submitting);
    send_->setEnabled(!submitting);
    send_->setText(submitting ? kSending : kSend);
    if (submitting) {
        spin_->start();
        // Drawn at once, or the send arrow would stay until the timer's first tick.
        send_->setIcon(spinnerIcon(spinAngle_));
    } else {
        spin_->stop();
        send_->setIcon(makeIcon(Icon::Send, onFilled(), kSpinnerSize));
    }
    for (int i = 0; i < fileRows_.size(); ++i)
        refreshFile(i);
}

void NewOrderScreen::setError(const QString &error)
{
    showError(error_, error);
}

void NewOrderScreen::refreshIcons()
{
    // Button icons are pictures; they are drawn again in the colours of a new theme.
    dateButton_->setIcon(themeIcon(Icon::CalendarToday, &Palette::iconInk, 18));
    timeButton_->setIcon(themeIcon(Icon::Schedule, &Palette::iconInk, 18));
    chooseButton_->setIcon(themeIcon(Icon::AttachFile, &Palette::iconInk, 18));
    // While sending, the spinner's next tick draws itself in the new colour; setting the arrow
    // here would make it flicker.
    if (!submitting_)
        send_->setIcon(makeIcon(Icon::Send, onFilled(), kSpinnerSize));
    // The picture inside the name field is reached as the field's first action; a field without
    // actions is left alone.
    if (const QList<QAction *> actions = patient_->actions(); !actions.isEmpty())
        actions.first()->setIcon(themeIcon(Icon::Person, &Palette::iconInk, 20));
}
