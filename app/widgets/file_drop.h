#pragma once

// Files dropped from the desktop onto a page. A page installs it with one call and
// gets the paths as it would from the file dialog; everything else is here:
//  - while local files are dragged over the page, an outline with a hint marks it as
//    the target (nothing is marked for anything else, such as text or web links);
//  - folders and files that cannot be read are refused with a message naming them,
//    the rest goes on;
//  - a page that takes one file at a time refuses several with a message;
//  - a page that cannot take files now (`accepting` says no) shows no outline.

#include <QObject>
#include <QStringList>

#include <functional>

class QWidget;

// What the dropped paths are: the local files that can be read, and the message for
// what is refused (empty when nothing is).
struct DroppedFiles {
    QStringList files;
    QString refusal;
};
// Pure: sorts `paths` into readable files and refusals ("Papka yuklanmaydi: …",
// "Faylni o'qib bo'lmadi: …"); with `several` false, more than one path is refused whole.
DroppedFiles sortDroppedFiles(const QStringList &paths, bool several);

struct FileDropOptions {
    bool several = true;              // several files at once, or one
    std::function<bool()> accepting;  // none: always
};

// Makes `page` take dropped files; `onFiles` gets the readable ones (never empty).
void installFileDrop(QWidget *page, std::function<void(const QStringList &paths)> onFiles, FileDropOptions options = {});
