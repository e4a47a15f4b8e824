#pragma once

// The signed-in user's security page: who is signed in, the password change, the
// open sessions on every device, signing out everywhere, and whether new
// notifications are also shown as desktop alerts.

#include "icons.h"
#include "kit/form_send.h"
#include "screens/personal/personal_answers.h"

#include <QList>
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

// One session of the list: its title (the device, and "  (shu qurilma)" for the
// session of this program), subtitle ("Oxirgi: {last_used_at}") and icon (a phone for
// this program's session, devices for the others).
QString sessionTitle(const Session &session);
QString sessionSubtitle(const Session &session);
Icon sessionIcon(const Session &session);

class BusyButton;
class LoadedSection;
class QLabel;
class QLineEdit;
class QVBoxLayout;

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget *parent = nullptr);

    // The last session list; none before the first answer.
    const std::optional<QList<Session>> &sessions() const { return sessions_; }
    // The session list's own part of the page: its spinner, error and "Qayta urinish".
    LoadedSection *sessionsSection() const { return sessionsSection_; }
    bool isBusy() const { return send_.busy(); }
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
    void setMessage(const QString &text, bool isError);

    std::optional<QList<Session>> sessions_;
    bool messageIsError_ = false;
    FormSend send_;

    QLineEdit *currentPassword_ = nullptr;
    QLineEdit *newPassword_ = nullptr;
    QLineEdit *repeatPassword_ = nullptr;
    QLabel *message_ = nullptr;
    BusyButton *change_ = nullptr;
    LoadedSection *sessionsSection_ = nullptr;
    QVBoxLayout *sessionRows_ = nullptr;
};
