#include "widgets/centred_column.h"

#include <QVBoxLayout>
#include <QWidget>

QWidget *newCentredColumn(QWidget *parent, std::initializer_list<QWidget *> items)
{
    auto *view = new QWidget(parent);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addStretch(1);
    for (QWidget *item : items) {
        item->setParent(view);
        // A widget that asks for the width (wrapped text) gets the column's; the rest
        // keep their own size, centred.
        const bool wide = item->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        column->addWidget(item, 0, wide ? Qt::Alignment() : Qt::AlignHCenter);
    }
    column->addStretch(2);
    return view;
}
