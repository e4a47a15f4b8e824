// Idempotency keys: a state-changing request that carries "Idempotency-Key" is done at
// most once per user and key within 24 hours. The first answer is stored with the key;
// a repeat of the key gets that answer again, marked "Idempotent-Replayed: true",
// without the handler running. A repeat whose method, path or body differ from the
// first is refused with 422: the key names another action. Answers of 500 and above are
// not stored (the work was not done; a retry may succeed), nor are refusals that come
// before the key is looked at (no session: 401; the role: 403; the body's size: 413).
// Requests without a session (sign-in, password reset) are not covered: a key belongs
// to a user.
// The server handles one request at a time on its thread, so two requests with the same
// key cannot overlap.

#include "lab.h"

#include <QHttpServerRequest>

namespace lab {

namespace {

constexpr qint64 kKeyLifetime = 24 * 3600; // seconds
constexpr int kKeyMax = 255;

bool isSafeMethod(const QByteArray &method)
{
    return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

// A key is 1 to 255 visible ASCII characters (a UUID in practice).
bool isWellFormed(const QByteArray &key)
{
    if (key.isEmpty() || key.size() > kKeyMax)
        return false;
    return std::all_of(key.begin(), key.end(), [](char ch) { return ch > 0x20 && ch < 0x7f; });
}

void remember(Lab &lab, qint64 userId, const QString &key, const QString &fingerprint, const Reply &reply)
{
    lab.db.run(QStringLiteral("INSERT INTO idempotency_keys(user_id, idem_key, fingerprint, status, content_type,"
                              " body, created_at) VALUES(?, ?, ?, ?, ?, ?, ?)"),
               {userId, key, fingerprint, reply.status, QString::fromLatin1(reply.contentType), reply.body,
                lab.nowText()});
}

} // namespace

Reply answerOnce(Ctx &c, const QByteArray &method, const Handler &handler)
{
    const QByteArray header = c.req.value("idempotency-key");
    if (header.isEmpty() || isSafeMethod(method) || c.session.userId == 0)
        return handler(c);
    if (!isWellFormed(header))
        badRequest(QStringLiteral("Idempotency-Key noto'g'ri: 1 dan %1 gacha ko'rinadigan ASCII belgi bo'lishi kerak")
                       .arg(kKeyMax));
    const QString key = QString::fromLatin1(header);
    const QString fingerprint = sha256Hex(method + ' ' + c.req.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                                          + '\n' + c.req.body());
    Lab &lab = c.lab;
    lab.db.run(QStringLiteral("DELETE FROM idempotency_keys WHERE created_at < ?"),
               {timeText(lab.now().addSecs(-kKeyLifetime))});
    const QVariantMap first = lab.db.one(
        QStringLiteral("SELECT fingerprint, status, content_type, body FROM idempotency_keys"
                       " WHERE user_id = ? AND idem_key = ?"),
        {c.uid(), key});
    if (!first.isEmpty()) {
        if (first.value(QStringLiteral("fingerprint")).toString() != fingerprint)
            fail(422, QStringLiteral("Bu Idempotency-Key boshqa so'rov uchun ishlatilgan"));
        Reply replay;
        replay.status = first.value(QStringLiteral("status")).toInt();
        replay.contentType = first.value(QStringLiteral("content_type")).toString().toLatin1();
        replay.body = first.value(QStringLiteral("body")).toByteArray();
        replay.headers.append(std::pair<QByteArray, QByteArray>("Idempotent-Replayed", "true"));
        return replay;
    }

    // The handler keeps its own transactions (some refusals keep what they did, such as
    // an upload whose bytes are dropped); the answer is stored right after it. The server
    // does one request at a time, so no other request sees the work without its key.
    Reply reply;
    try {
        reply = handler(c);
    } catch (const HttpError &e) {
        if (e.status < 500)
            remember(lab, c.uid(), key, fingerprint, errorReply(e));
        throw;
    }
    if (reply.status < 500 && reply.filePath.isEmpty())
        remember(lab, c.uid(), key, fingerprint, reply);
    return reply;
}

} // namespace lab
