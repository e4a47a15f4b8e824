// A desktop alert for a look by eye: an administrator's shell in a window that is not
// active, a doctor's new order on the stand-in lab server, and the alert that the
// next poll of the unread count raises through the desktop's notification service.
// Not a test; built on demand (cmake --build build/debug --target alerts_demo) and run
// under a display with a notification daemon, for example:
//   Xvfb :99 & DISPLAY=:99 dbus-run-session -- sh -c 'dunst & sleep 1; alerts_demo OUT.png'
// It saves the whole screen a moment after the alert.

#include "api.h"
#include "lab_server.h"
#include "orders_fixture.h"
#include "screens/shell/shell.h"
#include "test_env.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace orderstest;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    testenv::init();
    ZorvelApp::applyTheme();
    Api::I().setTimeScale(0.05); // the 60 s poll every 3 s
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("alert.png");
    QTemporaryDir data;
    LabServer lab(data.path());
    if (!lab.start())
        return 1;
    Api::I().setBaseUrl(lab.baseUrl());
    if (!testenv::await(Api::I().login(QStringLiteral("admin"), QStringLiteral("admin123"))).ok())
        return 1;
    Stage stage(1200, 760, new Shell);
    QTest::qWait(4000); // the first count sets the base: no alert for old ones
    qInfo("window active: %d", stage.nav()->isActiveWindow());

    QNetworkAccessManager http;
    QNetworkRequest request(QUrl(lab.baseUrl().toString() + QStringLiteral("/orders")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", "Bearer " + lab.issueToken(QStringLiteral("998901112244")).toLatin1());
    const QJsonObject order{{"patient_name", "Saidova Kamola"}, {"operation_dt", "2026-12-28 10:00"},
                            {"implant_system", "Straumann BLT"}, {"upload_ids", QJsonArray()}};
    QNetworkReply *reply = http.post(request, QJsonDocument(order).toJson());
    QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000);
    qInfo("new order: %d %s", reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll().constData());

    QTest::qWait(5000); // the next poll, the alert, the daemon draws it
    QGuiApplication::primaryScreen()->grabWindow(0).save(out);
    return 0;
}
