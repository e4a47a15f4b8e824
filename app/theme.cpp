/*
 * Turns one of two fixed palettes into a style sheet and a QPalette, makes the fonts, keeps the
 * stored theme mode and hands out the colours that widgets paint with themselves. Two process-wide
 * values steer it: paletteDark picks between colour pairs, and the text scale sizes the fonts and
 * the sheet. Both are read when a colour, font or sheet is made, so set them first and rebuild
 * after a change. Changing the mode only notifies listeners; it touches neither paletteDark nor an
 * existing theme.
 */
#include "theme.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QResource>
#include <QScreen>
#include <QSettings>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initFontResources() { Q_INIT_RESOURCE(fonts); }

// Read afresh on each call of palette() and pick(). Colours already handed out are copies and do
// not follow a later change.
bool paletteDark = false;

namespace {

constexpr char kThemeModeKey[] = "theme_mode";

// Goes into px() and manrope() alike, so text styled by the sheet and text drawn with themeFont()
// grow together. It stays within 0.85 to 1.3, because setTextScale() is its only writer.
double gTextScale = 1.0;
// Empty means that the platform is asked; a value here wins over the cached platform answer.
std::optional<bool> gBrightnessOverride;
std::optional<bool> gPlatformDark; // read once, before the program sets its own palette

// The sheet's rgba() takes alpha from 0 to 255 here, not as a fraction: white at 0.78 becomes
// rgba(255,255,255,199).
QString rgb(const QColor &c)
{
    return c.alpha() == 255 ? c.name(QColor::HexRgb)
                            : QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// Rounds after scaling, as manrope() does, so both give the same size: 14 at scale 1.3 is 18.2,
// written as "18px".
QString px(double size)
{
    return QString::number(qRound(size * gTextScale)) + QStringLiteral("px");
}

// A length that does not grow with the text (radii).
QString lengthPx(int length)
{
    return QString::number(length) + QStringLiteral("px");
}

// Needs paletteDark to match p, since the hover shade of filled buttons follows the flag and not
// the palette passed in. The disabled button colours instead compare the address of p with
// Palette::dark(), so a copy of the dark palette would get the light treatment. zorvelTheme()
// meets both conditions.
QString buildStyleSheet(const Palette &p)
{
    // Placeholders keep the sheet readable; %tokens are replaced below.
    QString sheet = QStringLiteral(R"(
QWidget { color: %ink; }
QWidget#page, QStackedWidget, QScrollArea, QScrollArea > QWidget > QWidget { background: %background; }
QDialog { background: %surface; }
QToolTip { background: %messageBar; color: %onMessageBar; border: none; border-radius: %rSmall; padding: 4px 8px; font-size: %f12; }

QLabel { background: transparent; }
QLabel[role="title"] { color: %titleInk; font-size: %f22; font-weight: 800; }
QLabel[role="appbar"] { color: %titleInk; font-size: %f18; font-weight: 800; }
QLabel[role="dialogTitle"] { color: %titleInk; font-size: %f18; font-weight: 800; }
QLabel[role="muted"] { color: %muted; }
QLabel[role="hint"] { color: %hint; }
QLabel[role="danger"] { color: %danger; }
QLabel[role="success"] { color: %success; }
QLabel[role="onMessageBar"] { color: %onMessageBar; background: transparent; }

QFrame[card="true"] { background: %surface; border: 1px solid %line; border-radius: %rCard; }
QFrame[divider="true"] { background: %line; border: none; }
QFrame[summary="true"] { background: %primary; border: none; border-radius: %rCard; }
QLabel[role="onSummary"] { color: %onSummaryMuted; font-size: %f14; font-weight: 600; }
QLabel[role="onSummaryLarge"] { color: white; font-size: %f22; font-weight: 800; }

QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit {
  background: %surface; color: %ink; border: 1px solid %line; border-radius: %rField;
  padding: 9px 12px; selection-background-color: %accent; selection-color: white;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus {
  border: 2px solid %accent; padding: 8px 11px;
}
QLineEdit[invalid="true"] { border: 2px solid %danger; padding: 8px 11px; }
QLineEdit:disabled, QComboBox:disabled { color: %hint; }
QComboBox::drop-down { border: none; width: 28px; }
/* The list opens under the field, as tall as its entries up to the visible count; the
   style's own popup over the field left a strip above and cut the last row. */
QComboBox { combobox-popup: 0; }
QComboBox QAbstractItemView { background: %surface; border: 1px solid %line; selection-background-color: %selection; selection-color: %titleInk; outline: none; }

QPushButton {
  background: %primary; color: white; border: none; border-radius: %rField;
  padding: 11px 20px; font-size: %f14; font-weight: 700;
}
QPushButton:hover { background: %primaryHover; }
/* The keyboard's focus is shown by the ring round the button (focus_ring.h), not by a box inside it. */
QPushButton:focus { outline: none; }
QPushButton:disabled { background: %primaryDisabled; color: %onDisabled; }
QPushButton[variant="outlined"] { background: transparent; color: %titleInk; border: 1px solid %line; }
QPushButton[variant="outlined"]:hover { background: %selection; }
QPushButton[variant="outlined"]:disabled { color: %hint; }
#keptBar { background: %selection; border-bottom: 1px solid %line; }
#keptBar QLabel { color: %titleInk; font-size: %f13; font-weight: 600; }
QPushButton[variant="text"] { background: transparent; color: %iconInk; border-radius: %rControl; padding: 8px 12px; }
QPushButton[variant="text"]:hover { background: %selection; }
QPushButton[variant="text"]:disabled { color: %hint; background: transparent; }
QPushButton[variant="danger"] { background: %danger; color: %onStrong; }
QPushButton[variant="success"] { background: %success; color: %onStrong; }
QPushButton[variant="success"]:disabled { background: %successDisabled; color: %onDisabled; }
QPushButton[variant="fab"] { border-radius: %rCard; padding: 14px 20px; }
QPushButton[chip="true"] { background: %background; color: %iconInk; border: 1px solid %line; border-radius: %rCard;
  padding: 6px 14px; font-size: %f13; font-weight: 600; }
QPushButton[chip="true"]:hover { background: %selection; }
QPushButton[chip="true"]:checked { background: %primary; color: white; border-color: %primary; }
QLabel[role="fieldLabel"] { color: %muted; font-size: %f13; font-weight: 600; }
QPushButton[variant="chip"] { background: %background; color: %iconInk; border: 1px solid %line; border-radius: %rCard; padding: 6px 14px; font-size: %f13; font-weight: 700; }
QPushButton[variant="chip"]:checked { background: %selection; color: %titleInk; border: 1px solid %accent; }
QPushButton[variant="roundAdd"] { border-radius: 28px; padding: 0; }
QFrame[chip="true"] { background: %background; border: 1px solid %line; border-radius: %rCard; }

QToolButton { background: transparent; border: none; border-radius: %rControl; padding: 6px; color: %iconInk; }
QToolButton:hover { background: %selection; }

QCheckBox, QRadioButton { spacing: 8px; background: transparent; }
QProgressBar { background: %selection; border: none; border-radius: %rBar; max-height: 6px; text-align: center; }
QProgressBar::chunk { background: %accent; border-radius: %rBar; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: %line; border-radius: %rBar; min-height: 32px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: %line; border-radius: %rBar; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QMenu { background: %surface; border: 1px solid %line; border-radius: %rControl; padding: 6px; }
QMenu::item { padding: 8px 16px; border-radius: %rSmall; }
QMenu::item:selected { background: %selection; color: %titleInk; }
/* The calendar draws other months' days in the disabled text colour, which the ink
   above would otherwise set for every state. */
QCalendarWidget QAbstractItemView:disabled { color: %hint; }
QTabBar::tab { color: %muted; padding: 10px 16px; font-weight: 700; background: transparent; border: none; }
QTabBar::tab:selected { color: %titleInk; border-bottom: 2px solid %accent; }
)");

    // A token used in the sheet but missing here would stay in it as plain text. The %f sizes go
    // through px() and follow the text scale; the %r radii do not. No value contains a percent
    // sign, so text already filled in cannot be matched by a later token.
    const QHash<QString, QString> tokens{
        {QStringLiteral("%ink"), rgb(p.ink)},
        {QStringLiteral("%titleInk"), rgb(p.titleInk)},
        {QStringLiteral("%primaryHover"), rgb(p.primary.lighter(paletteDark ? 115 : 130))},
        // On the dark surface a faint primary under white text read as a live button: a
        // disabled one is neutral there, its text quieter than an enabled button's.
        {QStringLiteral("%primaryDisabled"), rgb(&p == &Palette::dark() ? p.line : withAlpha(p.primary, 0.38))},
        {QStringLiteral("%onDisabled"), rgb(&p == &Palette::dark() ? p.hint : withAlpha(QColor(Qt::white), 0.85))},
        {QStringLiteral("%onSummaryMuted"), rgb(withAlpha(QColor(Qt::white), 0.78))},
        {QStringLiteral("%primary"), rgb(p.primary)},
        {QStringLiteral("%accent"), rgb(p.accent)},
        {QStringLiteral("%background"), rgb(p.background)},
        {QStringLiteral("%surface"), rgb(p.surface)},
        {QStringLiteral("%line"), rgb(p.line)},
        {QStringLiteral("%iconInk"), rgb(p.iconInk)},
        {QStringLiteral("%muted"), rgb(p.muted)},
        {QStringLiteral("%hint"), rgb(p.hint)},
        {QStringLiteral("%danger"), rgb(p.danger)},
        {QStringLiteral("%successDisabled"), rgb(withAlpha(p.success, 0.38))},
        {QStringLiteral("%success"), rgb(p.success)},
        {QStringLiteral("%onStrong"), rgb(p.onStrong)},
        {QStringLiteral("%selection"), rgb(p.selection)},
        {QStringLiteral("%messageBar"), rgb(p.messageBar)},
        {QStringLiteral("%rBar"), lengthPx(Radius::bar)},
        {QStringLiteral("%rSmall"), lengthPx(Radius::small)},
        {QStringLiteral("%rControl"), lengthPx(Radius::control)},
        {QStringLiteral("%rField"), lengthPx(Radius::field)},
        {QStringLiteral("%rCard"), lengthPx(Radius::card)},
        {QStringLiteral("%onMessageBar"), rgb(onFilled())},
        {QStringLiteral("%f12"), px(12)},
        {QStringLiteral("%f13"), px(13)},
        {QStringLiteral("%f14"), px(14)},
        {QStringLiteral("%f18"), px(18)},
        {QStringLiteral("%f22"), px(22)},
    };
    // Longest tokens first, so that %primaryHover is not eaten by %primary.
    QStringList keys = tokens.keys();
    // QHash gives its keys in no fixed order, so the sort is what makes the replacement
    // dependable. Tokens of equal length may come in either order, since neither can be the start
    // of the other.
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &key : keys)
        sheet.replace(key, tokens.value(key));
    return sheet;
}

// Carries the same palette to whatever takes its colours from QPalette instead of the sheet, such
// as placeholder text, links and custom painting.
QPalette buildQPalette(const Palette &p)
{
    QPalette q;
    q.setColor(QPalette::Window, p.background);
    q.setColor(QPalette::WindowText, p.ink);
    q.setColor(QPalette::Base, p.surface);
    q.setColor(QPalette::AlternateBase, p.background);
    q.setColor(QPalette::Text, p.ink);
    q.setColor(QPalette::PlaceholderText, p.hint);
    q.setColor(QPalette::Button, p.surface);
    q.setColor(QPalette::ButtonText, p.titleInk);
    q.setColor(QPalette::Highlight, p.accent);
    q.setColor(QPalette::HighlightedText, Qt::white);
    q.setColor(QPalette::ToolTipBase, p.messageBar);
    q.setColor(QPalette::ToolTipText, Qt::white);
    q.setColor(QPalette::Link, p.accent);
    q.setColor(QPalette::Mid, p.line);
    q.setColor(QPalette::Dark, p.line);
    q.setColor(QPalette::Light, p.surface);
    // Setting a role without a group sets it for every group, the disabled one included. These
    // three lines must therefore stay below the general ones, or the quiet disabled colours would
    // be overwritten.
    q.setColor(QPalette::Disabled, QPalette::Text, p.hint);
    q.setColor(QPalette::Disabled, QPalette::WindowText, p.hint);
    q.setColor(QPalette::Disabled, QPalette::ButtonText, p.hint);
    return q;
}

} // namespace

// The values are matched to the fields of Palette by position alone. All fields are QColor, so
// adding or moving a field without changing both palettes shifts the colours with no compile
// error.
const Palette &Palette::light()
{
    static const Palette p{
        QColor(0xFF0B2E4A), QColor(0xFF0B2E4A), QColor(0xFF0B2E4A), QColor(0xFF2FA9C6),
        QColor(0xFFF4F7FA), QColor(0xFFFFFFFF), QColor(0xFFDDE7EF), QColor(0xFF2D5871),
        // hint and success a shade darker than first drawn: 4.5:1 on white and on the background.
        QColor(0xFF51677A), QColor(0xFF5F7789), QColor(0xFFB3352B), QColor(0xFFEAF1F6),
        QColor(0xFF0B2E4A), QColor(0xFF198055), QColor(0xFFFFFFFF),
    };
    return p;
}

// There is one instance for the whole run, and its address matters: buildStyleSheet() recognises
// the dark palette by it. The order of values follows the fields of Palette, as in light().
const Palette &Palette::dark()
{
    static const Palette p{
        QColor(0xFFE3EDF5), QColor(0xFFD6E6F2), QColor(0xFF1B7D97), QColor(0xFF2FA9C6),
        QColor(0xFF0D1924), QColor(0xFF14222F), QColor(0xFF23394B), QColor(0xFF9BC0D9),
        QColor(0xFF9AAFC0), QColor(0xFF7A91A4), QColor(0xFFE4756B), QColor(0xFF1D3244),
        // White on the light red and green of this palette reads at under 3:1.
        QColor(0xFF25404F), QColor(0xFF3FBF8B), QColor(0xFF0D1924),
    };
    return p;
}

// The reference points at one of two lasting objects. Held across a theme change, it still shows
// the old palette, so ask again each time.
const Palette &palette()
{
    return paletteDark ? Palette::dark() : Palette::light();
}

QColor pick(QColor light, QColor dark)
{
    return paletteDark ? dark : light;
}

QColor softInk()
{
    return QColor(0xFF6E97B6);
}

// Takes the lighter colour as the numerator, so the order of the arguments does not matter. Black
// and white have luminances 0 and 1, giving 1.05 / 0.05 = 21; two equal colours give 1. Alpha is
// not read, which is why the colours must be opaque.
double contrastRatio(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        // Undoes the sRGB gamma, because luminance has to be summed from linear light. Very dark
        // values use the straight part of the curve, the rest the power part.
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double clampTextScale(double factor)
{
    // Written as a negated comparison so that NaN is caught too, along with zero and negatives;
    // std::clamp would let NaN through. Usable factors are only limited: 0.5 becomes 0.85 and 2
    // becomes 1.3.
    if (!(factor > 0))
        return 1.0;
    return std::clamp(factor, 0.85, 1.3);
}

// 96 DPI counts as unscaled, so 120 DPI gives 1.25 and 144 DPI gives 1.5. The result is not
// clamped here; setTextScale() does that.
double platformTextScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    // The desktop's text scaling reaches programs as the logical DPI.
    const double dpi = screen->logicalDotsPerInchY();
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

double textScale()
{
    return gTextScale;
}

// Changes only the number. Fonts and sheets made earlier keep their sizes until they are built
// again.
void setTextScale(double factor)
{
    gTextScale = clampTextScale(factor);
}

namespace {

QFont manrope(double size, int weight, double letterSpacing)
{
    QFont font;
    // Emoji come through the font system's fallback, only when a text holds one: naming
    // the emoji font here would load it for every text of the first frame.
    font.setFamily(QStringLiteral("Manrope"));
    // Qt refuses a pixel size of zero or less, hence the lower bound of 1. Half sizes round up:
    // 15.5 at scale 1.0 becomes 16.
    font.setPixelSize(qMax(1, qRound(size * gTextScale)));
    font.setWeight(QFont::Weight(weight));
    // The spacing is in pixels and is not multiplied by the text scale, so -0.3 stays -0.3 at any
    // size.
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

} // namespace

QFont themeFont(const TypeStyle &style)
{
    return manrope(style.size, style.weight, style.letterSpacing);
}

// The given size is multiplied by the text scale as well. Pass it unscaled, or the scale is
// applied twice.
QFont themeFont(const TypeStyle &style, double size)
{
    return manrope(size, style.weight, style.letterSpacing);
}

Theme zorvelTheme(bool dark)
{
    const Palette &p = dark ? Palette::dark() : Palette::light();
    const bool previous = paletteDark;
    paletteDark = dark; // the sheet's derived colours are picked by the flag
    // Passes p, a reference to the lasting palette, and not the copy kept in the theme, because
    // the sheet builder compares addresses. The flag is put back afterwards, so building a theme
    // does not switch the one in force.
    Theme theme{dark, p, buildQPalette(p), buildStyleSheet(p)};
    paletteDark = previous;
    return theme;
}

Theme zorvelLightTheme()
{
    return zorvelTheme(false);
}

namespace {

// Registers an embedded font without copying it out of the program's image.
void addEmbeddedFont(const QString &path)
{
    const QResource resource(path);
    // fromRawData() borrows the bytes, which works because an embedded resource stays in memory
    // while the program runs. For a compressed resource, data() would be the packed bytes and not
    // a font, so that case goes by path and Qt unpacks it. A path that is not found also ends up
    // there.
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size()));
    else
        QFontDatabase::addApplicationFont(path);
}

} // namespace

// Registers one file for each weight the type scale uses, from 400 to 800. Later calls return at
// once. Like all font registration in Qt, it needs the application object to exist first.
void loadThemeFonts()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    initFontResources();
    for (const char *file : {":/fonts/Manrope-Regular.ttf", ":/fonts/Manrope-Medium.ttf", ":/fonts/Manrope-SemiBold.ttf",
                             ":/fonts/Manrope-Bold.ttf", ":/fonts/Manrope-ExtraBold.ttf"}) {
        addEmbeddedFont(QString::fromLatin1(file));
    }
}

// Keeps its own flag, apart from the one in loadThemeFonts(), so the two can run in either order.
void ensureEmojiFont()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    // Repeated here because this function may run before loadThemeFonts(); initialising the same
    // resources twice does no harm.
    initFontResources();
    addEmbeddedFont(QStringLiteral(":/fonts/NotoColorEmoji.ttf"));
}

void ThemeModeNotifier::setValue(ThemeMode mode)
{
    // An unchanged mode sends no signal, which spares listeners a needless rebuild.
    if (mode == value_)
        return;
    // Stored before the signal goes out, so a listener that calls value() already sees the new
    // mode.
    value_ = mode;
    emit changed(mode);
}

// Created on first use and never deleted, so it can still be reached while other static objects
// are being destroyed at exit.
ThemeModeNotifier &themeModeNotifier()
{
    static ThemeModeNotifier *notifier = new ThemeModeNotifier;
    return *notifier;
}

void loadThemeMode()
{
    // A default QSettings finds its store by the application's organisation and name, so those
    // must be set before this call. A missing key falls through to System, which is also the
    // notifier's starting value, so on a first run no signal is sent.
    const QString stored = QSettings().value(QLatin1String(kThemeModeKey)).toString();
    if (stored == QLatin1String("light"))
        themeModeNotifier().setValue(ThemeMode::Light);
    else if (stored == QLatin1String("dark"))
        themeModeNotifier().setValue(ThemeMode::Dark);
    else
        themeModeNotifier().setValue(ThemeMode::System);
}

void setThemeMode(ThemeMode mode)
{
    // Directly connected listeners finish their work before the setting is written. The write
    // happens even when the mode was already in force.
    themeModeNotifier().setValue(mode);
    const char *text = mode == ThemeMode::Light ? "light" : mode == ThemeMode::Dark ? "dark" : "system";
    QSettings settings;
    settings.setValue(QLatin1String(kThemeModeKey), QString::fromLatin1(text));
}

// Steps round a ring, so a single button can reach all modes: System, Light, Dark, then System
// again.
ThemeMode nextThemeMode(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::System:
        return ThemeMode::Light;
    case ThemeMode::Light:
        return ThemeMode::Dark;
    case ThemeMode::Dark:
        return ThemeMode::System;
    }
    // Reached only by a value outside the enumerators. With no default case, the compiler can warn
    // when a new mode is not handled above.
    return ThemeMode::System;
}

// Asks in order: the pinned value, the cached answer, then the platform. The first unpinned call
// must come before the program installs its own palette, or it would judge the program's colours.
// A pinned call returns without filling the cache.
bool platformPrefersDark()
{
    if (gBrightnessOverride)
        return *gBrightnessOverride;
    if (!gPlatformDark) {
        // Qt 6.4 has no colour-scheme query: judge the platform theme's own window colour,
        // read before the program installs its palette.
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        // Lightness runs from 0 to 255 and is the mean of the strongest and weakest channel. A
        // window of #0D1924 gives (36 + 13) / 2, about 24, so dark; #F4F7FA gives 247, so light.
        gPlatformDark = window.lightness() < 128;
    }
    return *gPlatformDark;
}

// Changes only later answers of platformPrefersDark(); it sends no signal, so nothing is rebuilt
// by this call alone.
void overridePlatformBrightness(std::optional<bool> dark)
{
    gBrightnessOverride = dark;
}

// The same strings are keys in statusLabel() and are compared in statusColor(). A new status has
// to be added there too, or it shows its raw key in the neutral colour.
const QStringList &orderStatuses()
{
    static const QStringList statuses{
        QStringLiteral("yangi"), QStringLiteral("korilmoqda"), QStringLiteral("tasdiqlandi"),
        QStringLiteral("rad"), QStringLiteral("bekor"), QStringLiteral("loyihalashda"),
        QStringLiteral("pechat_kutilmoqda"), QStringLiteral("pechatda"), QStringLiteral("chiqarishda"),
        QStringLiteral("tayyor"),
    };
    return statuses;
}

QString statusLabel(const QString &status)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("yangi"), QStringLiteral("Yangi")},
        {QStringLiteral("korilmoqda"), QStringLiteral("Ko'rilmoqda")},
        {QStringLiteral("tasdiqlandi"), QStringLiteral("Tasdiqlandi")},
        {QStringLiteral("rad"), QStringLiteral("Rad etilgan")},
        {QStringLiteral("bekor"), QStringLiteral("Bekor")},
        {QStringLiteral("loyihalashda"), QStringLiteral("Loyihalashda")},
        {QStringLiteral("pechat_kutilmoqda"), QStringLiteral("Pechat navbatida")},
        {QStringLiteral("pechatda"), QStringLiteral("Pechatda")},
        {QStringLiteral("chiqarishda"), QStringLiteral("Jo'natish jarayonida")},
        {QStringLiteral("tayyor"), QStringLiteral("Tayyor")},
    };
    // An unknown status is shown as its own key instead of an empty label.
    return labels.value(status, status);
}

// The colour is chosen for the theme in force at the call, so ask again after a theme change.
// These values are written out here and do not follow the palettes: the light green, for one,
// differs from the light palette's success.
QColor statusColor(const QString &status)
{
    if (status == QLatin1String("tayyor"))
        return pick(QColor(0xFF1B8A5A), QColor(0xFF3FBF8B));
    if (status == QLatin1String("rad") || status == QLatin1String("bekor"))
        return pick(QColor(0xFFB3352B), QColor(0xFFE4756B));
    if (status == QLatin1String("loyihalashda") || status == QLatin1String("pechatda"))
        return pick(QColor(0xFF177E96), QColor(0xFF4FC3DD));
    if (status == QLatin1String("pechat_kutilmoqda") || status == QLatin1String("chiqarishda"))
        return pick(QColor(0xFFB07D2B), QColor(0xFFD9A44A));
    // Covers "yangi", "korilmoqda" and "tasdiqlandi", and any status not known here.
    return pick(QColor(0xFF2D5871), QColor(0xFF9BC0D9));
}

// Green, Red, Amber and Navy repeat the light halves of the pairs in statusColor(). Change them
// together to keep tiles and statuses alike.
QColor fixedTone(Tone tone)
{
    switch (tone) {
    case Tone::Green: return QColor(0xFF1B8A5A);
    case Tone::Red: return QColor(0xFFB3352B);
    case Tone::Amber: return QColor(0xFFB07D2B);
    case Tone::Navy: return QColor(0xFF2D5871);
    case Tone::Purple: return QColor(0xFF7A4FA3);
    }
    // An invalid colour, for a value outside the enumerators.
    return {};
}

// Also fills the %onMessageBar token, so a change here recolours tooltips and message bar labels
// in the sheet.
QColor onFilled()
{
    return QColor(0xFFFFFFFF);
}

QColor greetingShadeFrom()
{
    return brandNavy();
}

QColor greetingShadeTo()
{
    return QColor(0xFF1F5F86);
}

// The greeting shade starts from this colour as well, so a change moves both.
QColor brandNavy()
{
    return QColor(0xFF0B2E4A);
}

QColor brandSteel()
{
    return QColor(0xFF2D5871);
}

QColor brandLogoShadeTo()
{
    return QColor(0xFF1B5A7A);
}

QColor brandTeal()
{
    return QColor(0xFF2FA9C6);
}

// This pair and the one in tileShadeTo() equal the palettes' background and selection colours, but
// are separate literals that a palette change does not reach.
QColor tileShadeFrom()
{
    return pick(QColor(0xFFF4F7FA), QColor(0xFF0D1924));
}

QColor tileShadeTo()
{
    return pick(QColor(0xFFEAF1F6), QColor(0xFF1D3244));
}

QColor pictureBackdrop()
{
    return pick(QColor(0xFFF2F6F9), QColor(0xFF1A2C3C));
}

// Qt makes the colour invalid when alpha lies outside 0 to 255; nothing is clamped here.
QColor whiteTint(int alpha)
{
    return QColor(255, 255, 255, alpha);
}

QColor blackTint(int alpha)
{
    return QColor(0, 0, 0, alpha);
}

QColor signInCard()
{
    return QColor(0xFFFFFFFF);
}

// Takes the red from the light palette directly, not through palette(), because the sign-in page
// stays light in dark mode too. Alpha 26 of 255 is about 10%.
QColor signInErrorFill()
{
    QColor tint = Palette::light().danger;
    tint.setAlpha(26);
    return tint;
}

// The same red as the fill at alpha 90, about 35%, so the edge stands out against it.
QColor signInErrorEdge()
{
    QColor tint = Palette::light().danger;
    tint.setAlpha(90);
    return tint;
}

QColor signInRingWhite()
{
    return whiteTint(10);
}

QColor signInRingTeal()
{
    QColor teal = brandTeal();
    teal.setAlpha(22);
    return teal;
}

// Alpha 7 is under 3%, so one layer is barely visible; the shadow deepens where layers overlap.
QColor signInShadow()
{
    return blackTint(7);
}
