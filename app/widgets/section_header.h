#pragma once

#include <QWidget>

class QLabel;

// The heading of a group of content: a short accent bar and the title in capitals.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeader(const QString &title, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *title_;
};
