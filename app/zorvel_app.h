#pragma once

#include "core/task.h"

#include <QWidget>

class Navigator;

// The root of the interface: the window that holds the page stack. It follows the
// theme mode: every change rebuilds the theme and cross-fades to it.
class ZorvelApp : public QWidget {
    Q_OBJECT
public:
    explicit ZorvelApp(QWidget *parent = nullptr);

    Navigator *navigator() const { return navigator_; }

    // Builds the theme for the current mode and applies it to the whole program.
    static void applyTheme();

private:
    void crossFadeTheme();
    void notifySessionNotPersistent();

    Navigator *navigator_;
    bool persistenceNoted_ = false;
};

// Start-up, each step finished before the next: restore the session, read the theme
// mode, build the theme, show the root with the shell (a token is held) or the
// sign-in page. The task gives the shown root.
Task<ZorvelApp *> startZorvel();
