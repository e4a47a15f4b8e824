#pragma once

// The frame of a page that loads, and the pull-to-refresh stop: one way each.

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

// `shown` (a PageLoad's load), with `stop` run once it settles either way (a
// pull-to-refresh indicator stops); the returned task settles the same way, for
// whoever waits for the reload.
Task<void> stopWhenSettled(QObject *context, Task<void> shown, std::function<void()> stop);
