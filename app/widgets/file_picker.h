#pragma once

// The native file-open dialog, opened without an event loop of its own: the dialog is
// shown with open() and the choice comes back through a Task.

#include "task.h"

#include <QString>

#include <functional>

class QWidget;

// One file chosen over the window of `context`; the task gives its path, or "" when
// the dialog is cancelled. `nameFilter` is a Qt name filter ("PDF (*.pdf)"); empty
// allows any file. The dialog belongs to the page of `context` and goes with it.
Task<QString> pickOpenFile(QWidget *context, const QString &caption, const QString &nameFilter = {});

// Answers in place of the dialog (tests, demos): gets the name filter, gives the path
// ("" for a cancelled choice). An empty picker puts the dialog back.
using FilePicker = std::function<QString(const QString &nameFilter)>;
void setFilePicker(FilePicker picker);

// Reads a whole file on the thread pool, so that a large file never stalls the event
// loop; a file that cannot be read fails with Failure::Kind::File.
Task<QByteArray> readWholeFile(const QString &path);
