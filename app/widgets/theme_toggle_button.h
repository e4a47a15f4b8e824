#pragma once

#include <QToolButton>

// Shows the theme mode and, when pressed, moves to the next one:
// system → light → dark → system.
class ThemeToggleButton : public QToolButton {
    Q_OBJECT
public:
    explicit ThemeToggleButton(QWidget *parent = nullptr);

private:
    void refresh();
};
