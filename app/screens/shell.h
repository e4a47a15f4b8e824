#pragma once

#include <QWidget>

class QLabel;

// The frame of a signed-in user. For now a plain frame that says who is signed in.
class Shell : public QWidget {
    Q_OBJECT
public:
    explicit Shell(QWidget *parent = nullptr);

private:
    void refresh();
    QLabel *who_;
};
