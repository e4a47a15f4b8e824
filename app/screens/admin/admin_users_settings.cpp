/*
 * Runs two administration pages, the list of users and the system settings, together with the
 * dialogs they ask. Each page follows one loop: load() fetches an answer, decodes it into data_
 * and calls redraw(), which makes the widgets afresh from it. Changes to users and approvers go
 * through a PageAction that is given load() as its reload, so the screen shows what the server
 * kept, not what was clicked. Saving the settings fields goes through send_ instead and does not
 * reload. The free functions that make labels and id lists touch no widget.
 */
#include "screens/admin/admin_users_settings.h"

#include "screens/admin/admin_api.h"
#include "kit/form_dialog.h"
#include "kit/loading_page.h"
#include "kit/page_body.h"
#include "widgets/busy_button.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_button.h"
#include "widgets/icon_tile.h"
#include "widgets/list_card.h"
#include "widgets/page_frame.h"
#include "widgets/scroll_column.h"
#include "widgets/section_header.h"
#include "widgets/snack.h"
#include "widgets/table_csv.h"
#include "widgets/text_field.h"
#include "widgets/toggle_switch.h"
#include "widgets/virtual_list.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// ---- Users -----------------------------------------------------------------------

const QList<UserRole> &userRoles()
{
    // Built once and kept for the whole run, so the returned reference stays valid. The order here
    // is the order of the filter chips and of the role drop-down.
    static const QList<UserRole> roles{{QStringLiteral("super_admin"), QStringLiteral("Super admin")},
                                       {QStringLiteral("admin"), QStringLiteral("Administrator")},
                                       {QStringLiteral("doctor"), QStringLiteral("Shifokor")},
                                       {QStringLiteral("worker"), QStringLiteral("Ishchi")}};
    return roles;
}

// A code that is not in the table comes back unchanged, so a user with an unknown role still shows
// something.
QString userRoleLabel(const QString &code)
{
    for (const UserRole &role : userRoles())
        if (role.code == code)
            return role.label;
    return code;
}

QString roleChipLabel(const UserRole &role, qint64 count)
{
    return QStringLiteral("%1 (%2)").arg(role.label).arg(count);
}

// The telephone joins only when there is one, so no separator is left dangling: "Ishchi · usta1"
// without it.
QString userSubtitle(const UserRecord &user)
{
    QStringList parts{userRoleLabel(user.role), user.username};
    if (!user.phone.isEmpty())
        parts << user.phone;
    return parts.join(QStringLiteral(" · "));
}

// A warning wins over a note, and a note over the plain "Yangilandi", so an edit that went through
// with a reservation does not look like an ordinary success.
QString userEditMessage(const UserEditResult &result)
{
    if (!result.warning.isEmpty())
        return result.warning;
    return result.note.isEmpty() ? QStringLiteral("Yangilandi") : result.note;
}

// ---- System settings ----------------------------------------------------------------

const QList<SettingField> &settingFields()
{
    // Fields of one group must stand next to each other: redraw() starts a new header whenever the
    // group differs from the previous field's, so a stray entry would repeat a header. The key
    // does three jobs: it finds the value in the answer, the input in controllers_ and the name
    // under which save() passes the text on.
    static const QString system = QStringLiteral("Tizim");
    static const QString groups = QStringLiteral("Telegram guruhlar");
    static const QString weather = QStringLiteral("Ob-havo (dashboard)");
    static const QString model = QStringLiteral("Madel (model) narxlari");
    static const QList<SettingField> fields{
        {system, QStringLiteral("system_name"), QStringLiteral("Tizim nomi")},
        {system, QStringLiteral("currency"), QStringLiteral("Valyuta")},
        {system, QStringLiteral("contact_phone"), QStringLiteral("Aloqa telefoni (sayt)")},
        {system, QStringLiteral("web_app_url"), QStringLiteral("Web-app URL")},
        {groups, QStringLiteral("workers_group_id"), QStringLiteral("Ishchilar guruhi ID")},
        {groups, QStringLiteral("done_group_id"), QStringLiteral("Tayyor guruhi ID")},
        {groups, QStringLiteral("dist_group_id"), QStringLiteral("Taqsimot guruhi ID")},
        {groups, QStringLiteral("electron_group_id"), QStringLiteral("Elektron guruhi ID")},
        {weather, QStringLiteral("weather_city"), QStringLiteral("Shahar nomi")},
        {weather, QStringLiteral("weather_lat"), QStringLiteral("Kenglik (lat)")},
        {weather, QStringLiteral("weather_lon"), QStringLiteral("Uzunlik (lon)")},
        {model, QStringLiteral("madel_butun_name"), QStringLiteral("Butun model nomi")},
        {model, QStringLiteral("madel_butun_price"), QStringLiteral("Butun model narxi")},
        {model, QStringLiteral("madel_yarim_name"), QStringLiteral("Yarim model nomi")},
        {model, QStringLiteral("madel_yarim_price"), QStringLiteral("Yarim model narxi")},
    };
    return fields;
}

QStringList approverIds(const QList<Person> &approvers)
{
    QStringList ids;
    for (const Person &a : approvers)
        ids << a.id;
    return ids;
}

QStringList withoutApprover(const QStringList &ids, const QString &removed)
{
    QStringList kept;
    for (const QString &id : ids)
        if (id != removed)
            kept << id;
    return kept;
}

// Gives none for a blank id, so the caller sends nothing. An id already present gives the same
// list back, not none: with {"5"}, adding " 7 " gives {"5", "7"} and adding " 5 " gives {"5"}.
std::optional<QStringList> withApprover(const QStringList &ids, const QString &added)
{
    const QString id = added.trimmed();
    if (id.isEmpty())
        return std::nullopt;
    QStringList out = ids;
    if (!out.contains(id))
        out << id;
    return out;
}

QString approverLabel(const Person &person)
{
    // arg() with both values fills the two places in one pass, so a "%2" inside a name is not
    // replaced by the role.
    return person.role.isEmpty() ? person.name : QStringLiteral("%1 (%2)").arg(person.name, person.role);
}

QString candidateLabel(const Person &person)
{
    return QStringLiteral("%1 (%2) · %3").arg(person.name, person.role, person.id);
}

// ---- Pages ---------------------------------------------------------------------------

namespace {

Icon roleIcon(const QString &role)
{
    if (role == QLatin1String("super_admin"))
        return Icon::Shield;
    if (role == QLatin1String("admin"))
        return Icon::AdminPanel;
    if (role == QLatin1String("doctor"))
        return Icon::MedicalServices;
    return Icon::Engineering;
}

// A button floating over the page's bottom-right corner; message bars stand above it.
void placeFloating(QWidget *button, QWidget *page)
{
    button->setProperty("floatingAction", true);
    // The size comes first because the position is worked out from it. On a page of 1000 by 700 a
    // 56 by 56 button lands at (920, 620), 24 pixels from both edges; raise() then puts it above
    // its siblings.
    button->adjustSize();
    button->move(page->width() - button->width() - 24, page->height() - button->height() - 24);
    button->raise();
}

QLineEdit *labelledField(QVBoxLayout *column, QWidget *parent, const QString &label, const QString &text)
{
    column->addWidget(newFieldLabel(label, parent));
    auto *field = new QLineEdit(text, parent);
    field->setAccessibleName(label);
    column->addWidget(field);
    return field;
}

} // namespace

UsersScreen::UsersScreen(QWidget *parent)
    : QWidget(parent), load_(this), action_(this, [this] { return load(); })
{
    PageFrame *frame = nullptr;
    body_ = newLoadingPage(this, QStringLiteral("Foydalanuvchilar"), load_, [this] { load(); }, &frame);
    frame->addAction(newCsvButton(this, [this] { exportCsv(this, QStringLiteral("foydalanuvchilar.csv"), csv()); }));
    frame->addAction(newRefreshButton(this, [this] { load(); }));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // One row of chips that scrolls sideways when the page is narrower than the row.
    chipScroll_ = new QScrollArea(content);
    chipScroll_->setFrameShape(QFrame::NoFrame);
    chipScroll_->setWidgetResizable(true);
    chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll_->setFixedHeight(58);
    column->addWidget(chipScroll_);
    rows_ = new VirtualList(content);
    rows_->setRowGap(8);
    // Room at the end, so that the add button never hides the last row.
    rows_->setPadding(QMargins(12, 6, 12, 90));
    rows_->setPullToRefresh(true);
    connect(rows_, &VirtualList::refreshRequested, this, [this] { load(); });
    column->addWidget(rows_, 1);
    body_->setContent(content);

    // A child of the page itself and not of the body's content, so it floats over the list. Its
    // place is set in resizeEvent().
    add_ = new QPushButton(themeIcon(Icon::Add, &Palette::surface, 24), QString(), this);
    add_->setAccessibleName(QStringLiteral("Yangi foydalanuvchi"));
    add_->setToolTip(QStringLiteral("Yangi foydalanuvchi"));
    add_->setProperty("variant", "roundAdd");
    add_->setFixedSize(56, 56);
    connect(add_, &QPushButton::clicked, this, [this] { openDialog(std::nullopt); });
    // Comes last, because the answer is drawn into rows_ and chipScroll_, which must exist by
    // then.
    load();
}

void UsersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new widget gets a resize event before it is first shown, so this also gives the button its
    // first place.
    placeFloating(add_, this);
}

// Asks for the users of roleFilter_ as it stands now, so chooseRole() sets the filter before
// calling. The title bar, the pull, a retry and action_ come through here too and keep the chosen
// role.
Task<void> UsersScreen::load()
{
    Task<void> shown = load_.start(AdminApi::adminUsers(roleFilter_), [this](const QJsonObject &data) {
        data_ = decodeUsersAnswer(data);
        redraw();
    });
    // The pull indicator stops after a failure too, otherwise it would go on spinning over a page
    // that no longer waits.
    return stopWhenSettled(this, shown, [this] { rows_->setRefreshing(false); });
}

void UsersScreen::chooseRole(const QString &role)
{
    roleFilter_ = role;
    // The list of another role is not this one: the spinner shows until it comes.
    body_->setAnswered(false);
    load();
}

// The chips are made anew with each answer because their labels carry its counts. Choosing a chip
// calls chooseRole(), which loads, and the answer comes back here with the new selection in
// roleFilter_.
void UsersScreen::redraw()
{
    ChipRow::Entries entries{{QString(), QStringLiteral("Hammasi")}};
    for (const UserRole &role : userRoles())
        entries.append({role.code, roleChipLabel(role, data_.count(role.code))});
    chips_ = new ChipRow(entries, roleFilter_);
    chips_->layout()->setContentsMargins(12, 10, 12, 6);
    // As wide as the chips in one line: the scroll area scrolls instead of wrapping.
    int oneLine = 12 + 12 + 8 * (int(entries.size()) - 1);
    // The start value holds the side margins of 12 and a gap of 8 between chips; the loop adds
    // each chip's own width. Five entries make 12 + 12 + 8 * 4 = 56 before the chips, so five
    // chips of 100 ask for 556.
    for (const auto &[code, label] : std::as_const(entries))
        oneLine += chips_->chip(code)->sizeHint().width();
    chips_->setMinimumWidth(oneLine);
    connect(chips_, &ChipRow::chosen, this, &UsersScreen::chooseRole);
    chipScroll_->setWidget(chips_); // the old row goes with it
    // The callback indexes data_ at the moment it is called, not a copy, so a change of
    // data_.users has to be followed by setRows() with the new size.
    rows_->setRows(int(data_.users.size()), [this](int index) { return userRow(index); });
}

QWidget *UsersScreen::userRow(int index)
{
    // A copy, because the handlers below keep it and data_ is replaced by the next answer.
    const UserRecord user = data_.users.at(index);
    const Ink tone = user.active ? ink(&Palette::iconInk) : ink(&Palette::hint);
    auto *card = new ListCard;
    card->setLeading(new Glyph(roleIcon(user.role), tone, 24));
    const QString title = user.fullName.isEmpty() ? user.username : user.fullName;
    card->setTexts(title, userSubtitle(user));
    card->title()->setInk(user.active ? ink(&Palette::ink) : ink(&Palette::hint));
    auto *ends = new QWidget(card);
    auto *row = new QHBoxLayout(ends);
    row->setContentsMargins(0, 0, 0, 0);
    auto *on = new ToggleSwitch(ends);
    // Set before the handler is connected, so giving the switch its first state sends no request.
    on->setChecked(user.active);
    on->setAccessibleName(QStringLiteral("Faol: %1").arg(title));
    connect(on, &ToggleSwitch::toggled, this, [this, on, user](bool) {
        // The switch follows the server: it shows the new state after the reload.
        on->setChecked(user.active);
        toggle(user);
    });
    row->addWidget(on);
    auto *edit = new IconButton(Icon::Edit, ink(&Palette::iconInk), 20, QStringLiteral("Tahrirlash: %1").arg(title), ends);
    connect(edit, &QToolButton::clicked, this, [this, user] { openDialog(user); });
    row->addWidget(edit);
    card->setTrailing(ends);
    return card;
}

// The request carries the id alone and no wanted state; the state it led to is learned from the
// reload.
void UsersScreen::toggle(const UserRecord &user)
{
    action_.run({.request = [id = user.id] { return AdminApi::adminUserToggle(id); }});
}

// Without a user the dialog adds one, with a user it edits that one. The record decides twice:
// which fields askUser() offers, and which request is sent once the draft comes back.
void UsersScreen::openDialog(const std::optional<UserRecord> &user)
{
    askUser(this, user).then(this, [this, user](const std::optional<UserDraft> &draft) {
        if (!draft)
            return;
        if (!user) {
            const JsonBody body = userCreateBody(*draft);
            action_.run({.request = [body] { return AdminApi::adminUserAdd(body); },
                         .success = QStringLiteral("Foydalanuvchi qo'shildi")});
            return;
        }
        // The id is taken from the record the dialog was opened for, not from the draft, and the
        // message comes from the answer because an edit can succeed with a warning.
        const JsonBody body = userEditBody(*draft);
        action_.run({.request = [id = user->id, body] { return AdminApi::adminUserEdit(id, body); },
                     .successFrom = [](const QJsonObject &answer) { return userEditMessage(decodeUserEditResult(answer)); }});
    }, [](const Failure &) {});
}

// Writes the users of the last answer, so a chosen role narrows the file too. The cells must keep
// the order of the six headings below.
QByteArray UsersScreen::csv() const
{
    QList<QStringList> rows;
    for (const UserRecord &u : data_.users)
        rows << QStringList{u.fullName, u.username, userRoleLabel(u.role), u.phone, u.clinic,
                            u.active ? QStringLiteral("ha") : QStringLiteral("yo'q")};
    return csvDocument({QStringLiteral("To'liq ism"), QStringLiteral("Username"), QStringLiteral("Rol"), QStringLiteral("Telefon"),
                        QStringLiteral("Klinika"), QStringLiteral("Faol")},
                       rows);
}

// Resolves to the filled draft, or to none when the dialog is not confirmed. The role can be
// picked only for a new user; when editing there is no role field, and the draft carries the role
// over from the record.
Task<std::optional<UserDraft>> askUser(QWidget *context, const std::optional<UserRecord> &user)
{
    const bool isNew = !user;
    const UserDraft start = user ? userDraftFrom(*user) : UserDraft{};
    auto *form = new FormDialog(context, isNew ? QStringLiteral("Yangi foydalanuvchi") : QStringLiteral("Tahrirlash"));
    form->setMinimumWidth(420);

    QComboBox *role = nullptr;
    if (isNew) {
        QList<QPair<QString, QVariant>> roles;
        for (const UserRole &r : userRoles())
            roles.append({r.label, r.code});
        role = form->addDropDown(QStringLiteral("Rol"), roles, false);
        role->setCurrentIndex(role->findData(start.role));
    }
    QLineEdit *username =
        form->addText(isNew ? QStringLiteral("Username (doktor: telefon)") : QStringLiteral("Username"), start.username);
    QLineEdit *password = form->addPassword(isNew ? QStringLiteral("Parol") : QStringLiteral("Yangi parol (bo'sh = o'zgarmaydi)"));
    QLineEdit *fullName = form->addText(QStringLiteral("To'liq ism"), start.fullName);
    QLineEdit *phone = form->addText(QStringLiteral("Telefon"), start.phone);
    // The fields of each role; hidden ones keep what was typed, and it is sent.
    QLineEdit *clinic = form->addText(QStringLiteral("Klinika"), start.clinic);
    QLineEdit *discount = form->addText(QStringLiteral("Chegirma %"), start.discount);
    discount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QLineEdit *telegram = form->addText(QStringLiteral("Telegram ID"), start.telegramId);
    telegram->setInputMethodHints(Qt::ImhDigitsOnly);
    QLineEdit *rate = form->addText(QStringLiteral("Oylik stavka"), start.salaryRate);
    rate->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    ToggleSwitch *salary = form->addSwitch(QStringLiteral("Oylik rejimi"), start.salaryMode);

    const auto currentRole = [role, start] { return role ? role->currentData().toString() : start.role; };
    // No role in the table has the code "?", so the first call gets past the comparison and sets
    // the fields. The string is shared because the function is copied into the form, and both
    // copies must see the same last role.
    auto shownFor = std::make_shared<QString>(QStringLiteral("?"));
    const auto showRoleFields = [=] {
        if (*shownFor == currentRole())
            return; // another field changed
        *shownFor = currentRole();
        const bool doctor = currentRole() == QLatin1String("doctor");
        const bool worker = currentRole() == QLatin1String("worker");
        for (QWidget *field : {static_cast<QWidget *>(clinic), static_cast<QWidget *>(discount)})
            form->setFieldVisible(field, doctor);
        // The casts give the list one element type, since a switch and a text field are different
        // classes. With an administrator's role both loops hide their fields, five in all.
        for (QWidget *field : {static_cast<QWidget *>(telegram), static_cast<QWidget *>(rate), static_cast<QWidget *>(salary)})
            form->setFieldVisible(field, worker);
        form->adjustSize();
    };
    showRoleFields();
    form->setOnChange(showRoleFields);

    // The values are read as the dialog accepts, while its fields still exist.
    auto draft = std::make_shared<UserDraft>();
    // The draft lives apart from the form, held by this handler and by the step after ask(), so it
    // can still be read when the form is gone.
    QObject::connect(form, &QDialog::accepted, form, [=] {
        draft->role = currentRole();
        draft->username = username->text();
        draft->password = password->text();
        draft->fullName = fullName->text();
        draft->phone = phone->text();
        draft->clinic = clinic->text();
        draft->discount = discount->text();
        draft->telegramId = telegram->text();
        draft->salaryRate = rate->text();
        draft->salaryMode = salary->isChecked();
    });
    return form->ask(isNew ? QStringLiteral("Qo'shish") : QStringLiteral("Saqlash"))
        .map<std::optional<UserDraft>>(context, [draft](bool yes) { return yes ? std::optional(*draft) : std::nullopt; });
}

// ---- System settings -----------------------------------------------------------------

SettingsAdminScreen::SettingsAdminScreen(QWidget *parent)
    : QWidget(parent), load_(this), send_(this),
      // A refused approver change keeps the page as it is, with what the user typed.
      approverAction_(this, [this] { return load(); }, {}, false)
{
    PageFrame *frame = nullptr;
    body_ = newLoadingPage(this, QStringLiteral("Sozlamalar"), load_, [this] { load(); }, &frame);
    frame->addAction(newRefreshButton(this, [this] { load(); }));
    content_ = new QWidget;
    body_->setContent(content_);
    // The 96 at the bottom leaves room to scroll the last field clear of the floating save button.
    QWidget *inner = newScrollColumn(content_, 720, QMargins(0, 0, 0, 96));
    column_ = new QVBoxLayout(inner);
    column_->setContentsMargins(0, 0, 0, 0);

    save_ = new BusyButton(QStringLiteral("Saqlash"), this);
    save_->setIcon(themeIcon(Icon::Save, &Palette::surface, 20));
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    send_.setButton(save_);
    // The two texts differ in width, so the button is placed again after each change to keep its
    // distance from the corner.
    send_.setOnBusy([this](bool busy) {
        save_->setText(busy ? QStringLiteral("Saqlanmoqda…") : QStringLiteral("Saqlash"));
        placeFloating(save_, this);
    });
    load();
}

void SettingsAdminScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloating(save_, this);
}

Task<void> SettingsAdminScreen::load()
{
    return load_.start(AdminApi::adminSettings(), [this](const QJsonObject &data) {
        data_ = decodeSettingsAnswer(data);
        redraw();
    });
}

void SettingsAdminScreen::redraw()
{
    // Fields made afresh from the answer: edits not saved are dropped with them.
    controllers_.clear();
    // Taking item 0 until none is left empties the column. The widget is deleted before its item,
    // as the pointer is read from the item; for the stretch at the end it is null, and deleting
    // null does nothing. controllers_ had to be cleared first because it holds pointers to these
    // fields.
    while (QLayoutItem *item = column_->takeAt(0)) {
        if (item->layout())
            while (QLayoutItem *inner = item->layout()->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        delete item->widget();
        delete item;
    }
    QWidget *host = column_->parentWidget();
    column_->addWidget(new SectionHeader(QStringLiteral("Ishni tasdiqlaydiganlar"), host));

    auto *chipBox = new QWidget(host);
    auto *flow = new FlowLayout(chipBox, 8);
    flow->setContentsMargins(16, 0, 16, 0);
    // The list as the answer gave it. Each chip's button keeps its own copy and passes on the
    // whole list without its id: of 5, 7 and 9, removing 7 leaves 5 and 9 to send.
    const QStringList ids = approverIds(data_.approvers);
    for (const Person &person : std::as_const(data_.approvers)) {
        auto *chip = new QFrame(chipBox);
        chip->setProperty("chip", true);
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(12, 4, 4, 4);
        row->setSpacing(2);
        row->addWidget(new QLabel(approverLabel(person), chip));
        auto *remove = new IconButton(Icon::Close, ink(&Palette::iconInk), 16,
                                      QStringLiteral("Olib tashlash: %1").arg(approverLabel(person)), chip);
        connect(remove, &QToolButton::clicked, this, [this, ids, id = person.id] { setApprovers(withoutApprover(ids, id)); });
        row->addWidget(remove);
        flow->addWidget(chip);
    }
    auto *add = new QPushButton(themeIcon(Icon::Add, &Palette::iconInk, 18), QStringLiteral("Qo'shish"), chipBox);
    add->setProperty("variant", "outlined");
    connect(add, &QPushButton::clicked, this, [this] { addApprover(); });
    flow->addWidget(add);
    column_->addWidget(chipBox);

    auto *note = new QLabel(QStringLiteral("PDF-tekshiruv va to'lov-cheklarini shu odamlar tasdiqlaydi (bot + ilova)."), host);
    note->setProperty("role", "muted");
    note->setWordWrap(true);
    note->setContentsMargins(16, 8, 16, 0);
    column_->addWidget(note);

    // Holds the group of the field before, so a header appears just where the group changes: 15
    // fields, four headers.
    QString group;
    for (const SettingField &f : settingFields()) {
        if (f.group != group) {
            group = f.group;
            column_->addWidget(new SectionHeader(group, host));
        }
        auto *box = new QWidget(host);
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(16, 0, 16, 6);
        controllers_.insert(f.key, labelledField(boxColumn, box, f.label, data_.setting(f.key)));
        column_->addWidget(box);
    }
    column_->addStretch(1);
}

void SettingsAdminScreen::save()
{
    // Before the first answer there are no fields: an empty object changes nothing.
    QList<std::pair<QString, QString>> values;
    for (const SettingField &f : settingFields())
        if (QLineEdit *field = fieldFor(f.key))
            values.append({f.key, field->text()});
    const JsonBody body = settingsBody(values);
    // The same content sent again after a lost answer is a retry and keeps its key.
    send_.send({.content = body.toJson(),
                .request = [body](const ActionKey &key) { return AdminApi::adminSettingsUpdate(body, key); },
                .onSuccess = [this](const QJsonObject &answer) {
                    // The count is the one the server reports, not the number of fields sent. The
                    // page is not reloaded, so the fields keep what was typed.
                    snack(this, QStringLiteral("Saqlandi (%1 ta)").arg(decodeSettingsSaved(answer).updated));
                },
                .showError = [this](const QString &text) { snack(this, text); },
                .offlineText = std::nullopt,
                // A refusal of the save, 401 included, is a message like any other.
                .signOutOn401 = false});
}

// Uses the same server call as save() but with the approver list alone, so text typed in the
// setting fields is not sent along. The reload after a success drops that text; a refusal leaves
// it.
void SettingsAdminScreen::setApprovers(const QStringList &ids)
{
    const JsonBody body = approversBody(ids);
    approverAction_.run({.request = [body] { return AdminApi::adminSettingsUpdate(body); },
                         .success = QString(),
                         .successFrom = [](const QJsonObject &) { return QString(); },
                         .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
}

void SettingsAdminScreen::addApprover()
{
    askApprover(this, data_.candidates)
        .then(this, [this, ids = approverIds(data_.approvers)](const std::optional<QString> &id) {
            if (!id)
                return;
            // A blank id ends here without a request; an id already on the list still sends the
            // unchanged list.
            if (const std::optional<QStringList> next = withApprover(ids, *id))
                setApprovers(*next);
        }, [](const Failure &) {});
}

// There are two ways to answer: a click on a candidate finishes the dialog at once, while a typed
// id needs the confirming button. Both meet in chosen, which is shared so that it can outlive the
// form.
Task<std::optional<QString>> askApprover(QWidget *context, const QList<Person> &candidates)
{
    auto *form = new FormDialog(context, QStringLiteral("Tasdiqlovchi qo'shish"));
    auto chosen = std::make_shared<std::optional<QString>>();
    for (const Person &person : candidates) {
        auto *option = new QPushButton(candidateLabel(person));
        option->setProperty("variant", "text");
        option->setStyleSheet(QStringLiteral("text-align: left;"));
        QObject::connect(option, &QPushButton::clicked, form, [form, chosen, id = person.id] {
            *chosen = id;
            // chosen is filled before finish(), because the accepted handler below takes the typed
            // text when it finds nothing chosen.
            form->finish(true);
        });
        form->addWidget(option);
    }
    QLineEdit *manual = form->addText(QString());
    manual->setPlaceholderText(QStringLiteral("Yoki TG ID qo'lda"));
    manual->setAccessibleName(QStringLiteral("Yoki TG ID qo'lda"));
    manual->setInputMethodHints(Qt::ImhDigitsOnly);
    // A chosen candidate wins; the confirming button answers the typed id.
    QObject::connect(form, &QDialog::accepted, form, [chosen, manual] {
        // A blank field gives an id that is set but empty; withApprover() later turns it into
        // nothing to send.
        if (!*chosen)
            *chosen = manual->text().trimmed();
    });
    return form->ask(QStringLiteral("Qo'shish"))
        .map<std::optional<QString>>(context, [chosen](bool yes) { return yes ? *chosen : std::nullopt; });
}
