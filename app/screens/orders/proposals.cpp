/*
 * Lets a designer collect several variants for one order and send them together. The services load
 * first and fill the drop-down; addDraft then copies the entry fields into drafts_, and
 * rebuildDrafts redraws the card from that list. submit turns the drafts into JSON items and gives
 * them to sender_, whose busy state drives the send button. The part counts are matched by
 * position alone, so the fields, the drafts and the JSON all follow the order of partKinds().
 */
#include "screens/orders/proposals.h"

#include "api.h"
#include "kit/close_with_message.h"
#include "kit/loading_page.h"
#include "kit/page_body.h"
#include "screens/orders/orders_api.h"
#include "icons.h"
#include "core/json_text.h"
#include "theme.h"
#include "widgets/flow_layout.h"
#include "widgets/form_parts.h"
#include "widgets/icon_button.h"
#include "widgets/ink_label.h"
#include "widgets/money.h"
#include "widgets/navigator.h"
#include "widgets/scroll_column.h"
#include "widgets/text_field.h"
#include "widgets/wrap_label.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>


namespace {

// Holds the bare service name beside the id in Qt::UserRole, because the visible item text also
// contains the price.
constexpr int kServiceNameRole = Qt::UserRole + 1;
const QString kNoteLabel = QStringLiteral("Izoh (ixtiyoriy)");

// The draft's number in a small circle.
class NumberCircle : public QWidget {
public:
    NumberCircle(int number, QWidget *parent) : QWidget(parent), number_(number) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(::palette().selection);
        // Drawn half a pixel inside the 30 by 30 widget, so the smoothed edge is not cut off at
        // the border.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(::palette().titleInk);
        painter.setFont(themeFont(TypeScale::smallHeavy));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
};

QLineEdit *newPlainField(const QString &label, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setAccessibleName(label);
    edit->setPlaceholderText(label);
    edit->setMinimumHeight(44);
    return edit;
}

} // namespace

// --- Pure rules ----------------------------------------------------------------------

const QStringList &partKinds()
{
    // The position in this list is the index into a draft's counts, and the words themselves are
    // the JSON keys, so a change here alters both the form and the request.
    static const QStringList kinds{QStringLiteral("pin"), QStringLiteral("vtulka"), QStringLiteral("vint"),
                                   QStringLiteral("sverlo"), QStringLiteral("vintovod")};
    return kinds;
}

// Text that is empty, not a whole number or too large for an int reads as 0: " 3 " gives 3, "2.5"
// gives 0.
int countFrom(const QString &text)
{
    bool ok = false;
    const int count = text.trimmed().toInt(&ok);
    return ok ? count : 0;
}

// Lists only the counts above zero, then the note. Counts 2, 0, 1, 0, 0 with the note "A2" give
// "pin ×2 · vint ×1 · A2"; with no counts and no note the result is empty, and the row hides its
// second line.
QString draftSubtitle(const QList<int> &counts, const QString &note)
{
    QStringList items;
    for (int i = 0; i < partKinds().size() && i < counts.size(); ++i) {
        if (counts.at(i) > 0)
            items << QStringLiteral("%1 ×%2").arg(partKinds().at(i)).arg(counts.at(i));
    }
    if (!note.isEmpty())
        items << note;
    return items.join(QStringLiteral(" · "));
}

// Unlike the subtitle, this writes a key for every part kind, with 0 where the count is zero or
// the list is too short. "izoh" is left out when the note is empty.
JsonBody proposalItem(qint64 serviceId, const QList<int> &counts, const QString &note)
{
    JsonBody item;
    item.add(QStringLiteral("xizmat_id"), serviceId);
    for (int i = 0; i < partKinds().size(); ++i)
        item.add(partKinds().at(i), i < counts.size() ? counts.at(i) : 0);
    if (!note.isEmpty())
        item.add(QStringLiteral("izoh"), note);
    return item;
}

QString serviceChoiceText(const ServiceRow &service)
{
    return QStringLiteral("%1 — %2").arg(service.name, Money::m(service.price, MoneyForm::Plain));
}

// --- The page ------------------------------------------------------------------------

ProposalScreen::ProposalScreen(int orderId, QWidget *parent)
    : QWidget(parent), orderId_(orderId), load_(this, nullptr, LoadPolicy{.offlineText = std::nullopt}), sender_(this)
{
    // No variant can be made without the services: the form shows once they are there,
    // and a failed load says why, with "Qayta urinish".
    PageBody *body = newLoadingPage(this, QStringLiteral("Doktorga takliflar"), load_, [this] { loadServices(); });
    // Created without a parent; setContent receives it further down, once the whole form is built.
    auto *form = new QWidget;
    QWidget *content = newScrollColumn(form, 620, QMargins(16, 20, 16, 28));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    QVBoxLayout *drafts = nullptr;
    draftsCard_ = newFormCard(content, &drafts);
    draftsTitle_ = new InkLabel(QString(), themeFont(TypeScale::cardTitle), ink(&Palette::titleInk), draftsCard_);
    drafts->addWidget(draftsTitle_);
    draftRows_ = new QVBoxLayout;
    draftRows_->setSpacing(0);
    drafts->addLayout(draftRows_);
    column->addWidget(draftsCard_);

    QVBoxLayout *entry = nullptr;
    QFrame *entryCard = newFormCard(content, &entry, QStringLiteral("Yangi variant"));
    entry->addWidget(newFieldLabel(QStringLiteral("Xizmat"), entryCard));
    service_ = newDropDown(QStringLiteral("Xizmat"), entryCard);
    entry->addWidget(service_);

    auto *countsHolder = new QWidget(entryCard);
    auto *flow = new FlowLayout(countsHolder, 10);
    for (const QString &kind : partKinds()) {
        auto *cell = new QWidget(countsHolder);
        cell->setFixedWidth(100);
        auto *cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(4);
        cellColumn->addWidget(newFieldLabel(kind, cell));
        QLineEdit *count = newPlainField(kind, cell);
        count->setText(QStringLiteral("0"));
        // Only a hint for on-screen keyboards: other text can still be typed, which is why
        // countFrom has to cope with it.
        count->setInputMethodHints(Qt::ImhDigitsOnly);
        cellColumn->addWidget(count);
        // Appended in partKinds() order, which addDraft relies on when it reads the counts back.
        countFields_.append(count);
        flow->addWidget(cell);
    }
    entry->addSpacing(4);
    entry->addWidget(countsHolder);

    entry->addWidget(newFieldLabel(kNoteLabel, entryCard));
    note_ = newPlainField(kNoteLabel, entryCard);
    entry->addWidget(note_);
    entry->addSpacing(4);
    add_ = new QPushButton(QStringLiteral("Variant qo'shish"), entryCard);
    add_->setProperty("variant", "outlined");
    add_->setCursor(Qt::PointingHandCursor);
    entry->addWidget(add_, 0, Qt::AlignLeft);
    column->addWidget(entryCard);

    error_ = newErrorLine(content);
    column->addWidget(error_);

    send_ = new QPushButton(content);
    send_->setMinimumHeight(50);
    send_->setCursor(Qt::PointingHandCursor);
    column->addWidget(send_);
    column->addStretch(1);

    // The icon takes its colour from the current palette, so it is made again each time the theme
    // mode changes.
    auto refreshIcons = [this] { add_->setIcon(themeIcon(Icon::Add, &Palette::iconInk, 18)); };
    refreshIcons();
    connect(&themeModeNotifier(), &ThemeModeNotifier::changed, this, refreshIcons);
    connect(add_, &QPushButton::clicked, this, &ProposalScreen::addDraft);
    connect(note_, &QLineEdit::returnPressed, this, &ProposalScreen::addDraft);
    connect(send_, &QPushButton::clicked, this, &ProposalScreen::submit);

    body->setContent(form);

    // Keeps the send button in step with the request: disabled with a progress text while it runs,
    // enabled again afterwards.
    sender_.setOnBusy([this](bool busy) { setSubmitting(busy); });
    setError({});
    setSubmitting(false);
    // With no drafts yet, this hides the card and leaves the send button showing a count of 0.
    rebuildDrafts();
    loadServices();
}

QString ProposalScreen::errorText() const
{
    return errorOf(error_);
}

Task<void> ProposalScreen::loadServices()
{
    return load_.start(OrdersApi::services(), [this](const QJsonArray &services) {
        // Cleared first, so a repeated load replaces the services instead of listing them twice.
        service_->clear();
        for (const ServiceRow &service : decodeList(services, decodeServiceRow)) {
            // A service without a whole-number id could not be named in the request.
            if (!service.id)
                continue;
            service_->addItem(serviceChoiceText(service), *service.id);
            service_->setItemData(service_->count() - 1, service.name, kServiceNameRole);
        }
        // Qt selects the first item added to an empty drop-down; undoing that makes the user
        // choose a service, and addDraft checks for it.
        service_->setCurrentIndex(-1);
    });
}

// Copies the entry into a new draft, so resetting the fields afterwards does not touch it. Only a
// missing service is refused; zero counts and an empty note are accepted. The same service may be
// added more than once, each time as its own draft.
void ProposalScreen::addDraft()
{
    const int index = service_->currentIndex();
    if (index < 0) {
        setError(QStringLiteral("Xizmatni tanlang"));
        return;
    }
    Draft draft;
    draft.serviceId = service_->itemData(index).toLongLong();
    draft.serviceName = service_->itemData(index, kServiceNameRole).toString();
    draft.note = note_->text().trimmed();
    for (QLineEdit *field : std::as_const(countFields_))
        draft.counts << countFrom(field->text());
    drafts_.append(draft);
    setError({});
    resetEntry();
    rebuildDrafts();
}

void ProposalScreen::resetEntry()
{
    service_->setCurrentIndex(-1);
    note_->clear();
    for (QLineEdit *field : std::as_const(countFields_))
        field->setText(QStringLiteral("0"));
}

void ProposalScreen::removeDraft(int index)
{
    if (index < 0 || index >= drafts_.size())
        return;
    drafts_.removeAt(index);
    rebuildDrafts();
}

// Rebuilds every row from drafts_ instead of patching them, because a row's number and its delete
// button both depend on its position. Call it after each change to the list.
void ProposalScreen::rebuildDrafts()
{
    while (QLayoutItem *item = draftRows_->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            // Deletion has to wait, since the click that led here may come from a button inside
            // this very row. Until the event loop removes the row, hiding keeps it off the screen.
            row->hide();
            row->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it does not delete the widget it held.
        delete item;
    }
    QWidget *card = draftsCard_;
    for (int i = 0; i < drafts_.size(); ++i) {
        const Draft &draft = drafts_.at(i);
        auto *row = new QWidget(card);
        row->setAccessibleName(QStringLiteral("%1. %2").arg(i + 1).arg(draft.serviceName));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(12);
        line->addWidget(new NumberCircle(i + 1, row), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new InkLabel(draft.serviceName, themeFont(TypeScale::bodyHeavy), ink(&Palette::titleInk), row));
        const QString subtitle = draftSubtitle(draft.counts, draft.note);
        auto *sub = (new WrapLabel(subtitle, row))->withRole("muted");
        sub->setFont(themeFont(TypeScale::fieldLabel));
        sub->setVisible(!subtitle.isEmpty());
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        auto *remove = new IconButton(Icon::DeleteOutline, ink(&Palette::danger), 20,
                                      QStringLiteral("Variantni o'chirish"), row);
        // The captured index stays right only until the list changes: after the first of three
        // drafts is removed, the old second one must answer to 0, which the rebuild takes care of.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeDraft(i); });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        draftRows_->addWidget(row);
    }
    draftsTitle_->setText(QStringLiteral("Kiritilgan variantlar (%1)").arg(drafts_.size()));
    draftsCard_->setVisible(!drafts_.isEmpty());
    // The busy state is unchanged here; the call refreshes the number of drafts in the button's
    // text.
    setSubmitting(submitting_);
}

void ProposalScreen::submit()
{
    // Stops a second send while one is running, whatever triggers it.
    if (submitting_)
        return;
    if (drafts_.isEmpty()) {
        setError(QStringLiteral("Kamida bitta variant qo'shing"));
        return;
    }
    QList<JsonBody> items;
    QByteArray content;
    for (const Draft &draft : std::as_const(drafts_)) {
        items << proposalItem(draft.serviceId, draft.counts, draft.note);
        // The items' JSON joined in draft order, so the content handed to the sender reflects
        // exactly what the request will carry.
        content += items.last().toJson();
    }
    setError({});
    sender_.send({
        .content = content,
        .request = [this, items](const ActionKey &key) {
            // `items` is captured by value, so the request sends the drafts as they stood at the
            // press, even if the list changes meanwhile. sendProposals yields no value, so map
            // supplies an empty object to fit the sender's JSON answer.
            return OrdersApi::sendProposals(orderId_, items, key).map<QJsonObject>(&Api::I(), [] { return QJsonObject(); });
        },
        .onSuccess = [this](const QJsonObject &) {
            closeWithMessage(this, QStringLiteral("Takliflar saqlandi — endi loyiha PDF hisobotini yuboring"));
        },
        .showError = [this](const QString &error) { setError(error); },
        .offlineText = std::nullopt,
    });
}

// Runs both when the sender's state changes and after each rebuild, so the idle text shows the
// current count: two drafts give "(2)".
void ProposalScreen::setSubmitting(bool submitting)
{
    submitting_ = submitting;
    send_->setEnabled(!submitting);
    send_->setText(submitting ? QStringLiteral("Yuborilmoqda...")
                              : QStringLiteral("Takliflarni yuborish (%1)").arg(drafts_.size()));
}

void ProposalScreen::setError(const QString &error)
{
    showError(error_, error);
}
