// The client's own start-up, as main() runs it, up to the first painted sign-in page.
#include "first_paint.h"
#include "theme.h"
#include "zorvel_app.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZorvelBench"));
    QCoreApplication::setApplicationName(QStringLiteral("ZorvelBench"));
    // Watched from the start: the window paints its first frame while it is shown,
    // before any continuation of the start-up task can run.
    new QuitAfterFirstPaint("LoginScreen");
    loadThemeFonts();
    startZorvel().then(&app, [](ZorvelApp *) {}, [](const Failure &) { QCoreApplication::exit(1); });
    return app.exec();
}
