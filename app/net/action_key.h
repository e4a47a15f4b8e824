#pragma once

#include <QByteArray>
#include <QUuid>

// The identity of one user action that changes something on the server: a random UUID
// made when the action starts (a default-constructed key is a fresh one). Every request
// of the action carries it as "Idempotency-Key"; a deliberate retry of the same action
// (the user pressing again after a network failure) passes the same key, so that a
// server that knows the header answers the retry with the first answer instead of doing
// the work twice. A server that does not know the header ignores it.
//
//     ActionKey key_;                                    // the page's pending action
//     OrdersApi::createOrder(body, key_).then(this, [this](auto &) { key_ = {}; ...}, ...);
class ActionKey {
public:
    ActionKey() : text_(QUuid::createUuid().toByteArray(QUuid::WithoutBraces)) {}
    // An existing key's text (tests, or a key kept elsewhere).
    static ActionKey fromText(const QByteArray &text)
    {
        ActionKey key;
        key.text_ = text;
        return key;
    }
    const QByteArray &text() const { return text_; }
    bool operator==(const ActionKey &other) const = default;

private:
    QByteArray text_;
};

// The key of a form's send: the same while the user sends the same content again (a
// deliberate retry after a failure), a fresh one once the content has changed, since
// the server refuses one key for two different requests.
class RetryKey {
public:
    const ActionKey &forContent(const QByteArray &content)
    {
        if (content != content_) {
            content_ = content;
            key_ = ActionKey();
        }
        return key_;
    }
    // The action went through: whatever comes next is a new action, even with the
    // same content.
    void reset()
    {
        content_.clear();
        key_ = ActionKey();
    }

private:
    QByteArray content_;
    ActionKey key_;
};
