/*
 * Turns the dashboard's JSON answer into what the page shows: tiles picked by role, a weather line
 * and an order's title. statsForRole reads the role and the status counts, adds counts through
 * statusSum and words the other figures through count and som. A tile carries an accent rather
 * than a colour, and tileAccentColor resolves it apart from the data. Nothing here keeps state
 * between calls, so one answer gives the same tiles each time.
 */
#include "screens/dashboard_screen.h"

#include "json_text.h"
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
    // Default leaves the switch and takes the palette's accent, asked for at each call, while the
    // three named accents take fixed tones.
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
    // Each count is cut to a whole number before it is added, so 2.7 and 1.6 give 3, not 4. A
    // status listed twice would be counted twice.
    for (const QString &status : statuses)
        sum += qint64(std::trunc(numberOf(statusCounts.value(status))));
    return sum;
}

namespace {

QString count(const QJsonObject &data, const char *key)
{
    const QJsonValue value = data.value(QLatin1String(key));
    // A missing figure reads "0", so its tile still shows a number; a present one is shown as
    // textOf gives it.
    return isMissing(value) ? QStringLiteral("0") : textOf(value);
}

QString som(const QJsonObject &data, const char *key)
{
    return fmtSom(data.value(QLatin1String(key)));
}

} // namespace

QList<StatTile> statsForRole(const QJsonObject &data)
{
    const QString role = textOf(data.value(QLatin1String("role")));
    const QJsonObject counts = data.value(QLatin1String("status_counts")).toObject();
    const QString inProgress = QString::number(statusSum(counts, inProgressStatuses()));
    if (role == QLatin1String("worker")) {
        // Design and print jobs are counted apart by the server and added here: 3 and 2 show as 5.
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
        // The debt tile depends on the answer, so a doctor gets two tiles or three.
        if (!isMissing(debt))
            tiles.append({QStringLiteral("Umumiy qarz"), fmtSom(debt.toObject().value(QLatin1String("total"))), Icon::Wallet,
                          TileAccent::Red});
        return tiles;
    }
    // Reached by every role except worker and doctor, and also when the answer names none.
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
    // Without a temperature the whole line stays empty, rather than showing an emoji beside a bare
    // degree sign.
    if (isMissing(w.value(QLatin1String("temp"))))
        return {};
    return QStringLiteral("%1 %2°").arg(textOf(w.value(QLatin1String("emoji"))), textOf(w.value(QLatin1String("temp"))));
}

QString activeOrderTitle(const QJsonObject &order)
{
    return textOf(order.value(QLatin1String("order_no"))) + QStringLiteral(" — ")
         + textOf(order.value(QLatin1String("patient_name")));
}
