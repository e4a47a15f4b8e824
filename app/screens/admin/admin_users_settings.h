#pragma once

// The super administrator's pages: the user accounts by role with their dialog
// (UsersScreen) and the lab's system settings with the approvers (SettingsAdminScreen).

#include "net/json_body.h"
#include "kit/page_action.h"
#include "kit/page_load.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QHash>
#include <QWidget>

#include <optional>

class BusyButton;
class PageBody;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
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
// A chip: "{label} ({count})", the count from "counts" (0 when the role has none).
QString roleChipLabel(const UserRole &role, const QJsonObject &counts);
// A row's subtitle: the role's label, the username and the telephone when there is one.
QString userSubtitle(const QJsonObject &user);

// What the user dialog holds; every field is kept while the role hides it.
struct UserDraft {
    QString role = QStringLiteral("doctor");
    QString username, password, fullName, phone, clinic, discount, telegramId, salaryRate;
    bool salaryMode = false;
};
// The dialog's first values for an existing user (the role "doctor" when missing).
UserDraft userDraftFrom(const QJsonObject &user);
// Creation: every field trimmed and sent as text, also those the role hides.
JsonBody userCreateBody(const UserDraft &draft);
// Edit: the texts always (an empty password keeps the old one), the three numbers only
// when not empty, the salary switch always; never the role.
JsonBody userEditBody(const UserDraft &draft);
// The edit's message: "warning", else "note", else "Yangilandi".
QString userEditMessage(const QJsonObject &answer);

// ---- System settings ----------------------------------------------------------------

struct SettingField {
    QString group;
    QString key;
    QString label;
};
// The fifteen settings in their four groups, in order.
const QList<SettingField> &settingFields();
// The save: every key given, in order, with its text trimmed.
JsonBody settingsBody(const QList<std::pair<QString, QString>> &values);

// The text forms of the approvers' "id", in order.
QStringList approverIds(const QJsonArray &approvers);
// The ids without `removed` (every occurrence).
QStringList withoutApprover(const QStringList &ids, const QString &removed);
// The ids with `added` appended unless already there; none for an empty `added` (then
// nothing is sent).
std::optional<QStringList> withApprover(const QStringList &ids, const QString &added);
// The approvers' setting: the ids joined by "," with no spaces.
JsonBody approversBody(const QStringList &ids);
// A chip: "name", with " ({role})" when the role is not empty.
QString approverLabel(const QJsonObject &person);
// A candidate in the add dialog: "{name} ({role}) · {id}" (empty parentheses kept).
QString candidateLabel(const QJsonObject &person);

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
    void openDialog(const std::optional<QJsonObject> &user);
    void toggle(const QJsonObject &user);

    QString roleFilter_;
    QJsonObject data_;
    QJsonArray users_;
    PageLoad load_;
    PageAction action_;
    PageBody *body_;
    QHBoxLayout *chips_;
    VirtualList *rows_;
    QPushButton *add_;
};

// The user dialog: a new user (no record) or an existing one. Answers the values when
// the user presses "Qo'shish" or "Saqlash", none otherwise.
Task<std::optional<UserDraft>> askUser(QWidget *context, const std::optional<QJsonObject> &user);

class SettingsAdminScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsAdminScreen(QWidget *parent = nullptr);

    PageBody *body() const { return body_; }
    bool saving() const { return saveAction_.busy(); }
    QLineEdit *fieldFor(const QString &key) const { return controllers_.value(key); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Task<void> load();
    void redraw();
    void save();
    void setApprovers(const QStringList &ids);
    void addApprover();

    QJsonObject data_;
    QHash<QString, QLineEdit *> controllers_;
    PageLoad load_;
    PageAction saveAction_;
    PageAction approverAction_;
    PageBody *body_;
    QWidget *content_;
    QVBoxLayout *column_;
    BusyButton *save_;
};

// The add-approver dialog: a candidate's id, the typed id trimmed, or none.
Task<std::optional<QString>> askApprover(QWidget *context, const QJsonArray &candidates);
