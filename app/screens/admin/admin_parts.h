#pragma once

// Pieces the administration pages share: the frame of a page that loads, and a load
// that also stops a pull-to-refresh indicator.

#include "core/task.h"

#include <functional>

class PageBody;
class PageFrame;
class PageLoad;
class QWidget;

// Fills `page` with a frame titled `title` whose body is a PageBody driven by `load`,
// with "Qayta urinish" running `retry` after a failure.
PageBody *newLoadingPage(QWidget *page, const QString &title, PageLoad &load, std::function<void()> retry,
                         PageFrame **frame = nullptr);

// A green check-mark for a table cell (a layout gives the cell the size it is placed by).
QWidget *newCheckCell();

// `shown` (a PageLoad's load), with `stop` run once it settles either way; the
// returned task settles the same way, for whoever waits for the reload.
Task<void> stopWhenSettled(QObject *context, Task<void> shown, std::function<void()> stop);
