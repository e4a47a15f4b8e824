#pragma once

#include <QDateTime>
#include <QStringList>
#include <QWidget>

class BusyButton;
class QLabel;
class QLineEdit;
class QPushButton;
class Failure;

// The failure text on one line, at most 160 characters and "…".
QString shortErr(const QString &text);
// "YYYY-MM-DD HH:MM:SS.ffffff" in local time.
QString deviceTimeText(const QDateTime &local, int microseconds);
// The error box's text for a failed sign-in.
QString signInErrorText(const Failure &failure);

// The page of a signed-out user: sign-in, the way to the password reset, and a
// connection check that tells whether the device, the network, name resolution or
// the server is at fault. Always drawn in the light palette.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);

    bool isBusy() const { return busy_; }
    QString errorText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void login();
    void diagnose();
    void openReset();
    void setBusy(bool busy);
    void setError(const QString &error);
    void showReport(const QStringList &lines);
    void applyLightLook();

    QWidget *card_;
    QWidget *stage_; // what scrolls: the card and the space round it
    QLineEdit *loginField_;
    QLineEdit *passwordField_;
    QWidget *errorBox_;
    QLabel *errorIcon_;
    QLabel *errorLabel_;
    BusyButton *signInButton_;
    QPushButton *resetButton_;
    QPushButton *checkButton_;
    bool busy_ = false;
};
