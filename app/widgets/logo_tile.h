#pragma once

#include <QWidget>

// The lab's mark: a navy tile with rounded corners and an accent-coloured icon.
class LogoTile : public QWidget {
    Q_OBJECT
public:
    explicit LogoTile(int side, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
