#pragma once

#include <QMargins>

class QWidget;

// Fills `host` (which must have no layout yet) with a frameless vertical scroll area
// whose content is one column, centred and at most `maxWidth` wide, with `margins`
// around it. Returns the column's widget, for the page to lay out.
QWidget *newScrollColumn(QWidget *host, int maxWidth, const QMargins &margins);
