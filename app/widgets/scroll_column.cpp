/*
 * Nests a scroll area, a holder and a width-limited content widget in the host, and returns the
 * innermost for the caller to fill.
 */
#include "widgets/scroll_column.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

QWidget *newScrollColumn(QWidget *host, int maxWidth, const QMargins &margins)
{
    auto *outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(host);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *holder = new QWidget(scroll);
    auto *centring = new QHBoxLayout(holder);
    centring->setContentsMargins(margins);
    auto *content = new QWidget(holder);
    // The holder follows the viewport's width and the layout centres what is narrower: 1000 free
    // for a maximum of 600 leaves 200 on each side.
    content->setMaximumWidth(maxWidth);
    centring->addWidget(content);
    scroll->setWidget(holder);
    return content;
}
