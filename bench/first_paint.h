#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

// Milliseconds since ZORVEL_BENCH_T0 (nanoseconds since the epoch, taken by the
// script right before it started this process): loading included.
inline double millisSinceLaunch()
{
    const char *t0 = std::getenv("ZORVEL_BENCH_T0");
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    return t0 ? double(now - std::atoll(t0)) / 1e6 : 0.0;
}

// Prints the time since launch once a widget has painted for the first time, then ends
// the program: either the given widget, or the first widget of a class (by its
// QObject class name) anywhere in the program, watched from before it is made.
class QuitAfterFirstPaint : public QObject {
public:
    explicit QuitAfterFirstPaint(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    explicit QuitAfterFirstPaint(const char *className) : QObject(qApp), className_(className)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !done_ && (!className_ || object->inherits(className_))) {
            done_ = true;
            // The paint itself runs after this filter; quit once it has.
            QTimer::singleShot(0, qApp, [] {
                std::printf("%.3f\n", millisSinceLaunch());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    const char *className_ = nullptr;
    bool done_ = false;
};
