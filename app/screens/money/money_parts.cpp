#include "screens/money/money_parts.h"

#include <QFont>

QFont struckWhen(QFont font, bool off)
{
    font.setStrikeOut(off);
    return font;
}
