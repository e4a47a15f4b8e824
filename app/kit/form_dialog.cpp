/*
 * Builds a modal form as one vertical column and reports through a task how it was closed. The add
 * methods append a label and a field in call order; the built-in fields report edits to changed(),
 * which runs the page's callback and then updateOk(). That method weighs the validator, the busy
 * flag and the kept-answers mark to switch the confirming button. Once the fields are in, ask() or
 * present() appends the buttons, opens the dialog and returns the task. ChipRow, separate from the
 * dialog, keeps one chip of a row checked and emits the value tapped.
 */
#include "kit/form_dialog.h"

#include "kit/kept_mark.h"

#include "theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/flow_layout.h"
#include "widgets/form_parts.h"
#include "widgets/segmented.h"
#include "widgets/toggle_switch.h"
#include "widgets/wrap_label.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

FormDialog::FormDialog(QWidget *context, const QString &title) : QDialog(context)
{
    // Owned by the page, so that it goes away with the page (a rejected session).
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(380);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(Space::section, 22, Space::section, Space::large);
    column_->setSpacing(Space::small);
    auto *heading = new QLabel(title, this);
    heading->setProperty("role", "dialogTitle");
    column_->addWidget(heading);
    column_->addSpacing(4);
    // Created here but put into the column by ask(), so that it stands below the fields.
    error_ = newErrorLine(this);
}

QLabel *FormDialog::addLabel(const QString &text)
{
    // An unlabelled field takes no space for a heading; remember() accepts the null.
    if (text.isEmpty())
        return nullptr;
    auto *label = new QLabel(text, this);
    label->setProperty("role", "fieldLabel");
    column_->addWidget(label);
    return label;
}

QLabel *FormDialog::addNote(const QString &text)
{
    auto *note = (new WrapLabel(text, this))->withRole("muted");
    column_->addWidget(note);
    return note;
}

void FormDialog::remember(QWidget *field, QLabel *label)
{
    if (label)
        labels_.insert(field, label);
}

void FormDialog::setFieldVisible(QWidget *field, bool visible)
{
    field->setVisible(visible);
    // The lookup gives null for a field added without a label, and then only the field itself
    // changes.
    if (QLabel *label = labels_.value(field))
        label->setVisible(visible);
}

QLineEdit *FormDialog::addText(const QString &label, const QString &value)
{
    QLabel *heading = addLabel(label);
    auto *field = new QLineEdit(value, this);
    remember(field, heading);
    field->setAccessibleName(label);
    connect(field, &QLineEdit::textChanged, this, &FormDialog::changed);
    column_->addWidget(field);
    return field;
}

QLineEdit *FormDialog::addNumber(const QString &label, const QString &value)
{
    // addText() has already connected the field to changed() and stored its label, so only the
    // number rules are added here.
    QLineEdit *field = addText(label, value);
    // Digits with an optional fraction; spaces between thousands are the user's own.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(R"([0-9 ]*([.,][0-9]*)?)")),
                                                        field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

QLineEdit *FormDialog::addPassword(const QString &label)
{
    QLineEdit *field = addText(label);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

QPlainTextEdit *FormDialog::addMultiline(const QString &label, const QString &value)
{
    QLabel *heading = addLabel(label);
    auto *field = new QPlainTextEdit(value, this);
    remember(field, heading);
    field->setAccessibleName(label);
    // Tab would otherwise be typed into the text and keyboard users could not leave the field with
    // it.
    field->setTabChangesFocus(true);
    field->setFixedHeight(88);
    connect(field, &QPlainTextEdit::textChanged, this, &FormDialog::changed);
    column_->addWidget(field);
    return field;
}

SegmentedChoice *FormDialog::addChoice(const QString &label, const QStringList &options, int selected)
{
    QLabel *heading = addLabel(label);
    auto *choice = new SegmentedChoice(options, selected, this);
    remember(choice, heading);
    choice->setAccessibleName(label);
    connect(choice, &SegmentedChoice::changed, this, &FormDialog::changed);
    column_->addWidget(choice);
    return choice;
}

QComboBox *FormDialog::addDropDown(const QString &label, const QList<QPair<QString, QVariant>> &entries, bool withNone)
{
    QLabel *heading = addLabel(label);
    QComboBox *box = newDropDown(label, this);
    remember(box, heading);
    if (withNone)
        box->addItem(QStringLiteral("—"), QVariant());
    for (const auto &[text, data] : entries)
        box->addItem(text, data);
    // With no entries and no "—", the index is -1 and nothing is chosen.
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    // Connected after filling, so adding the entries and choosing the first does not run the
    // page's callback.
    connect(box, &QComboBox::currentIndexChanged, this, &FormDialog::changed);
    column_->addWidget(box);
    return box;
}

ToggleSwitch *FormDialog::addSwitch(const QString &label, bool on)
{
    auto *toggle = new ToggleSwitch(label, this);
    toggle->setChecked(on);
    connect(toggle, &QAbstractButton::toggled, this, &FormDialog::changed);
    column_->addWidget(toggle);
    return toggle;
}

// The widget's own signals are not connected to changed(), so an edit inside it neither runs the
// page's callback nor checks the confirming button again.
void FormDialog::addWidget(QWidget *widget, const QString &label)
{
    remember(widget, addLabel(label));
    widget->setParent(this);
    column_->addWidget(widget);
}

void FormDialog::changed()
{
    // The callback goes first because it may alter fields that the validator then reads.
    if (onChange_)
        onChange_();
    updateOk();
}

void FormDialog::setValidator(std::function<bool()> valid)
{
    valid_ = std::move(valid);
    updateOk();
}

void FormDialog::updateOk()
{
    // The button exists only from ask() on; a validator or busy state set earlier is stored and
    // takes effect when ask() calls this.
    if (!ok_)
        return;
    // A form over a page that shows kept answers cannot be sent until the lab answers.
    const bool kept = kept_ && kept_->on();
    // One obstacle is enough to disable the button: a valid form stays off while busy or under a
    // kept mark. A form without a validator counts as valid.
    ok_->setEnabled(!busy_ && !kept && (!valid_ || valid_()));
    ok_->setToolTip(kept ? KeptMark::kUnavailable : QString());
}

void FormDialog::setError(const QString &text)
{
    showError(error_, text);
}

void FormDialog::setBusy(bool busy)
{
    busy_ = busy;
    updateOk();
}

Task<bool> FormDialog::ask(const QString &okText, const QString &cancelText, bool danger)
{
    // The error line and buttons go to the end of the column, so fields must be added before this
    // call.
    column_->addWidget(error_);
    column_->addSpacing(6);
    auto *buttons = new QDialogButtonBox(this);
    addDialogButton(buttons, cancelText, QDialogButtonBox::RejectRole, "text");
    ok_ = addDialogButton(buttons, okText, QDialogButtonBox::AcceptRole, danger ? "danger" : nullptr);
    ok_->setDefault(true);
    updateOk();
    // The search starts at the context given to the constructor, because the mark belongs to a
    // page and not to this dialog.
    kept_ = KeptMark::near(parentWidget());
    if (kept_)
        connect(kept_, &KeptMark::changed, this, &FormDialog::updateOk);
    updateOk();
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if ((valid_ && !valid_()) || (kept_ && kept_->on()))
            return; // Enter in a field while the form cannot be sent
        // With keepOpen_ the dialog does not finish here, so the task stays unsettled until
        // finish(), or until the user cancels.
        if (keepOpen_)
            emit confirmed();
        else
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column_->addWidget(buttons);

    TaskSource<bool> answer;
    // Accepting, cancelling and Escape all end in finished, so this one connection settles the
    // answer for them; only Accepted gives true.
    connect(this, &QDialog::finished, this, [answer](int result) { answer.resolve(result == QDialog::Accepted); });
    open();
    return answer.task();
}

Task<bool> FormDialog::present(const QString &closeText)
{
    if (!closeText.isEmpty()) {
        column_->addSpacing(6);
        auto *buttons = new QDialogButtonBox(this);
        // The closing button has the reject role, so pressing it settles the task as false.
        addDialogButton(buttons, closeText, QDialogButtonBox::RejectRole, "text")->setDefault(true);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        column_->addWidget(buttons);
    }
    TaskSource<bool> answer;
    connect(this, &QDialog::finished, this, [answer](int result) { answer.resolve(result == QDialog::Accepted); });
    open();
    return answer.task();
}

void FormDialog::finish(bool answer)
{
    // Both calls emit finished, which settles the task from ask() or present(). The dialog then
    // deletes itself through WA_DeleteOnClose, so the page must not hold on to it.
    answer ? accept() : reject();
}

// --- Chips ----------------------------------------------------------------------------

ChipRow::ChipRow(const Entries &entries, const QString &selected, QWidget *parent)
    : QWidget(parent), selected_(selected)
{
    auto *flow = new FlowLayout(this, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto &[value, label] : entries) {
        auto *chip = new QPushButton(label, this);
        chip->setProperty("chip", true);
        chip->setCheckable(true);
        chip->setChecked(value == selected_);
        chip->setCursor(Qt::PointingHandCursor);
        // A click toggles a checkable button by itself, so tapping the chosen chip would uncheck
        // it; setSelected() checks it again. Listening to clicked rather than toggled keeps the
        // setChecked() calls in there from coming back here.
        connect(chip, &QPushButton::clicked, this, [this, value = value] {
            setSelected(value);
            emit chosen(value);
        });
        flow->addWidget(chip);
        chips_.append({value, chip});
    }
}

// Does not emit chosen(), so a page can call it without causing a reload. A value that matches no
// chip is still stored and leaves them all unchecked.
void ChipRow::setSelected(const QString &value)
{
    selected_ = value;
    for (const auto &[chipValue, chip] : std::as_const(chips_))
        chip->setChecked(chipValue == value);
}

QAbstractButton *ChipRow::chip(const QString &value) const
{
    for (const auto &[chipValue, chip] : chips_) {
        if (chipValue == value)
            return chip;
    }
    // No chip has this value, so callers must check for null.
    return nullptr;
}

ChipRow::Entries periodEntries(bool withYear)
{
    ChipRow::Entries entries{
        {QStringLiteral("today"), QStringLiteral("Bugun")},
        {QStringLiteral("week"), QStringLiteral("Hafta")},
        {QStringLiteral("month"), QStringLiteral("Bu oy")},
        {QStringLiteral("lastmonth"), QStringLiteral("O'tgan oy")},
    };
    // Appended before "all" so that the widest period stays last: five entries without the year,
    // six with it.
    if (withYear)
        entries.append({QStringLiteral("year"), QStringLiteral("Yil")});
    entries.append({QStringLiteral("all"), QStringLiteral("Hammasi")});
    return entries;
}
