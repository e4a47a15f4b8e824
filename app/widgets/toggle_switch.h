#pragma once

// An on/off switch: a rounded track with a round knob, accent-coloured when on. A
// checkable button underneath, so that keyboards, screen readers and tests use it as one.

#include <QAbstractButton>

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(44, 26); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
