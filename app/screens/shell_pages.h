#pragma once

// The pages that the shell and the menu open, built through one table so that each
// page plugs in with one line when it is written. Until then its entry shows an
// honest "not ready yet" page.

#include <QWidget>

#include <functional>

enum class ShellPage {
    Dashboard,     // "Bosh sahifa"
    Orders,        // "Ishlar"
    Shop,          // "Magazin"
    Finance,       // "Hisob-kitob"
    Notifications, // "Bildirishnomalar"
    Manage,        // "Boshqaruv"
    ProfileEdit,   // "Profil"
    Settings,      // "Xavfsizlik"
    NewOrder,      // "Yangi buyurtma", opened by the shell in a side panel
};

using PageFactory = std::function<QWidget *()>;

// A new page of that kind.
QWidget *buildShellPage(ShellPage page);
// The title a page goes by.
QString shellPageTitle(ShellPage page);
// Puts another factory in place of a page's own (tests and demos); an empty factory
// puts the page's own back.
void setShellPageFactory(ShellPage page, PageFactory factory);

// The stand-in for a page that has not been written yet.
class NotReadyScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotReadyScreen(const QString &title, QWidget *parent = nullptr);
};
