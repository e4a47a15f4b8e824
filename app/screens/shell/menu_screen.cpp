/*
 * Builds a scrolling column of cards from the signed-in session and turns each click into a page,
 * a dialog or a session action. The constructor reads the name, the current role and the held
 * roles once, so the cards keep showing that session until the page is built anew. Handlers look
 * up the Navigator at the moment of use and do nothing when there is none. The reload callback is
 * kept for two paths, the profile page closing and the role switch. Signing out ends on the
 * sign-in page whether the server call succeeds or fails.
 */
#include "screens/shell/menu_screen.h"

#include "api.h"
#include "icons.h"
#include "screens/shell/about_dialog.h"
#include "screens/shell/login.h"
#include "screens/shell/role_switch.h"
#include "screens/shell/pages.h"
#include "theme.h"
#include "widgets/avatar.h"
#include "widgets/icon_tile.h"
#include "widgets/ink_label.h"
#include "widgets/navigator.h"
#include "widgets/scroll_column.h"
#include "widgets/theme_toggle_button.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// One size for the leading icon tiles, so the titles of those cards start at the same distance
// from the left edge.
constexpr int kTile = 44;

// One card of the menu: a leading picture, the title and its subtitle, and an
// optional control at the right. The whole card is the button (unless inert).
class MenuCard : public QAbstractButton {
public:
    // Takes over `leading` and `trailing` by making itself their parent. `leading` must not be
    // null; `trailing` may be, and then the texts fill the rest of the row.
    MenuCard(QWidget *leading, const QString &title, const QFont &titleFont, const QString &subtitle,
             QWidget *trailing, bool inert, QWidget *parent)
        : QAbstractButton(parent), inert_(inert)
    {
        // The button's own text is never painted, since paintEvent() replaces the stock drawing;
        // the title on screen is the InkLabel below.
        setText(title);
        setAccessibleName(title);
        // WA_Hover makes Qt repaint the card when the pointer enters or leaves. Without it the
        // hover fill in paintEvent() could appear late or stay behind.
        if (!inert_) {
            setCursor(Qt::PointingHandCursor);
            setAttribute(Qt::WA_Hover);
        }
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(14);
        leading->setParent(this);
        row->addWidget(leading);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new InkLabel(title, titleFont, ink(&Palette::titleInk), this));
        // An empty subtitle adds no label at all, so the sign-out card has its title alone,
        // centred in the height of the row.
        if (!subtitle.isEmpty())
            texts->addWidget(new InkLabel(subtitle, themeFont(TypeScale::smallStrong), ink(&Palette::muted), this));
        // The stretch of 1 gives the texts all spare width, which pushes the trailing control to
        // the right edge.
        row->addLayout(texts, 1);
        if (trailing) {
            trailing->setParent(this);
            row->addWidget(trailing);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Palette &p = ::palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 1 px pen is centred on its path, so the box is drawn in by half a pixel. On a card 100
        // px wide the path runs from 0.5 to 99.5 and the stroke covers exactly 0 to 1 and 99 to
        // 100, sharp and not cut off.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 16, 16);
        // An inert card can be under the pointer too, so it is ruled out here to keep it from
        // looking clickable.
        painter.fillPath(path, !inert_ && underMouse() ? p.selection : p.surface);
        painter.setPen(QPen(p.line, 1));
        painter.drawPath(path);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // A press that is not passed on never puts the button down, so the release that follows
        // emits no clicked(). A trailing control is a widget of its own and still gets its clicks.
        if (!inert_)
            QAbstractButton::mousePressEvent(event);
    }

private:
    bool inert_;
};

// An icon drawn inside a card, letting clicks through to the card.
QWidget *trailingIcon(Icon icon)
{
    // Made without a parent; the MenuCard it is handed to adopts it.
    auto *tile = new IconTile(icon, ink(&Palette::iconInk), 28);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tile;
}

} // namespace

MenuScreen::MenuScreen(std::function<void()> onReload, QWidget *parent)
    : QWidget(parent), onReload_(std::move(onReload))
{
    setObjectName(QStringLiteral("page"));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set; the object name gives a style sheet something to select the page by.
    setAttribute(Qt::WA_StyledBackground);
    QWidget *content = newScrollColumn(this, 720, QMargins(16, 16, 16, 24));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    const Api &api = Api::I();
    QStringList held;
    for (const QString &role : api.roles())
        held << roleLabel(role);

    auto *user = new MenuCard(new MeAvatar(28), api.name(), themeFont(TypeScale::nameLarge),
                              QStringLiteral("%1 · %2").arg(roleLabel(api.role()), api.username()),
                              trailingIcon(Icon::Edit), false, content);
    connect(user, &QAbstractButton::clicked, this, &MenuScreen::openProfile);
    column->addWidget(user);

    const QFont cardTitle = themeFont(TypeScale::menuTitle);
    // With a single role there is nothing to switch to, so the card is left out. Its subtitle
    // lists the labels of all held roles, joined by dots.
    if (api.roles().size() > 1) {
        auto *card = new MenuCard(new IconTile(Icon::SwapHoriz, ink(&Palette::accent), kTile),
                                  QStringLiteral("Rolni almashtirish"), cardTitle, held.join(QStringLiteral(" · ")),
                                  nullptr, false, content);
        connect(card, &QAbstractButton::clicked, this, &MenuScreen::switchRole);
        column->addWidget(card);
    }
    // The test is on the current role, not on the held ones: a user who also holds an
    // administrator role sees this card only after switching to it.
    if (isAdministratorRole(api.role())) {
        auto *card = new MenuCard(new IconTile(Icon::AdminPanel, ink(&Palette::titleInk), kTile),
                                  QStringLiteral("Boshqaruv"), cardTitle,
                                  QStringLiteral("To'lov qabul, texnik ish, narxlar, ro'yxatlar"), nullptr, false,
                                  content);
        connect(card, &QAbstractButton::clicked, this, [this] { openPage(PageId::Manage); });
        column->addWidget(card);
    }
    auto *security = new MenuCard(new IconTile(Icon::Shield, ink(&Palette::iconInk), kTile),
                                  QStringLiteral("Xavfsizlik"), cardTitle, QStringLiteral("Parol, faol sessiyalar"),
                                  nullptr, false, content);
    connect(security, &QAbstractButton::clicked, this, [this] { openPage(PageId::Settings); });
    column->addWidget(security);

    // Inert because the toggle at its right does the work; the card itself has no handler
    // connected.
    column->addWidget(new MenuCard(new IconTile(Icon::BrightnessMedium, softInk(), kTile),
                                   QStringLiteral("Mavzu"), cardTitle, QStringLiteral("Tizim · Yorug' · Tun"),
                                   new ThemeToggleButton, true, content));

    auto *about = new MenuCard(new IconTile(Icon::Info, ink(&Palette::iconInk), kTile), QStringLiteral("Dastur haqida"),
                               cardTitle, QStringLiteral("Versiya, server manzili, jurnal fayli"), nullptr, false, content);
    connect(about, &QAbstractButton::clicked, this, [this] { showAbout(this); });
    column->addWidget(about);

    auto *signOut = new MenuCard(new IconTile(Icon::Logout, ink(&Palette::danger), kTile), QStringLiteral("Chiqish"),
                                 cardTitle, QString(), nullptr, false, content);
    connect(signOut, &QAbstractButton::clicked, this, &MenuScreen::signOut);
    column->addWidget(signOut);

    // The layout puts its own spacing of 10 between the last card and the footer, so the extra
    // spacer is 20 - 10 = 10 and the whole gap comes to 20. Written this way it stays 20 if the
    // spacing changes to another value up to 20.
    column->addSpacing(20 - column->spacing());
    auto *footer = new InkLabel(versionFooterText(), themeFont(TypeScale::footnote), fixedInk(softInk()),
                                content);
    footer->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);
    // Takes up leftover height, so the cards stay together at the top of a tall window.
    column->addStretch(1);
}

// Opens the profile editor and reloads once it has closed. The value it closes with is ignored, so
// a reload can follow even when nothing was changed; a failure is dropped without one.
void MenuScreen::openProfile()
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    // Coming back rebuilds every page, so a changed name shows at once.
    nav->push(buildPage(PageId::ProfileEdit)).then(this, [this](const QVariant &) {
        // Calling an empty std::function throws, so a menu built without a callback just skips the
        // reload.
        if (onReload_)
            onReload_();
    }, [](const Failure &) {});
}

// Unlike openProfile(), it does not wait for the page to close, so no reload follows.
void MenuScreen::openPage(PageId page)
{
    if (Navigator *nav = Navigator::of(this))
        nav->push(buildPage(page));
}

void MenuScreen::switchRole()
{
    runRoleSwitch(this, onReload_);
}

void MenuScreen::signOut()
{
    // No question here: the menu signs out at once.
    auto toSignIn = [this] {
        // Looked up when the reply arrives, not when the card was clicked, so the navigator is the
        // one that holds the menu by then. replaceAll() leaves no signed-in page to go back to.
        if (Navigator *nav = Navigator::of(this))
            nav->replaceAll(new LoginScreen);
    };
    // Both outcomes run the same step: a user without a connection still gets to the sign-in page.
    Api::I().serverLogout().then(this, toSignIn, [toSignIn](const Failure &) { toSignIn(); });
}
