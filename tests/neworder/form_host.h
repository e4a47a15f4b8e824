#pragma once

// Helpers of the form pages' tests; their window is the shared PageWindow.

#include "core/task.h"
#include "page_window.h"
#include "test_env.h"

#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <optional>

class Navigator;
class TestServer;
class QComboBox;
class QTemporaryDir;

namespace formtest {

using Host = testenv::PageWindow;

// Points the program at `server`, signed in as `role`; a second is 10 ms, so that
// time-outs stay clear of a busy machine.
void signInAt(TestServer &server, const QString &role);

using testenv::answerFileDialogWith;
using testenv::dropDown;
using testenv::restoreFileDialog;

// Picks the entry showing exactly `text`; false when there is none.
bool choose(QComboBox *combo, const QString &text);
// Presses a visible button showing `text` inside `root` (a failed check when there is none).
bool press(QWidget *root, const QString &text);
// The texts of a drop-down's entries.
QStringList entries(QComboBox *combo);

} // namespace formtest
