#pragma once

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

// The server refused a request: HTTP status 400 or more. `body` is the decoded
// answer object; `message()` is what the user is shown.
struct ApiException {
    int status = 0;
    QJsonObject body;

    // The body's "error" (in text form) when present and not null, else "Xatolik ({status})".
    QString message() const;
    QString toString() const { return message(); }
};

// Why an asynchronous operation failed. A server refusal carries its ApiException;
// transport failures (no connection, TLS, reset) and time-outs are kept apart so
// that pages can word them differently.
class Failure {
public:
    enum class Kind {
        Server,   // the server answered with status >= 400
        Network,  // no connection, refused, reset, TLS or protocol failure
        Timeout,  // no answer within the request's time-out
        Format,   // an answer whose values have the wrong type
        File,     // a local file could not be read or written
    };

    static Failure server(ApiException e);
    static Failure network(QString text);
    static Failure timeout(QString text);
    // No answer within `limit`: "Javob kutish vaqti tugadi ({seconds} s)".
    static Failure timeoutAfter(std::chrono::milliseconds limit);
    static Failure format(QString text);
    static Failure file(QString text);

    Kind kind() const { return kind_; }
    bool isServer() const { return kind_ == Kind::Server; }
    // The server's refusal, or null for every other kind.
    const ApiException *api() const { return api_ ? &*api_ : nullptr; }
    int status() const { return api_ ? api_->status : 0; }

    // The failure's text form: the server's message for a refusal, else the platform's words.
    QString toString() const;

private:
    Failure(Kind kind, QString text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    QString text_;
    std::optional<ApiException> api_;
};
