// The client's own start-up, as main() runs it, up to the first painted sign-in page.
#include "first_paint.h"
#include "screens/login.h"
#include "theme.h"
#include "widgets/navigator.h"
#include "zorvel_app.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZorvelBench"));
    QCoreApplication::setApplicationName(QStringLiteral("ZorvelBench"));
    loadThemeFonts();
    startZorvel().then(&app, [](ZorvelApp *root) {
        new QuitAfterFirstPaint(root->navigator()->top());
    }, [](const Failure &) { QCoreApplication::exit(1); });
    return app.exec();
}
