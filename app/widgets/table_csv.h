#pragma once

// Tables that export: the rows a page shows, in the columns it shows, as RFC 4180 CSV
// in UTF-8 with a byte-order mark (spreadsheet programs then read o‘ and g‘ right),
// written through the native save dialog with QSaveFile (all or nothing).

#include "core/task.h"
#include "icons.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QPushButton;
class QWidget;

// One field: quoted when it holds a quote, a comma, a semicolon or a line break (quotes
// doubled); as it is otherwise. A field that a spreadsheet would run as a formula (one
// beginning with "=", "+", "-", "@", a tab or a carriage return) gets a leading
// apostrophe inside its quotes, unless it is a plain number or telephone ("-150000",
// "+998 90 111 22 33").
QString csvField(const QString &text);
// The whole file: BOM, the heading, then one line per row, lines ended with CRLF.
QByteArray csvDocument(const QStringList &headers, const QList<QStringList> &rows);

// Asks where to save (offering `fileName`), then writes the bytes. The answer is the
// path written, "" when the user cancelled; a write that fails is a File failure.
Task<QString> saveCsv(QWidget *context, const QString &fileName, const QByteArray &bytes);
// saveCsv, then a message in the page's bar: where the file went, or why it did not
// (as every failure reads, through failureText).
void exportCsv(QWidget *context, const QString &fileName, const QByteArray &bytes);

// A text button with its icon in a page's title bar (the exports: "CSV", "PDF").
QPushButton *newBarTextButton(QWidget *parent, Icon icon, const QString &text, const QString &tip,
                              std::function<void()> onClick);
// The "CSV" button of a page's title bar.
QPushButton *newCsvButton(QWidget *parent, std::function<void()> onExport);
