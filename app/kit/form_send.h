#pragma once

// FormSend: the send of a form that stays on screen (the profile's name, the password
// change, the system settings, the technical order): the send button turns busy, the
// request carries an Idempotency-Key, and a failure becomes one text through
// failureText. A send of the same content after a failure is a retry of the same
// action and keeps its key, so that a change that did reach the server is not made
// twice; changed content, or a send after a success, is a new action with a new key.
// A 401 signs out. The answer dies with the page.
//
//   send_.send({.content = body.toJson(),
//               .request = [body](const ActionKey &key) { return AdminApi::saveSettings(body, key); },
//               .onSuccess = [this](const QJsonObject &) { snack(this, "Saqlandi"); load(); },
//               .showError = [this](const QString &text) { snack(this, text); }});

#include "core/failure.h"
#include "core/task.h"
#include "net/action_key.h"
#include "widgets/busy_button.h" // complete for the QPointer below

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

struct SendSpec {
    // What identifies the action: the same bytes sent again are a retry.
    QByteArray content;
    std::function<Task<QJsonObject>(const ActionKey &key)> request;
    std::function<void(const QJsonObject &answer)> onSuccess;
    // Where a failure's text goes (an error line, a message bar).
    std::function<void(const QString &text)> showError;
    // The text of a failure without a server answer; none: "Xatolik: …" with its words.
    std::optional<QString> offlineText = QStringLiteral("Aloqa xatosi");
};

class FormSend {
public:
    // `button` (optional) turns busy while a send runs.
    explicit FormSend(QWidget *page, BusyButton *button = nullptr);
    void setButton(BusyButton *button) { button_ = button; }
    // Also told when a send starts and ends (fields a page switches off meanwhile).
    void setOnBusy(std::function<void(bool busy)> onBusy) { onBusy_ = std::move(onBusy); }

    // Ignored while a send runs.
    void send(SendSpec spec);
    bool busy() const { return busy_; }
    // The key the next send of `content` would carry (tests).
    QByteArray keyFor(const QByteArray &content) { return key_.forContent(content).text(); }

private:
    void setBusy(bool busy);

    QWidget *page_;
    QPointer<BusyButton> button_;
    std::function<void(bool)> onBusy_;
    RetryKey key_;
    bool busy_ = false;
};
