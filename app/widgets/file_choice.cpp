#include "file_choice.h"

#include <QFileDialog>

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

    auto *dialog = new QFileDialog(context, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(request.several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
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
