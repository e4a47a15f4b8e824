#pragma once

#include <QWidget>

class QTimer;

// The progress circle of pages that wait for their first answer (accent colour).
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int side = 36, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *turn_;
    int angle_ = 0;
};
