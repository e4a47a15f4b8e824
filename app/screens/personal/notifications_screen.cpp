/*
 * Loads the user's notifications into a virtual list and reports them as read once the list has
 * been given its rows. Each answer replaces notifications_; row() builds a widget from it by
 * index, and open() looks up the order of a clicked row in the same way. The texts, icons and
 * colours come from free functions that need no page. The clock behind the relative times is one
 * replaceable function shared by the whole process.
 */
#include "screens/personal/notifications_screen.h"

#include "core/time_ago.h"

#include "kit/page_body.h"
#include "kit/page_load.h"
#include "screens/personal/personal_api.h"
#include "screens/shell/auth_guard.h"
#include "screens/orders/order.h"
#include "theme.h"
#include "widgets/icon_tile.h"
#include "widgets/ink_label.h"
#include "widgets/page_frame.h"
#include "widgets/side_sheet.h"
#include "widgets/virtual_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>


namespace {

// The static is created at first use, so it is ready whichever code asks first. It starts empty,
// which means the system clock.
NotificationClock &clockOverride()
{
    static NotificationClock clock;
    return clock;
}

} // namespace

QString timeAgo(const QString &createdAt, const QDateTime &now)
{
    if (createdAt.isEmpty())
        return {};
    const QString &text = createdAt;
    QString iso = text;
    // Only the first blank is replaced, the one between date and time, because the ISO parser
    // expects a "T" there. The change is made on a copy, so a text that cannot be parsed is
    // returned with its blank intact.
    const qsizetype blank = iso.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        iso[blank] = QLatin1Char('T');
    const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!at.isValid())
        return text;
    // Not a recursion: the QDateTime argument selects another overload, which does the wording.
    return timeAgo(at, now);
}

Icon notificationIcon(const QString &kind)
{
    if (kind == QLatin1String("payment"))
        return Icon::Payments;
    if (kind == QLatin1String("pdf"))
        return Icon::PictureAsPdf;
    if (kind == QLatin1String("design"))
        return Icon::DesignServices;
    if (kind == QLatin1String("print"))
        return Icon::Print;
    if (kind == QLatin1String("created"))
        return Icon::AddCircleOutline;
    if (kind == QLatin1String("done"))
        return Icon::CheckCircle;
    if (kind == QLatin1String("shop"))
        return Icon::Storefront;
    // A kind not known here still gets a row, with the general bell.
    return Icon::Notifications;
}

// The kinds are not grouped as in notificationIcon(): "created" has an icon of its own but falls
// through to the neutral colour, and "payment" shares its green with "done".
QColor notificationColor(const QString &kind)
{
    if (kind == QLatin1String("payment") || kind == QLatin1String("done"))
        return fixedTone(Tone::Green);
    if (kind == QLatin1String("pdf"))
        return fixedTone(Tone::Red);
    if (kind == QLatin1String("design"))
        return palette().accent;
    if (kind == QLatin1String("print"))
        return fixedTone(Tone::Amber);
    if (kind == QLatin1String("shop"))
        return fixedTone(Tone::Purple);
    return statusColor(QString()); // the neutral colour, light or dark
}

QString notificationSubtitle(const Notification &notification, const QDateTime &now)
{
    QStringList parts;
    // For order "A-7", no patient and a time five minutes before `now` the line is "A-7 · 5 daq
    // oldin".
    for (const QString &text : {notification.orderNo, notification.patientName}) {
        if (!text.isEmpty())
            parts.append(text);
    }
    const QString ago = timeAgo(notification.createdAt, now);
    if (!ago.isEmpty())
        parts.append(ago);
    return parts.join(QStringLiteral(" · "));
}

void setNotificationClock(NotificationClock clock)
{
    clockOverride() = std::move(clock);
}

QDateTime notificationNow()
{
    // An empty std::function tests as false, so setting an empty clock brings the system time
    // back. A clock in place is called anew for each reading.
    return clockOverride() ? clockOverride()() : QDateTime::currentDateTime();
}

// --- The page -------------------------------------------------------------------

namespace {

// One notification: a round badge with the kind's icon, the action (bold while
// unread) over the order, patient and time, a teal dot while unread; a faint teal
// behind an unread one, and a divider that starts past the badge.
class NotificationRow : public QWidget {
public:
    NotificationRow(const Notification &n, bool opens, QWidget *parent = nullptr)
        : QWidget(parent), unread_(n.unread), kind_(n.kind)
    {
        // Makes Qt repaint the row when the pointer enters or leaves; without it the highlight
        // chosen by underMouse() in paintEvent() would lag behind.
        setAttribute(Qt::WA_Hover);
        if (opens)
            setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(this);
        // The left margin keeps the texts clear of the painted badge, which spans 16 to 54, and
        // leaves a gap of 10.
        layout->setContentsMargins(64, 12, 16, 12);
        layout->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        title_ = new InkLabel(n.action, themeFont(unread_ ? TypeScale::bodyHeavy : TypeScale::bodyMedium),
                              ink(&Palette::ink), this);
        title_->setAccessibleName(QStringLiteral("notification"));
        // Worked out once, when the row is built: a row that says "hozir" keeps saying so until it
        // is built again.
        subtitle_ = new InkLabel(notificationSubtitle(n, notificationNow()), themeFont(TypeScale::small), ink(&Palette::muted), this);
        texts->addWidget(title_);
        texts->addWidget(subtitle_);
        layout->addLayout(texts, 1);
        // 21 is the dot's width of 9 plus a gap of 12; the dot itself ends at the right margin of
        // 16.
        layout->addSpacing(unread_ ? 21 : 0); // room for the dot
    }

    bool unread() const { return unread_; }
    QString title() const { return title_->text(); }
    QString subtitle() const { return subtitle_->text(); }
    Icon icon() const { return notificationIcon(kind_); }
    QColor iconColor() const { return notificationColor(kind_); }

    // Set by the row's creator after construction. While it is empty the row neither highlights
    // nor reacts to a click, so it has to agree with `opens`, which only sets the cursor.
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The leading :: is needed because QWidget::palette() would otherwise hide the theme's
        // function.
        const Palette &pal = ::palette();
        // The layers are painted from back to front: unread tint, hover, badge, dot, divider.
        if (unread_) {
            QColor tint = pal.accent;
            tint.setAlphaF(paletteDark ? 0.10f : 0.07f);
            p.fillRect(rect(), tint);
        }
        if (underMouse() && onTap) {
            QColor hover = pal.selection;
            hover.setAlphaF(0.6f);
            p.fillRect(rect(), hover);
        }
        // The badge: the kind's colour on a light tint of it.
        const QColor colour = iconColor();
        QColor light = colour;
        light.setAlphaF(paletteDark ? 0.22f : 0.13f);
        const QRectF badge(16, (height() - 38) / 2.0, 38, 38);
        p.setPen(Qt::NoPen);
        p.setBrush(light);
        p.drawEllipse(badge);
        paintIcon(p, badge, icon(), colour, 22);
        if (unread_) {
            // The pen is still off from the badge, so the dot gets no outline; the divider's pen
            // must therefore be set after it.
            p.setBrush(pal.accent);
            p.drawEllipse(QRectF(width() - 16 - 9, (height() - 9) / 2.0, 9, 9));
        }
        p.setPen(QPen(pal.line, 1));
        // The half pixel centres the pen, 1 wide, on the bottom row of pixels. The line starts at
        // 64, level with the texts.
        p.drawLine(QPointF(64, height() - 0.5), QPointF(width(), height() - 0.5));
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The pressed widget keeps receiving the mouse until the button is released, even outside
        // its area. The rect test lets the user cancel a click by dragging off the row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

private:
    bool unread_;
    QString kind_;
    InkLabel *title_;
    InkLabel *subtitle_;
};

QWidget *emptyNotifications(QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(24, 120, 24, 24);
    column->setSpacing(12);
    column->addWidget(new Glyph(Icon::NotificationsNone, ink(&Palette::hint), 64, view), 0, Qt::AlignHCenter);
    auto *text = new QLabel(QStringLiteral("Hozircha bildirishnoma yo'q"), view);
    text->setProperty("role", "muted");
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch(1);
    return view;
}

} // namespace

NotificationsScreen::NotificationsScreen(QWidget *parent) : QWidget(parent)
{
    auto *frame = new PageFrame(QStringLiteral("Bildirishnomalar"), this);
    auto *column = new QVBoxLayout(frame->body());
    column->setContentsMargins(0, 0, 0, 0);
    body_ = new PageBody(frame->body());
    column->addWidget(body_);
    list_ = new VirtualList;
    list_->setPullToRefresh(true);
    connect(list_, &VirtualList::refreshRequested, this, &NotificationsScreen::load);
    body_->setContent(list_);
    body_->setEmptyView(emptyNotifications(nullptr));
    // Where the list could not be fetched, the user may try again as on the other pages.
    body_->setRetry([this] { load(); });
    load_ = std::make_unique<PageLoad>(this, body_);
    // Comes last: the answer is put into list_ and body_, and the request runs through load_.
    load();
}

NotificationsScreen::~NotificationsScreen() = default;

void NotificationsScreen::load()
{
    load_->start(PersonalApi::notifications(), [this](const QList<Notification> &list) {
        // Replaced before setRows(), because row() reads the items from here and its indexes must
        // belong to the new list.
        notifications_ = list;
        body_->setEmpty(list.isEmpty());
        list_->setRows(int(list.size()), [this](int index) { return row(index); });
        list_->setRefreshing(false);
        markRead();
    });
}

void NotificationsScreen::markRead()
{
    // The marks shown stay as the server sent them; they go at the next load.
    PersonalApi::notifMarkRead().then(this, [] {}, [this](const Failure &failure) {
        // A failure that did not come from the server is dropped without calling
        // kickIfUnauthorized(). A server failure is shown on the page only when that call returns
        // false.
        if (!failure.isServer() || kickIfUnauthorized(this, failure))
            return; // a lost connection here costs only the read marks
        body_->setError(failureText(failure, load_->policy()));
    });
}

QWidget *NotificationsScreen::row(int index)
{
    // The index must lie within the size given to setRows(). The row copies what it needs from
    // `n`, so it does not refer to the list after it has been built.
    const Notification &n = notifications_->at(index);
    auto *widget = new NotificationRow(n, n.orderId.has_value());
    // Captures the index, not the reference, because the list may be replaced while the row
    // exists.
    if (n.orderId)
        widget->onTap = [this, index] { open(index); };
    return widget;
}

void NotificationsScreen::open(int index)
{
    // A row built for an earlier, longer list may hold an index past the end of the present one;
    // such a click does nothing.
    if (!notifications_ || index >= notifications_->size())
        return;
    // Both outcomes of the sheet are ignored, so closing an order does not reload the list.
    if (const std::optional<int> order = notifications_->at(index).orderId)
        openDetail(this, new OrderScreen(*order), 720).then(this, [](const QVariant &) {}, [](const Failure &) {});
}
