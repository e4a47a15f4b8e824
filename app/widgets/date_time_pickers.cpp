#include "widgets/date_time_pickers.h"

#include "icons.h"
#include "theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/icon_button.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QDialog *newPicker(QWidget *context, const QString &title, QWidget *picker, std::function<void()> onChosen)
{
    QVBoxLayout *column = nullptr;
    QDialog *dialog = newDialog(context, title, &column);
    column->addWidget(picker);
    auto *buttons = new QDialogButtonBox(dialog);
    addDialogButton(buttons, QStringLiteral("Bekor"), QDialogButtonBox::RejectRole, "text");
    addDialogButton(buttons, QStringLiteral("Tanlash"), QDialogButtonBox::AcceptRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::accepted, context, std::move(onChosen));
    column->addWidget(buttons);
    return dialog;
}

// The calendar in the theme's colours: days that cannot be chosen (outside the range,
// or of the neighbouring months) in the hint colour, weekends like any other day, and
// the month bar on the surface with arrow icons.
void styleCalendar(QCalendarWidget *calendar, const QDate &first, const QDate &last)
{
    const Palette &p = ::palette();
    QPalette colours = calendar->palette();
    colours.setColor(QPalette::Disabled, QPalette::Text, p.hint);
    calendar->setPalette(colours);
    QTextCharFormat day;
    day.setForeground(p.ink);
    calendar->setWeekdayTextFormat(Qt::Saturday, day);
    calendar->setWeekdayTextFormat(Qt::Sunday, day);
    QTextCharFormat closed;
    closed.setForeground(p.hint);
    // A month page shows at most six weeks, so these cover every day it can show.
    for (int d = 1; d <= 42; ++d) {
        calendar->setDateTextFormat(first.addDays(-d), closed);
        calendar->setDateTextFormat(last.addDays(d), closed);
    }
    calendar->setStyleSheet(QStringLiteral("QWidget#qt_calendar_navigationbar { background: %1; }"
                                           "QWidget#qt_calendar_navigationbar QToolButton { color: %2; font-weight: %3; }")
                                .arg(p.surface.name(), p.titleInk.name())
                                .arg(TypeScale::labelHeavy.weight));
    if (auto *back = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_prevmonth")))
        back->setIcon(themeIcon(Icon::ChevronLeft, &Palette::iconInk, 22));
    if (auto *next = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(themeIcon(Icon::ChevronRight, &Palette::iconInk, 22));
}

} // namespace

void pickDate(QWidget *context, const QString &title, QDate first, QDate last, QDate initial,
              std::function<void(QDate)> onChosen)
{
    auto *calendar = new QCalendarWidget;
    calendar->setAccessibleName(title);
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    calendar->setMinimumSize(340, 280);
    styleCalendar(calendar, first, last);
    QDialog *dialog = newPicker(context, title, calendar, [calendar, onChosen = std::move(onChosen)] {
        onChosen(calendar->selectedDate());
    });
    // A double click or Enter on a day chooses it at once.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    dialog->open();
}

void pickTime(QWidget *context, const QString &title, QTime initial, std::function<void(QTime)> onChosen)
{
    auto *clock = new QTimeEdit(initial);
    clock->setAccessibleName(title);
    clock->setDisplayFormat(QStringLiteral("HH:mm"));
    clock->setFont(themeFont(TypeScale::clockFace));
    clock->setAlignment(Qt::AlignCenter);
    clock->setMinimumHeight(56);
    clock->setMinimumWidth(180);
    // Typed, turned with the wheel, or stepped with the buttons at its sides: a spin
    // box's own tiny arrows are drawn in the platform style's colour and all but vanish
    // on a dark theme, while these take their colour from the palette when drawn.
    clock->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto *face = new QWidget;
    auto *row = new QHBoxLayout(face);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *down = new IconButton(Icon::RemoveCircleOutline, ink(&Palette::iconInk), 26, QStringLiteral("Oldinroq"), face);
    auto *up = new IconButton(Icon::AddCircleOutline, ink(&Palette::iconInk), 26, QStringLiteral("Keyinroq"), face);
    down->setAccessibleName(QStringLiteral("Oldinroq"));
    up->setAccessibleName(QStringLiteral("Keyinroq"));
    QObject::connect(down, &QToolButton::clicked, clock, [clock] { clock->stepDown(); });
    QObject::connect(up, &QToolButton::clicked, clock, [clock] { clock->stepUp(); });
    row->addWidget(down);
    row->addWidget(clock, 1);
    row->addWidget(up);
    QDialog *dialog = newPicker(context, title, face, [clock, onChosen = std::move(onChosen)] {
        onChosen(clock->time());
    });
    dialog->open();
    clock->setFocus();
}

QString timeButtonText(const QTime &time)
{
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    return locale.toString(time, format);
}
