#pragma once

// "Dastur haqida" (About): which program this is, the lab server it talks to, the Qt it
// runs on and where its log is, with "Nusxa olish" to copy all of it for the lab.
// Opened from the menu page and from the sidebar's footer.

#include <QString>
#include <QStringList>

#include <functional>

class FormDialog;
class QWidget;

// The lines the dialog shows, in order.
QStringList aboutLines();
// The text "Nusxa olish" puts on the clipboard: the lines, one a line.
QString aboutText();

FormDialog *showAbout(QWidget *context);

// The footer of the menu page and the sidebar: "Zorvel platforma · v{version}".
QString versionFooterText();

// Adds "Nusxa olish" to `dialog` (as its confirming button, which keeps the dialog
// open) putting `text()` on the clipboard and saying so under the content, and
// "Yopish", which closes it and takes the focus when it opens.
void offerCopy(FormDialog *dialog, const std::function<QString()> &text);
