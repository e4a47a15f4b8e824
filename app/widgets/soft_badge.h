#pragma once

// Pill-shaped labels: a tinted background, a dot and the text in one colour.

#include "theme.h"

#include <QColor>
#include <QWidget>

class SoftBadge : public QWidget {
    Q_OBJECT
public:
    SoftBadge(const QString &text, const QColor &color, const TypeStyle &style = TypeScale::badgeText,
              QWidget *parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString &text);
    // The colour the badge is drawn in at this moment.
    virtual QColor color() const { return color_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    QColor color_;
};

// The order status as a badge: its label (the code itself when the status is not
// one of the order statuses) in the status's colour, picked when drawn.
class StatusBadge : public SoftBadge {
    Q_OBJECT
public:
    explicit StatusBadge(const QString &status, const TypeStyle &style = TypeScale::badgeText,
                         QWidget *parent = nullptr);

    QString status() const { return status_; }
    void setStatus(const QString &status);
    QColor color() const override;

private:
    QString status_;
};
