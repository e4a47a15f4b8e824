#pragma once

// The end of a form page that was sent: the page closes answering true, and the text
// shows in the message bar of the page underneath, which stays after this one goes.
// What a FormSend's onSuccess does on a form that closes (the new order, the
// proposals, the technical order).

class QString;
class QWidget;

void closeWithMessage(QWidget *page, const QString &message);
