#pragma once

// Buttons floating over a page's bottom-right corner (add, save), kept there as the
// page resizes and whichever view of the page shows.

#include "icons.h"

#include <QString>

class QPushButton;
class QWidget;

// A round button (`text` empty) or a wide one with its text, floating over `page`'s
// bottom-right corner in every state of the page; buttons added later stand above the
// earlier ones. Named `name` for screen readers and tests.
QPushButton *addFloatingButton(QWidget *page, Icon icon, const QString &name, const QString &text = {});
