#include "screens/admin/admin_users_settings.h"

#include "screens/admin/admin_api.h"
#include "core/json_text.h"
#include "kit/loading_page.h"
#include "widgets/desk_table.h"
#include "kit/page_body.h"
#include "widgets/busy_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/flow_layout.h"
#include "widgets/form_parts.h"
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
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// ---- Users -----------------------------------------------------------------------

const QList<UserRole> &userRoles()
{
    static const QList<UserRole> roles{{QStringLiteral("super_admin"), QStringLiteral("Super admin")},
                                       {QStringLiteral("admin"), QStringLiteral("Administrator")},
                                       {QStringLiteral("doctor"), QStringLiteral("Shifokor")},
                                       {QStringLiteral("worker"), QStringLiteral("Ishchi")}};
    return roles;
}

QString userRoleLabel(const QString &code)
{
    for (const UserRole &role : userRoles())
        if (role.code == code)
            return role.label;
    return code;
}

QString roleChipLabel(const UserRole &role, const QJsonObject &counts)
{
    return QStringLiteral("%1 (%2)").arg(role.label).arg(integerOf(counts.value(role.code)).value_or(0));
}

QString userSubtitle(const QJsonObject &user)
{
    QStringList parts{userRoleLabel(textOf(user.value(QStringLiteral("role")))), textOf(user.value(QStringLiteral("username")))};
    const QString phone = textOf(user.value(QStringLiteral("telefon")));
    if (!phone.isEmpty())
        parts << phone;
    return parts.join(QStringLiteral(" · "));
}

UserDraft userDraftFrom(const QJsonObject &user)
{
    UserDraft d;
    const QString role = textOf(user.value(QStringLiteral("role")));
    d.role = role.isEmpty() ? QStringLiteral("doctor") : role;
    d.username = textOf(user.value(QStringLiteral("username")));
    d.fullName = textOf(user.value(QStringLiteral("full_name")));
    d.phone = textOf(user.value(QStringLiteral("telefon")));
    d.clinic = textOf(user.value(QStringLiteral("klinika")));
    d.discount = textOf(user.value(QStringLiteral("chegirma_percent")));
    d.telegramId = textOf(user.value(QStringLiteral("telegram_id")));
    d.salaryRate = textOf(user.value(QStringLiteral("oylik_stavka")));
    d.salaryMode = isTrue(user.value(QStringLiteral("salary_mode")));
    return d;
}

JsonBody userCreateBody(const UserDraft &d)
{
    JsonBody body;
    body.add(QStringLiteral("role"), d.role)
        .add(QStringLiteral("username"), d.username.trimmed())
        .add(QStringLiteral("password"), d.password.trimmed())
        .add(QStringLiteral("full_name"), d.fullName.trimmed())
        .add(QStringLiteral("telefon"), d.phone.trimmed())
        .add(QStringLiteral("klinika"), d.clinic.trimmed())
        .add(QStringLiteral("chegirma_percent"), d.discount.trimmed())
        .add(QStringLiteral("telegram_id"), d.telegramId.trimmed())
        .add(QStringLiteral("oylik_stavka"), d.salaryRate.trimmed())
        .add(QStringLiteral("salary_mode"), d.salaryMode);
    return body;
}

JsonBody userEditBody(const UserDraft &d)
{
    JsonBody body;
    body.add(QStringLiteral("username"), d.username.trimmed())
        .add(QStringLiteral("password"), d.password.trimmed())
        .add(QStringLiteral("full_name"), d.fullName.trimmed())
        .add(QStringLiteral("telefon"), d.phone.trimmed())
        .add(QStringLiteral("klinika"), d.clinic.trimmed());
    // An empty number is left out, so the server keeps the stored one.
    const std::pair<QString, QString> numbers[] = {{QStringLiteral("chegirma_percent"), d.discount},
                                                   {QStringLiteral("telegram_id"), d.telegramId},
                                                   {QStringLiteral("oylik_stavka"), d.salaryRate}};
    for (const auto &[key, text] : numbers)
        if (!text.trimmed().isEmpty())
            body.add(key, text.trimmed());
    body.add(QStringLiteral("salary_mode"), d.salaryMode);
    return body;
}

QString userEditMessage(const QJsonObject &answer)
{
    for (const char *key : {"warning", "note"}) {
        const QString text = textOf(answer.value(QLatin1String(key)));
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("Yangilandi");
}

// ---- System settings ----------------------------------------------------------------

const QList<SettingField> &settingFields()
{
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

JsonBody settingsBody(const QList<std::pair<QString, QString>> &values)
{
    JsonBody body;
    for (const auto &[key, text] : values)
        body.add(key, text.trimmed());
    return body;
}

QStringList approverIds(const QJsonArray &approvers)
{
    QStringList ids;
    for (const QJsonValue &a : approvers)
        ids << textOf(a.toObject().value(QStringLiteral("id")));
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

JsonBody approversBody(const QStringList &ids)
{
    return JsonBody{{QStringLiteral("admin_users"), ids.join(QLatin1Char(','))}};
}

QString approverLabel(const QJsonObject &person)
{
    const QString name = textOf(person.value(QStringLiteral("name")));
    const QString role = textOf(person.value(QStringLiteral("role")));
    return role.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, role);
}

QString candidateLabel(const QJsonObject &person)
{
    return QStringLiteral("%1 (%2) · %3")
        .arg(textOf(person.value(QStringLiteral("name"))), textOf(person.value(QStringLiteral("role"))),
             textOf(person.value(QStringLiteral("id"))));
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

// The title bar's refresh button.
IconButton *newRefreshButton(QWidget *page, std::function<void()> reload)
{
    auto *refresh = new IconButton(Icon::Refresh, ink(&Palette::iconInk), 22, QStringLiteral("Yangilash"), page);
    QObject::connect(refresh, &QToolButton::clicked, page, [reload] { reload(); });
    return refresh;
}

// A round button floating over the page's bottom-right corner.
void placeFloating(QWidget *button, QWidget *page)
{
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
    auto *chipScroll = new QScrollArea(content);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *chipRow = new QWidget(chipScroll);
    chips_ = new QHBoxLayout(chipRow);
    chips_->setContentsMargins(12, 10, 12, 6);
    chips_->setSpacing(8);
    chipScroll->setWidget(chipRow);
    chipScroll->setFixedHeight(58);
    column->addWidget(chipScroll);
    rows_ = new VirtualList(content);
    rows_->setRowGap(8);
    // Room at the end, so that the add button never hides the last row.
    rows_->setPadding(QMargins(12, 6, 12, 90));
    rows_->setPullToRefresh(true);
    connect(rows_, &VirtualList::refreshRequested, this, [this] { load(); });
    column->addWidget(rows_, 1);
    body_->setContent(content);

    add_ = new QPushButton(makeIcon(Icon::Add, ::palette().surface, 24), QString(), this);
    add_->setAccessibleName(QStringLiteral("Yangi foydalanuvchi"));
    add_->setToolTip(QStringLiteral("Yangi foydalanuvchi"));
    add_->setProperty("variant", "roundAdd");
    add_->setFixedSize(56, 56);
    connect(add_, &QPushButton::clicked, this, [this] { openDialog(std::nullopt); });
    load();
}

void UsersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloating(add_, this);
}

Task<void> UsersScreen::load()
{
    Task<void> shown = load_.start(AdminApi::adminUsers(roleFilter_), [this](const QJsonObject &data) {
        data_ = data;
        users_ = data.value(QStringLiteral("users")).toArray();
        redraw();
    });
    return stopWhenSettled(this, shown, [this] { rows_->setRefreshing(false); });
}

void UsersScreen::chooseRole(const QString &role)
{
    roleFilter_ = role;
    // The list of another role is not this one: the spinner shows until it comes.
    body_->setAnswered(false);
    load();
}

void UsersScreen::redraw()
{
    while (QLayoutItem *item = chips_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QJsonObject counts = data_.value(QStringLiteral("counts")).toObject();
    const auto chip = [this](const QString &label, const QString &code) {
        auto *button = new QPushButton(label, chips_->parentWidget());
        button->setProperty("variant", "chip");
        button->setCheckable(true);
        button->setChecked(code == roleFilter_);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, code] { chooseRole(code); });
        chips_->addWidget(button);
    };
    chip(QStringLiteral("Hammasi"), QString());
    for (const UserRole &role : userRoles())
        chip(roleChipLabel(role, counts), role.code);
    chips_->addStretch(1);
    rows_->setRows(int(users_.size()), [this](int index) { return userRow(index); });
}

QWidget *UsersScreen::userRow(int index)
{
    const QJsonObject user = users_.at(index).toObject();
    const bool active = isTrue(user.value(QStringLiteral("active")));
    const Ink tone = active ? ink(&Palette::iconInk) : ink(&Palette::hint);
    auto *card = new ListCard;
    card->setLeading(new Glyph(roleIcon(textOf(user.value(QStringLiteral("role")))), tone, 24));
    QString title = textOf(user.value(QStringLiteral("full_name")));
    if (title.isEmpty())
        title = textOf(user.value(QStringLiteral("username")));
    card->setTexts(title, userSubtitle(user));
    card->title()->setInk(active ? ink(&Palette::ink) : ink(&Palette::hint));
    auto *ends = new QWidget(card);
    auto *row = new QHBoxLayout(ends);
    row->setContentsMargins(0, 0, 0, 0);
    auto *on = new ToggleSwitch(ends);
    on->setChecked(active);
    on->setAccessibleName(QStringLiteral("Faol: %1").arg(title));
    connect(on, &ToggleSwitch::toggled, this, [this, on, user](bool) {
        // The switch follows the server: it shows the new state after the reload.
        on->setChecked(isTrue(user.value(QStringLiteral("active"))));
        toggle(user);
    });
    row->addWidget(on);
    auto *edit = new IconButton(Icon::Edit, ink(&Palette::iconInk), 20, QStringLiteral("Tahrirlash: %1").arg(title), ends);
    connect(edit, &QToolButton::clicked, this, [this, user] { openDialog(user); });
    row->addWidget(edit);
    card->setTrailing(ends);
    return card;
}

void UsersScreen::toggle(const QJsonObject &user)
{
    const qint64 id = integerOf(user.value(QStringLiteral("id"))).value_or(0);
    action_.run({.request = [id] { return AdminApi::adminUserToggle(id); }});
}

void UsersScreen::openDialog(const std::optional<QJsonObject> &user)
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
        const qint64 id = integerOf(user->value(QStringLiteral("id"))).value_or(0);
        const JsonBody body = userEditBody(*draft);
        action_.run({.request = [id, body] { return AdminApi::adminUserEdit(id, body); },
                     .successFrom = [](const QJsonObject &answer) { return userEditMessage(answer); }});
    }, [](const Failure &) {});
}

QByteArray UsersScreen::csv() const
{
    QList<QStringList> rows;
    for (const QJsonValue &v : users_) {
        const QJsonObject u = v.toObject();
        rows << QStringList{textOf(u.value(QStringLiteral("full_name"))), textOf(u.value(QStringLiteral("username"))),
                            userRoleLabel(textOf(u.value(QStringLiteral("role")))), textOf(u.value(QStringLiteral("telefon"))),
                            textOf(u.value(QStringLiteral("klinika"))),
                            isTrue(u.value(QStringLiteral("active"))) ? QStringLiteral("ha") : QStringLiteral("yo'q")};
    }
    return csvDocument({QStringLiteral("To'liq ism"), QStringLiteral("Username"), QStringLiteral("Rol"), QStringLiteral("Telefon"),
                        QStringLiteral("Klinika"), QStringLiteral("Faol")},
                       rows);
}

Task<std::optional<UserDraft>> askUser(QWidget *context, const std::optional<QJsonObject> &user)
{
    const bool isNew = !user;
    const UserDraft start = user ? userDraftFrom(*user) : UserDraft{};
    QVBoxLayout *column = nullptr;
    QDialog *dialog = newDialog(context, isNew ? QStringLiteral("Yangi foydalanuvchi") : QStringLiteral("Tahrirlash"), &column);
    dialog->setMinimumWidth(420);

    QComboBox *role = nullptr;
    if (isNew) {
        role = newDropDown(QStringLiteral("Rol"), dialog);
        for (const UserRole &r : userRoles())
            role->addItem(r.label, r.code);
        role->setCurrentIndex(role->findData(start.role));
        column->addWidget(newFieldLabel(QStringLiteral("Rol"), dialog));
        column->addWidget(role);
    }
    QLineEdit *username = labelledField(column, dialog, isNew ? QStringLiteral("Username (doktor: telefon)") : QStringLiteral("Username"),
                                        start.username);
    QLineEdit *password = labelledField(column, dialog,
                                        isNew ? QStringLiteral("Parol") : QStringLiteral("Yangi parol (bo'sh = o'zgarmaydi)"), QString());
    password->setEchoMode(QLineEdit::Password);
    QLineEdit *fullName = labelledField(column, dialog, QStringLiteral("To'liq ism"), start.fullName);
    QLineEdit *phone = labelledField(column, dialog, QStringLiteral("Telefon"), start.phone);

    // The fields of each role sit in their own box; a hidden box keeps what was typed.
    auto *doctorBox = new QWidget(dialog);
    auto *doctorColumn = new QVBoxLayout(doctorBox);
    doctorColumn->setContentsMargins(0, 0, 0, 0);
    QLineEdit *clinic = labelledField(doctorColumn, doctorBox, QStringLiteral("Klinika"), start.clinic);
    QLineEdit *discount = labelledField(doctorColumn, doctorBox, QStringLiteral("Chegirma %"), start.discount);
    discount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(doctorBox);

    auto *workerBox = new QWidget(dialog);
    auto *workerColumn = new QVBoxLayout(workerBox);
    workerColumn->setContentsMargins(0, 0, 0, 0);
    QLineEdit *telegram = labelledField(workerColumn, workerBox, QStringLiteral("Telegram ID"), start.telegramId);
    telegram->setInputMethodHints(Qt::ImhDigitsOnly);
    QLineEdit *rate = labelledField(workerColumn, workerBox, QStringLiteral("Oylik stavka"), start.salaryRate);
    rate->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *salaryRow = new QHBoxLayout;
    auto *salaryLabel = new QLabel(QStringLiteral("Oylik rejimi"), workerBox);
    auto *salary = new ToggleSwitch(workerBox);
    salary->setAccessibleName(QStringLiteral("Oylik rejimi"));
    salary->setChecked(start.salaryMode);
    salaryRow->addWidget(salaryLabel);
    salaryRow->addStretch(1);
    salaryRow->addWidget(salary);
    workerColumn->addLayout(salaryRow);
    column->addWidget(workerBox);

    const auto currentRole = [role, start] { return role ? role->currentData().toString() : start.role; };
    const auto showRoleFields = [=] {
        doctorBox->setVisible(currentRole() == QLatin1String("doctor"));
        workerBox->setVisible(currentRole() == QLatin1String("worker"));
        dialog->adjustSize();
    };
    showRoleFields();
    if (role)
        QObject::connect(role, &QComboBox::currentIndexChanged, dialog, showRoleFields);

    addOkCancel(dialog, column, isNew ? QStringLiteral("Qo'shish") : QStringLiteral("Saqlash"));

    TaskSource<std::optional<UserDraft>> answer;
    QObject::connect(dialog, &QDialog::finished, dialog, [=](int result) {
        if (result != QDialog::Accepted) {
            answer.resolve(std::nullopt);
            return;
        }
        UserDraft d;
        d.role = currentRole();
        d.username = username->text();
        d.password = password->text();
        d.fullName = fullName->text();
        d.phone = phone->text();
        d.clinic = clinic->text();
        d.discount = discount->text();
        d.telegramId = telegram->text();
        d.salaryRate = rate->text();
        d.salaryMode = salary->isChecked();
        answer.resolve(d);
    });
    dialog->open();
    return answer.task();
}

// ---- System settings -----------------------------------------------------------------

SettingsAdminScreen::SettingsAdminScreen(QWidget *parent)
    : QWidget(parent), load_(this),
      // A save does not reload: the fields keep what the user sees.
      saveAction_(this, nullptr, [this](bool busy) {
          save_->setBusy(busy);
          save_->setEnabled(!busy);
          save_->setText(busy ? QStringLiteral("Saqlanmoqda…") : QStringLiteral("Saqlash"));
          placeFloating(save_, this);
      }, false),
      approverAction_(this, [this] { return load(); }, {}, false)
{
    PageFrame *frame = nullptr;
    body_ = newLoadingPage(this, QStringLiteral("Sozlamalar"), load_, [this] { load(); }, &frame);
    frame->addAction(newRefreshButton(this, [this] { load(); }));
    content_ = new QWidget;
    body_->setContent(content_);
    QWidget *inner = newScrollColumn(content_, 720, QMargins(0, 0, 0, 96));
    column_ = new QVBoxLayout(inner);
    column_->setContentsMargins(0, 0, 0, 0);

    save_ = new BusyButton(QStringLiteral("Saqlash"), this);
    save_->setIcon(makeIcon(Icon::Save, ::palette().surface, 20));
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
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
        data_ = data;
        redraw();
    });
}

void SettingsAdminScreen::redraw()
{
    // Fields made afresh from the answer: edits not saved are dropped with them.
    controllers_.clear();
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
    const QJsonArray approvers = data_.value(QStringLiteral("approvers")).toArray();
    const QStringList ids = approverIds(approvers);
    for (const QJsonValue &v : approvers) {
        const QJsonObject person = v.toObject();
        const QString id = textOf(person.value(QStringLiteral("id")));
        auto *chip = new QFrame(chipBox);
        chip->setProperty("chip", true);
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(12, 4, 4, 4);
        row->setSpacing(2);
        row->addWidget(new QLabel(approverLabel(person), chip));
        auto *remove = new IconButton(Icon::Close, ink(&Palette::iconInk), 16,
                                      QStringLiteral("Olib tashlash: %1").arg(approverLabel(person)), chip);
        connect(remove, &QToolButton::clicked, this, [this, ids, id] { setApprovers(withoutApprover(ids, id)); });
        row->addWidget(remove);
        flow->addWidget(chip);
    }
    auto *add = new QPushButton(makeIcon(Icon::Add, ::palette().iconInk, 18), QStringLiteral("Qo'shish"), chipBox);
    add->setProperty("variant", "outlined");
    connect(add, &QPushButton::clicked, this, [this] { addApprover(); });
    flow->addWidget(add);
    column_->addWidget(chipBox);

    auto *note = new QLabel(QStringLiteral("PDF-tekshiruv va to'lov-cheklarini shu odamlar tasdiqlaydi (bot + ilova)."), host);
    note->setProperty("role", "muted");
    note->setWordWrap(true);
    note->setContentsMargins(16, 8, 16, 0);
    column_->addWidget(note);

    const QJsonObject values = data_.value(QStringLiteral("settings")).toObject();
    QString group;
    for (const SettingField &f : settingFields()) {
        if (f.group != group) {
            group = f.group;
            column_->addWidget(new SectionHeader(group, host));
        }
        auto *box = new QWidget(host);
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(16, 0, 16, 6);
        controllers_.insert(f.key, labelledField(boxColumn, box, f.label, textOf(values.value(f.key))));
        column_->addWidget(box);
    }
    column_->addStretch(1);
}

void SettingsAdminScreen::save()
{
    if (saveAction_.busy())
        return;
    // Before the first answer there are no fields: an empty object changes nothing.
    QList<std::pair<QString, QString>> values;
    for (const SettingField &f : settingFields())
        if (QLineEdit *field = controllers_.value(f.key))
            values.append({f.key, field->text()});
    const JsonBody body = settingsBody(values);
    saveAction_.run({.request = [body] { return AdminApi::adminSettingsUpdate(body); },
                     .successFrom = [](const QJsonObject &answer) {
                         return QStringLiteral("Saqlandi (%1 ta)").arg(integerOf(answer.value(QStringLiteral("updated"))).value_or(0));
                     }});
}

void SettingsAdminScreen::setApprovers(const QStringList &ids)
{
    const JsonBody body = approversBody(ids);
    approverAction_.run({.request = [body] { return AdminApi::adminSettingsUpdate(body); }, .success = QString(),
                         .successFrom = [](const QJsonObject &) { return QString(); }});
}

void SettingsAdminScreen::addApprover()
{
    askApprover(this, data_.value(QStringLiteral("approver_candidates")).toArray())
        .then(this, [this, ids = approverIds(data_.value(QStringLiteral("approvers")).toArray())](const std::optional<QString> &id) {
            if (!id)
                return;
            if (const std::optional<QStringList> next = withApprover(ids, *id))
                setApprovers(*next);
        }, [](const Failure &) {});
}

Task<std::optional<QString>> askApprover(QWidget *context, const QJsonArray &candidates)
{
    QVBoxLayout *column = nullptr;
    QDialog *dialog = newDialog(context, QStringLiteral("Tasdiqlovchi qo'shish"), &column);
    TaskSource<std::optional<QString>> answer;
    for (const QJsonValue &v : candidates) {
        const QJsonObject person = v.toObject();
        auto *option = new QPushButton(candidateLabel(person), dialog);
        option->setProperty("variant", "text");
        option->setStyleSheet(QStringLiteral("text-align: left;"));
        const QString id = textOf(person.value(QStringLiteral("id")));
        QObject::connect(option, &QPushButton::clicked, dialog, [dialog, answer, id] {
            answer.resolve(id);
            dialog->accept();
        });
        column->addWidget(option);
    }
    auto *manualRow = new QHBoxLayout;
    auto *manual = new QLineEdit(dialog);
    manual->setPlaceholderText(QStringLiteral("Yoki TG ID qo'lda"));
    manual->setAccessibleName(QStringLiteral("Yoki TG ID qo'lda"));
    manual->setInputMethodHints(Qt::ImhDigitsOnly);
    auto *check = new IconButton(Icon::Check, ink(&Palette::iconInk), 22, QStringLiteral("Qo'shish"), dialog);
    QObject::connect(check, &QToolButton::clicked, dialog, [dialog, answer, manual] {
        answer.resolve(manual->text().trimmed());
        dialog->accept();
    });
    manualRow->addWidget(manual, 1);
    manualRow->addWidget(check);
    column->addLayout(manualRow);
    // Dismissed: nothing (the first answer wins, so a choice made above stays).
    QObject::connect(dialog, &QDialog::finished, dialog, [answer](int) { answer.resolve(std::nullopt); });
    dialog->open();
    return answer.task();
}
