#pragma once

// A flat icon button whose icon colour is picked from the palette when drawn, so it
// follows a theme switch. The tooltip doubles as its accessible name.

#include "icons.h"
#include "widgets/ink_label.h"

#include <QToolButton>

#include <functional>

class IconButton : public QToolButton {
    Q_OBJECT
public:
    IconButton(Icon icon, Ink colour, int pixelSize, const QString &tooltip, QWidget *parent = nullptr);

    void setGlyph(Icon icon);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon icon_;
    Ink ink_;
    int pixelSize_;
};

// The title bar's refresh button ("Yangilash"), running `reload` on a click.
IconButton *newRefreshButton(QWidget *page, std::function<void()> reload);
