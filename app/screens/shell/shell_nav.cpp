#include "screens/shell/shell_nav.h"

#include "api.h"
#include "core/roles.h"
#include "screens/shell/about_dialog.h"
#include "screens/shell/role_switch.h"
#include "theme.h"
#include "widgets/avatar.h"
#include "widgets/icon_button.h"
#include "widgets/ink_label.h"
#include "widgets/logo_tile.h"
#include "widgets/theme_toggle_button.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kNotifications = QStringLiteral("Bildirishnomalar");

void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &colour)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, colour);
}

// The user's card at the top of the sidebar: avatar, name, role, and the role switch.
class UserCard : public QAbstractButton {
public:
    UserCard(MeAvatar *&avatar, InkLabel *&name, InkLabel *&role, IconButton *&swap, QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Profil"));
        setAttribute(Qt::WA_Hover);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 6, 10);
        row->setSpacing(10);
        avatar = new MeAvatar(19, this);
        row->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        name = new InkLabel(QString(), themeFont(TypeScale::bodyHeavy), ink(&Palette::titleInk), this);
        role = new InkLabel(QString(), themeFont(TypeScale::caption), ink(&Palette::muted), this);
        texts->addWidget(name);
        texts->addWidget(role);
        row->addLayout(texts, 1);
        swap = new IconButton(Icon::SwapHoriz, ink(&Palette::iconInk), 20, QStringLiteral("Rolni almashtirish"), this);
        row->addWidget(swap);
    }

    QSize sizeHint() const override { return QSize(232, 60); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette &p = ::palette();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        fillRounded(painter, box, 14, underMouse() ? p.selection : p.background);
        painter.setPen(QPen(p.line, 1));
        painter.drawRoundedRect(box, 14, 14);
    }
};

// A title shown in a small rounded tag.
class PillLabel : public QLabel {
public:
    explicit PillLabel(QWidget *parent) : QLabel(parent) { setFont(themeFont(TypeScale::captionStrong)); }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 20, metrics.height() + 8);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRounded(painter, QRectF(rect()), height() / 2.0, ::palette().selection);
        painter.setPen(::palette().titleInk);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

QString unreadBadgeText(int count)
{
    if (count <= 0)
        return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

// --- CountBadge ---------------------------------------------------------------

CountBadge::CountBadge(QWidget *parent) : QLabel(parent)
{
    setFont(themeFont(TypeScale::badge));
    setAlignment(Qt::AlignCenter);
    setAccessibleName(QStringLiteral("O'qilmaganlar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void CountBadge::setCount(int count)
{
    setText(unreadBadgeText(count));
    const QFontMetrics metrics(font());
    const int height = metrics.height() + 4;
    setFixedSize(qMax(height, metrics.horizontalAdvance(text()) + 12), height);
    setVisible(!text().isEmpty());
}

void CountBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), height() / 2.0, ::palette().accent);
    painter.setPen(onFilled());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// --- OfflineMark --------------------------------------------------------------

OfflineMark::OfflineMark(QWidget *parent) : QLabel(QStringLiteral("Oflayn"), parent)
{
    setFont(themeFont(TypeScale::badge));
    setAlignment(Qt::AlignCenter);
    setAccessibleName(QStringLiteral("Oflayn"));
    setToolTip(QStringLiteral("Laboratoriya serveriga ulanib bo'lmadi: sahifalar oxirgi saqlangan holatda"));
    const QFontMetrics metrics(font());
    setFixedSize(metrics.horizontalAdvance(text()) + 14, metrics.height() + 4);
    hide();
}

void OfflineMark::paintEvent(QPaintEvent *)
{
    const Palette &p = ::palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(p.muted, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    painter.setPen(p.muted);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// --- NavItem ------------------------------------------------------------------

NavItem::NavItem(const QString &title, Icon icon, QWidget *parent)
    : QAbstractButton(parent), icon_(icon), badge_(new CountBadge(this)), offline_(new OfflineMark(this))
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavItem::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

void NavItem::setColour(const QColor &colour)
{
    colour_ = colour;
    update();
}

void NavItem::setBadgeCount(int count)
{
    badge_->setCount(count);
    resizeEvent(nullptr);
}

QString NavItem::badgeText() const
{
    return badge_->isVisibleTo(this) ? badge_->text() : QString();
}

QSize NavItem::sizeHint() const
{
    return QSize(232, 42);
}

void NavItem::setOffline(bool offline)
{
    offline_->setVisible(offline);
    resizeEvent(nullptr);
    update();
}

bool NavItem::showsOffline() const
{
    return offline_->isVisibleTo(this);
}

void NavItem::resizeEvent(QResizeEvent *)
{
    badge_->move(width() - 12 - badge_->width(), (height() - badge_->height()) / 2);
    const int right = badge_->isVisibleTo(this) ? badge_->x() - 6 : width() - 12;
    offline_->move(right - offline_->width(), (height() - offline_->height()) / 2);
}

void NavItem::paintEvent(QPaintEvent *)
{
    const Palette &p = ::palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_)
        fillRounded(painter, QRectF(rect()), 12, p.selection);
    else if (underMouse())
        fillRounded(painter, QRectF(rect()), 12, p.background);
    const QColor colour = colour_.isValid() ? colour_ : selected_ ? p.titleInk : p.muted;
    paintIcon(painter, QRectF(12, 0, 22, height()), icon_, colour, 20);
    painter.setPen(colour);
    painter.setFont(themeFont(selected_ ? TypeScale::labelHeavy : TypeScale::label));
    const int left = 12 + 22 + 12;
    int right = badge_->isVisible() ? badge_->x() - 8 : width() - 12;
    if (offline_->isVisible())
        right = offline_->x() - 8;
    const QRect textRect(left, 0, qMax(0, right - left), height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

// --- Sidebar ------------------------------------------------------------------

Sidebar::Sidebar(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(264);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 14);
    column->setSpacing(0);

    auto *brand = new QHBoxLayout;
    brand->setSpacing(12);
    brand->addWidget(new LogoTile(40, this));
    auto *brandTexts = new QVBoxLayout;
    brandTexts->setSpacing(0);
    brandTexts->addWidget(new InkLabel(QStringLiteral("Zorvel"), themeFont(TypeScale::brandName), ink(&Palette::titleInk), this));
    brandTexts->addWidget(
        new InkLabel(QStringLiteral("Xirurgik shablon lab."), themeFont(TypeScale::caption), ink(&Palette::muted), this));
    brand->addLayout(brandTexts, 1);
    column->addLayout(brand);
    column->addSpacing(20);

    auto *card = new UserCard(avatar_, name_, role_, swap_, this);
    column->addWidget(card);
    connect(card, &QAbstractButton::clicked, this, &Sidebar::profileRequested);
    connect(swap_, &QToolButton::clicked, this, &Sidebar::switchRoleRequested);
    // A change of one's own name shows here at once, not when another page opens.
    connect(&Api::I(), &Api::sessionChanged, this, [this] { name_->setText(Api::I().name()); });
    column->addSpacing(14);

    auto *newOrder = new QPushButton(QStringLiteral("Yangi buyurtma"), this);
    newOrder->setIcon(makeIcon(Icon::Add, onFilled(), 20));
    newOrder->setCursor(Qt::PointingHandCursor);
    connect(newOrder, &QPushButton::clicked, this, &Sidebar::newOrderRequested);
    newOrder_ = new QWidget(this);
    auto *newOrderBox = new QVBoxLayout(newOrder_);
    newOrderBox->setContentsMargins(0, 0, 0, 14);
    newOrderBox->addWidget(newOrder);
    column->addWidget(newOrder_);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *holder = new QWidget(scroll);
    itemsColumn_ = new QVBoxLayout(holder);
    itemsColumn_->setContentsMargins(0, 0, 0, 0);
    itemsColumn_->addStretch(1);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);

    auto *rule = new QFrame(this);
    rule->setProperty("divider", true);
    rule->setFixedHeight(1);
    column->addSpacing(8);
    column->addWidget(rule);
    column->addSpacing(8);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    auto *signOut = new NavItem(QStringLiteral("Chiqish"), Icon::Logout, this);
    signOut->setColour(::palette().danger);
    connect(&themeModeNotifier(), &ThemeModeNotifier::changed, signOut,
            [signOut] { signOut->setColour(::palette().danger); }, Qt::QueuedConnection);
    connect(signOut, &QAbstractButton::clicked, this, &Sidebar::signOutRequested);
    bottom->addWidget(signOut, 1);
    bottom->addWidget(new ThemeToggleButton(this));
    column->addLayout(bottom);
    column->addSpacing(10);

    auto *footerRow = new QHBoxLayout;
    footerRow->setSpacing(2);
    footerRow->addStretch(1);
    footerRow->addWidget(new InkLabel(versionFooterText(), themeFont(TypeScale::tiny), ink(&Palette::hint), this));
    auto *about = new IconButton(Icon::Info, ink(&Palette::hint), 16, QStringLiteral("Dastur haqida"), this);
    connect(about, &QToolButton::clicked, this, &Sidebar::aboutRequested);
    footerRow->addWidget(about);
    footerRow->addStretch(1);
    column->addLayout(footerRow);
}

void Sidebar::refresh(const QList<NavEntry> &entries, int selected, int unread)
{
    bool same = entries.size() == entries_.size();
    for (qsizetype i = 0; same && i < entries.size(); ++i)
        same = entries[i].title == entries_[i].title;
    if (!same)
        rebuildItems(entries);
    for (qsizetype i = 0; i < navItems_.size(); ++i)
        navItems_[i]->setSelected(i == selected);
    setUnread(unread);

    const Api &api = Api::I();
    name_->setText(api.name());
    role_->setText(roleLabel(api.role()));
    swap_->setVisible(api.roles().size() >= 2);
    newOrder_->setVisible(isDoctorRole(api.role()));
    avatar_->update();
}

void Sidebar::setUnread(int unread)
{
    if (NavItem *bell = item(kNotifications))
        bell->setBadgeCount(unread);
}

void Sidebar::setOffline(bool offline)
{
    if (NavItem *bell = item(kNotifications))
        bell->setOffline(offline);
}

NavItem *Sidebar::item(const QString &title) const
{
    for (NavItem *navItem : navItems_) {
        if (navItem->text() == title)
            return navItem;
    }
    return nullptr;
}

void Sidebar::rebuildItems(const QList<NavEntry> &entries)
{
    // Replaced later: the click that led here may still be running in an old item.
    if (items_) {
        items_->hide();
        items_->deleteLater();
    }
    entries_ = entries;
    navItems_.clear();
    items_ = new QWidget(this);
    auto *column = new QVBoxLayout(items_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QString group;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const NavEntry &entry = entries[i];
        if (entry.group != group || i == 0) {
            group = entry.group;
            auto *heading = new InkLabel(group.toUpper(), themeFont(TypeScale::navGroup), ink(&Palette::hint), items_);
            heading->setContentsMargins(12, i == 0 ? 0 : 14, 0, 6);
            column->addWidget(heading);
        }
        auto *navItem = new NavItem(entry.title, entry.icon, items_);
        const int position = int(i);
        connect(navItem, &QAbstractButton::clicked, this, [this, position] { emit selectRequested(position); });
        column->addWidget(navItem);
        navItems_.append(navItem);
    }
    itemsColumn_->insertWidget(0, items_);
}

void Sidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ::palette().surface);
}

// --- Tabs ---------------------------------------------------------------------

TabButton::TabButton(const QString &title, Icon icon, QWidget *parent) : QAbstractButton(parent), icon_(icon)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
}

void TabButton::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

QSize TabButton::sizeHint() const
{
    return QSize(80, 64);
}

void TabButton::paintEvent(QPaintEvent *)
{
    const Palette &p = ::palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = selected_ ? p.titleInk : p.muted;
    const QRectF pill(width() / 2.0 - 28, height() / 2.0 - 26, 56, 30);
    if (selected_)
        fillRounded(painter, pill, 15, p.selection);
    paintIcon(painter, pill, icon_, colour, 22);
    painter.setPen(colour);
    painter.setFont(themeFont(selected_ ? TypeScale::tabSelected : TypeScale::caption));
    const QRect label(0, int(pill.bottom()) + 4, width(), 18);
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, width() - 4));
}

TabBar::TabBar(Qt::Orientation orientation, QWidget *parent) : QWidget(parent), orientation_(orientation)
{
    if (orientation_ == Qt::Horizontal) {
        setFixedHeight(68);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 1, 4, 0);
        row->setSpacing(0);
    } else {
        setFixedWidth(88);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 12, 1, 12);
        column->setSpacing(6);
        column->addStretch(1);
    }
}

void TabBar::refresh(const QList<NavEntry> &tabs, int selected)
{
    bool same = tabs.size() == tabs_.size();
    for (qsizetype i = 0; same && i < tabs.size(); ++i)
        same = tabs[i].title == tabs_[i].title;
    if (!same) {
        for (TabButton *b : std::as_const(buttons_)) {
            b->hide();
            b->deleteLater();
        }
        buttons_.clear();
        tabs_ = tabs;
        auto *box = static_cast<QBoxLayout *>(layout());
        for (qsizetype i = 0; i < tabs.size(); ++i) {
            auto *button = new TabButton(tabs[i].title, tabs[i].icon, this);
            const int position = int(i);
            connect(button, &QAbstractButton::clicked, this, [this, position] { emit selectRequested(position); });
            if (orientation_ == Qt::Horizontal) {
                box->addWidget(button, 1);
            } else {
                button->setFixedSize(80, 64);
                box->insertWidget(box->count() - 1, button, 0, Qt::AlignHCenter);
            }
            buttons_.append(button);
        }
    }
    for (qsizetype i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setSelected(i == selected);
}

TabButton *TabBar::tab(const QString &title) const
{
    for (TabButton *b : buttons_) {
        if (b->text() == title)
            return b;
    }
    return nullptr;
}

void TabBar::paintEvent(QPaintEvent *)
{
    const Palette &p = ::palette();
    QPainter painter(this);
    painter.fillRect(rect(), p.surface);
    if (orientation_ == Qt::Horizontal)
        painter.fillRect(QRect(0, 0, width(), 1), p.line);
    else
        painter.fillRect(QRect(width() - 1, 0, 1, height()), p.line);
}

// --- CompactTopBar ------------------------------------------------------------

CompactTopBar::CompactTopBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(60);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 18, 1);
    row->setSpacing(10);
    row->addWidget(new LogoTile(30, this));
    row->addWidget(new InkLabel(QStringLiteral("Zorvel"), themeFont(TypeScale::brandCompact), ink(&Palette::titleInk), this));
    tabTitle_ = new PillLabel(this);
    tabTitle_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(tabTitle_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    bell_ = new IconButton(Icon::Notifications, ink(&Palette::iconInk), 24, kNotifications, this);
    row->addWidget(bell_);
    badge_ = new CountBadge(this);
    connect(bell_, &QToolButton::clicked, this, &CompactTopBar::notificationsRequested);
}

void CompactTopBar::setTabTitle(const QString &title)
{
    tabTitle_->setText(title);
    tabTitle_->updateGeometry();
}

void CompactTopBar::setUnread(int unread)
{
    badge_->setCount(unread);
    placeBadge();
}

void CompactTopBar::resizeEvent(QResizeEvent *)
{
    placeBadge();
}

void CompactTopBar::placeBadge()
{
    // From the middle of the bell to the right, over its upper half.
    const QRect bell = bell_->geometry();
    badge_->move(bell.center().x() + 1, bell.top() + 3);
    badge_->raise();
}

QString CompactTopBar::badgeText() const
{
    return badge_->isVisibleTo(this) ? badge_->text() : QString();
}

void CompactTopBar::paintEvent(QPaintEvent *)
{
    const Palette &p = ::palette();
    QPainter painter(this);
    painter.fillRect(rect(), p.surface);
    painter.fillRect(QRect(0, height() - 1, width(), 1), p.line);
}
