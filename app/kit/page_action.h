#pragma once

// The two ways a page changes something on the server.
//
// PageAction: an action of a page that stays; a member of its page, whose answers die
// with it. Optionally asks first; while the request runs the page's controls are off
// (onBusy); then a fixed text or the server's message goes to a message bar and the
// page loads again. After a refusal, each action states what follows (afterRefusal):
// by default the page loads again to show the server's state; a page holding typed
// edits keeps them and shows only the message. A failure without a server answer is
// said in the message bar and nothing is reloaded. A 401 signs out (unless the page
// asked otherwise) and nothing more happens.
//
//   action_.run({.request = [this] { return OrdersApi::takeDesign(id_); },
//                .success = QStringLiteral("Loyihalash ishi sizga biriktirildi")});
//
// submitAndClose: a form page's send. On success the page closes answering true and
// the success text shows on the page underneath; on failure the form's error line
// gets the failure's text (a 401 signs out).

#include "core/failure.h"
#include "core/task.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

struct Question {
    QString title;
    QString text;
    QString okText;
    bool danger = false;
    QString cancelText = QStringLiteral("Bekor");
};

struct ActionSpec {
    std::function<Task<QJsonObject>()> request;
    // Shown on success; when empty, the answer's "message" (if any).
    QString success;
    // Builds the success text from the answer (wins over `success` when it gives text).
    std::function<QString(const QJsonObject &)> successFrom;
    // Nothing is shown on success, whatever the answer says (a switch: the reload shows it).
    bool quiet = false;
    std::optional<Question> confirm;
    // Runs on success before the message and the reload.
    std::function<void(const QJsonObject &)> onSuccess;
    // What follows a refusal: the page loads again, or only the message shows.
    enum class AfterRefusal { Reload, MessageOnly };
    AfterRefusal afterRefusal = AfterRefusal::Reload;
};

class PageAction {
public:
    // `reload` loads the page again and settles when the new answer is shown.
    // `signOutOn401`: false where a 401 to an action is a message like any other.
    PageAction(QWidget *page, std::function<Task<void>()> reload, std::function<void(bool busy)> onBusy = {},
               bool signOutOn401 = true);

    void run(ActionSpec spec);
    bool busy() const { return busy_; }

private:
    void send(const ActionSpec &spec);
    void setBusy(bool busy);
    void reloadThenIdle();

    QWidget *page_;
    std::function<Task<void>()> reload_;
    std::function<void(bool)> onBusy_;
    bool signOutOn401_;
    bool busy_ = false;
};

struct SubmitSpec {
    std::function<Task<QJsonObject>()> request;
    // The text shown once the page has closed; may use the answer.
    std::function<QString(const QJsonObject &)> success;
    // Where a failure is shown (the form's error line).
    std::function<void(const QString &)> showError;
    // Switches the form's send button off while sending and on again.
    std::function<void(bool)> onBusy;
    // The text of a failure without a server answer (see failureText).
    std::optional<QString> offlineText;
};

void submitAndClose(QWidget *page, SubmitSpec spec);
