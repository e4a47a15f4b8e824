#pragma once

// The scrolling column of cards of a page that lists a few dozen varied rows (orders
// with their items, suppliers): the page refills the column after each load.

#include <QMargins>

class QScrollArea;
class QVBoxLayout;

// A frameless scroll area whose content is one column of rows, `margins` around it.
QScrollArea *newRowsArea(QVBoxLayout **rows, const QMargins &margins, int spacing = 10);
// Empties the column. The rows go once the event loop is back: a row's own control
// may be what asked for the refill.
void clearRows(QVBoxLayout *rows);
