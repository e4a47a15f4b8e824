#pragma once

// FocusRing: a ring round the button that holds the keyboard focus, shown only when the
// focus came from the keyboard (Tab, Shift+Tab, a shortcut). Buttons, tool buttons,
// switches and chips show no focus of their own, so a keyboard user could not tell
// where they were; a ring after every mouse click would only be noise. Text fields
// mark their focus themselves (the style sheet) and get no ring.

#include <QObject>
#include <QPointer>

class QWidget;

class FocusRing : public QObject {
    Q_OBJECT
public:
    // The application's one ring; installed once.
    static void install();
    // The control the ring is round, or null when none shows.
    static QWidget *target();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusRing(QObject *parent);
    void follow(QWidget *control);
    void place();
    void drop();

    QPointer<QWidget> target_;
    QPointer<QWidget> ring_;
};
