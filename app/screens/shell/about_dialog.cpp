/*
 * Builds the "Dastur haqida" dialog and its copyable text. aboutLines gathers the facts afresh on
 * each call; showAbout turns them into notes, and offerCopy adds the copy and close buttons to a
 * dialog whose content is already in place.
 */
#include "screens/shell/about_dialog.h"

#include "api.h"
#include "core/app_log.h"
#include "core/app_version.h"
#include "kit/form_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

namespace {
const QString kTitle = QStringLiteral("Dastur haqida");
const QString kCopy = QStringLiteral("Nusxa olish");
const QString kClose = QStringLiteral("Yopish");
} // namespace

QString versionFooterText()
{
    return QStringLiteral("Zorvel platforma · v%1").arg(appVersion());
}

QStringList aboutLines()
{
    QStringList lines{
        QStringLiteral("Zorvel — Xirurgik shablon laboratoriyasi"),
        QStringLiteral("Versiya: %1").arg(appVersion()),
        QStringLiteral("Server: %1").arg(Api::I().baseUrl().toString()),
        QStringLiteral("Qt: %1").arg(qtRuntimeVersion()),
    };
    // An empty path stands for no log being written, and the line then says so instead of ending
    // in nothing.
    const QString log = AppLog::filePath();
    lines << QStringLiteral("Jurnal fayli: %1").arg(log.isEmpty() ? QStringLiteral("yozilmayapti") : log);
    return lines;
}

QString aboutText()
{
    return aboutLines().join(QLatin1Char('\n'));
}

void offerCopy(FormDialog *dialog, const std::function<QString()> &text)
{
    QLabel *copied = dialog->addNote(QStringLiteral("Nusxa olindi: endi uni laboratoriyaga yuborishingiz mumkin."));
    copied->hide();
    // Confirming must not close the dialog, or the note that the text was copied would never be
    // seen.
    dialog->setKeepOpenOnOk(true);
    // text() is called at each click, so the clipboard gets the values of that moment.
    QObject::connect(dialog, &FormDialog::confirmed, dialog, [copied, text] {
        QGuiApplication::clipboard()->setText(text());
        copied->show();
    });
    dialog->ask(kCopy, kClose);
    // The dialog opens with the focus on the button that closes it.
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == kClose)
            button->setFocus();
    }
}

FormDialog *showAbout(QWidget *context)
{
    auto *dialog = new FormDialog(context, kTitle);
    // The first line, which names the program, is skipped here but is still part of the copied
    // text.
    for (const QString &line : aboutLines().mid(1)) {
        QLabel *note = dialog->addNote(line);
        // Selectable, so that a user can copy one line too.
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    offerCopy(dialog, &aboutText);
    return dialog;
}
