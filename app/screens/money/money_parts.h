#pragma once

// Small pieces the money pages share: the floating buttons over a page's bottom-right
// corner, and a struck-through name for what is switched off.

#include "icons.h"

#include <QString>

class QFont;
class QPushButton;
class QWidget;

// A round button (`text` empty) or a wide one with its text, floating over `page`'s
// bottom-right corner in every state of the page; buttons added later stand above the
// earlier ones. Named `name` for screen readers and tests.
QPushButton *addFloatingButton(QWidget *page, Icon icon, const QString &name, const QString &text = {});

// `font` struck through when `off`.
QFont struckWhen(QFont font, bool off);
