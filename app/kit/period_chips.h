#pragma once

// PeriodChips: the period choice of the money pages, one chip per period in one row
// that scrolls sideways when the page is narrower than the row. A tap on any chip, the
// chosen one included, emits chosen(value): the page reloads on it, so the chosen chip
// is also how a user asks for the same figures again.
//
//   chips_ = new PeriodChips(period_, true, content);
//   connect(chips_, &PeriodChips::chosen, this, [this](const QString &p) { choosePeriod(p); });

#include "kit/form_dialog.h"

#include <QScrollArea>

class PageBody;
class QVBoxLayout;

class PeriodChips : public QScrollArea {
    Q_OBJECT
public:
    // The periods of periodEntries(withYear), `selected` shown as chosen.
    PeriodChips(const QString &selected, bool withYear, QWidget *parent = nullptr);

    QString selected() const { return row_->selected(); }
    void setSelected(const QString &value) { row_->setSelected(value); }
    QAbstractButton *chip(const QString &value) const { return row_->chip(value); }
    // The label of a period value ("month" → "Bu oy"); the value itself when unknown.
    static QString labelOf(const QString &value);

signals:
    void chosen(const QString &value);

private:
    ChipRow *row_;
};

// The content of a page that shows one period's figures: a scrolling column, set as
// `body`'s content, with the chips at its top and `endRoom` left empty at its end
// (room for floating buttons). The page adds its rows under the chips.
struct PeriodColumn {
    PeriodChips *chips = nullptr;
    QVBoxLayout *rows = nullptr;
    // Takes away every row under the chips (the page draws them anew from an answer).
    void clearRows() const;
};
PeriodColumn newPeriodColumn(PageBody *body, const QString &period, bool withYear, int endRoom);
