/*
 * Builds modal dialogs and turns the way they close into the answer of a Task. A shell with a
 * heading is made first and hands its layout back; the content goes in there, then a button row
 * whose roles accept or reject the dialog. For a question, the dialog's finished signal resolves
 * the task. Opening does not block, so the caller gets the task back while the dialog is still up.
 */
#include "widgets/confirm_dialog.h"

#include "widgets/wrap_label.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QDialog *newDialog(QWidget *context, const QString &title, QVBoxLayout **column)
{
    // Owned by the page, so that it goes away with the page (a rejected session).
    auto *dialog = new QDialog(context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setMinimumWidth(340);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(12);
    auto *heading = new QLabel(title, dialog);
    heading->setProperty("role", "dialogTitle");
    layout->addWidget(heading);
    *column = layout;
    return dialog;
}

QPushButton *addDialogButton(QDialogButtonBox *box, const QString &text, QDialogButtonBox::ButtonRole role,
                             const char *variant)
{
    // Made without a parent, because the box takes the button over when it is added.
    auto *button = new QPushButton(text);
    if (variant)
        button->setProperty("variant", variant);
    box->addButton(button, role);
    return button;
}

// Only builds and connects the row: opening the dialog and listening for its result are left to
// the caller.
QDialogButtonBox *addOkCancel(QDialog *dialog, QVBoxLayout *column, const QString &okText, const QString &cancelText)
{
    auto *buttons = new QDialogButtonBox(dialog);
    addDialogButton(buttons, cancelText, QDialogButtonBox::RejectRole, "text");
    addDialogButton(buttons, okText, QDialogButtonBox::AcceptRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    return buttons;
}

Task<bool> askConfirm(QWidget *context, const QString &title, const QString &text, const QString &okText,
                      const QString &cancelText, bool danger)
{
    QVBoxLayout *column = nullptr;
    QDialog *dialog = newDialog(context, title, &column);
    auto *message = new WrapLabel(text, dialog);
    column->addWidget(message);
    column->addSpacing(8);

    auto *buttons = new QDialogButtonBox(dialog);
    addDialogButton(buttons, cancelText, QDialogButtonBox::RejectRole, "text");
    addDialogButton(buttons, okText, QDialogButtonBox::AcceptRole, danger ? "danger" : nullptr);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);

    // The handler keeps its own copy, which is still there to resolve after this function has
    // returned.
    TaskSource<bool> answer;
    // finished comes after accept and reject alike, and Escape or the window's close button count
    // as reject, so one handler covers every button and both of these.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer](int result) { answer.resolve(result == QDialog::Accepted); });
    dialog->open();
    return answer.task();
}
