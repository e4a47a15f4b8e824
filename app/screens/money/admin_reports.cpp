/*
 * Loads one period's report and draws it as total tiles, a bar for each day and a row for each
 * service. load() asks for period_, stores the decoded answer in data_ and calls redraw(), which
 * rebuilds what lies under the period chips. Choosing a chip changes period_, drops data_ and
 * loads again, so redraw() and dailyBox() may run only once an answer is stored. The free
 * functions at the top hold the arithmetic and texts, apart from any widget.
 */
#include "screens/money/admin_reports.h"

#include "kit/loading_page.h"
#include "kit/page_body.h"
#include "kit/period_chips.h"
#include "screens/money/finance_report.h"
#include "screens/money/money_api.h"
#include "screens/money/money_parts.h"
#include "widgets/icon_button.h"
#include "widgets/icon_tile.h"
#include "widgets/list_card.h"
#include "widgets/money.h"
#include "widgets/page_frame.h"
#include "widgets/section_header.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

// Takings of 0, 300 and 120 give 300, so their bars fill 0, 1 and 0.4. Starting from 1 means that
// an empty list, or days without takings, still gives a scale that can be divided by.
double barScale(const QList<DayTakings> &days)
{
    double scale = 1;
    for (const DayTakings &day : days)
        scale = std::max(scale, day.takings);
    return scale;
}

double barFill(double takings, double scale)
{
    // The divisor is held at 1 or more here too, for a scale that did not come from barScale().
    // The clamp turns negative takings into 0 and takings above the scale into 1.
    return std::clamp(takings / std::max(scale, 1.0), 0.0, 1.0);
}

QString dayLabel(const QString &day)
{
    // A longer text that starts with the date is cut the same way: "2025-03-14T08:00" gives
    // "03-14". A short one such as "2025-03" stays whole, since the cut would leave only its end.
    return day.size() < 10 ? day : day.mid(5, 5);
}

QString serviceTrail(const ServiceTakings &service)
{
    return QStringLiteral("%1 ta · %2").arg(service.count).arg(Money::m(service.total));
}

// The height is fixed and the width is left to the layout, so the fill is kept as a share and
// turned into pixels only when painting.
DayBar::DayBar(double fill, QWidget *parent) : QWidget(parent), fill_(fill)
{
    setFixedHeight(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DayBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    const double radius = track.height() / 2;
    // The leading "::" names the theme's palette(); without it the name would resolve to
    // QWidget::palette().
    painter.setBrush(::palette().line);
    painter.drawRoundedRect(track, radius, radius);
    // A day without takings must stop here, because the minimum width below would still paint a
    // dot for it.
    if (fill_ <= 0)
        return;
    // The filled part is never narrower than the bar is high, so its round ends keep their shape.
    // On a track 200 wide and 10 high, a fill of 0.25 is 50 wide, while 0.02 would be 4 and is
    // raised to 10.
    painter.setBrush(::palette().accent);
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(std::max(track.height(), track.width() * fill_), track.height())),
                            radius, radius);
}

namespace {

QWidget *tile(const QString &label, const QString &value, Ink color = {})
{
    return new FigureTile(label, value, std::move(color));
}

} // namespace

ReportsScreen::ReportsScreen(QWidget *parent)
    // A load that fails without a server answer says so in the failure's own words.
    : QWidget(parent), load_(this, nullptr, LoadPolicy{.offlineText = std::nullopt})
{
    PageFrame *frame = nullptr;
    body_ = newLoadingPage(this, QStringLiteral("Hisobotlar"), load_, [this] { load(); }, &frame);
    // period_ is read at the click, so the export covers the period chosen then and not the one
    // the page opened with.
    frame->addAction(newPdfButton(this, [this] { exportFinanceReport(this, period_); }));
    frame->addAction(newRefreshButton(this, [this] { load(); }));

    column_ = newPeriodColumn(body_, period_, true, 24);
    connect(column_.chips, &PeriodChips::chosen, this, [this](const QString &value) { choosePeriod(value); });
    load();
}

Task<void> ReportsScreen::load()
{
    return load_.start(MoneyApi::adminReports(period_), [this](const QJsonObject &answer) {
        data_ = decodeReportsAnswer(answer);
        redraw();
    });
}

void ReportsScreen::choosePeriod(const QString &period)
{
    // period_ must change before load() is called, as the request is built from it.
    period_ = period;
    column_.chips->setSelected(period);
    // Another period's figures are not these: the spinner shows until they come.
    data_.reset();
    body_->setAnswered(false);
    load();
}

void ReportsScreen::redraw()
{
    // Everything under the chips is drawn anew from the answer.
    column_.clearRows();
    // data_ is read without a check, which holds because load() fills it just before calling here.
    const ReportsAnswer &d = *data_;
    column_.rows->addWidget(new SectionHeader(QStringLiteral("Umumiy")));
    column_.rows->addWidget(tileRow({tile(QStringLiteral("Ishlar"), QStringLiteral("%1 ta").arg(d.jobs)),
                              tile(QStringLiteral("Daromad"), Money::m(d.revenue))}));
    column_.rows->addWidget(tileRow({tile(QStringLiteral("To'langan"), Money::m(d.paid), ink(&Palette::success)),
                              tile(QStringLiteral("Qarz"), Money::m(d.debt), ink(&Palette::danger))}));
    column_.rows->addWidget(new SectionHeader(QStringLiteral("Kunlik tushum")));
    column_.rows->addWidget(dailyBox());
    column_.rows->addWidget(new SectionHeader(QStringLiteral("Xizmatlar kesimi")));
    for (const ServiceTakings &service : d.services) {
        auto *card = new ListCard;
        card->setLeading(new Glyph(Icon::Category, ink(&Palette::iconInk), 22));
        card->setTexts(service.service, QString());
        // The service row has a title only, so the empty subtitle is hidden.
        card->subtitle()->hide();
        card->setAccessibleName(service.service);
        auto *trail = new InkLabel(serviceTrail(service), themeFont(TypeScale::bodyHeavy), ink(&Palette::ink), card);
        card->setTrailing(trail);
        column_.rows->addWidget(card);
    }
    column_.rows->addStretch(1);
}

QWidget *ReportsScreen::dailyBox() const
{
    auto *box = new QFrame;
    box->setProperty("card", true);
    box->setAccessibleName(QStringLiteral("Kunlik tushum"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(Space::medium, Space::medium, Space::medium, Space::medium);
    column->setSpacing(Space::small);
    const double scale = barScale(data_->daily);
    // The widths below are measured in the same font that the labels use; a different font in
    // either place would cut texts off or misalign them.
    const QFontMetrics amounts(themeFont(TypeScale::smallSemi));
    // Wide enough for the largest day, so that every amount ends at the same edge.
    const int amountWidth = amounts.horizontalAdvance(fmtMoney(scale)) + Space::small;
    // The width starts at that of an ordinary "MM-DD" label and grows only if a day's text is
    // wider.
    int labelWidth = amounts.horizontalAdvance(QStringLiteral("00-00"));
    for (const DayTakings &day : data_->daily)
        labelWidth = std::max(labelWidth, amounts.horizontalAdvance(dayLabel(day.day)));
    for (const DayTakings &day : data_->daily) {
        auto *row = new QHBoxLayout;
        row->setSpacing(Space::small);
        auto *label = new InkLabel(dayLabel(day.day), themeFont(TypeScale::smallSemi), ink(&Palette::muted), box);
        label->setFixedWidth(labelWidth + Space::tight);
        row->addWidget(label);
        row->addWidget(new DayBar(barFill(day.takings, scale), box), 1, Qt::AlignVCenter);
        auto *amount = new InkLabel(fmtMoney(day.takings), themeFont(TypeScale::smallSemi), ink(&Palette::ink), box);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A smaller amount can be the wider text, for example with a minus sign or with digits of
        // unequal width. Its own label then grows, at the cost of that row's bar, so the figure is
        // not cut.
        amount->setFixedWidth(std::max(amountWidth, amounts.horizontalAdvance(fmtMoney(day.takings)) + Space::small));
        row->addWidget(amount);
        column->addLayout(row);
    }
    return box;
}
