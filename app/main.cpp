/*
 * Starts the program: the version and help switches are answered first and end it, then the
 * application object, its names, the locale and the log are set up. The window comes last, in a
 * chain of tasks: the claim on the single instance must answer before the fonts are loaded and the
 * app is started. The event loop runs under that chain, and its exit code is 1 when the claim or
 * the start-up fails.
 */
#include "core/app_log.h"
#include "core/app_version.h"
#include "core/single_instance.h"
#include "theme.h"
#include "zorvel_app.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

bool hasArgument(int argc, char *argv[], const char *name)
{
    // Starts at 1 because argv[0] is the program's own name. The whole argument has to match, in
    // the same case.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

// Answered before any window system is asked for: works on a machine without a display.
void printVersion()
{
    const QByteArray text = QStringLiteral("zorvel %1\nQt %2 (built with %3)\nServer: %4\n")
                                .arg(appVersion(), qtRuntimeVersion(), QStringLiteral(QT_VERSION_STR), builtServerUrl())
                                .toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
}

void printHelp()
{
    std::fputs("Usage: zorvel [--version] [--verbose]\n"
               "  --version  print the version, the Qt version and the lab server's address\n"
               "  --verbose  also write the log to the console\n",
               stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // Here -v means the version; the verbose log has only its long form.
    if (hasArgument(argc, argv, "--version") || hasArgument(argc, argv, "-v")) {
        printVersion();
        return 0;
    }
    if (hasArgument(argc, argv, "--help") || hasArgument(argc, argv, "-h")) {
        printHelp();
        return 0;
    }

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("Zorvel"));
    QCoreApplication::setApplicationVersion(appVersion());
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Zorvel"));
    // The launcher entry (zorvel.desktop): the window's icon and grouping in the task bar.
    QGuiApplication::setDesktopFileName(QStringLiteral("zorvel"));
    // Fixes how a default QLocale writes numbers and dates, whatever the system is set to: 1234.5
    // becomes 1,234.5.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // Set before the log opens, so the choice already stands when the first line is written.
    AppLog::setConsole(hasArgument(argc, argv, "--verbose"));
    AppLog::open(AppLog::defaultDirectory());
    AppLog::write(QStringLiteral("app"), QStringLiteral("Zorvel %1 starts (Qt %2, server %3)")
                                             .arg(appVersion(), qtRuntimeVersion(), builtServerUrl()));

    // One program per user: a second start raises the first one's window and ends.
    auto *instance = new SingleInstance(SingleInstance::defaultName(), &app);
    instance->claim().then(&app, [instance](bool first) {
        if (!first) {
            AppLog::write(QStringLiteral("app"), QStringLiteral("already running: its window was raised"));
            QCoreApplication::exit(0);
            return;
        }
        loadThemeFonts();
        // The raise signal is connected only here, since its receiver, the app's root, does not
        // exist until start-up has succeeded.
        startZorvel().then(qApp, [instance](ZorvelApp *root) {
            QObject::connect(instance, &SingleInstance::raiseRequested, root, &ZorvelApp::bringToFront);
        }, [](const Failure &f) {
            AppLog::write(QStringLiteral("app"), QStringLiteral("start-up failed: %1").arg(f.toString()));
            QCoreApplication::exit(1);
        });
    }, [](const Failure &) { QCoreApplication::exit(1); });
    return app.exec();
}
