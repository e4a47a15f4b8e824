#pragma once

// The super administrator's pages: the user accounts by role with their dialog
// (UsersScreen) and the lab's system settings with the approvers (SettingsAdminScreen).

#include "kit/form_send.h"
#include "kit/page_action.h"
#include "kit/page_load.h"
#include "screens/admin/admin_answers.h"
#include "widgets/busy_button.h" // FormSend holds its button

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class ChipRow;
class PageBody;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class VirtualList;

// ---- Users -----------------------------------------------------------------------

struct UserRole {
    QString code;  // as the user records write it ("super_admin" with an underscore)
    QString label;
};
// "super_admin", "admin", "doctor", "worker" with their labels, in this order.
const QList<UserRole> &userRoles();
// The role's label, or the code itself when it has none.
QString userRoleLabel(const QString &code);
// A chip: "{label} ({count})".
QString roleChipLabel(const UserRole &role, qint64 count);
// A row's subtitle: the role's label, the username and the telephone when there is one.
QString userSubtitle(const UserRecord &user);
// The edit's message: the warning, else the note, else "Yangilandi".
QString userEditMessage(const UserEditResult &result);

// ---- System settings ----------------------------------------------------------------

struct SettingField {
    QString group;
    QString key;
    QString label;
};
// The fifteen settings in their four groups, in order.
const QList<SettingField> &settingFields();

// The approvers' ids, in order.
QStringList approverIds(const QList<Person> &approvers);
// The ids without `removed` (every occurrence).
QStringList withoutApprover(const QStringList &ids, const QString &removed);
// The ids with `added` appended unless already there; none for an empty `added` (then
// nothing is sent).
std::optional<QStringList> withApprover(const QStringList &ids, const QString &added);
// A chip: the name, with " ({role})" when the role is not empty.
QString approverLabel(const Person &person);
// A candidate in the add dialog: "{name} ({role}) · {id}" (empty parentheses kept).
QString candidateLabel(const Person &person);

// ---- Pages ---------------------------------------------------------------------------

class UsersScreen : public QWidget {
    Q_OBJECT
public:
    explicit UsersScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    const QString &roleFilter() const { return roleFilter_; }
    VirtualList *rows() const { return rows_; }
    // The users listed, as CSV.
    QByteArray csv() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Task<void> load();
    void redraw();
    void chooseRole(const QString &role);
    QWidget *userRow(int index);
    void openDialog(const std::optional<UserRecord> &user);
    void toggle(const UserRecord &user);

    QString roleFilter_;
    UsersAnswer data_;
    PageLoad load_;
    PageAction action_;
    PageBody *body_;
    QScrollArea *chipScroll_;
    ChipRow *chips_ = nullptr;
    VirtualList *rows_;
    QPushButton *add_;
};

// The user dialog: a new user (no record) or an existing one. Answers the values when
// the user presses "Qo'shish" or "Saqlash", none otherwise.
Task<std::optional<UserDraft>> askUser(QWidget *context, const std::optional<UserRecord> &user);

class SettingsAdminScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsAdminScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    bool saving() const { return send_.busy(); }
    QLineEdit *fieldFor(const QString &key) const { return controllers_.value(key); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Task<void> load();
    void redraw();
    void save();
    void setApprovers(const QStringList &ids);
    void addApprover();

    SettingsAnswer data_;
    QHash<QString, QLineEdit *> controllers_;
    PageLoad load_;
    FormSend send_;
    PageAction approverAction_;
    PageBody *body_;
    QWidget *content_;
    QVBoxLayout *column_;
    BusyButton *save_;
};

// The add-approver dialog: a candidate's id, the typed id trimmed, or none.
Task<std::optional<QString>> askApprover(QWidget *context, const QList<Person> &candidates);
