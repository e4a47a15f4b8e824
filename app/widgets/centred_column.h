#pragma once

#include <initializer_list>

class QWidget;

// A widget that shows `items` one under the other in the middle of the space it gets
// (a page's error text with its button, a lone spinner). Items whose horizontal size
// policy expands (wrapped text) take the whole width; the others are centred.
QWidget *newCentredColumn(QWidget *parent, std::initializer_list<QWidget *> items);
