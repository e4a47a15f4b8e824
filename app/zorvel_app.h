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

    // The window where it was at the last close (kept on the screens there are now),
    // else the first window's place: at most 1280×820, centred in the screen's
    // available area. True when it was maximised then.
    bool restorePlacement();
    bool restoredMaximized() const { return restoredMaximized_; }
    // Remembers the window's size, position and maximised state for the next start.
    void savePlacement() const;
    // Another start of the program asked for this window.
    void bringToFront();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void crossFadeTheme();
    void notifySessionNotPersistent();

    Navigator *navigator_;
    bool persistenceNoted_ = false;
    bool restoredMaximized_ = false;
};

// Start-up, each step finished before the next: restore the session, read the theme
// mode, build the theme, show the root with the shell (a token is held) or the
// sign-in page. The task gives the shown root.
Task<ZorvelApp *> startZorvel();
