/*
 * Lays out one row as a card and turns a left press followed by a release into clicked(). The
 * press is remembered in pressed_ until the release, which decides.
 */
#include "widgets/list_card.h"

#include "widgets/ink_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

ListCard::ListCard(QWidget *parent) : QFrame(parent)
{
    setProperty("card", true);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(14, 12, 14, 12);
    row_->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new InkLabel(QString(), themeFont(TypeScale::rowTitle), ink(&Palette::titleInk), this);
    subtitle_ = new InkLabel(QString(), themeFont(TypeScale::small), ink(&Palette::muted), this);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row_->addLayout(texts, 1);
}

void ListCard::setLeading(QWidget *leading)
{
    // The card owns its leading widget and deletes the old one at once, so pass a new widget or
    // null, not the one already there. setTrailing() works the same way.
    delete leading_;
    leading_ = leading;
    if (leading)
        row_->insertWidget(0, leading, 0, Qt::AlignVCenter);
}

void ListCard::setTrailing(QWidget *trailing)
{
    delete trailing_;
    trailing_ = trailing;
    if (trailing)
        row_->addWidget(trailing, 0, Qt::AlignVCenter);
}

void ListCard::setTexts(const QString &title, const QString &subtitle)
{
    title_->setText(title);
    subtitle_->setText(subtitle);
    // A hidden label takes no room in the layout, so a lone title sits centred.
    subtitle_->setVisible(!subtitle.isEmpty());
}

void ListCard::setClickable(bool clickable)
{
    clickable_ = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ListCard::mousePressEvent(QMouseEvent *event)
{
    pressed_ = clickable_ && event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void ListCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the card calls the click off.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QFrame::mouseReleaseEvent(event);
    // Emitted last, so no member is touched once a slot has run.
    if (click)
        emit clicked();
}
