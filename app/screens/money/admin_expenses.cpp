/*
 * Runs the expenses page: what it shows comes from the server's last answer, and what it changes
 * goes back to the server. load() decodes the chosen period's answer into data_, and redraw()
 * builds the rows from it. The dialogs and the row buttons send their requests through action_,
 * which was given load() as its reload, so figures are not edited locally. The expense dialogs
 * also draw their categories and suppliers from data_, so they need an answer with at least one
 * category before they can open.
 */
#include "screens/money/admin_expenses.h"

#include "kit/form_dialog.h"
#include "kit/loading_page.h"
#include "kit/page_body.h"
#include "kit/period_chips.h"
#include "screens/money/money_api.h"
#include "screens/money/money_parts.h"
#include "widgets/icon_button.h"
#include "widgets/icon_tile.h"
#include "widgets/list_card.h"
#include "widgets/money.h"
#include "widgets/page_frame.h"
#include "widgets/section_header.h"
#include "widgets/segmented.h"
#include "widgets/snack.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

QString datePart(const QString &dateTime)
{
    const qsizetype t = dateTime.indexOf(QLatin1Char('T'));
    return t < 0 ? dateTime : dateTime.left(t);
}

QString expenseTitle(const ExpenseEntry &entry)
{
    // Both texts go in through one arg() call, so a category that itself contains "%2" stays as it
    // is written.
    return QStringLiteral("%1 · %2").arg(entry.category.isEmpty() ? QStringLiteral("-") : entry.category,
                                         Money::m(entry.amount));
}

QString expenseSubtitle(const ExpenseEntry &entry)
{
    // The date part goes in untested and comes first; only the supplier and the note are left out
    // when empty.
    QStringList parts{datePart(entry.date)};
    if (!entry.supplier.isEmpty())
        parts << entry.supplier;
    if (!entry.note.isEmpty())
        parts << entry.note;
    return parts.join(QStringLiteral(" · "));
}

QString expensesSummaryLine(const ExpensesAnswer &answer)
{
    return QStringLiteral("%1 ta yozuv · ta'minotchi qarzi: %2").arg(answer.count).arg(Money::m(answer.supplierDebt));
}

namespace {

const QString kNoCategory = QStringLiteral("Avval kategoriya qo'shing");
// These words stand in the same order as the labels of the dialogs' choices, and the selected
// index picks one: 0 sends "naqd", 1 sends "karta". Reordering one list without the other would
// record the wrong kind.
const QStringList kPaymentKinds{QStringLiteral("naqd"), QStringLiteral("karta")};
const QStringList kCategoryKinds{QStringLiteral("operatsion"), QStringLiteral("material")};

QList<QPair<QString, QVariant>> entriesOf(const QList<NamedId> &items)
{
    // The name is what the drop-down shows, and the id is what currentData() gives back when the
    // dialog is confirmed.
    QList<QPair<QString, QVariant>> entries;
    for (const NamedId &item : items)
        entries.append({item.name, item.id});
    return entries;
}

QWidget *centredNote(const QString &text)
{
    auto *label = new InkLabel(text, themeFont(TypeScale::label), ink(&Palette::muted));
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(0, 16, 0, 16);
    return label;
}

} // namespace

ExpensesScreen::ExpensesScreen(QWidget *parent)
    : QWidget(parent), load_(this), action_(this, [this] { return load(); })
{
    PageFrame *frame = nullptr;
    body_ = newLoadingPage(this, QStringLiteral("Harajatlar"), load_, [this] { load(); }, &frame);
    // The lambda copies the frame pointer, so it has to be made after newLoadingPage has been
    // handed &frame to fill in.
    const auto barButton = [this, frame](Icon icon, const QString &tip, std::function<void()> run) {
        auto *button = new IconButton(icon, ink(&Palette::iconInk), 22, tip, this);
        connect(button, &QToolButton::clicked, this, [run] { run(); });
        frame->addAction(button);
    };
    barButton(Icon::LocalOffer, QStringLiteral("Kategoriya"), [this] { categoryDialog(); });
    barButton(Icon::Autorenew, QStringLiteral("Takroriy"), [this] { recurringDialog(); });
    barButton(Icon::Refresh, QStringLiteral("Yangilash"), [this] { load(); });

    // Room at the end, so that the add button never hides the last row.
    column_ = newPeriodColumn(body_, period_, false, 96);
    connect(column_.chips, &PeriodChips::chosen, this, [this](const QString &value) { choosePeriod(value); });

    QPushButton *add = addFloatingButton(this, Icon::Add, QStringLiteral("Harajat"), QStringLiteral("Harajat"));
    connect(add, &QPushButton::clicked, this, [this] { addDialog(); });
    // The first load comes last, because its answer is drawn into column_, which must exist by
    // then.
    load();
}

// Reads period_ at the moment of the call, so a new period has to be stored first. The task is
// returned for action_, which uses this as its reload; the buttons and the chips simply drop it.
Task<void> ExpensesScreen::load()
{
    return load_.start(MoneyApi::adminExpenses(period_), [this](const QJsonObject &answer) {
        data_ = decodeExpensesAnswer(answer);
        redraw();
    });
}

void ExpensesScreen::choosePeriod(const QString &period)
{
    // Stored before load(), which builds its request from it. data_ keeps the former answer
    // meanwhile, so the dialogs still find their categories while the spinner shows.
    period_ = period;
    column_.chips->setSelected(period);
    // Another period's figures are not these: the spinner shows until they come.
    body_->setAnswered(false);
    load();
}

void ExpensesScreen::redraw()
{
    // Everything under the chips is drawn anew from the answer.
    column_.clearRows();
    auto *summary = new ListCard;
    summary->setTexts(QStringLiteral("Jami: %1").arg(Money::m(data_.total)), expensesSummaryLine(data_));
    summary->title()->setFont(themeFont(TypeScale::labelHeavy));
    column_.rows->addWidget(summary);
    // This section goes away with its heading when there is nothing recurring, while the entries
    // below keep their heading and show a note instead.
    if (!data_.recurring.isEmpty()) {
        column_.rows->addWidget(new SectionHeader(QStringLiteral("Takroriy (oylik)")));
        for (const RecurringExpense &recurring : data_.recurring)
            column_.rows->addWidget(recurringRow(recurring));
    }
    column_.rows->addWidget(new SectionHeader(QStringLiteral("Yozuvlar")));
    if (data_.entries.isEmpty())
        column_.rows->addWidget(centredNote(QStringLiteral("Bu davrda harajat yo'q")));
    for (const ExpenseEntry &entry : data_.entries)
        column_.rows->addWidget(entryRow(entry));
    // The stretch takes the spare height, so that a few rows stay at the top instead of spreading
    // over the page.
    column_.rows->addStretch(1);
}

QWidget *ExpensesScreen::recurringRow(const RecurringExpense &recurring)
{
    auto *card = new ListCard;
    card->setLeading(new Glyph(Icon::Autorenew, recurring.active ? ink(&Palette::success) : ink(&Palette::hint), 22));
    card->setTexts(QStringLiteral("%1 · %2").arg(recurring.name, Money::m(recurring.amount)),
                   QStringLiteral("Har oyning %1-kuni").arg(recurring.day));
    auto *ends = new QWidget(card);
    auto *row = new QHBoxLayout(ends);
    row->setContentsMargins(0, 0, 0, 0);
    auto *on = new ToggleSwitch(ends);
    on->setChecked(recurring.active);
    on->setAccessibleName(QStringLiteral("Aktiv: %1").arg(recurring.name));
    // Copied out for the handlers, since "recurring" refers into data_, which the next answer
    // overwrites while the row may still be on screen.
    const qint64 id = recurring.id;
    // The click has already moved the switch when this runs, so it is put back to the state it was
    // drawn with. Without the blocker that setChecked would emit toggled again and enter this
    // handler a second time. The lambda holds its own copy of the expense, so the drawn state
    // stays known.
    connect(on, &ToggleSwitch::toggled, this, [this, on, recurring, id](bool) {
        // The server flips the state; the switch shows it after the reload.
        QSignalBlocker still(on);
        on->setChecked(recurring.active);
        // A click during another action sends nothing, and the switch has already been put back,
        // so it still shows the server's last known state.
        if (!action_.busy())
            action_.run({.request = [id] { return MoneyApi::recurringToggle(id); },
                         .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    row->addWidget(on);
    // The name is part of the tip, so that the delete buttons of different rows can be told apart.
    auto *remove = new IconButton(Icon::DeleteOutline, ink(&Palette::danger), 20,
                                  QStringLiteral("O'chirish: %1").arg(recurring.name), ends);
    connect(remove, &QToolButton::clicked, this, [this, id] {
        if (!action_.busy())
            action_.run({.request = [id] { return MoneyApi::recurringDelete(id); },
                         .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    row->addWidget(remove);
    card->setTrailing(ends);
    return card;
}

QWidget *ExpensesScreen::entryRow(const ExpenseEntry &entry)
{
    auto *card = new ListCard;
    card->setLeading(new Glyph(Icon::ReceiptLong, ink(&Palette::danger), 22));
    card->setTexts(expenseTitle(entry), expenseSubtitle(entry));
    const qint64 id = entry.id;
    auto *remove = new IconButton(Icon::DeleteOutline, ink(&Palette::danger), 20,
                                  QStringLiteral("O'chirish: %1").arg(expenseTitle(entry)), card);
    connect(remove, &QToolButton::clicked, this, [this, id] {
        // A press while another action is running is dropped, not queued, so a double click sends
        // one delete.
        if (!action_.busy())
            action_.run({.request = [id] { return MoneyApi::expenseDelete(id); },
                         .success = QStringLiteral("O'chirildi"),
                         .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    card->setTrailing(remove);
    return card;
}

// Answers true when the caller has to stop, and has then already told the user why. It is also
// true before the first answer has come, because data_ holds no categories yet.
bool ExpensesScreen::needsCategory()
{
    if (!data_.categories.isEmpty())
        return false;
    snack(this, kNoCategory);
    return true;
}

void ExpensesScreen::addDialog()
{
    // The busy test comes first, so that a press during a running action ends silently instead of
    // raising the message about categories.
    if (action_.busy() || needsCategory())
        return;
    auto *form = new FormDialog(this, QStringLiteral("Harajat qo'shish"));
    QComboBox *category = form->addDropDown(QStringLiteral("Kategoriya"), entriesOf(data_.categories), false);
    QLineEdit *amount = form->addNumber(QStringLiteral("Summa (so'm)"));
    SegmentedChoice *kind = form->addChoice(QStringLiteral("To'lov turi"), {QStringLiteral("Naqd"), QStringLiteral("Karta")});
    QComboBox *supplier = form->addDropDown(QStringLiteral("Yetkazib beruvchi (ixtiyoriy)"), entriesOf(data_.suppliers), true);
    QLineEdit *note = form->addText(QStringLiteral("Izoh"));
    // An amount the server would refuse keeps "Qo'shish" off, so typed fields are never lost.
    form->setValidator([amount] { return parsePositiveAmount(amount->text()).has_value(); });
    // The fields are read as the dialog confirms, before it closes and goes.
    connect(form, &QDialog::accepted, this, [=, this] {
        // An entry without an id gives an invalid QVariant, which becomes nullopt, "no supplier".
        // Calling toLongLong() on it directly would give 0, which reads like a real id.
        const QVariant chosen = supplier->currentData();
        const std::optional<qint64> supplierId = chosen.isValid() ? std::optional<qint64>(chosen.toLongLong()) : std::nullopt;
        // The request keeps this finished body and none of the widgets, so it does not depend on
        // the dialog still being there when it runs.
        const JsonBody body = MoneyApi::expenseAddBody(category->currentData().toLongLong(), amount->text(),
                                                       kPaymentKinds.value(kind->selected()), supplierId, note->text());
        action_.run({.request = [body] { return MoneyApi::expenseAdd(body); },
                     .success = QStringLiteral("Harajat qo'shildi"),
                     .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    // The dialog is shown last, once its validator and its accepted handler are in place.
    form->ask(QStringLiteral("Qo'shish"));
}

void ExpensesScreen::recurringDialog()
{
    // Without a category the form could not be filled: the same word as the add button.
    if (action_.busy() || needsCategory())
        return;
    auto *form = new FormDialog(this, QStringLiteral("Takroriy harajat (oylik)"));
    QLineEdit *name = form->addText(QStringLiteral("Nomi (m: Ijara)"));
    QComboBox *category = form->addDropDown(QStringLiteral("Kategoriya"), entriesOf(data_.categories), false);
    QLineEdit *amount = form->addNumber(QStringLiteral("Summa"));
    // Every month has a 28th, so a day up to that comes round monthly; a day such as 30 would have
    // no date in February.
    QLineEdit *day = form->addNumber(QStringLiteral("Oyning kuni (1-28)"), QStringLiteral("1"));
    form->setValidator([amount] { return parsePositiveAmount(amount->text()).has_value(); });
    // The fields are read as the dialog confirms, before it closes and goes.
    connect(form, &QDialog::accepted, this, [=, this] {
        // The category travels as its id, whereas amount, name and day are handed over as typed,
        // and recurringAddBody turns them into the request's fields.
        const JsonBody body = MoneyApi::recurringAddBody(category->currentData().toLongLong(), amount->text(),
                                                         name->text(), day->text());
        action_.run({.request = [body] { return MoneyApi::recurringAdd(body); },
                     .success = QStringLiteral("Takroriy harajat qo'shildi"),
                     .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    form->ask(QStringLiteral("Qo'shish"));
}

void ExpensesScreen::categoryDialog()
{
    // needsCategory() is not asked here: this dialog is how the first category is made, and that
    // test would shut the user out of it.
    if (action_.busy())
        return;
    auto *form = new FormDialog(this, QStringLiteral("Yangi kategoriya"));
    QLineEdit *name = form->addText(QStringLiteral("Nomi"));
    SegmentedChoice *kind = form->addChoice(QStringLiteral("Turi"), {QStringLiteral("Operatsion"), QStringLiteral("Material")});
    // A name made only of spaces counts as empty, so it does not enable the button.
    form->setValidator([name] { return !name->text().trimmed().isEmpty(); });
    // The fields are read as the dialog confirms, before it closes and goes.
    connect(form, &QDialog::accepted, this, [=, this] {
        // Tested again at the point of sending, so that an accept that did not come through the
        // button still adds no nameless category.
        if (name->text().trimmed().isEmpty())
            return;
        // The index picks the server's word: "Operatsion" is 0 and sends "operatsion", "Material"
        // is 1 and sends "material".
        const JsonBody body = MoneyApi::expenseCategoryBody(name->text(), kCategoryKinds.value(kind->selected()));
        // Once the category is added, the reload brings it into data_.categories, which is what
        // lets the two expense dialogs open.
        action_.run({.request = [body] { return MoneyApi::expenseCategoryAdd(body); },
                     .success = QStringLiteral("Kategoriya qo'shildi"),
                     .afterRefusal = ActionSpec::AfterRefusal::MessageOnly});
    });
    form->ask(QStringLiteral("Qo'shish"));
}
