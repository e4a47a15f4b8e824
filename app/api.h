#pragma once

// Api: the client's only road to the lab's server, and the holder of the session.
//
// Api owns the one Transport (transport.h: address rule, session header, time-outs,
// decoding) and the session. The endpoints live by area, each in a header of its own
// so that adding one recompiles only the pages of that area:
//   orders_api.h    orders, workflow actions, catalogues, proposals
//   personal_api.h  dashboard, finance, notifications, sessions, profile
//   admin_api.h     the administration pages
//   shop_api.h      the shop
// Every operation returns a Task (task.h) that settles once with the decoded answer or
// a Failure; callers bind it to their page with Task::then so that a closed page
// never sees the answer.

#include "net/json_body.h"
#include "core/task.h"
#include "transfer/transfer.h"
#include "transfer/transfer_journal.h"
#include "net/answer_keeper.h"
#include "net/transport.h"

#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class SecretStore;

class Api : public QObject {
    Q_OBJECT
public:
    static Api &I();

    // --- Session ------------------------------------------------------------
    const std::optional<QString> &token() const { return transport_->token(); }
    const QString &role() const { return role_; }
    const QString &name() const { return name_; }
    const QStringList &roles() const { return roles_; }
    const QString &avatar() const { return avatar_; }
    const QString &username() const { return username_; }
    bool authed() const { return token() && !token()->isEmpty(); }

    Task<void> restore();
    Task<void> login(const QString &username, const QString &password);
    Task<void> refreshMe();
    Task<void> switchRole(const QString &role);
    Task<void> logout();
    Task<void> serverLogout();

    // --- File transfer ------------------------------------------------------
    // Callbacks of a transfer run only while `context` is alive and on screen (none
    // when it is null); the transfer itself belongs to Api and goes on when the caller
    // closes. Bind the returned task with then(context, ...) as usual.

    // A verified, chunked, resumable upload (upload_job.h); the result is the upload id.
    // onProgress gets (bytes the server holds, file size); onStatus the stage's text.
    // `draft` names the new order kept in the journal that the file is for.
    Task<QString> uploadFile(const QString &localPath, const QString &kind, QObject *context,
                             TransferProgress onProgress, TransferStatus onStatus,
                             std::optional<qint64> orderId = std::nullopt, const QString &draft = {});
    // A resumable download of an order file into downloadFolder() (download_job.h);
    // onProgress gets (bytes written, expected total). `facts` (the order's file entry,
    // fileFactsOf) tie a partial file to its size and have the digest checked.
    Task<DownloadResult> downloadFile(const QString &fileId, const QString &fileName, QObject *context,
                                      TransferProgress onProgress, const FileFacts &facts = {});
    // A design PDF awaiting approval, written to the temporary folder; the result is its path.
    Task<QString> approvalPdfDownload(qint64 approvalId, const QString &fileName);
    // The user's downloads folder, the documents folder where there is none, or the
    // folder set here (tests).
    QString downloadFolder() const;
    void setDownloadFolder(const QString &folder) { downloadFolder_ = folder; }

    // --- Unfinished transfers -----------------------------------------------
    // Transfers kept across restarts (transfer_journal.h), of the signed-in user only.
    TransferJournal &transferJournal();
    TransferOwner transferOwner() const;
    QList<UploadEntry> unfinishedUploads();
    QList<DownloadEntry> unfinishedDownloads();
    // New orders whose send the program did not finish.
    QList<OrderDraft> unfinishedOrders();
    // Goes on with a kept upload: the file must be unchanged (size and time, else its
    // digest), the server's count ("/files/{id}/status") decides where. A changed or
    // missing file fails with a text that says so and drops the entry.
    Task<QString> resumeUpload(const QString &key, QObject *context, TransferProgress onProgress,
                               TransferStatus onStatus);
    Task<DownloadResult> resumeDownload(const QString &key, QObject *context, TransferProgress onProgress);
    // Forgets a kept transfer; a download's partial file is deleted with it, a new
    // order's kept uploads with it.
    void cancelUnfinished(const QString &key);
    // Reads the kept transfers from `folder` anew (tests: a program that starts again).
    void setTransferFolder(const QString &folder);
    // Stops every running transfer where it is, as the end of the program does: no task
    // settles and what is kept stays kept (tests of resuming).
    void abandonTransfers();


    // --- Password reset -----------------------------------------------------
    // Both are sent while signed out. The server sends a six-digit code by Telegram.
    // The answer's "message", or nothing when it has none.
    Task<std::optional<QString>> requestReset(const QString &phone);
    Task<void> confirmReset(const QString &phone, const QString &code, const QString &newPassword);

    // --- Pictures -------------------------------------------------------------
    // A picture from any address (avatars): GET with no session header, since the
    // address may lie outside the lab's server. Fails on a status other than 2xx
    // and on bytes that are not a picture.
    Task<QImage> fetchImage(const QUrl &url);

    // --- Addresses ----------------------------------------------------------
    QUrl baseUrl() const { return transport_->baseUrl(); }
    // The server's site address: the base URL without "/api/v1".
    QUrl siteUrl() const;
    QUrl connectivityUrl() const { return connectivityUrl_; }
    // True for https, and for plain http to a loopback host only.
    static bool isAllowedServerUrl(const QUrl &url) { return Transport::isAllowedServerUrl(url); }

    // --- Connection check ---------------------------------------------------
    // GET with a fresh client and no headers; any HTTP status is an answer.
    Task<ProbeAnswer> probe(const QUrl &url, std::chrono::milliseconds timeout);
    // The addresses of a host name, or a failure.
    Task<QList<QHostAddress>> lookupHost(const QString &host, std::chrono::milliseconds timeout);

    // --- Settings injected by the program's start and by tests ---------------
    // Refuses (and keeps the old address) a URL that isAllowedServerUrl rejects.
    // A new address forgets the answers kept from the old one.
    bool setBaseUrl(const QUrl &url);
    void setConnectivityUrl(const QUrl &url) { connectivityUrl_ = url; }
    void setSecretStore(SecretStore *store); // takes ownership
    SecretStore *secretStore() const { return secretStore_; }
    // Multiplies every time-out and wait; tests make seconds into milliseconds.
    void setTimeScale(double scale) { transport_->setTimeScale(scale); }
    std::chrono::milliseconds scaled(std::chrono::milliseconds duration) const { return transport_->scaled(duration); }
    // True once the credential store turned out unreachable in this run.
    bool sessionPersistenceLost() const { return persistenceLost_; }

    // The sending side, for the endpoint areas and the transfer jobs.
    Transport &transport() const { return *transport_; }

    // --- Kept answers -------------------------------------------------------
    // The signed-in user's kept page answers (net/answer_keeper.h), under the cache
    // folder; sealed with a key of theirs in the credential store, and kept only while
    // that store is reachable. Sign-out, a 401 and a role switch forget them.
    AnswerKeeper &answerKeeper();
    void setKeptFolder(const QString &folder);
    // Settles once keeping is set up (or off) for the current session.
    Task<void> keptReady() const { return keptReady_; }

signals:
    // The OS credential store is unreachable: the session lasts for this run only.
    void sessionNotPersistent();
    // The session's profile was read again ("/me"): whatever shows the name or the
    // avatar draws it anew at once.
    void sessionChanged();

private:
    explicit Api(QObject *parent = nullptr);

    Task<void> save();
    // Keeping on for the signed-in user, with their key (made once, when they have none).
    void setUpKeeping();
    // Their kept answers and key gone; keeping off.
    void forgetKept();

    Transport *transport_;
    QString role_;
    QString name_;
    QStringList roles_;
    QString avatar_;
    QString username_;
    QString downloadFolder_;
    std::unique_ptr<TransferJournal> journal_;
    AnswerKeeper *keeper_ = nullptr;
    Task<void> keptReady_ = Task<void>::resolved();

    QUrl connectivityUrl_;
    SecretStore *secretStore_ = nullptr;
    bool persistenceLost_ = false;
};
