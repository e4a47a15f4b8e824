#pragma once

// Small pieces the money pages share: the floating buttons over a page's bottom-right
// corner (kit/floating_button.h), and a struck-through name for what is switched off.

#include "kit/floating_button.h"

#include <QString>

class QFont;

// `font` struck through when `off`.
QFont struckWhen(QFont font, bool off);
