/*
 * Looks up the page's window before closing the page, since the message is shown there afterwards.
 */
#include "kit/close_with_message.h"

#include "widgets/navigator.h"
#include "widgets/snack.h"

#include <QPointer>
#include <QString>
#include <QWidget>

void closeWithMessage(QWidget *page, const QString &message)
{
    QPointer<QWidget> window = page->window();
    closePage(page, true);
    if (window && !message.isEmpty())
        snack(window, message);
}
