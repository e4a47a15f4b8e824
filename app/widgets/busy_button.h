#pragma once

#include <QPushButton>

class QTimer;

// A push button that, while busy, is disabled and shows a small spinning circle in
// place of its label. Its text stays the label (tests and screen readers see it).
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(const QString &text, QWidget *parent = nullptr);

    bool isBusy() const { return busy_; }
    void setBusy(bool busy);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool busy_ = false;
    int angle_ = 0;
    QTimer *spin_;
};
