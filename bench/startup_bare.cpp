// A bare Qt Widgets window: the yardstick for the client's start-up.
#include "first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1280, 820);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello")));
    new QuitAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
