#include "api.h"

#include "json_text.h"
#include "secret_store.h"

#include <QHostInfo>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

constexpr auto kGetTimeout = 60s;
constexpr auto kPostTimeout = 300s;

constexpr char kRoleKey[] = "role";
constexpr char kNameKey[] = "name";
// Not a secret: only whether the credential store holds a session token, so that a
// signed-out start does not wait on the credential store.
constexpr char kSessionStoredKey[] = "session_stored";

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

Api &Api::I()
{
    static Api *instance = new Api; // lives until the program ends
    return *instance;
}

Api::Api(QObject *parent)
    : QObject(parent), client_(new QNetworkAccessManager(this))
{
    setBaseUrl(QUrl(QStringLiteral(ZORVEL_BASE_URL)));
    connectivityUrl_ = QUrl(QStringLiteral(ZORVEL_CONNECTIVITY_URL));
    setSecretStore(new KeychainSecretStore(QStringLiteral("Zorvel"), this));
}

bool Api::isAllowedServerUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool Api::setBaseUrl(const QUrl &url)
{
    if (!isAllowedServerUrl(url))
        return false;
    baseUrl_ = url;
    return true;
}

QUrl Api::siteUrl() const
{
    QUrl site = baseUrl_;
    QString path = site.path();
    if (path.endsWith(QLatin1String("/api/v1")))
        path.chop(int(qstrlen("/api/v1")));
    site.setPath(path);
    return site;
}

void Api::setSecretStore(SecretStore *store)
{
    if (secretStore_ == store)
        return;
    if (secretStore_ && secretStore_->parent() == this)
        secretStore_->deleteLater();
    secretStore_ = store;
    store->setParent(this);
    connect(store, &SecretStore::persistenceLost, this, [this] {
        persistenceLost_ = true;
        emit sessionNotPersistent();
    });
}

std::chrono::milliseconds Api::scaled(std::chrono::milliseconds duration) const
{
    return std::chrono::milliseconds(qMax<qint64>(1, qRound64(double(duration.count()) * timeScale_)));
}

// --- Request primitives ------------------------------------------------------

QUrl Api::urlFor(const QString &path) const
{
    return QUrl(baseUrl_.toString(QUrl::FullyEncoded) + path);
}

void Api::applyAuth(QNetworkRequest &request) const
{
    if (token_)
        request.setRawHeader("Authorization", "Bearer " + token_->toUtf8());
}

QJsonObject Api::decode(int status, const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QJsonObject{{QStringLiteral("error"), QStringLiteral("Server javobi tushunarsiz (%1)").arg(status)}};
    return document.object();
}

Task<ProbeAnswer> Api::transmit(QNetworkAccessManager *client, const QNetworkRequest &request, const QByteArray &verb,
                                const QByteArray &body, std::chrono::milliseconds timeout)
{
    TaskSource<ProbeAnswer> source;
    QNetworkReply *reply = verb == "GET" ? client->get(request) : client->sendCustomRequest(request, verb, body);

    // The time-out covers the whole answer, not only silence on the wire.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, reply, [reply, source, timeout] {
        source.reject(Failure::timeoutAfter(timeout));
        reply->abort();
    });
    timer->start(scaled(timeout));

    connect(reply, &QNetworkReply::finished, this, [reply, source] {
        reply->deleteLater();
        if (source.isSettled())
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            source.reject(Failure::network(reply->errorString()));
        else
            source.resolve(ProbeAnswer{status.toInt(), reply->readAll()});
    });
    return source.task();
}

Task<ProbeAnswer> Api::exchange(Request r)
{
    if (!isAllowedServerUrl(baseUrl_))
        return Task<ProbeAnswer>::failed(
            Failure::network(QStringLiteral("Server manzili xavfsiz emas: %1").arg(baseUrl_.toString())));
    QNetworkRequest request(urlFor(r.path));
    applyAuth(request);
    if (!r.contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, r.contentType);
    return transmit(client_, request, r.verb, r.body, r.timeout);
}

Task<QJsonObject> Api::send(Request r)
{
    return decodeAnswer(exchange(std::move(r)));
}

Task<QJsonObject> Api::decodeAnswer(Task<ProbeAnswer> raw)
{
    TaskSource<QJsonObject> source;
    raw.then(this, [source](const ProbeAnswer &answer) {
        QJsonObject object = decode(answer.status, answer.body);
        if (answer.status >= 400)
            source.reject(Failure::server(ApiException{answer.status, std::move(object)}));
        else
            source.resolve(std::move(object));
    }, [source](const Failure &f) { source.reject(f); });
    return source.task();
}

Task<QJsonObject> Api::get(const QString &path)
{
    return send({"GET", path, {}, {}, kGetTimeout});
}

Task<QJsonObject> Api::post(const QString &path, const JsonBody &body)
{
    return send({"POST", path, "application/json", body.toJson(), kPostTimeout});
}

Task<QJsonObject> Api::postBytes(const QString &path, const QByteArray &bytes, const QByteArray &contentType,
                                 std::chrono::milliseconds timeout)
{
    return send({"POST", path, contentType, bytes, timeout});
}

// --- Session -----------------------------------------------------------------

Task<void> Api::restore()
{
    QSettings settings;
    role_ = settings.value(QLatin1String(kRoleKey)).toString();
    name_ = settings.value(QLatin1String(kNameKey)).toString();
    if (!settings.value(QLatin1String(kSessionStoredKey)).toBool()) {
        token_.reset();
        return Task<void>::resolved();
    }
    TaskSource<void> source;
    secretStore_->readToken().then(this, [this, source](const std::optional<QString> &token) {
        token_ = token;
        source.resolve();
    }, [source](const Failure &f) { source.reject(f); });
    return source.task();
}

Task<void> Api::save()
{
    // Token first, then role, then name, each write finished before the next.
    TaskSource<void> source;
    secretStore_->writeToken(token_.value_or(QString())).then(this, [this, source] {
        QSettings settings;
        settings.setValue(QLatin1String(kSessionStoredKey), authed() && secretStore_->isPersistent());
        settings.setValue(QLatin1String(kRoleKey), role_);
        settings.setValue(QLatin1String(kNameKey), name_);
        settings.sync();
        source.resolve();
    }, [source](const Failure &f) { source.reject(f); });
    return source.task();
}

Task<void> Api::login(const QString &username, const QString &password)
{
    TaskSource<void> source;
    post(QStringLiteral("/auth/login"),
         {{QStringLiteral("username"), username},
          {QStringLiteral("password"), password},
          {QStringLiteral("device"), QStringLiteral("windows")}})
        .then(this, [this, source](const QJsonObject &answer) {
            const QJsonValue token = answer.value(QLatin1String("token"));
            if (!token.isString()) {
                source.reject(Failure::format(QStringLiteral("Server javobida token yo'q")));
                return;
            }
            token_ = token.toString();
            role_ = textOf(answer.value(QLatin1String("role")));
            name_ = textOf(answer.value(QLatin1String("name")));
            save().then(this, [source] { source.resolve(); }, [source](const Failure &f) { source.reject(f); });
        }, [source](const Failure &f) { source.reject(f); });
    return source.task();
}

Task<void> Api::refreshMe()
{
    TaskSource<void> source;
    get(QStringLiteral("/me")).then(this, [this, source](const QJsonObject &me) {
        const QJsonValue roles = me.value(QLatin1String("roles"));
        if (!isMissing(roles) && !roles.isArray()) {
            source.reject(Failure::format(QStringLiteral("Server javobida \"roles\" ro'yxat emas")));
            return;
        }
        if (const QJsonValue role = me.value(QLatin1String("role")); !isMissing(role))
            role_ = textOf(role);
        if (const QJsonValue name = me.value(QLatin1String("name")); !isMissing(name))
            name_ = textOf(name);
        avatar_ = textOf(me.value(QLatin1String("avatar")));
        username_ = textOf(me.value(QLatin1String("username")));
        roles_.clear();
        for (const QJsonValue &item : roles.toArray())
            roles_ << textOf(item);
        save().then(this, [source] { source.resolve(); }, [source](const Failure &f) { source.reject(f); });
    }, [source](const Failure &f) { source.reject(f); });
    return source.task();
}

Task<void> Api::switchRole(const QString &role)
{
    TaskSource<void> source;
    post(QStringLiteral("/auth/switch_role"), {{QStringLiteral("role"), role}})
        .then(this, [this, source](const QJsonObject &) {
            refreshMe().then(this, [source] { source.resolve(); }, [source](const Failure &f) { source.reject(f); });
        }, [source](const Failure &f) { source.reject(f); });
    return source.task();
}

Task<void> Api::logout()
{
    token_.reset();
    role_.clear();
    name_.clear();
    return save();
}

Task<void> Api::serverLogout()
{
    TaskSource<void> source;
    auto signOut = [this, source] {
        logout().then(this, [source] { source.resolve(); }, [source](const Failure &f) { source.reject(f); });
    };
    post(QStringLiteral("/auth/logout"), JsonBody{})
        .then(this, [signOut](const QJsonObject &) { signOut(); }, [signOut](const Failure &) { signOut(); });
    return source.task();
}

// --- Password reset ----------------------------------------------------------

Task<std::optional<QString>> Api::requestReset(const QString &phone)
{
    return post(QStringLiteral("/auth/request_reset"), {{QStringLiteral("phone"), phone}})
        .map<std::optional<QString>>(this, [](const QJsonObject &answer) -> std::optional<QString> {
            const QJsonValue message = answer.value(QLatin1String("message"));
            if (isMissing(message))
                return std::nullopt;
            return textOf(message);
        });
}

Task<void> Api::confirmReset(const QString &phone, const QString &code, const QString &newPassword)
{
    return post(QStringLiteral("/auth/confirm_reset"),
                {{QStringLiteral("phone"), phone},
                 {QStringLiteral("code"), code},
                 {QStringLiteral("new_password"), newPassword}})
        .map<void>(this, [](const QJsonObject &) {});
}

// --- Notifications -----------------------------------------------------------

Task<int> Api::notifUnreadCount()
{
    TaskSource<int> source;
    get(QStringLiteral("/notifications/unread_count")).then(this, [source](const QJsonObject &answer) {
        const QJsonValue count = answer.value(QLatin1String("count"));
        // A fractional count is cut; an absurd one is held to the int range.
        const double n = count.isDouble() ? count.toDouble() : 0.0;
        source.resolve(int(std::clamp(std::trunc(n), double(std::numeric_limits<int>::min()),
                                      double(std::numeric_limits<int>::max()))));
    }, [source](const Failure &) { source.resolve(0); }); // the poll never fails, never signs out
    return source.task();
}

// --- Pictures ----------------------------------------------------------------

Task<QImage> Api::fetchImage(const QUrl &url)
{
    // No session header: a picture's address may name any host.
    TaskSource<QImage> source;
    transmit(client_, QNetworkRequest(url), "GET", {}, kGetTimeout).then(this, [source](const ProbeAnswer &answer) {
        QImage image;
        if (answer.status < 200 || answer.status >= 300)
            source.reject(Failure::server(ApiException{answer.status, {}}));
        else if (!image.loadFromData(answer.body))
            source.reject(Failure::format(QStringLiteral("Rasm o'qilmadi")));
        else
            source.resolve(std::move(image));
    }, [source](const Failure &f) { source.reject(f); });
    return source.task();
}

// --- Orders --------------------------------------------------------------------

namespace {
constexpr auto kRawPostTimeout = 300s;
}

Task<QJsonArray> Api::listUnder(Task<QJsonObject> answer, const QString &key, bool missingIsEmpty)
{
    TaskSource<QJsonArray> source;
    answer.then(this, [source, key, missingIsEmpty](const QJsonObject &object) {
        const QJsonValue list = object.value(key);
        if (list.isArray())
            source.resolve(list.toArray());
        else if (missingIsEmpty && isMissing(list))
            source.resolve(QJsonArray());
        else
            source.reject(Failure::format(QStringLiteral("Server javobida \"%1\" ro'yxat emas").arg(key)));
    }, [source](const Failure &f) { source.reject(f); });
    return source.task();
}

Task<QJsonArray> Api::orders()
{
    return listUnder(get(QStringLiteral("/orders")), QStringLiteral("orders"), false);
}

Task<QJsonObject> Api::orderDetail(int orderId)
{
    return get(QStringLiteral("/orders/%1").arg(orderId));
}

Task<QJsonObject> Api::orderAction(int orderId, const char *action)
{
    return post(QStringLiteral("/orders/%1/%2").arg(orderId).arg(QLatin1String(action)), JsonBody{});
}

Task<QJsonObject> Api::takeDesign(int orderId) { return orderAction(orderId, "take_design"); }
Task<QJsonObject> Api::takePrint(int orderId) { return orderAction(orderId, "take_print"); }
Task<QJsonObject> Api::startDesign(int orderId) { return orderAction(orderId, "start_design"); }
Task<QJsonObject> Api::startPrint(int orderId) { return orderAction(orderId, "start_print"); }
Task<QJsonObject> Api::designFinish(int orderId) { return orderAction(orderId, "design_finish"); }
Task<QJsonObject> Api::printFinish(int orderId) { return orderAction(orderId, "print_finish"); }

Task<QJsonObject> Api::designPdf(int orderId, const QByteArray &pdf, const QString &fileName)
{
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    return postBytes(QStringLiteral("/orders/%1/design_pdf?name=%2").arg(orderId).arg(name), pdf,
                     "application/pdf", kRawPostTimeout);
}

Task<QJsonObject> Api::printPhoto(int orderId, const QByteArray &image)
{
    // Declared JPEG whatever the picture's format: the server reads the bytes.
    return postBytes(QStringLiteral("/orders/%1/print_photo").arg(orderId), image, "image/jpeg", kRawPostTimeout);
}

Task<QJsonObject> Api::catalogs()
{
    return get(QStringLiteral("/catalogs"));
}

Task<QJsonArray> Api::services()
{
    return listUnder(get(QStringLiteral("/services")), QStringLiteral("services"), true);
}

Task<QJsonObject> Api::createOrder(const JsonBody &order)
{
    return post(QStringLiteral("/orders"), order);
}

Task<void> Api::sendProposals(int orderId, const QList<JsonBody> &proposals)
{
    JsonBody body;
    body.add(QStringLiteral("proposals"), proposals).add(QStringLiteral("done"), true);
    return post(QStringLiteral("/orders/%1/proposals").arg(orderId), body).map<void>(this, [](const QJsonObject &) {});
}

// --- Connection check --------------------------------------------------------

Task<ProbeAnswer> Api::probe(const QUrl &url, std::chrono::milliseconds timeout)
{
    // A fresh client: the check must not reuse the session's connections.
    auto *fresh = new QNetworkAccessManager(this);
    TaskSource<ProbeAnswer> source;
    transmit(fresh, QNetworkRequest(url), "GET", {}, timeout).then(this, [source, fresh](const ProbeAnswer &answer) {
        fresh->deleteLater();
        source.resolve(answer);
    }, [source, fresh](const Failure &f) {
        fresh->deleteLater();
        source.reject(f);
    });
    return source.task();
}

Task<QList<QHostAddress>> Api::lookupHost(const QString &host, std::chrono::milliseconds timeout)
{
    TaskSource<QList<QHostAddress>> source;
    // A per-lookup receiver, so that an aborted lookup can never call back later.
    auto *receiver = new QObject(this);
    const int id = QHostInfo::lookupHost(host, receiver, [source, receiver](const QHostInfo &info) {
        receiver->deleteLater();
        if (info.error() != QHostInfo::NoError)
            source.reject(Failure::network(info.errorString()));
        else if (info.addresses().isEmpty())
            source.reject(Failure::network(QStringLiteral("Manzil topilmadi")));
        else
            source.resolve(info.addresses());
    });
    QTimer::singleShot(scaled(timeout), Qt::PreciseTimer, receiver, [source, receiver, id, timeout] {
        QHostInfo::abortHostLookup(id);
        source.reject(Failure::timeoutAfter(timeout));
        receiver->deleteLater();
    });
    return source.task();
}
