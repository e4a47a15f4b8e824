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
    static const QStringList statuses{QStringLiteral("tasdiqlandi"), QStringLiteral("loyihalashda"),
                                      QStringLiteral("pechat_kutilmoqda"), QStringLiteral("pechatda"),
                                      QStringLiteral("chiqarishda")};
    return statuses;
}

qint64 statusSum(const QJsonObject &statusCounts, const QStringList &statuses)
{
    qint64 sum = 0;
    for (const QString &status : statuses)
        sum += qint64(std::trunc(numberOf(statusCounts.value(status))));
    return sum;
}

namespace {

QString count(const QJsonObject &data, const char *key)
{
    const QJsonValue value = data.value(QLatin1String(key));
    return isMissing(value) ? QStringLiteral("0") : textOf(value);
}

QString som(const QJsonObject &data, const char *key)
{
    return Money::m(numberOf(data.value(QLatin1String(key))));
}

} // namespace

QList<StatTile> statsForRole(const QJsonObject &data)
{
    const QString role = textOf(data.value(QLatin1String("role")));
    const QJsonObject counts = data.value(QLatin1String("status_counts")).toObject();
    const QString inProgress = QString::number(statusSum(counts, inProgressStatuses()));
    if (role == QLatin1String("worker")) {
        const qint64 mine = qint64(numberOf(data.value(QLatin1String("my_design"))))
                          + qint64(numberOf(data.value(QLatin1String("my_print"))));
        return {
            {QStringLiteral("Balansim"), som(data, "balance"), Icon::Wallet, TileAccent::Green},
            {QStringLiteral("Oy daromadi"), som(data, "month_earnings"), Icon::TrendingUp, TileAccent::Default},
            {QStringLiteral("Loyihalash navbati"), count(data, "design_queue"), Icon::DesignServices, TileAccent::Default},
            {QStringLiteral("Pechat navbati"), count(data, "print_queue"), Icon::Print, TileAccent::Default},
            {QStringLiteral("Mendagi ishlar"), QString::number(mine), Icon::Engineering, TileAccent::Amber},
            {QStringLiteral("Bu oy bajarildi"), count(data, "month_done"), Icon::CheckCircle, TileAccent::Green},
        };
    }
    if (role == QLatin1String("doctor")) {
        QList<StatTile> tiles{
            {QStringLiteral("Jarayonda"), inProgress, Icon::Autorenew, TileAccent::Default},
            {QStringLiteral("Tayyor"), QString::number(statusSum(counts, {QStringLiteral("tayyor")})), Icon::CheckCircle,
             TileAccent::Green},
        };
        const QJsonValue debt = data.value(QLatin1String("debt"));
        if (!isMissing(debt))
            tiles.append({QStringLiteral("Umumiy qarz"), Money::m(numberOf(debt.toObject().value(QLatin1String("total")))), Icon::Wallet,
                          TileAccent::Red});
        return tiles;
    }
    return {
        {QStringLiteral("Jarayonda"), inProgress, Icon::Autorenew, TileAccent::Default},
        {QStringLiteral("Bugungi operatsiyalar"), count(data, "today_ops"), Icon::Today, TileAccent::Amber},
        {QStringLiteral("Oy kirimi"), som(data, "month_income"), Icon::TrendingUp, TileAccent::Green},
        {QStringLiteral("Jami qarz"), som(data, "total_debt"), Icon::Wallet, TileAccent::Red},
        {QStringLiteral("Faol zakazlar (do'kon)"), count(data, "shop_active"), Icon::Storefront, TileAccent::Default},
    };
}

QString weatherLine(const QJsonObject &data)
{
    const QJsonValue weather = data.value(QLatin1String("weather"));
    if (!weather.isObject())
        return {};
    const QJsonObject w = weather.toObject();
    if (isMissing(w.value(QLatin1String("temp"))))
        return {};
    return QStringLiteral("%1 %2°").arg(textOf(w.value(QLatin1String("emoji"))), textOf(w.value(QLatin1String("temp"))));
}

QString activeOrderTitle(const QJsonObject &order)
{
    return textOf(order.value(QLatin1String("order_no"))) + QStringLiteral(" — ")
         + textOf(order.value(QLatin1String("patient_name")));
}

// --- The page -------------------------------------------------------------------

namespace {

// A rounded card filled with the dark blue shade of the greeting.
class GreetingCard : public QFrame {
public:
    using QFrame::QFrame;

protected:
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
        tint.setAlphaF(0.14f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, tint);
    }
};

// A card that answers a click.
class TapCard : public QFrame {
public:
    explicit TapCard(std::function<void()> onTap, QWidget *parent = nullptr) : QFrame(parent), onTap_(std::move(onTap))
    {
        setProperty("card", true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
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
    content_ = newScrollColumn(holder, 1120, QMargins(16, 12, 16, 24));
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    body_->setContent(holder);
    body_->setRetry([this] { load(); });
    load_ = std::make_unique<PageLoad>(this, body_);
    load();
}

DashboardScreen::~DashboardScreen() = default;

void DashboardScreen::load()
{
    load_->start(PersonalApi::dashboard(), [this](const QJsonObject &data) {
        data_ = data;
        redraw();
    });
}

void DashboardScreen::redraw()
{
    while (QLayoutItem *item = column_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item->layout();
        delete item;
    }
    column_->addWidget(greetingCard());
    if (QWidget *quote = quoteCard())
        column_->addWidget(quote);
    column_->addWidget(new SectionHeader(QStringLiteral("Ko'rsatkichlar")));
    auto *tiles = new QWidget;
    auto *flow = new FlowLayout(tiles, 10);
    for (const StatTile &tile : statsForRole(*data_))
        flow->addWidget(stat(tile));
    column_->addWidget(tiles);
    const QJsonArray orders = data_->value(QLatin1String("active_orders")).toArray();
    if (!orders.isEmpty()) {
        column_->addWidget(new SectionHeader(QStringLiteral("Faol buyurtmalar")));
        for (const QJsonValue &order : orders)
            column_->addWidget(orderCard(order.toObject()));
    }
    column_->addSpacing(24);
    column_->addStretch(1);
}

QWidget *DashboardScreen::greetingCard()
{
    const QJsonObject greeting = data_->value(QLatin1String("greeting")).toObject();
    auto *card = new GreetingCard;
    card->setAccessibleName(QStringLiteral("greeting"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    const QString emoji = textOf(greeting.value(QLatin1String("emoji")));
    row->addWidget(onShade(emoji.isEmpty() ? QStringLiteral("👋") : emoji, themeFont(TypeScale::emojiLarge), card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString text = textOf(greeting.value(QLatin1String("text")));
    QLabel *title = onShade(text.isEmpty() ? QStringLiteral("Xush kelibsiz!") : text, themeFont(TypeScale::title), card);
    title->setWordWrap(true);
    texts->addWidget(title);
    const QString date = textOf(data_->value(QLatin1String("date_uz")));
    if (!date.isEmpty()) {
        texts->addWidget(onShade(date, themeFont(TypeScale::smallMedium), card, 0.8));
    }
    row->addLayout(texts, 1);
    if (QWidget *chip = weatherChip())
        row->addWidget(chip, 0, Qt::AlignTop);
    column->addLayout(row);
    const QJsonValue banner = greeting.value(QLatin1String("banner"));
    if (!isMissing(banner)) {
        const QJsonObject b = banner.toObject();
        auto *strip = new TintStrip(card);
        auto *line = new QHBoxLayout(strip);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(10);
        const QString bannerEmoji = textOf(b.value(QLatin1String("emoji")));
        line->addWidget(onShade(bannerEmoji.isEmpty() ? QStringLiteral("🎉") : bannerEmoji, themeFont(TypeScale::emojiSmall), strip));
        QLabel *bannerText = onShade(textOf(b.value(QLatin1String("text"))), themeFont(TypeScale::labelStrong), strip);
        bannerText->setWordWrap(true);
        line->addWidget(bannerText, 1);
        column->addWidget(strip);
    }
    return card;
}

QWidget *DashboardScreen::weatherChip()
{
    const QString first = weatherLine(*data_);
    if (first.isEmpty())
        return nullptr;
    auto *chip = new TintStrip;
    chip->setAccessibleName(QStringLiteral("weather"));
    auto *column = new QVBoxLayout(chip);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(0);
    column->addWidget(onShade(first, themeFont(TypeScale::prominent), chip), 0, Qt::AlignHCenter);
    const QString city = textOf(data_->value(QLatin1String("weather")).toObject().value(QLatin1String("city")));
    column->addWidget(onShade(city, themeFont(TypeScale::tiny), chip), 0, Qt::AlignHCenter);
    return chip;
}

QWidget *DashboardScreen::quoteCard()
{
    const QString quote = textOf(data_->value(QLatin1String("quote")));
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
    card->setFixedWidth(170);
    card->setAccessibleName(tile.label);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    const QColor accent = tileAccentColor(tile.accent);
    column->addWidget(new IconTile(tile.icon, accent, 40, card));
    // Large sums shrink until they fit the tile rather than lose their last digits.
    double size = TypeScale::title.size;
    while (size > 12 && QFontMetrics(themeFont(TypeScale::title, size)).horizontalAdvance(tile.value) > 170 - 28)
        size -= 1;
    auto *value = new InkLabel(tile.value, themeFont(TypeScale::title, size), ink(&Palette::titleInk), card);
    value->setObjectName(QStringLiteral("value"));
    column->addWidget(value);
    column->addWidget(new InkLabel(tile.label, themeFont(TypeScale::caption), ink(&Palette::muted), card));
    return card;
}

QWidget *DashboardScreen::orderCard(const QJsonObject &order)
{
    const std::optional<qint64> id = integerOf(order.value(QLatin1String("id")));
    auto *card = new TapCard([this, id] {
        if (id)
            open(int(*id));
    });
    card->setAccessibleName(activeOrderTitle(order));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new InkLabel(activeOrderTitle(order), themeFont(TypeScale::bodyStrong), ink(&Palette::titleInk), card), 1);
    row->addWidget(new StatusBadge(textOf(order.value(QLatin1String("status"))), TypeScale::badgeText, card));
    return card;
}

void DashboardScreen::open(int orderId)
{
    openDetailThenReload(this, new OrderScreen(orderId), [this] { load(); });
}
