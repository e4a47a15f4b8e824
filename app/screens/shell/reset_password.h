#pragma once

#include <QWidget>

#include <optional>

class BusyButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Password reset by a six-digit code that the server sends through its Telegram bot.
// Step 0 asks for the phone number (the sign-in name) and requests the code; step 1
// asks for the code and the new password. Pushed over the sign-in page, to which it
// returns once the password has been changed.
class ResetPasswordScreen : public QWidget {
    Q_OBJECT
public:
    // `phone`: the number to start with (the sign-in page passes its trimmed login).
    explicit ResetPasswordScreen(std::optional<QString> phone, QWidget *parent = nullptr);

    int step() const { return step_; }
    bool isBusy() const { return busy_; }
    QString errorText() const;

private:
    void requestCode();
    void confirm();
    void setBusy(bool busy);
    void setError(const QString &error);
    void showStep();

    QLineEdit *phoneField_;
    QLineEdit *codeField_;
    QLineEdit *newPasswordField_;
    QWidget *stepZero_;
    QWidget *stepOne_;
    QLabel *message_;
    QLabel *error_;
    QPushButton *resend_;
    BusyButton *main_;
    int step_ = 0;
    bool busy_ = false;
};
