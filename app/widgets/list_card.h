#pragma once

// A card holding one list row: an optional leading widget (an avatar, an icon), a
// title with a muted subtitle under it, and an optional trailing widget (an amount, a
// switch). A click anywhere on the card that no child takes emits clicked().

#include <QFrame>

class InkLabel;
class QHBoxLayout;

class ListCard : public QFrame {
    Q_OBJECT
public:
    explicit ListCard(QWidget *parent = nullptr);

    void setLeading(QWidget *leading);
    void setTrailing(QWidget *trailing);
    void setTexts(const QString &title, const QString &subtitle);
    // Cards that answer a click show the hand pointer.
    void setClickable(bool clickable);

    InkLabel *title() const { return title_; }
    InkLabel *subtitle() const { return subtitle_; }
    QWidget *trailing() const { return trailing_; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QHBoxLayout *row_;
    QWidget *leading_ = nullptr;
    QWidget *trailing_ = nullptr;
    InkLabel *title_;
    InkLabel *subtitle_;
    bool clickable_ = false;
    bool pressed_ = false;
};
