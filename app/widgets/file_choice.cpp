#include "file_choice.h"

#include "background.h"

#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>

namespace {

FileChooser &override()
{
    static FileChooser chooser;
    return chooser;
}

} // namespace

Task<QStringList> chooseFiles(QWidget *context, const FileChoiceRequest &request)
{
    if (const FileChooser &chooser = override())
        return chooser(context, request);

    auto *dialog = new QFileDialog(context, request.title,
                                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (request.saveName.isEmpty()) {
        dialog->setFileMode(request.several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(request.saveName);
    }
    if (!request.filter.isEmpty())
        dialog->setNameFilter(request.filter);
    TaskSource<QStringList> chosen;
    // filesSelected comes before finished on acceptance; the first answer wins.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [chosen](const QStringList &files) {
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

Task<QString> pickOpenFile(QWidget *context, const QString &caption, const QString &nameFilter)
{
    return chooseFiles(context, {caption, nameFilter, false}).map<QString>(context, [](const QStringList &files) {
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
        if (file.error() != QFileDevice::NoError)
            return Failure::file(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return bytes;
    });
}
