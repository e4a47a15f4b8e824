#pragma once

// Money as the lab shows it: whole so'm, digits grouped by thousands.

#include <QJsonValue>
#include <QString>

// The amount rounded to a whole number (halves away from zero), its digits grouped
// by threes from the right with single spaces; a minus sign sticks to the first
// digit: 1234567.5 → "1 234 568", -1234 → "-1 234".
QString fmtMoney(double amount);

// fmtMoney of the amount followed by " so'm".
QString fmtSom(double amount);
// The same for an amount read from an answer: a missing or null value counts as 0,
// and so does anything that is neither a number nor a number written as text.
QString fmtSom(const QJsonValue &amount);

// An amount read from an answer, by the rule of fmtSom.
double amountOf(const QJsonValue &amount);
