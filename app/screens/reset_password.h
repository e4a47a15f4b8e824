#pragma once

#include <QWidget>

#include <optional>

// Password reset by a code that the server sends by Telegram.
class ResetPasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit ResetPasswordScreen(std::optional<QString> login, QWidget *parent = nullptr);

private:
    std::optional<QString> login_;
};
