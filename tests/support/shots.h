#pragma once

// What the picture programs (the *_shots programs, for a look by eye) share: a widget
// or the open dialog saved as a PNG once it has settled, and the theme switched.

#include <QString>

class QWidget;

namespace shots {

// Saves `widget` as `dir`/`name`.png after `settleMs` of the event loop.
void save(QWidget *widget, const QString &dir, const QString &name, int settleMs = 120);
// Saves the open dialog, if any, and closes it.
void saveDialog(const QString &dir, const QString &name, int settleMs = 120);
// The dark or the light theme, as the platform's preference would give it.
void setDark(bool dark);

} // namespace shots
