#include "screens/personal/finance_screen.h"

#include "icons.h"
#include "core/json_text.h"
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

FinanceView financeViewFor(const QJsonObject &data)
{
    const QString role = textOf(data.value(QLatin1String("role")));
    if (role == QLatin1String("doctor"))
        return FinanceView::Doctor;
    if (role == QLatin1String("worker"))
        return FinanceView::Worker;
    return FinanceView::Admin;
}

QString doctorOrderSubtitle(const QJsonObject &order)
{
    return QStringLiteral("Jami: %1 · To'landi: %2")
        .arg(Money::m(numberOf(order.value(QLatin1String("jami")))), Money::m(numberOf(order.value(QLatin1String("tolangan")))));
}

QString paymentTitle(const QJsonObject &payment, const char *whoKey)
{
    return Money::m(numberOf(payment.value(QLatin1String("summa")))) + QStringLiteral(" · ")
         + textOf(payment.value(QLatin1String(whoKey)));
}

QString paymentSubtitle(const QJsonObject &payment)
{
    // A part the server left out is left out here too, with its separator.
    QStringList parts;
    for (const char *key : {"job_id", "vaqt"}) {
        const QString text = textOf(payment.value(QLatin1String(key)));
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
        setAccessibleName(label);
        setAccessibleDescription(value);
        setMinimumHeight(86);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QString value() const { return value_; }
    QColor colour() const { return colour_(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(path, colour_());
        const QRect inner = rect().adjusted(16, 14, -16, -14);
        QColor light = onFilled();
        light.setAlphaF(0.85f);
        p.setPen(light);
        p.setFont(themeFont(TypeScale::smallStrong));
        p.drawText(inner, Qt::AlignLeft | Qt::AlignTop,
                   QFontMetrics(p.font()).elidedText(label_, Qt::ElideRight, inner.width()));
        double size = TypeScale::display.size;
        QFont font = themeFont(TypeScale::display, size);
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
    if (!subtitle.isEmpty()) {
        auto *sub = new QLabel(subtitle, row);
        sub->setProperty("role", "muted");
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    layout->addLayout(texts, 1);
    if (!trailing.isEmpty())
        layout->addWidget(new InkLabel(trailing, themeFont(TypeScale::bodyHeavy), trailingInk, row), 0, Qt::AlignVCenter);
    return row;
}

Ink statusInk(const char *status)
{
    return [status] { return statusColor(QLatin1String(status)); };
}

QString cell(const QJsonObject &o, const char *key)
{
    return textOf(o.value(QLatin1String(key)));
}

QString som(const QJsonObject &o, const char *key)
{
    return Money::m(numberOf(o.value(QLatin1String(key))));
}

double amount(const QJsonObject &o, const char *key)
{
    return numberOf(o.value(QLatin1String(key)));
}

QList<QJsonObject> objects(const QJsonObject &data, const char *key)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : data.value(QLatin1String(key)).toArray())
        out.append(v.toObject());
    return out;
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
    load_ = std::make_unique<PageLoad>(this, body_);
    load();
}

FinanceScreen::~FinanceScreen() = default;

void FinanceScreen::load()
{
    load_->start(PersonalApi::finance(), [this](const QJsonObject &data) {
        data_ = data;
        redraw();
    });
}

void FinanceScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if ((width() >= kFinanceTableFrom) != wide_ && data_)
        redraw();
}

void FinanceScreen::redraw()
{
    wide_ = width() >= kFinanceTableFrom;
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
    column_->addStretch(1);
}

void FinanceScreen::add(QWidget *widget)
{
    column_->addWidget(widget);
}

void FinanceScreen::title(const QString &text)
{
    column_->addSpacing(8);
    add(new InkLabel(text, themeFont(TypeScale::prominent), ink(&Palette::titleInk)));
}

void FinanceScreen::summary(QWidget *first, QWidget *second)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(first, 1);
    layout->addWidget(second, 1);
    // Wide: at most 620 across, to the left; narrow: the whole width.
    if (wide_) {
        row->setMaximumWidth(620);
        row->setMinimumWidth(620);
        column_->addWidget(row, 0, Qt::AlignLeft);
    } else {
        column_->addWidget(row);
    }
}

void FinanceScreen::doctor()
{
    const QJsonObject debt = data_->value(QLatin1String("debt")).toObject();
    summary(new BigCard(QStringLiteral("Umumiy qarz"), som(debt, "total"), statusInk("rad")),
            new BigCard(QStringLiteral("Tayyor ishlar qarzi"), som(debt, "ready"), fixedInk(fixedTone(Tone::Amber))));
    title(QStringLiteral("Ishlar kesimi"));
    const QList<QJsonObject> orders = objects(*data_, "orders");
    if (wide_) {
        add(new DeskTable({DeskCol::fixed(QStringLiteral("Ish"), 110), DeskCol::flexible(QStringLiteral("Bemor"), 2),
                           DeskCol::fixed(QStringLiteral("Jami"), 130, Qt::AlignRight),
                           DeskCol::fixed(QStringLiteral("To'langan"), 130, Qt::AlignRight),
                           DeskCol::fixed(QStringLiteral("Qarz"), 130, Qt::AlignRight)},
                          int(orders.size()), [orders](int i) {
                              const QJsonObject &o = orders[i];
                              return QList<QWidget *>{DeskCellText::primary(cell(o, "job_id")),
                                                      DeskCellText::body(cell(o, "patient_name")),
                                                      DeskCellText::muted(som(o, "jami")),
                                                      DeskCellText::muted(som(o, "tolangan")),
                                                      DeskCellText::money(som(o, "qarz"), amount(o, "qarz") > 0)};
                          }));
    } else {
        for (const QJsonObject &o : orders) {
            const bool owes = amount(o, "qarz") > 0;
            add(listRow(std::nullopt, cell(o, "job_id") + QStringLiteral(" — ") + cell(o, "patient_name"),
                        themeFont(TypeScale::bodyStrong), doctorOrderSubtitle(o), som(o, "qarz"), statusInk(owes ? "rad" : "tayyor")));
        }
    }
    const QList<QJsonObject> payments = objects(*data_, "payments");
    if (payments.isEmpty())
        return;
    title(QStringLiteral("So'nggi to'lovlar"));
    if (wide_) {
        add(new DeskTable({DeskCol::fixed(QStringLiteral("Summa"), 150), DeskCol::fixed(QStringLiteral("Turi"), 90),
                           DeskCol::fixed(QStringLiteral("Ish"), 110), DeskCol::flexible(QStringLiteral("Vaqt"), 1)},
                          int(payments.size()), [payments](int i) {
                              const QJsonObject &p = payments[i];
                              return QList<QWidget *>{DeskCellText::money(som(p, "summa")), DeskCellText::muted(cell(p, "turi")),
                                                      DeskCellText::muted(cell(p, "job_id")),
                                                      DeskCellText::muted(cell(p, "vaqt"))};
                          }));
    } else {
        for (const QJsonObject &p : payments)
            add(listRow(std::pair{Icon::Payments, statusInk("tayyor")}, paymentTitle(p, "turi"), themeFont(TypeScale::bodyStrong),
                        paymentSubtitle(p)));
    }
}

void FinanceScreen::worker()
{
    summary(new BigCard(QStringLiteral("Balansim"), som(*data_, "balance"), statusInk("tayyor")),
            new BigCard(QStringLiteral("Bu oy daromad"), som(*data_, "month_earnings"), fixedInk(fixedTone(Tone::Navy))));
    title(QStringLiteral("Haq tarixi"));
    const QList<QJsonObject> history = objects(*data_, "history");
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
                              const QJsonObject &h = history[i];
                              return QList<QWidget *>{DeskCellText::money(som(h, "summa"), amount(h, "summa") < 0),
                                                      DeskCellText::muted(cell(h, "izoh")),
                                                      DeskCellText::muted(cell(h, "vaqt"))};
                          }));
        return;
    }
    for (const QJsonObject &h : history) {
        const bool income = amount(h, "summa") >= 0;
        QString subtitle = cell(h, "izoh");
        const QString when = cell(h, "vaqt");
        if (!when.isEmpty())
            subtitle += (subtitle.isEmpty() ? QString() : QStringLiteral("\n")) + when;
        add(listRow(std::pair{income ? Icon::AddCircleOutline : Icon::RemoveCircleOutline,
                              statusInk(income ? "tayyor" : "rad")},
                    som(h, "summa"), themeFont(TypeScale::cardTitle), subtitle));
    }
}

void FinanceScreen::admin()
{
    summary(new BigCard(QStringLiteral("Oy kirimi"), som(*data_, "month_income"), statusInk("tayyor")),
            new BigCard(QStringLiteral("Jami qarz"), som(*data_, "total_debt"), statusInk("rad")));
    title(QStringLiteral("Qarzdor shifokorlar (top)"));
    const QList<QJsonObject> debtors = objects(*data_, "top_debtors");
    if (wide_) {
        add(new DeskTable({DeskCol::flexible(QStringLiteral("Shifokor"), 2), DeskCol::fixed(QStringLiteral("Qarz"), 160, Qt::AlignRight)},
                          int(debtors.size()), [debtors](int i) {
                              return QList<QWidget *>{DeskCellText::body(cell(debtors[i], "ism")),
                                                      DeskCellText::money(som(debtors[i], "qarz"), true)};
                          }));
    } else {
        for (const QJsonObject &d : debtors)
            add(listRow(std::pair{Icon::Person, ink(&Palette::iconInk)}, cell(d, "ism"), themeFont(TypeScale::bodyStrong), QString(),
                        som(d, "qarz"), statusInk("rad")));
    }
    const QList<QJsonObject> payments = objects(*data_, "recent_payments");
    if (payments.isEmpty())
        return;
    title(QStringLiteral("So'nggi to'lovlar"));
    if (wide_) {
        add(new DeskTable({DeskCol::fixed(QStringLiteral("Summa"), 150), DeskCol::flexible(QStringLiteral("Doktor"), 2),
                           DeskCol::fixed(QStringLiteral("Ish"), 110), DeskCol::fixed(QStringLiteral("Vaqt"), 160)},
                          int(payments.size()), [payments](int i) {
                              const QJsonObject &p = payments[i];
                              return QList<QWidget *>{DeskCellText::money(som(p, "summa")), DeskCellText::body(cell(p, "doktor")),
                                                      DeskCellText::muted(cell(p, "job_id")),
                                                      DeskCellText::muted(cell(p, "vaqt"))};
                          }));
    } else {
        for (const QJsonObject &p : payments)
            add(listRow(std::pair{Icon::Payments, statusInk("tayyor")}, paymentTitle(p, "doktor"), themeFont(TypeScale::bodyStrong),
                        paymentSubtitle(p)));
    }
}
