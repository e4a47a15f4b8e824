/*
 * Draws the home page from a single DashboardAnswer. load() requests it, stores it in data_ and
 * calls redraw(), which drops the old cards and builds new ones. The card builders read data_
 * without testing it, so they may run only after an answer has been stored. The free functions
 * before the page decide which figures and texts appear and touch no widget. A click on an active
 * order opens its detail page and passes load() along, so the summary can be fetched again
 * afterwards.
 */
#include "screens/personal/dashboard_screen.h"

#include "core/json_text.h"
#include "kit/page_body.h"
#include "kit/page_load.h"
#include "kit/responsive_list.h"
#include "screens/personal/personal_api.h"
#include "screens/orders/order.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_tile.h"
#include "widgets/ink_label.h"
#include "widgets/page_frame.h"
#include "widgets/scroll_column.h"
#include "widgets/section_header.h"
#include "widgets/soft_badge.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include "theme.h"
#include "widgets/money.h"

#include <cmath>

QColor tileAccentColor(TileAccent accent)
{
    // There is no default label, so a compiler can warn when a new accent is left out. Default
    // leaves the switch and takes the theme's accent, read at the time of the call.
    switch (accent) {
    case TileAccent::Green: return fixedTone(Tone::Green);
    case TileAccent::Amber: return fixedTone(Tone::Amber);
    case TileAccent::Red: return fixedTone(Tone::Red);
    case TileAccent::Default: break;
    }
    return palette().accent;
}

const QStringList &inProgressStatuses()
{
    // Built on the first call and kept for the life of the program, so callers may hold the
    // returned reference.
    static const QStringList statuses{QStringLiteral("tasdiqlandi"), QStringLiteral("loyihalashda"),
                                      QStringLiteral("pechat_kutilmoqda"), QStringLiteral("pechatda"),
                                      QStringLiteral("chiqarishda")};
    return statuses;
}

qint64 statusSum(const QHash<QString, qint64> &statusCounts, const QStringList &statuses)
{
    qint64 sum = 0;
    // Walks the wanted statuses, not the counts, so a count under another status is ignored. With
    // tasdiqlandi 2, pechatda 3 and tayyor 4, the sum over inProgressStatuses() is 5. A status
    // listed twice would be counted twice.
    for (const QString &status : statuses) {
        if (const auto count = statusCounts.constFind(status); count != statusCounts.cend())
            sum += *count;
    }
    return sum;
}

// The order of the entries is the order of the tiles on the page. A role other than the two
// tested, an empty one included, falls through to the last list.
QList<StatTile> statsForRole(const DashboardAnswer &data)
{
    const QString inProgress = QString::number(statusSum(data.statusCounts, inProgressStatuses()));
    if (data.role == QLatin1String("worker")) {
        // Design and print jobs held by the worker share one tile: 2 and 3 show as "5".
        const qint64 mine = data.myDesign + data.myPrint;
        return {
            {QStringLiteral("Balansim"), Money::m(data.balance), Icon::Wallet, TileAccent::Green},
            {QStringLiteral("Oy daromadi"), Money::m(data.monthEarnings), Icon::TrendingUp, TileAccent::Default},
            {QStringLiteral("Loyihalash navbati"), data.designQueue, Icon::DesignServices, TileAccent::Default},
            {QStringLiteral("Pechat navbati"), data.printQueue, Icon::Print, TileAccent::Default},
            {QStringLiteral("Mendagi ishlar"), QString::number(mine), Icon::Engineering, TileAccent::Amber},
            {QStringLiteral("Bu oy bajarildi"), data.monthDone, Icon::CheckCircle, TileAccent::Green},
        };
    }
    if (data.role == QLatin1String("doctor")) {
        QList<StatTile> tiles{
            {QStringLiteral("Jarayonda"), inProgress, Icon::Autorenew, TileAccent::Default},
            {QStringLiteral("Tayyor"), QString::number(statusSum(data.statusCounts, {QStringLiteral("tayyor")})),
             Icon::CheckCircle, TileAccent::Green},
        };
        // Tests whether a debt is present, not how large it is, so a debt of zero that is present
        // still gets its tile.
        if (data.debtTotal)
            tiles.append({QStringLiteral("Umumiy qarz"), Money::m(*data.debtTotal), Icon::Wallet, TileAccent::Red});
        return tiles;
    }
    return {
        {QStringLiteral("Jarayonda"), inProgress, Icon::Autorenew, TileAccent::Default},
        {QStringLiteral("Bugungi operatsiyalar"), data.todayOps, Icon::Today, TileAccent::Amber},
        {QStringLiteral("Oy kirimi"), Money::m(data.monthIncome), Icon::TrendingUp, TileAccent::Green},
        {QStringLiteral("Jami qarz"), Money::m(data.totalDebt), Icon::Wallet, TileAccent::Red},
        {QStringLiteral("Faol zakazlar (do'kon)"), data.shopActive, Icon::Storefront, TileAccent::Default},
    };
}

QString weatherLine(const DashboardAnswer &data)
{
    if (!data.weather)
        return {};
    // Both values go in with one arg() call, so a percent sign inside the first cannot be taken
    // for the place of the second.
    return QStringLiteral("%1 %2°").arg(data.weather->emoji, data.weather->temp);
}

QString activeOrderTitle(const ActiveOrder &order)
{
    return order.orderNo + QStringLiteral(" — ") + order.patientName;
}

// --- The page -------------------------------------------------------------------

namespace {

// A rounded card filled with the dark blue shade of the greeting.
class GreetingCard : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // The gradient runs from the top left corner to the bottom right one and fills only the
    // rounded path, so the corners outside it stay unpainted. The colours are asked for at each
    // paint, so a repaint picks up their current values.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient shade(rect().topLeft(), rect().bottomRight());
        shade.setColorAt(0, greetingShadeFrom());
        shade.setColorAt(1, greetingShadeTo());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 18, 18);
        p.fillPath(path, shade);
    }
};

// A translucent rounded strip on the greeting card (the banner, the weather chip).
class TintStrip : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = onFilled();
        // At 14 percent opacity the greeting's gradient still shows through the strip.
        tint.setAlphaF(0.14f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, tint);
    }
};

// A card that answers a click.
class TapCard : public QFrame {
public:
    // Takes over the callback, which must not be empty because a click calls it without a test.
    // The "card" property and the hand cursor mark the frame as clickable.
    explicit TapCard(std::function<void()> onTap, QWidget *parent = nullptr) : QFrame(parent), onTap_(std::move(onTap))
    {
        setProperty("card", true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on the release and only inside the card, so a press can be called off by dragging
        // away before letting go. Other mouse buttons do nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

// Text on the greeting's shade; `opacity` below 1 for the quieter lines.
QLabel *onShade(const QString &text, const QFont &font, QWidget *parent, double opacity = 1)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    QColor colour = onFilled();
    colour.setAlphaF(float(opacity));
    // The opacity travels inside the colour as #AARRGGBB: 0.8 becomes an alpha of cc. The colour
    // is fixed when the label is made, so a later change shows only on a label built anew.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    return label;
}

} // namespace

DashboardScreen::DashboardScreen(QWidget *parent) : QWidget(parent)
{
    ensureEmojiFont();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    body_ = new PageBody(this);
    layout->addWidget(body_);
    auto *holder = new QWidget;
    // On the page's edge, in line with the shell's heading above it.
    content_ = newScrollColumn(holder, 1120, QMargins(kPageEdge, 12, kPageEdge, 24));
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    body_->setContent(holder);
    body_->setRetry([this] { load(); });
    // PageLoad takes body_, so it is created after it, and load() uses load_ at once, so that call
    // has to come last. The retry handler set above does not touch load_ until it runs.
    load_ = std::make_unique<PageLoad>(this, body_);
    load();
}

// Defined here, where PageLoad is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
DashboardScreen::~DashboardScreen() = default;

void DashboardScreen::load()
{
    load_->start(PersonalApi::dashboard(), [this](const DashboardAnswer &data) {
        // Stored before redraw(), which reads data_ without a test. The copy also outlives the
        // answer passed to this handler.
        data_ = data;
        redraw();
    });
}

void DashboardScreen::redraw()
{
    // Taking an item out of the layout does not delete its widget, so the two are removed
    // separately. deleteLater() waits for the event loop, so a card that is still handling an
    // event is not destroyed under it.
    while (QLayoutItem *item = column_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item->layout();
        delete item;
    }
    column_->addWidget(greetingCard());
    // Without a quote there is no card, and nothing is added, so no empty gap appears.
    if (QWidget *quote = quoteCard())
        column_->addWidget(quote);
    column_->addWidget(new SectionHeader(QStringLiteral("Ko'rsatkichlar")));
    auto *tiles = new QWidget;
    auto *flow = new FlowLayout(tiles, 10);
    for (const StatTile &tile : statsForRole(*data_))
        flow->addWidget(stat(tile));
    column_->addWidget(tiles);
    // The heading is added together with the orders, so an empty list shows neither.
    if (!data_->activeOrders.isEmpty()) {
        column_->addWidget(new SectionHeader(QStringLiteral("Faol buyurtmalar")));
        for (const ActiveOrder &order : data_->activeOrders)
            column_->addWidget(orderCard(order));
    }
    column_->addSpacing(24);
    // The stretch takes the spare height and keeps the cards at the top. It is an item of column_
    // like the cards, so the next redraw() removes it too.
    column_->addStretch(1);
}

QWidget *DashboardScreen::greetingCard()
{
    const DashboardGreeting &greeting = data_->greeting;
    auto *card = new GreetingCard;
    card->setAccessibleName(QStringLiteral("greeting"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    // An empty emoji or greeting text is replaced by a fixed one, so the card keeps its form when
    // the answer lacks them.
    row->addWidget(onShade(greeting.emoji.isEmpty() ? QStringLiteral("👋") : greeting.emoji, themeFont(TypeScale::emojiLarge), card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = onShade(greeting.text.isEmpty() ? QStringLiteral("Xush kelibsiz!") : greeting.text, themeFont(TypeScale::title), card);
    title->setWordWrap(true);
    texts->addWidget(title);
    if (!data_->dateUz.isEmpty())
        texts->addWidget(onShade(data_->dateUz, themeFont(TypeScale::smallMedium), card, 0.8));
    // The stretch of 1 gives the texts the free width, which moves the weather chip to the right
    // edge.
    row->addLayout(texts, 1);
    if (QWidget *chip = weatherChip())
        row->addWidget(chip, 0, Qt::AlignTop);
    column->addLayout(row);
    // The flag alone decides whether the strip appears. An empty banner emoji has a substitute,
    // but the banner text is shown as it came.
    if (greeting.hasBanner) {
        auto *strip = new TintStrip(card);
        auto *line = new QHBoxLayout(strip);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(10);
        line->addWidget(onShade(greeting.bannerEmoji.isEmpty() ? QStringLiteral("🎉") : greeting.bannerEmoji,
                                themeFont(TypeScale::emojiSmall), strip));
        QLabel *bannerText = onShade(greeting.bannerText, themeFont(TypeScale::labelStrong), strip);
        bannerText->setWordWrap(true);
        line->addWidget(bannerText, 1);
        column->addWidget(strip);
    }
    return card;
}

QWidget *DashboardScreen::weatherChip()
{
    const QString first = weatherLine(*data_);
    // An empty line means there is no weather, since a formatted one holds at least the space and
    // the degree sign. This return is also what allows data_->weather to be read without a test
    // below.
    if (first.isEmpty())
        return nullptr;
    // Made without a parent; it gets one when the caller's row joins the greeting card's layout.
    auto *chip = new TintStrip;
    chip->setAccessibleName(QStringLiteral("weather"));
    auto *column = new QVBoxLayout(chip);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(0);
    column->addWidget(onShade(first, themeFont(TypeScale::prominent), chip), 0, Qt::AlignHCenter);
    column->addWidget(onShade(data_->weather->city, themeFont(TypeScale::tiny), chip), 0, Qt::AlignHCenter);
    return chip;
}

// Returns null for an empty quote, which the caller must test. Otherwise the card has no parent
// until redraw() adds it to the column.
QWidget *DashboardScreen::quoteCard()
{
    const QString quote = data_->quote;
    if (quote.isEmpty())
        return nullptr;
    auto *card = new QFrame;
    card->setProperty("card", true);
    card->setAccessibleName(QStringLiteral("quote"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(18, 14, 18, 14);
    row->setSpacing(14);
    auto *bulb = new QLabel(QStringLiteral("💡"), card);
    bulb->setFont(themeFont(TypeScale::emojiMedium));
    row->addWidget(bulb, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new InkLabel(QStringLiteral("Kun hikmati"), themeFont(TypeScale::overline), ink(&Palette::muted), card));
    auto *text = new QLabel(quote, card);
    QFont italic = themeFont(TypeScale::lead);
    italic.setItalic(true);
    text->setFont(italic);
    text->setWordWrap(true);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    return card;
}

QWidget *DashboardScreen::stat(const StatTile &tile)
{
    auto *card = new QFrame;
    card->setProperty("card", true);
    // The same width for each tile; less the two side margins of 14, at most 142 pixels are left
    // for the figure.
    card->setFixedWidth(170);
    card->setAccessibleName(tile.label);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    const QColor accent = tileAccentColor(tile.accent);
    column->addWidget(new IconTile(tile.icon, accent, 40, card));
    // A large sum loses size, never its last digits.
    auto *value = new FitLabel(tile.value, TypeScale::title, ink(&Palette::titleInk), card);
    value->setObjectName(QStringLiteral("value"));
    column->addWidget(value);
    column->addWidget(new InkLabel(tile.label, themeFont(TypeScale::caption), ink(&Palette::muted), card));
    return card;
}

QWidget *DashboardScreen::orderCard(const ActiveOrder &order)
{
    // The id is copied into the click handler because the order belongs to data_, which the next
    // answer replaces. An order without an id still gets its card, but a click on it does nothing.
    const std::optional<qint64> id = order.id;
    auto *card = new TapCard([this, id] {
        if (id)
            open(int(*id));
    });
    card->setAccessibleName(activeOrderTitle(order));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    // The title takes the spare width, so the status badge sits at the right end.
    row->addWidget(new InkLabel(activeOrderTitle(order), themeFont(TypeScale::bodyStrong), ink(&Palette::titleInk), card), 1);
    row->addWidget(new StatusBadge(order.status, TypeScale::badgeText, card));
    return card;
}

void DashboardScreen::open(int orderId)
{
    openDetailThenReload(this, new OrderScreen(orderId), [this] { load(); });
}
