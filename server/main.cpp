// zorvel-labserver: runs the stand-in lab server on 127.0.0.1 until stopped.

#include "lab_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>

// Turns the command line into one configured LabServer and then hands the thread to the Qt event
// loop. The arguments decide the data folder, the logging and the TLS files, and demo data is
// seeded before `start`, so the first request already finds it. Exit code 2 means an argument or a
// certificate was refused, 1 that the server did not start; otherwise the event loop's own code is
// returned.
int main(int argc, char *argv[])
{
    // No windows and no text drawing: pictures are painted on images, so no platform plugin is needed.
    QCoreApplication app(argc, argv);
    // Both names are set before `writableLocation` is asked below: Qt builds the AppDataLocation
    // path from them, so changing either one moves the default data folder.
    QCoreApplication::setApplicationName(QStringLiteral("zorvel-labserver"));
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvel"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Zorvel lab server (local stand-in): REST API on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (default 8717)."),
                                        QStringLiteral("port"), QStringLiteral("8717"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Data folder (default: the user's data location)."),
                                        QStringLiteral("dir"));
    const QCommandLineOption resetOption(QStringLiteral("reset-demo"), QStringLiteral("Erase the data and write the demo data again."));
    const QCommandLineOption yearOption(QStringLiteral("demo-year"),
                                        QStringLiteral("With --reset-demo: a year of business on top of the demo data."));
    const QCommandLineOption certOption(QStringLiteral("cert"), QStringLiteral("TLS certificate (PEM); serves https."),
                                        QStringLiteral("file"));
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("TLS private key (PEM)."), QStringLiteral("file"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Do not log each request."));
    parser.addOptions({portOption, dataOption, resetOption, yearOption, certOption, keyOption, quietOption});
    parser.process(app);

    bool ok = false;
    // `toUInt` clears `ok` for texts such as "abc" or "-1". "70000" parses, so the upper limit has
    // to catch it; without that limit the cast to quint16 further down would wrap it to 4464.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        qCritical("zorvel-labserver: --port must be 1..65535");
        return 2;
    }
    const QString dataDir = parser.isSet(dataOption)
        ? parser.value(dataOption)
        : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!parser.isSet(quietOption))
        QLoggingCategory::setFilterRules(QStringLiteral("zorvel.labserver.info=true"));

    LabServer server(dataDir);
    // The two flags differ only when exactly one of the pair was given.
    if (parser.isSet(certOption) != parser.isSet(keyOption)) {
        qCritical("zorvel-labserver: --cert and --key go together");
        return 2;
    }
    if (parser.isSet(certOption) && !server.useTls(parser.value(certOption), parser.value(keyOption))) {
        qCritical("zorvel-labserver: cannot read the certificate or the key");
        return 2;
    }
    // The year variant replaces the plain seeding instead of following it, and `--demo-year`
    // without `--reset-demo` changes nothing.
    if (parser.isSet(resetOption) && parser.isSet(yearOption))
        server.seedDemoYear();
    else if (parser.isSet(resetOption))
        server.seedDemo();
    if (!server.start(quint16(port))) {
        qCritical("zorvel-labserver: cannot start on 127.0.0.1:%u with data in %s", port, qPrintable(QDir(dataDir).absolutePath()));
        return 1;
    }
    qInfo("zorvel-labserver: %s (data: %s)", qPrintable(server.baseUrl().toString()),
          qPrintable(QDir(dataDir).absolutePath()));
    // Stopped by a signal: every change is already committed to SQLite, nothing is lost.
    return app.exec();
}
