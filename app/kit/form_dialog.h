#pragma once

// FormDialog: the modal form of the administration and personal pages (a payment,
// a user, a password, an approver). Opened with open(), never exec(); it answers
// through a Task: true for the confirming button, false for cancel or any other way
// of closing. Fields are found by their label (their accessible name), as a user finds
// them. A page that must redraw parts of the form when a choice changes (fields shown
// by role, say) gives onChange.
//
//   auto *form = new FormDialog(this, QStringLiteral("To'lov qabul qilish"));
//   QLineEdit *amount = form->addNumber(QStringLiteral("Summa"), QString::number(debt));
//   SegmentedChoice *method = form->addChoice(QStringLiteral("To'lov turi"), {"Naqd", "Karta"});
//   form->ask(QStringLiteral("Saqlash")).then(this, [=](bool yes) { if (yes) pay(...); }, ...);
//
// With keepOpenOnOk, the confirming button only emits confirmed() and the page closes
// the dialog itself (finish(true)) once its request has succeeded, showing a failure
// in the dialog's error line meanwhile.

#include "core/task.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>

class KeptMark;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class SegmentedChoice;
class ToggleSwitch;

class FormDialog : public QDialog {
    Q_OBJECT
public:
    FormDialog(QWidget *context, const QString &title);

    // A wrapped line of text (an explanation, a summary).
    QLabel *addNote(const QString &text);
    QLineEdit *addText(const QString &label, const QString &value = {});
    // Digits, with an optional fraction; the page reads the trimmed text.
    QLineEdit *addNumber(const QString &label, const QString &value = {});
    QLineEdit *addPassword(const QString &label);
    QPlainTextEdit *addMultiline(const QString &label, const QString &value = {});
    SegmentedChoice *addChoice(const QString &label, const QStringList &options, int selected = 0);
    // A drop-down whose first entry is "—" (nothing chosen, data empty) when `withNone`.
    QComboBox *addDropDown(const QString &label, const QList<QPair<QString, QVariant>> &entries, bool withNone);
    ToggleSwitch *addSwitch(const QString &label, bool on);
    // Any other widget, under an optional label.
    void addWidget(QWidget *widget, const QString &label = {});
    // Shows or hides a field together with its label (fields shown by a choice); a
    // hidden field keeps its value.
    void setFieldVisible(QWidget *field, bool visible);

    // Runs after any field changes (pages show or hide fields by a choice).
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
    void setKeepOpenOnOk(bool keep) { keepOpen_ = keep; }
    // The confirming button stays disabled while `valid` answers false (checked after
    // every change), so the dialog never closes on a value that would be dropped.
    void setValidator(std::function<bool()> valid);
    void setError(const QString &text);
    void setBusy(bool busy);

    // Adds the buttons and opens the dialog; answers true for `okText`.
    Task<bool> ask(const QString &okText, const QString &cancelText = QStringLiteral("Bekor"), bool danger = false);
    // Shows a dialog that asks nothing (a list to look at, choices that close it): one
    // closing button when `closeText` is given, else none (Escape or a choice closes
    // it). Settles true when the page closed it with finish(true).
    Task<bool> present(const QString &closeText = {});
    // Closes a keepOpenOnOk dialog with its answer.
    void finish(bool answer);

    QPushButton *okButton() const { return ok_; }

signals:
    void confirmed();

private:
    QLabel *addLabel(const QString &text);
    void remember(QWidget *field, QLabel *label);
    void changed();
    void updateOk();

    QVBoxLayout *column_;
    QLabel *error_;
    QPushButton *ok_ = nullptr;
    QPointer<KeptMark> kept_;
    bool keepOpen_ = false;
    bool busy_ = false;
    std::function<void()> onChange_;
    std::function<bool()> valid_;
    QHash<QWidget *, QLabel *> labels_;
};

// A row of single-choice chips (periods, roles, categories): (value, label) entries,
// the one whose value is `selected` shown as chosen. A tap on any chip, the chosen
// one included, emits chosen(value); the page reloads on it.
class ChipRow : public QWidget {
    Q_OBJECT
public:
    using Entries = QList<QPair<QString, QString>>;
    explicit ChipRow(const Entries &entries, const QString &selected = {}, QWidget *parent = nullptr);

    QString selected() const { return selected_; }
    void setSelected(const QString &value);
    QAbstractButton *chip(const QString &value) const;

signals:
    void chosen(const QString &value);

private:
    QString selected_;
    QList<QPair<QString, QAbstractButton *>> chips_;
};

// The periods of the money pages, in order: "today" "Bugun", "week" "Hafta", "month"
// "Bu oy", "lastmonth" "O'tgan oy", "year" "Yil" (when `withYear`), "all" "Hammasi".
ChipRow::Entries periodEntries(bool withYear);
