#include "theme.h"
#include "zorvel_app.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("Zorvel"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Zorvel"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    loadThemeFonts();
    startZorvel().then(&app, [](ZorvelApp *) {}, [](const Failure &) { QCoreApplication::exit(1); });
    return app.exec();
}
