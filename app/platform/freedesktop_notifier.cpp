#include "platform/freedesktop_notifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QObject>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The freedesktop notification service on the session bus. Lives for the whole run;
// remembers which of its notifications open what.
class FreedesktopNotifier : public QObject {
    Q_OBJECT
public:
    static FreedesktopNotifier &I()
    {
        static auto *notifier = new FreedesktopNotifier(QCoreApplication::instance());
        return *notifier;
    }

    // False when there is no session bus at all.
    bool show(const QString &title, const QString &body, std::function<void()> onOpened)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        if (!listening_) {
            listening_ = true;
            bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                        SLOT(actionInvoked(uint, QString)));
        }
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        // Each alert takes the place of the previous one rather than piling up.
        call << QStringLiteral("Zorvel") << lastId_ << QString() << title << body
             << QStringList{QStringLiteral("default"), QStringLiteral("Ochish")} << QVariantMap() << qint32(-1);
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, onOpened = std::move(onOpened)] {
            watcher->deleteLater();
            const QDBusPendingReply<uint> reply = *watcher;
            if (reply.isError())
                return; // no service: nothing is shown, nothing fails
            lastId_ = reply.value();
            opens_.insert(lastId_, onOpened);
        });
        return true;
    }

private Q_SLOTS:
    void actionInvoked(uint id, const QString &)
    {
        if (const std::function<void()> open = opens_.take(id))
            open();
    }

private:
    using QObject::QObject;

    bool listening_ = false;
    uint lastId_ = 0;
    QHash<uint, std::function<void()>> opens_;
};

} // namespace

bool showFreedesktopNotification(const QString &title, const QString &body, std::function<void()> onOpened)
{
    return FreedesktopNotifier::I().show(title, body, std::move(onOpened));
}

#include "freedesktop_notifier.moc"
