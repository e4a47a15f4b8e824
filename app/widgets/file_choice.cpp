/*
 * Answers a request for files through a Task, either from the chooser held in override() or from a
 * QFileDialog that is shown without blocking. Both ways pass the picked paths through remember(),
 * and startFolder() reads that folder back when the same purpose asks again. The chooser and the
 * folder map are shared statics without a lock, so these calls belong on the GUI thread. Only
 * readWholeFile moves its work off it.
 */
#include "widgets/file_choice.h"

#include "core/background.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace {

// Handed out by reference so that setFileChooser can assign through it; while it is empty it tests
// false and chooseFiles shows the dialog.
FileChooser &override()
{
    static FileChooser chooser;
    return chooser;
}

// Kept for the run only: the machine keeps no more than the session and the look.
QHash<FilePurpose, QString> &lastFolders()
{
    static QHash<FilePurpose, QString> folders;
    return folders;
}

bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

void remember(FilePurpose purpose, const QStringList &files)
{
    // A cancelled choice comes as an empty list and leaves the earlier folder standing. Otherwise
    // the first file decides: /a/b/x.pdf stores /a/b.
    if (!files.isEmpty())
        lastFolders().insert(purpose, QFileInfo(files.first()).absolutePath());
}

} // namespace

QString startFolder(FilePurpose purpose)
{
    const QString last = lastFolders().value(purpose);
    if (isFolder(last))
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (isFolder(documents))
        return documents;
    return QDir::homePath();
}

void forgetFileFolders()
{
    lastFolders().clear();
}

Task<QStringList> chooseFiles(QWidget *context, const FileChoiceRequest &request)
{
    // Copied because the callbacks below may run after this call has returned, when `request` may
    // be gone.
    const FilePurpose purpose = request.purpose;
    if (const FileChooser &chooser = override()) {
        return chooser(context, request).map<QStringList>(context, [purpose](const QStringList &files) {
            remember(purpose, files);
            return files;
        });
    }

    // Given a start path that does not exist, the dialog would type its last part into
    // the name field; an existing folder and an explicitly empty name avoid that.
    auto *dialog = new QFileDialog(context, request.title);
    dialog->setDirectory(startFolder(purpose));
    dialog->selectFile(QString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (request.saveName.isEmpty()) {
        dialog->setFileMode(request.several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    } else {
        // Saving needs AnyFile, since the offered name may not exist yet; `several` plays no part
        // here.
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(request.saveName);
    }
    if (!request.filter.isEmpty())
        dialog->setNameFilter(request.filter);
    TaskSource<QStringList> chosen;
    // filesSelected comes before finished on acceptance; the first answer wins.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [chosen, purpose](const QStringList &files) {
        // Stored before the task resolves, so whoever continues from it already finds the new
        // folder in startFolder().
        remember(purpose, files);
        chosen.resolve(files);
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen](int) { chosen.resolve({}); });
    dialog->open();
    return chosen.task();
}

void setFileChooser(FileChooser chooser)
{
    override() = std::move(chooser);
}

Task<QString> pickOpenFile(QWidget *context, const QString &caption, const QString &nameFilter,
                           FilePurpose purpose)
{
    return chooseFiles(context, {caption, nameFilter, false, purpose}).map<QString>(context, [](const QStringList &files) {
        return files.isEmpty() ? QString() : files.first();
    });
}

Task<QByteArray> readWholeFile(const QString &path)
{
    return runInBackground<QByteArray>([path]() -> WorkResult<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Failure::file(QStringLiteral("%1: %2").arg(path, file.errorString()));
        QByteArray bytes = file.readAll();
        // readAll() has no failure result of its own, so only error() tells a read that broke off
        // from an empty or complete file.
        if (file.error() != QFileDevice::NoError)
            return Failure::file(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return bytes;
    });
}
