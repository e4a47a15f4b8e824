#pragma once

// A window for the form pages of the tests: a navigator with a page underneath, over
// which the page under test is pushed or shown in a side panel, as the shell and the
// order page do. The page's answer and the window's message bar can be read.

#include "task.h"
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

class Host {
public:
    // A window `width` wide; from 1080 on the page opens in a side panel.
    explicit Host(int width = 1200, int height = 820);
    ~Host();

    // Shows `page` (openDetail, 760 wide); its answer lands in answer().
    void open(QWidget *page);
    Navigator *navigator() const { return nav_; }
    QWidget *window() const;
    // True once the page has closed; its answer then.
    bool closed() const { return closed_; }
    QVariant answer() const { return answer_; }
    QString snackText() const;

private:
    Navigator *nav_;
    QWidget *base_;
    bool closed_ = false;
    QVariant answer_;
};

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
