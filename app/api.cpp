#include "api.h"

#include "secret_store.h"

#include <QHostInfo>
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

// The text form of a JSON value as the pages show it: missing and null are "".
QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (d == static_cast<double>(static_cast<qint64>(d)))
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

bool isMissing(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

QString timeoutText(std::chrono::milliseconds timeout)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    return QStringLiteral("Javob kutish vaqti tugadi (%1 s)").arg(seconds);
}

// The time-out covers the whole answer, not only silence on the wire: when `scaledLimit`
// passes first, `source` fails with a time-out naming `limit` and the reply is aborted.
template <class T>
void armTimeout(QNetworkReply *reply, const TaskSource<T> &source, std::chrono::milliseconds limit,
                std::chrono::milliseconds scaledLimit)
{
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, source, limit] {
        source.reject(Failure::timeout(timeoutText(limit)));
        reply->abort();
    });
    timer->start(scaledLimit);
}

// The HTTP status of a finished reply (which is then deleted later), or nothing when
// `source` is settled already or no answer came (then it fails with the platform's words).
template <class T>
std::optional<int> answeredStatus(QNetworkReply *reply, const TaskSource<T> &source)
{
    reply->deleteLater();
    if (source.isSettled())
        return std::nullopt;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        source.reject(Failure::network(reply->errorString()));
        return std::nullopt;
    }
    return status.toInt();
}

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

Task<QJsonObject> Api::send(Request r)
{
    TaskSource<QJsonObject> source;
    if (!isAllowedServerUrl(baseUrl_)) {
        source.reject(Failure::network(QStringLiteral("Server manzili xavfsiz emas: %1").arg(baseUrl_.toString())));
        return source.task();
    }

    QNetworkRequest request(urlFor(r.path));
    applyAuth(request);
    if (!r.contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, r.contentType);

    QNetworkReply *reply = r.verb == "GET" ? client_->get(request)
                                           : client_->sendCustomRequest(request, r.verb, r.body);

    armTimeout(reply, source, r.timeout, scaled(r.timeout));

    connect(reply, &QNetworkReply::finished, this, [reply, source] {
        const std::optional<int> status = answeredStatus(reply, source);
        if (!status)
            return;
        const int code = *status;
        QJsonObject answer = decode(code, reply->readAll());
        if (code >= 400)
            source.reject(Failure::server(ApiException{code, std::move(answer)}));
        else
            source.resolve(std::move(answer));
    });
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
        source.resolve(int(std::clamp(std::trunc(n), double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()))));
    }, [source](const Failure &) { source.resolve(0); });
    return source.task();
}

// --- Pictures ----------------------------------------------------------------

Task<QImage> Api::fetchImage(const QUrl &url)
{
    TaskSource<QImage> source;
    QNetworkRequest request(url);
    QNetworkReply *reply = client_->get(request);
    armTimeout(reply, source, kGetTimeout, scaled(kGetTimeout));
    connect(reply, &QNetworkReply::finished, this, [reply, source] {
        const std::optional<int> status = answeredStatus(reply, source);
        if (!status)
            return;
        const int code = *status;
        if (code < 200 || code >= 300) {
            source.reject(Failure::server(ApiException{code, {}}));
            return;
        }
        QImage image;
        if (!image.loadFromData(reply->readAll()))
            source.reject(Failure::format(QStringLiteral("Rasm o'qilmadi")));
        else
            source.resolve(std::move(image));
    });
    return source.task();
}

// --- Connection check --------------------------------------------------------

Task<ProbeAnswer> Api::probe(const QUrl &url, std::chrono::milliseconds timeout)
{
    TaskSource<ProbeAnswer> source;
    // A fresh client: the check must not reuse the session's connections.
    auto *fresh = new QNetworkAccessManager(this);
    QNetworkReply *reply = fresh->get(QNetworkRequest(url));
    armTimeout(reply, source, timeout, scaled(timeout));
    connect(reply, &QNetworkReply::finished, this, [reply, fresh, source] {
        fresh->deleteLater();
        if (const std::optional<int> status = answeredStatus(reply, source))
            source.resolve(ProbeAnswer{*status, reply->readAll()});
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
        source.reject(Failure::timeout(timeoutText(timeout)));
        receiver->deleteLater();
    });
    return source.task();
}
