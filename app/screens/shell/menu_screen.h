#pragma once

#include "screens/shell/pages.h"

#include <QWidget>

#include <functional>

// The last tab of the compact layouts: what the wide layout keeps in its sidebar.
// Cards for the user's profile, the role switch, the administration hub, security,
// the theme mode and sign-out. It keeps no state: the session is read when it is built.
class MenuScreen : public QWidget {
    Q_OBJECT
public:
    // `onReload` runs after a change that must rebuild every page (a role switch, the
    // profile page closing); the shell passes its reload.
    explicit MenuScreen(std::function<void()> onReload, QWidget *parent = nullptr);

private:
    void openProfile();
    void openPage(PageId page);
    void switchRole();
    void signOut();

    std::function<void()> onReload_;
};
