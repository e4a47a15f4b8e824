/*
 * Moves one signed-in session between the server, the credential store, the program settings and
 * the kept answers. A start goes through restore; a sign-in goes through login and then refreshMe,
 * because only "/me" supplies the user name that keeping depends on. Sign-in, reading the profile
 * and sign-out each end in save. setUpKeeping and forgetKept switch the kept answers on and off
 * around these steps. Password reset, pictures and connection checks leave the session untouched.
 */
#include "api.h"

#include "core/sealed_box.h"

#include "core/json_text.h"
#include "core/secret_store.h"

#include <QHostInfo>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QPointer>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

constexpr char kRoleKey[] = "role";
constexpr char kNameKey[] = "name";
// Not a secret: whose answers are kept, so that a start without the lab still finds them.
constexpr char kUsernameKey[] = "username";

// setUpKeeping and forgetKept both take the name from here, so the key that one stores is the key
// that the other blanks.
QString keptKeyName(const QUrl &server, const QString &user)
{
    return QStringLiteral("kept-answers/") + AnswerKeeper::ownerFolderName(server, user);
}
// Not a secret: only whether the credential store holds a session token, so that a
// signed-out start does not wait on the credential store.
constexpr char kSessionStoredKey[] = "session_stored";

} // namespace

Api &Api::I()
{
    static Api *instance = new Api; // lives until the program ends
    return *instance;
}

Api::Api(QObject *parent)
    : QObject(parent), transport_(new Transport(this))
{
    setBaseUrl(QUrl(QStringLiteral(ZORVEL_BASE_URL)));
    connectivityUrl_ = QUrl(QStringLiteral(ZORVEL_CONNECTIVITY_URL));
    setSecretStore(new KeychainSecretStore(QStringLiteral("Zorvel"), this));
}

QUrl Api::siteUrl() const
{
    QUrl site = baseUrl();
    QString path = site.path();
    // A path "/lab/api/v1" becomes "/lab"; a path without exactly this ending comes back
    // unchanged.
    if (path.endsWith(QLatin1String("/api/v1")))
        path.chop(int(qstrlen("/api/v1")));
    site.setPath(path);
    return site;
}

void Api::setSecretStore(SecretStore *store)
{
    // Setting the same store again must stop here, or the next step would schedule the store in
    // use for deletion.
    if (secretStore_ == store)
        return;
    // Only a store that Api owns is deleted, and not until control is back in the event loop, so a
    // call still running inside it can finish.
    if (secretStore_ && secretStore_->parent() == this)
        secretStore_->deleteLater();
    secretStore_ = store;
    store->setParent(this);
    connect(store, &SecretStore::persistenceLost, this, [this] {
        persistenceLost_ = true;
        emit sessionNotPersistent();
    });
}

// --- Session -----------------------------------------------------------------

Task<void> Api::restore()
{
    QSettings settings;
    role_ = settings.value(QLatin1String(kRoleKey)).toString();
    name_ = settings.value(QLatin1String(kNameKey)).toString();
    username_ = settings.value(QLatin1String(kUsernameKey)).toString();
    // A flag that was never written reads as false, so a first start takes the signed-out path
    // too: the task is already settled and keeping is not set up.
    if (!settings.value(QLatin1String(kSessionStoredKey)).toBool()) {
        transport_->setToken(std::nullopt);
        return Task<void>::resolved();
    }
    return secretStore_->readToken().map<void>(this, [this](const std::optional<QString> &token) {
        // The token has to be in place before authed() is asked. The user name came from the
        // settings above, so kept answers can be opened without waiting for "/me".
        transport_->setToken(token);
        if (authed())
            setUpKeeping();
    });
}

Task<void> Api::save()
{
    // Token first, then role, then name, each write finished before the next.
    return secretStore_->writeToken(token().value_or(QString())).map<void>(this, [this] {
        QSettings settings;
        // Worked out after the token write, so that what the write showed about the store counts.
        // A session that lives in memory only is stored as false, and the next start does not look
        // for its token.
        settings.setValue(QLatin1String(kSessionStoredKey), authed() && secretStore_->isPersistent());
        settings.setValue(QLatin1String(kRoleKey), role_);
        settings.setValue(QLatin1String(kNameKey), name_);
        settings.setValue(QLatin1String(kUsernameKey), username_);
        // Forces the values out now, so that the task settles only after they were handed to
        // permanent storage.
        settings.sync();
    });
}

Task<void> Api::login(const QString &username, const QString &password)
{
    return transport_
        ->post(QStringLiteral("/auth/login"),
               {{QStringLiteral("username"), username},
                {QStringLiteral("password"), password},
                {QStringLiteral("device"), QStringLiteral("windows")}})
        .andThen<void>(this, [this](const QJsonObject &answer) {
            // An answer without a text token fails before any member changes, so the previous
            // session stays as it was.
            const QJsonValue token = answer.value(QLatin1String("token"));
            if (!token.isString())
                return Task<void>::failed(Failure::format(QStringLiteral("Server javobida token yo'q")));
            transport_->setToken(token.toString());
            username_.clear(); // until "/me" names the user: kept transfers are not theirs yet
            role_ = textOf(answer.value(QLatin1String("role")));
            name_ = textOf(answer.value(QLatin1String("name")));
            // Keeping is not set up here because the user name is still empty; refreshMe does it
            // once the name is known.
            return save();
        });
}

Task<void> Api::refreshMe()
{
    return transport_->get(QStringLiteral("/me")).andThen<void>(this, [this](const QJsonObject &me) {
        // Checked before anything is assigned, so a malformed answer leaves the whole profile as
        // it was. A missing "roles" is accepted and gives an empty list further down.
        const QJsonValue roles = me.value(QLatin1String("roles"));
        if (!isMissing(roles) && !roles.isArray())
            return Task<void>::failed(Failure::format(QStringLiteral("Server javobida \"roles\" ro'yxat emas")));
        // A role or name that the answer leaves out keeps its value from sign-in, while avatar,
        // user name and roles are replaced each time.
        if (const QJsonValue role = me.value(QLatin1String("role")); !isMissing(role))
            role_ = textOf(role);
        if (const QJsonValue name = me.value(QLatin1String("name")); !isMissing(name))
            name_ = textOf(name);
        avatar_ = textOf(me.value(QLatin1String("avatar")));
        username_ = textOf(me.value(QLatin1String("username")));
        roles_.clear();
        for (const QJsonValue &item : roles.toArray())
            roles_ << textOf(item);
        // Needs the user name assigned above. The signal after it goes out before save has
        // settled, so listeners read the new members, not the settings.
        setUpKeeping();
        emit sessionChanged();
        return save();
    });
}

Task<void> Api::switchRole(const QString &role)
{
    return transport_->post(QStringLiteral("/auth/switch_role"), {{QStringLiteral("role"), role}})
        .andThen<void>(this, [this](const QJsonObject &) {
            forgetKept(); // what the other role saw is not for this one
            return refreshMe();
        });
}

Task<void> Api::logout()
{
    // Has to come before username_ is cleared: forgetKept finds the answers and the key by that
    // name and does nothing when it is empty.
    forgetKept();
    transport_->setToken(std::nullopt);
    role_.clear();
    name_.clear();
    username_.clear();
    // With the token gone, save writes an empty one over the stored token and sets the session
    // flag to false.
    return save();
}

Task<void> Api::serverLogout()
{
    // Signed out locally whatever the server answers.
    TaskSource<void> source;
    // Success and failure share this step. It waits for the answer because logout drops the token
    // that identifies the session to the server.
    auto signOut = [this, source] { logout().forwardTo(this, source); };
    transport_->post(QStringLiteral("/auth/logout"), JsonBody{})
        .then(this, [signOut](const QJsonObject &) { signOut(); }, [signOut](const Failure &) { signOut(); });
    return source.task();
}

// --- Kept answers ------------------------------------------------------------

AnswerKeeper &Api::answerKeeper()
{
    // Created on first use, so a folder given through setKeptFolder beforehand means the cache
    // folder is not used at all.
    if (!keeper_) {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        keeper_ = new AnswerKeeper(QDir(cache).filePath(QStringLiteral("kept")), this);
        transport_->setKeeper(keeper_);
    }
    return *keeper_;
}

void Api::setKeptFolder(const QString &folder)
{
    // The old keeper is gone at once, so the transport must get the new pointer before it handles
    // another answer.
    delete keeper_;
    keeper_ = new AnswerKeeper(folder, this);
    transport_->setKeeper(keeper_);
}

bool Api::setBaseUrl(const QUrl &url)
{
    const QUrl old = baseUrl();
    if (!transport_->setBaseUrl(url))
        return false;
    // Compares the address in force before and after, so setting the same one again keeps the
    // owner. Testing keeper_ directly lets the constructor call this without creating a keeper.
    if (keeper_ && old != baseUrl())
        keeper_->forgetOwner();
    return true;
}

void Api::setUpKeeping()
{
    AnswerKeeper &keeper = answerKeeper();
    const QUrl server = baseUrl();
    const QString user = username_;
    if (user.isEmpty() || !secretStore_->isPersistent()) {
        keeper.clearOwner(); // without a credential store nothing goes to disk
        return;
    }
    const QString name = keptKeyName(server, user);
    // The store may be replaced and deleted while the key is being read; the guarded pointer then
    // turns null instead of dangling.
    QPointer<SecretStore> store = secretStore_;
    keptReady_ = secretStore_->readSecret(name).andThen<void>(
        this, [this, store, server, user, name](const std::optional<QString> &stored) {
            QByteArray key = stored ? QByteArray::fromBase64(stored->toLatin1()) : QByteArray();
            // Covers a user without a key, a key blanked by forgetKept and a damaged one: each
            // decodes to the wrong length, and a new key is made.
            const bool fresh = key.size() != SealedBox::kKeyBytes;
            if (fresh)
                key = SealedBox::newKey();
            // Compares the values captured at the start with the present ones. If the user signs
            // out during the read, username_ is empty by now and the key is not applied. The store
            // comparison comes first, so a deleted store is not asked whether it is persistent.
            auto apply = [this, store, server, user, key] {
                // Still the same session, and the store kept the key: only then to disk.
                if (store == secretStore_ && store->isPersistent() && username_ == user && baseUrl() == server)
                    answerKeeper().setOwner(server, user, key);
            };
            if (!fresh) {
                apply();
                return Task<void>::resolved();
            }
            // A new key is put to use only after its write, since answers sealed with a key that
            // was not stored could not be opened after a restart.
            return store->writeSecret(name, QString::fromLatin1(key.toBase64())).map<void>(this, apply);
        });
}

void Api::forgetKept()
{
    // Without a user name there is no folder or key to address, as when logout runs while nobody
    // is signed in.
    if (username_.isEmpty())
        return;
    AnswerKeeper &keeper = answerKeeper();
    keeper.forget(baseUrl(), username_);
    // Overwrites the key rather than removing the entry; setUpKeeping takes the blank value as no
    // key. keptReady() now waits for this write.
    keptReady_ = secretStore_->writeSecret(keptKeyName(baseUrl(), username_), QString());
}

// --- Password reset ----------------------------------------------------------

Task<std::optional<QString>> Api::requestReset(const QString &phone)
{
    return transport_->post(QStringLiteral("/auth/request_reset"), {{QStringLiteral("phone"), phone}})
        .map<std::optional<QString>>(this, [](const QJsonObject &answer) -> std::optional<QString> {
            const QJsonValue message = answer.value(QLatin1String("message"));
            if (isMissing(message))
                return std::nullopt;
            return textOf(message);
        });
}

Task<void> Api::confirmReset(const QString &phone, const QString &code, const QString &newPassword)
{
    return transport_->post(QStringLiteral("/auth/confirm_reset"),
                {{QStringLiteral("phone"), phone},
                 {QStringLiteral("code"), code},
                 {QStringLiteral("new_password"), newPassword}})
        .map<void>(this, [](const QJsonObject &) {});
}

// --- Pictures ----------------------------------------------------------------

Task<QImage> Api::fetchImage(const QUrl &url)
{
    // No session header: a picture's address may name any host.
    return transport_->transmit(transport_->client(), QNetworkRequest(url), "GET", {}, Transport::kGetTimeout)
        .andThen<QImage>(this, [](const ProbeAnswer &answer) {
            QImage image;
            // The transfer also succeeds for error statuses, so they are sorted out here: 200 to
            // 299 go on to decoding, while a 404 fails before its error page is tried as a
            // picture.
            if (answer.status < 200 || answer.status >= 300)
                return Task<QImage>::failed(Failure::server(ApiException{answer.status, {}}));
            if (!image.loadFromData(answer.body))
                return Task<QImage>::failed(Failure::format(QStringLiteral("Rasm o'qilmadi")));
            return Task<QImage>::resolved(std::move(image));
        });
}

// --- Connection check --------------------------------------------------------

Task<ProbeAnswer> Api::probe(const QUrl &url, std::chrono::milliseconds timeout)
{
    // A fresh client: the check must not reuse the session's connections.
    auto *fresh = new QNetworkAccessManager(this);
    // The client has to outlive the request, so both outcomes release it, and with deleteLater
    // because the callback may still be running on behalf of one of its replies.
    TaskSource<ProbeAnswer> source;
    transport_->transmit(fresh, QNetworkRequest(url), "GET", {}, timeout).then(this, [source, fresh](const ProbeAnswer &answer) {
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
    // Whichever comes first, answer or time-out, deletes the receiver, and that also disarms the
    // other. An empty address list counts as a failure, so a successful task carries at least one
    // address.
    const int id = QHostInfo::lookupHost(host, receiver, [source, receiver](const QHostInfo &info) {
        receiver->deleteLater();
        if (info.error() != QHostInfo::NoError)
            source.reject(Failure::network(info.errorString()));
        else if (info.addresses().isEmpty())
            source.reject(Failure::network(QStringLiteral("Manzil topilmadi")));
        else
            source.resolve(info.addresses());
    });
    // The wait follows the time scale, but the failure names the unscaled time-out that the caller
    // asked for.
    QTimer::singleShot(scaled(timeout), Qt::PreciseTimer, receiver, [source, receiver, id, timeout] {
        QHostInfo::abortHostLookup(id);
        source.reject(Failure::timeoutAfter(timeout));
        receiver->deleteLater();
    });
    return source.task();
}
