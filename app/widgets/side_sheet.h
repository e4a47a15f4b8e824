#pragma once

// openDetail: shows a detail page beside the current one on wide windows and as a
// full page elsewhere, and gives back what the page answers when it closes.

#include "core/task.h"

#include <QVariant>

class QWidget;

// Windows this wide or wider show the page in a side panel.
constexpr int kDetailPanelFrom = 1080;

// From 1080 wide: a modal panel at the right edge, `width` wide within 360 to the
// window's width − 80, over the current page dimmed with black at 35 %; a click on
// the dimmed part closes it answering nothing (an invalid QVariant). Narrower: the
// page is pushed on the navigator. Either way the page closes itself with
// closePage(page, answer) and the opener gets the answer.
Task<QVariant> openDetail(QWidget *context, QWidget *page, int width = 720);
