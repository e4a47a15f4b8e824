#pragma once

// The navigation furniture of the shell: the sidebar of the wide layout, the tab bar
// (a rail on the left or a bar at the bottom) and the top bar of the compact layouts.
// Everything is drawn with the palette in force when it paints, so a theme switch
// needs no rebuild.

#include "icons.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QWidget>

class IconButton;
class InkLabel;
class MeAvatar;
class QVBoxLayout;

// The text of the unread badge: the number, "99+" from 100 on, "" (no badge) for 0 or less.
QString unreadBadgeText(int count);

// A small accent-coloured rounded label with white bold text; hidden when empty.
class CountBadge : public QLabel {
    Q_OBJECT
public:
    explicit CountBadge(QWidget *parent = nullptr);
    void setCount(int count);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// "Oflayn", outlined: the lab cannot be reached.
class OfflineMark : public QLabel {
    Q_OBJECT
public:
    explicit OfflineMark(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

struct NavEntry {
    QString title;
    Icon icon;
    QString group;
};

// One row of the sidebar: icon, title, and an optional badge.
class NavItem : public QAbstractButton {
    Q_OBJECT
public:
    NavItem(const QString &title, Icon icon, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // A colour of its own (sign-out); invalid for the usual title ink / muted.
    void setColour(const QColor &colour);
    void setBadgeCount(int count);
    QString badgeText() const;
    // The small "Oflayn" mark left of the badge: the lab cannot be reached.
    void setOffline(bool offline);
    bool showsOffline() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Icon icon_;
    bool selected_ = false;
    QColor colour_;
    CountBadge *badge_;
    QLabel *offline_;
};

// The wide layout's sidebar, 264 wide.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(QWidget *parent = nullptr);

    // Redraws for the session as it is now: the entries (items are made anew only
    // when the list changed), the selected position and the unread count.
    void refresh(const QList<NavEntry> &entries, int selected, int unread);
    void setUnread(int unread);
    // Once for the whole program, by the unread count: the lab cannot be reached.
    void setOffline(bool offline);
    NavItem *item(const QString &title) const;

signals:
    void selectRequested(int position);
    void newOrderRequested();
    void switchRoleRequested();
    void signOutRequested();
    void profileRequested();
    void aboutRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildItems(const QList<NavEntry> &entries);

    MeAvatar *avatar_;
    InkLabel *name_;
    InkLabel *role_;
    IconButton *swap_;
    QWidget *newOrder_;
    QVBoxLayout *itemsColumn_;
    QWidget *items_ = nullptr;
    QList<NavEntry> entries_;
    QList<NavItem *> navItems_;
};

// One tab of the rail or the bottom bar: the icon over its label.
class TabButton : public QAbstractButton {
    Q_OBJECT
public:
    TabButton(const QString &title, Icon icon, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon icon_;
    bool selected_ = false;
};

// The tabs of the compact layouts, down the left (rail) or along the bottom.
class TabBar : public QWidget {
    Q_OBJECT
public:
    TabBar(Qt::Orientation orientation, QWidget *parent = nullptr);
    void refresh(const QList<NavEntry> &tabs, int selected);
    TabButton *tab(const QString &title) const;

signals:
    void selectRequested(int position);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation orientation_;
    QList<NavEntry> tabs_;
    QList<TabButton *> buttons_;
};

// The compact layouts' top bar: the mark, "Zorvel", the tab's title, the bell.
class CompactTopBar : public QWidget {
    Q_OBJECT
public:
    explicit CompactTopBar(QWidget *parent = nullptr);
    void setTabTitle(const QString &title);
    void setUnread(int unread);
    QString badgeText() const;

signals:
    void notificationsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBadge();

    QLabel *tabTitle_;
    IconButton *bell_;
    CountBadge *badge_;
};
