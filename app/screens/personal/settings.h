#pragma once

// The signed-in user's security page: who is signed in, the password change, the
// open sessions on every device, signing out everywhere, and whether new
// notifications are also shown as desktop alerts.

#include "icons.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <optional>

// The first problem with a new password, checked before anything is sent: the two
// entries differ (compared exactly, blanks included): "Yangi parollar mos emas"; the
// password without its outer blanks is under 6 characters: "Yangi parol kamida 6
// belgi". Empty when there is none.
QString passwordProblem(const QString &newPassword, const QString &repeat);
// The new password as it is sent: without leading and trailing blanks. The current
// password is sent exactly as typed.
QString passwordToSend(const QString &newPassword);

// One session of the list: its title ("device", and "  (shu qurilma)" for the session
// of this program), subtitle ("Oxirgi: {last_used_at}") and icon (a phone for this
// program's session, devices for the others).
QString sessionTitle(const QJsonObject &session);
QString sessionSubtitle(const QJsonObject &session);
Icon sessionIcon(const QJsonObject &session);

class BusyButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QVBoxLayout;

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget *parent = nullptr);

    // The last session list; none before the first answer.
    const std::optional<QJsonArray> &sessions() const { return sessions_; }
    bool isBusy() const { return busy_; }
    // The result line under the password fields ("" when none) and whether it is an error.
    QString message() const;
    bool messageIsError() const { return messageIsError_; }

private:
    QWidget *userCard();
    QWidget *passwordCard();
    QWidget *sessionsCard();
    QWidget *alertsCard();

    void loadSessions();
    void showSessions();
    void changePassword();
    void logoutEverywhere();
    void setBusy(bool busy);
    void setMessage(const QString &text, bool isError);

    std::optional<QJsonArray> sessions_;
    bool busy_ = false;
    bool messageIsError_ = false;

    QLineEdit *currentPassword_ = nullptr;
    QLineEdit *newPassword_ = nullptr;
    QLineEdit *repeatPassword_ = nullptr;
    QLabel *message_ = nullptr;
    BusyButton *change_ = nullptr;
    QProgressBar *sessionsProgress_ = nullptr;
    QVBoxLayout *sessionRows_ = nullptr;
};
