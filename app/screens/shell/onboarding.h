#pragma once

// The onboarding sheet: shown once per installation, right after the shell has
// started for the first time. The flag "onboarding_v1_seen" is written only after the
// sheet has closed, so a program that ends while it is open shows it again next time.

#include "icons.h"

#include <QList>
#include <QString>

class QWidget;

struct Feat {
    Icon icon;
    QString title;
    QString description;
};

// The entries for a role: its own entry first (doctor, worker, administrators), then
// the three common ones. A role outside the four gets the common ones only.
QList<Feat> featsFor(const QString &role);

// "Xush kelibsiz, {name}!", or "Xush kelibsiz!" while the name is not known.
QString welcomeLine(const QString &name);

// Opens the sheet over the page of `context` unless it has been closed before on this
// installation, or the page is no longer shown.
void maybeShowOnboarding(QWidget *context);
