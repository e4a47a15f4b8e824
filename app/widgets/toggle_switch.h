#pragma once

// An on/off switch: a rounded track with a round knob, accent-coloured when on, with an
// optional label on its left. A checkable button underneath, so that keyboards, screen
// readers and tests use it as one. The program's only switch.

#include <QAbstractButton>

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    explicit ToggleSwitch(const QString &label, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
