/*
 * Builds a scrolling column of rows and hands its layout to the caller, who fills it and later
 * empties it through clearRows.
 */
#include "kit/rows_area.h"

#include <QScrollArea>
#include <QVBoxLayout>

QScrollArea *newRowsArea(QVBoxLayout **rows, const QMargins &margins, int spacing)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("page"));
    *rows = new QVBoxLayout(content);
    (*rows)->setContentsMargins(margins);
    (*rows)->setSpacing(spacing);
    scroll->setWidget(content);
    return scroll;
}

void clearRows(QVBoxLayout *rows)
{
    // takeAt(0) moves the remaining items down, so the loop ends with null on an empty layout.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once, because the widget itself lives on until the deferred delete runs.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}
