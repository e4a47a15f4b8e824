/*
 * Shows one finance answer as a page of money cards and lists. load() fetches the answer, keeps it
 * in data_ and calls redraw(), which empties the column and builds one of three views chosen by
 * the answer's role. Each view starts with two cards and goes on with its lists, as tables or as
 * narrow rows depending on wide_. A resize across kFinanceTableFrom rebuilds the column from the
 * kept answer without a new request. redraw() reads data_ unchecked, so it may run only once an
 * answer is there.
 */
#include "screens/personal/finance_screen.h"

#include "icons.h"
#include "kit/page_body.h"
#include "kit/page_load.h"
#include "screens/personal/personal_api.h"
#include "theme.h"
#include "widgets/desk_table.h"
#include "widgets/icon_tile.h"
#include "widgets/ink_label.h"
#include "widgets/scroll_column.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include "widgets/money.h"

#include <QStringList>

FinanceView financeViewFor(const FinanceAnswer &data)
{
    // The match is exact and case-sensitive: "Doctor" with a capital letter ends in the
    // administrators' view.
    if (data.role == QLatin1String("doctor"))
        return FinanceView::Doctor;
    if (data.role == QLatin1String("worker"))
        return FinanceView::Worker;
    return FinanceView::Admin;
}

QString doctorOrderSubtitle(const FinanceJob &order)
{
    // Both amounts go into one arg() call, which fills the places in a single pass, so text put in
    // for %1 is never searched for a %2.
    return QStringLiteral("Jami: %1 · To'landi: %2").arg(Money::m(order.jami), Money::m(order.tolangan));
}

QString paymentTitle(const FinancePayment &payment, const QString &who)
{
    return Money::m(payment.summa) + QStringLiteral(" · ") + who;
}

QString paymentSubtitle(const FinancePayment &payment)
{
    // A part the server left out is left out here too, with its separator.
    QStringList parts;
    // With jobId "A-12" and no vaqt the result is "A-12" without a separator; with neither it is
    // empty, and listRow() then makes no subtitle label.
    for (const QString &text : {payment.jobId, payment.vaqt}) {
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(QStringLiteral(" · "));
}

// --- The page -------------------------------------------------------------------

namespace {

// A money card: a rounded panel filled with its colour, the label in small light type
// and the value under it in large bold type that shrinks until it fits.
class BigCard : public QWidget {
public:
    BigCard(const QString &label, const QString &value, Ink colour, QWidget *parent = nullptr)
        : QWidget(parent), label_(label), value_(value), colour_(std::move(colour))
    {
        // The texts are painted rather than held by child labels, so assistive tools can learn
        // them only from here.
        setAccessibleName(label);
        setAccessibleDescription(value);
        // The card has no layout and so no size hint of its own; together with the fixed vertical
        // policy this minimum is what makes it 86 high.
        setMinimumHeight(86);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QString amountText() const { return value_; }
    QColor colour() const { return colour_(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        // The colour is asked for at each paint instead of being stored as a QColor, so a card
        // follows a change of theme at its next repaint.
        p.fillPath(path, colour_());
        // At a height of 86 this leaves 58 for the two texts: the label is held to the top edge of
        // that area and the value to the bottom edge.
        const QRect inner = rect().adjusted(16, 14, -16, -14);
        QColor light = onFilled();
        light.setAlphaF(0.85f);
        p.setPen(light);
        // The font must be set before the label is measured, as the metrics below are taken from
        // the painter's current font.
        p.setFont(themeFont(TypeScale::smallStrong));
        p.drawText(inner, Qt::AlignLeft | Qt::AlignTop,
                   QFontMetrics(p.font()).elidedText(label_, Qt::ElideRight, inner.width()));
        double size = TypeScale::display.size;
        QFont font = themeFont(TypeScale::display, size);
        // Goes down one size at a time until the value fits, and stops once the size is 10 or
        // less. A value still too wide there is drawn at that size without an ellipsis, unlike the
        // label.
        while (size > 10 && QFontMetrics(font).horizontalAdvance(value_) > inner.width()) {
            size -= 1;
            font = themeFont(TypeScale::display, size);
        }
        p.setFont(font);
        p.setPen(onFilled());
        p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, value_);
    }

private:
    QString label_;
    QString value_;
    Ink colour_;
};

// A narrow row: an optional icon, a title over a subtitle, an optional trailing text.
QWidget *listRow(std::optional<std::pair<Icon, Ink>> icon, const QString &title, const QFont &titleFont,
                 const QString &subtitle, const QString &trailing = {}, Ink trailingInk = {})
{
    auto *row = new QFrame;
    row->setProperty("card", true);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    if (icon)
        layout->addWidget(new Glyph(icon->first, icon->second, 24, row), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new InkLabel(title, titleFont, ink(&Palette::titleInk), row));
    // Without a subtitle no label is made, so the title stands alone in the middle of the row's
    // height instead of above an empty line.
    if (!subtitle.isEmpty()) {
        auto *sub = new QLabel(subtitle, row);
        sub->setProperty("role", "muted");
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    // The stretch gives the spare width to the texts, which pushes the trailing amount to the
    // right edge.
    layout->addLayout(texts, 1);
    if (!trailing.isEmpty())
        layout->addWidget(new InkLabel(trailing, themeFont(TypeScale::bodyHeavy), trailingInk, row), 0, Qt::AlignVCenter);
    return row;
}

// The colour is looked up each time the ink is called, so it follows the theme. Only the pointer
// is captured, not the characters: `status` must outlive the ink, which holds for the string
// literals passed in this file.
Ink statusInk(const char *status)
{
    return [status] { return statusColor(QLatin1String(status)); };
}

} // namespace

FinanceScreen::FinanceScreen(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    body_ = new PageBody(this);
    layout->addWidget(body_);
    auto *holder = new QWidget;
    QWidget *content = newScrollColumn(holder, QWIDGETSIZE_MAX, QMargins(12, 12, 12, 24));
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    body_->setContent(holder);
    body_->setRetry([this] { load(); });
    // PageLoad is given body_, so the body has to exist first. load() comes last because it uses
    // load_ and its answer is drawn into column_.
    load_ = std::make_unique<PageLoad>(this, body_);
    load();
}

// Defined here and not in the header, where PageLoad is only declared: std::unique_ptr needs the
// complete type to delete it.
FinanceScreen::~FinanceScreen() = default;

void FinanceScreen::load()
{
    load_->start(PersonalApi::finance(), [this](const FinanceAnswer &data) {
        // Stored before redraw(), which reads it. Until the first answer data_ is empty, and a
        // later load leaves the earlier answer in place until the new one arrives.
        data_ = data;
        redraw();
    });
}

void FinanceScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the limit is crossed: going from 690 to 710 does, from 710 to 900 does
    // not. Before the first answer there is nothing to rebuild, and the redraw that follows the
    // answer reads the width itself.
    if ((width() >= kFinanceTableFrom) != wide_ && data_)
        redraw();
}

void FinanceScreen::redraw()
{
    // Set before the views are built, since summary() and each view choose their form by it.
    wide_ = width() >= kFinanceTableFrom;
    // takeAt() hands the item over to the caller, and deleting an item does not delete its widget,
    // so the widget is released separately. deleteLater() is used because a redraw can run while a
    // resize event is still being handled.
    while (QLayoutItem *item = column_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item->layout();
        delete item;
    }
    switch (financeViewFor(*data_)) {
    case FinanceView::Doctor: doctor(); break;
    case FinanceView::Worker: worker(); break;
    case FinanceView::Admin: admin(); break;
    }
    // Takes up the height left over, so a short page stays at the top instead of being spread out.
    // It is an item of the column like the others and goes with them at the next redraw.
    column_->addStretch(1);
}

void FinanceScreen::add(QWidget *widget)
{
    // The layout makes the widget a child of the column's owner, which is why callers may create
    // widgets without a parent.
    column_->addWidget(widget);
}

void FinanceScreen::title(const QString &text)
{
    // Comes on top of the column's own spacing of 10, so a heading stands 18 below what precedes
    // it.
    column_->addSpacing(8);
    add(new InkLabel(text, themeFont(TypeScale::prominent), ink(&Palette::titleInk)));
}

void FinanceScreen::summary(QWidget *first, QWidget *second)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Equal stretches give both cards the same width whatever their texts.
    layout->addWidget(first, 1);
    layout->addWidget(second, 1);
    // Wide: at most 620 across, to the left; narrow: the whole width.
    if (wide_) {
        // An aligned widget gets only the width of its size hint, so the maximum alone would leave
        // the row narrower; the equal minimum holds it at 620. Each card is then (620 - 10) / 2 =
        // 305 wide.
        row->setMaximumWidth(620);
        row->setMinimumWidth(620);
        column_->addWidget(row, 0, Qt::AlignLeft);
    } else {
        column_->addWidget(row);
    }
}

void FinanceScreen::doctor()
{
    summary(new BigCard(QStringLiteral("Umumiy qarz"), Money::m(data_->debtTotal), statusInk("rad")),
            new BigCard(QStringLiteral("Tayyor ishlar qarzi"), Money::m(data_->debtReady), fixedInk(fixedTone(Tone::Amber))));
    title(QStringLiteral("Ishlar kesimi"));
    // The table's cell builder captures this copy, so it does not depend on data_, which the next
    // answer overwrites. QList shares its contents, which makes the copy cheap. The other views do
    // the same.
    const QList<FinanceJob> orders = data_->orders;
    if (wide_) {
        add(new DeskTable({DeskCol::fixed(QStringLiteral("Ish"), 110), DeskCol::flexible(QStringLiteral("Bemor"), 2),
                           DeskCol::fixed(QStringLiteral("Jami"), 130, Qt::AlignRight),
                           DeskCol::fixed(QStringLiteral("To'langan"), 130, Qt::AlignRight),
                           DeskCol::fixed(QStringLiteral("Qarz"), 130, Qt::AlignRight)},
                          int(orders.size()), [orders](int i) {
                              // The cells must follow the order of the columns declared above, one
                              // for each; a column added there needs its cell here.
                              const FinanceJob &o = orders[i];
                              return QList<QWidget *>{DeskCellText::primary(o.jobId), DeskCellText::body(o.patientName),
                                                      DeskCellText::muted(Money::m(o.jami)),
                                                      DeskCellText::muted(Money::m(o.tolangan)),
                                                      DeskCellText::money(Money::m(o.qarz), o.qarz > 0)};
                          }));
    } else {
        for (const FinanceJob &o : orders) {
            // A debt of 50000 takes the "rad" ink, and 0 or a negative amount takes "tayyor". The
            // table passes the same test, qarz > 0, as a flag.
            add(listRow(std::nullopt, o.jobId + QStringLiteral(" — ") + o.patientName, themeFont(TypeScale::bodyStrong),
                        doctorOrderSubtitle(o), Money::m(o.qarz), statusInk(o.qarz > 0 ? "rad" : "tayyor")));
        }
    }
    const QList<FinancePayment> payments = data_->payments;
    // Without payments their heading is left out as well, while the heading of the orders stays
    // even over an empty list.
    if (payments.isEmpty())
        return;
    title(QStringLiteral("So'nggi to'lovlar"));
    if (wide_) {
        add(new DeskTable({DeskCol::fixed(QStringLiteral("Summa"), 150), DeskCol::fixed(QStringLiteral("Turi"), 90),
                           DeskCol::fixed(QStringLiteral("Ish"), 110), DeskCol::flexible(QStringLiteral("Vaqt"), 1)},
                          int(payments.size()), [payments](int i) {
                              const FinancePayment &p = payments[i];
                              return QList<QWidget *>{DeskCellText::money(Money::m(p.summa)), DeskCellText::muted(p.turi),
                                                      DeskCellText::muted(p.jobId), DeskCellText::muted(p.vaqt)};
                          }));
    } else {
        for (const FinancePayment &p : payments)
            add(listRow(std::pair{Icon::Payments, statusInk("tayyor")}, paymentTitle(p, p.turi), themeFont(TypeScale::bodyStrong),
                        paymentSubtitle(p)));
    }
}

void FinanceScreen::worker()
{
    summary(new BigCard(QStringLiteral("Balansim"), Money::m(data_->balance), statusInk("tayyor")),
            new BigCard(QStringLiteral("Bu oy daromad"), Money::m(data_->monthEarnings), fixedInk(fixedTone(Tone::Navy))));
    title(QStringLiteral("Haq tarixi"));
    const QList<PayEntry> history = data_->history;
    // Checked before the width, so the same message stands in for both the table and the rows.
    if (history.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("Hozircha yozuv yo'q"));
        none->setProperty("role", "muted");
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, 24, 0, 24);
        add(none);
        return;
    }
    if (wide_) {
        add(new DeskTable({DeskCol::fixed(QStringLiteral("Summa"), 160), DeskCol::flexible(QStringLiteral("Izoh"), 2),
                           DeskCol::fixed(QStringLiteral("Vaqt"), 160)},
                          int(history.size()), [history](int i) {
                              const PayEntry &h = history[i];
                              return QList<QWidget *>{DeskCellText::money(Money::m(h.summa), h.summa < 0),
                                                      DeskCellText::muted(h.izoh), DeskCellText::muted(h.vaqt)};
                          }));
        return;
    }
    for (const PayEntry &h : history) {
        // Zero counts as income here, in line with the table, which flags only amounts below zero.
        const bool income = h.summa >= 0;
        QString subtitle = h.izoh;
        // The line break is added only between two texts: without an izoh the time stands alone,
        // not under a blank line.
        if (!h.vaqt.isEmpty())
            subtitle += (subtitle.isEmpty() ? QString() : QStringLiteral("\n")) + h.vaqt;
        add(listRow(std::pair{income ? Icon::AddCircleOutline : Icon::RemoveCircleOutline,
                              statusInk(income ? "tayyor" : "rad")},
                    Money::m(h.summa), themeFont(TypeScale::cardTitle), subtitle));
    }
}

void FinanceScreen::admin()
{
    summary(new BigCard(QStringLiteral("Oy kirimi"), Money::m(data_->monthIncome), statusInk("tayyor")),
            new BigCard(QStringLiteral("Jami qarz"), Money::m(data_->totalDebt), statusInk("rad")));
    title(QStringLiteral("Qarzdor shifokorlar (top)"));
    const QList<Debtor> debtors = data_->topDebtors;
    if (wide_) {
        add(new DeskTable({DeskCol::flexible(QStringLiteral("Shifokor"), 2), DeskCol::fixed(QStringLiteral("Qarz"), 160, Qt::AlignRight)},
                          int(debtors.size()), [debtors](int i) {
                              // The amount is flagged without testing it, unlike in the doctor's
                              // table; the narrow rows likewise use the "rad" ink for each debtor.
                              return QList<QWidget *>{DeskCellText::body(debtors[i].ism),
                                                      DeskCellText::money(Money::m(debtors[i].qarz), true)};
                          }));
    } else {
        for (const Debtor &d : debtors)
            add(listRow(std::pair{Icon::Person, ink(&Palette::iconInk)}, d.ism, themeFont(TypeScale::bodyStrong), QString(),
                        Money::m(d.qarz), statusInk("rad")));
    }
    const QList<FinancePayment> payments = data_->recentPayments;
    if (payments.isEmpty())
        return;
    title(QStringLiteral("So'nggi to'lovlar"));
    if (wide_) {
        add(new DeskTable({DeskCol::fixed(QStringLiteral("Summa"), 150), DeskCol::flexible(QStringLiteral("Doktor"), 2),
                           DeskCol::fixed(QStringLiteral("Ish"), 110), DeskCol::fixed(QStringLiteral("Vaqt"), 160)},
                          int(payments.size()), [payments](int i) {
                              const FinancePayment &p = payments[i];
                              return QList<QWidget *>{DeskCellText::money(Money::m(p.summa)), DeskCellText::body(p.doktor),
                                                      DeskCellText::muted(p.jobId), DeskCellText::muted(p.vaqt)};
                          }));
    } else {
        // The same row as in the doctor's view, but the title names the doctor instead of the
        // payment's kind.
        for (const FinancePayment &p : payments)
            add(listRow(std::pair{Icon::Payments, statusInk("tayyor")}, paymentTitle(p, p.doktor), themeFont(TypeScale::bodyStrong),
                        paymentSubtitle(p)));
    }
}
