#pragma once

// The native file-open dialog, opened without a nested event loop: the choice comes
// back through a Task (an empty list when the user cancels). Tests put a chooser of
// their own in place of the dialog.

#include "core/task.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

class QWidget;

// What a file is chosen for. Each purpose remembers the folder of its last choice for
// the rest of the run, so that a scan and a photo do not pull each other's folder.
enum class FilePurpose { Scans, Pdfs, Photos, Pictures, Exports };

struct FileChoiceRequest {
    QString title;
    QString filter;       // a name filter such as "PDF (*.pdf)"; empty: every file
    bool several = false; // several files, or exactly one
    FilePurpose purpose = FilePurpose::Scans;
    QString saveName;     // not empty: a save dialog that offers this file name
};

// Opens the dialog over the window of `context`; the dialog goes with that page. It
// starts in startFolder(request.purpose) with its name field empty.
Task<QStringList> chooseFiles(QWidget *context, const FileChoiceRequest &request);

// Where the dialog starts: the folder of the last choice for `purpose` while it still
// exists, else the user's documents folder when it exists, else the home folder.
QString startFolder(FilePurpose purpose);
// Forgets every remembered folder (a new run, or a test that starts afresh).
void forgetFileFolders();

// Answers every choice with `chooser` instead of a dialog; an empty one brings the dialog back.
using FileChooser = std::function<Task<QStringList>(QWidget *context, const FileChoiceRequest &request)>;
void setFileChooser(FileChooser chooser);

// One file through chooseFiles: its path, or "" when the dialog is cancelled.
// `nameFilter` is a Qt name filter ("PDF (*.pdf)"); empty allows any file.
Task<QString> pickOpenFile(QWidget *context, const QString &caption, const QString &nameFilter = {},
                           FilePurpose purpose = FilePurpose::Scans);

// Reads a whole file on the thread pool, so that a large file never stalls the event
// loop; a file that cannot be read fails with Failure::Kind::File.
Task<QByteArray> readWholeFile(const QString &path);
