#pragma once

// The look of the program: the light and dark palettes, the theme built from them
// (a generated style sheet plus a QPalette), the theme mode with its stored setting,
// text scaling and the order status colours.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

class QWidget;

struct Palette {
    QColor ink;        // body and display text
    QColor titleInk;   // top bar text, dialog titles, outlined button text, selected navigation
    QColor primary;    // filled buttons, selected segment
    QColor accent;     // focused field outline, indicators, progress
    QColor background; // page background, chips
    QColor surface;    // cards, top bar, dialogs, fields, navigation bars
    QColor line;       // borders, dividers, outlines
    QColor iconInk;    // icons, text buttons, list icons, chip text
    QColor muted;      // field labels, subtitles, unselected navigation
    QColor hint;       // hints in fields
    QColor danger;     // errors
    QColor selection;  // behind the selected navigation item
    QColor messageBar; // transient message bars
    QColor success;    // money in, finished things
    QColor onStrong;   // text on filled danger and success buttons

    static const Palette &light();
    static const Palette &dark();
};

// True while the dark palette is in force. The root sets it each time it builds.
extern bool paletteDark;

// The palette picked by paletteDark at this moment.
const Palette &palette();

// Picks one of a light/dark colour pair by paletteDark.
QColor pick(QColor light, QColor dark);

// The soft blue of secondary texts and small icons, the same in both palettes.
QColor softInk();

// The contrast ratio of two opaque colours by their relative luminance (1 to 21);
// body text needs at least 4.5.
double contrastRatio(const QColor &a, const QColor &b);

// Text-scaling factor of the platform, clamped to what the layouts are made for.
double clampTextScale(double factor);
double platformTextScale(); // 1.0 when the platform gives none
double textScale();         // the clamped factor in force
void setTextScale(double factor);

// The type scale: every text style a page uses, by what it is for.
struct TypeStyle {
    double size;
    int weight;
    double letterSpacing = 0;
};
namespace TypeScale {
inline constexpr TypeStyle hero{26, 800, -0.3};           // the sign-in card's title
inline constexpr TypeStyle display{22, 800, -0.3};        // page headings
inline constexpr TypeStyle clockFace{22, 700};            // the time picker's clock
inline constexpr TypeStyle brandName{20, 800, -0.3};      // the product's name beside its logo
inline constexpr TypeStyle welcome{20, 800};              // the first-run welcome line
inline constexpr TypeStyle figure{20, 800, -0.3};         // money and count figures
inline constexpr TypeStyle title{19, 800, -0.2};          // a card's main line (an order's number)
inline constexpr TypeStyle barTitle{18, 800, -0.2};       // a pushed page's top bar
inline constexpr TypeStyle brandCompact{17, 800, -0.2};   // the product's name on the narrow top bar
inline constexpr TypeStyle nameLarge{17, 800};            // the signed-in user's name on the menu page
inline constexpr TypeStyle prominent{16, 800};            // a card's lead figure or name
inline constexpr TypeStyle dropHint{16, 600};             // the text over a drop target
inline constexpr TypeStyle heading{15.5, 800};            // card headings
inline constexpr TypeStyle cardTitle{15, 800};            // titles of cards and sections
inline constexpr TypeStyle menuTitle{15, 700};            // menu and onboarding rows
inline constexpr TypeStyle lead{15, 600};                 // quotes and short lead texts
inline constexpr TypeStyle rowTitle{14.5, 700};           // a list card's title
inline constexpr TypeStyle bodyHeavy{14, 800};            // names and amounts in rows
inline constexpr TypeStyle bodyStrong{14, 700};           // emphasised body text, row titles
inline constexpr TypeStyle bodySemi{14, 600};             // messages under forms, values in detail rows
inline constexpr TypeStyle bodyMedium{14, 500};           // message bars, read notifications
inline constexpr TypeStyle body{14, 400};                 // body text
inline constexpr TypeStyle labelStrong{13.5, 700};        // segments, banner and session lines
inline constexpr TypeStyle label{13.5, 600};              // field and row labels, navigation items
inline constexpr TypeStyle labelHeavy{13.5, 800};         // the selected navigation item, key table cells
inline constexpr TypeStyle smallHeavy{13, 800};           // small headings and amounts
inline constexpr TypeStyle count{13, 700};                // counts beside a search field
inline constexpr TypeStyle smallSemi{13, 600};            // a role under a name
inline constexpr TypeStyle smallMedium{13, 500};          // dates on strong panels
inline constexpr TypeStyle secondary{13, 400};            // a header's second line
inline constexpr TypeStyle sectionLabel{12.5, 800, 0.8};  // section headers (upper case)
inline constexpr TypeStyle smallStrong{12.5, 600};        // subtitles that need weight
inline constexpr TypeStyle fieldLabel{12.5, 500};         // labels above fields, hints, file states
inline constexpr TypeStyle small{12.5, 400};              // subtitles, secondary lines
inline constexpr TypeStyle groupLabel{12, 800, 0.8};      // hub section headings (upper case)
inline constexpr TypeStyle tabSelected{12, 800};          // the selected bottom-bar item
inline constexpr TypeStyle captionStrong{12, 700};        // pills and small figures
inline constexpr TypeStyle caption{12, 600};              // badges, small captions, bottom-bar items
inline constexpr TypeStyle footnote{12, 400};             // footers, session details
inline constexpr TypeStyle overline{11.5, 800, 0.6};      // table headers and overlines (upper case)
inline constexpr TypeStyle tiny{11.5, 600};               // the smallest readable labels
inline constexpr TypeStyle navGroup{11, 800, 1};          // sidebar group headings (upper case)
inline constexpr TypeStyle badge{11, 800};                // counts on badges
inline constexpr TypeStyle micro{11, 400};                // progress figures
inline constexpr TypeStyle badgeText{12, 700, 0.1};  // pill badges
inline constexpr TypeStyle badgeLarge{13, 700, 0.1}; // the pill badge of a page's header
inline constexpr TypeStyle emojiLarge{30, 400};           // a greeting's emoji
inline constexpr TypeStyle emojiMedium{24, 400};          // an emoji beside a quote
inline constexpr TypeStyle emojiSmall{18, 400};           // an emoji in a banner
} // namespace TypeScale
// Spacing: the gaps between and around things, in logical pixels, from the tightest.
namespace Space {
inline constexpr int hairline = 2; // a label over its value
inline constexpr int tight = 4;    // an icon beside its text
inline constexpr int small = 8;    // items of one group
inline constexpr int medium = 12;  // fields of a form, cards of a list
inline constexpr int large = 16;   // a card's inner margin
inline constexpr int section = 24; // between a page's sections, a page's outer margin
} // namespace Space

// Corner radii, by what is rounded.
namespace Radius {
inline constexpr int bar = 3;      // progress bars, scroll handles
inline constexpr int small = 6;    // tooltips, menu entries
inline constexpr int control = 10; // text buttons, tool buttons, menus
inline constexpr int field = 12;   // fields, filled buttons, message bars
inline constexpr int card = 16;    // cards, chips, floating buttons
} // namespace Radius

// A font of the theme: the style's size in logical pixels before text scaling, its
// CSS-like weight.
QFont themeFont(const TypeStyle &style);
// The style at another size, for texts fitted to their space or drawn to scale.
QFont themeFont(const TypeStyle &style, double size);

struct Theme {
    bool dark = false;
    Palette palette;
    QPalette qpalette;
    QString styleSheet;
};

Theme zorvelTheme(bool dark);
// The light theme whatever the mode; paletteDark is left as it was.
Theme zorvelLightTheme();

// Registers Manrope from the program's resources (icons draw from theirs directly).
void loadThemeFonts();
// Registers Noto Color Emoji. It is large, so start-up leaves it for after the first
// frame; whatever draws emoji before that calls this first.
void ensureEmojiFont();

enum class ThemeMode { System, Light, Dark };

// The process-wide observable theme mode; whoever listens is rebuilt when it changes.
class ThemeModeNotifier : public QObject {
    Q_OBJECT
public:
    ThemeMode value() const { return value_; }
    void setValue(ThemeMode mode);

signals:
    void changed(ThemeMode mode);

private:
    ThemeMode value_ = ThemeMode::System;
};

ThemeModeNotifier &themeModeNotifier();

// Reads "theme_mode": "light", "dark", anything else is system.
void loadThemeMode();
// Switches at once, then stores "light", "dark" or "system".
void setThemeMode(ThemeMode mode);
ThemeMode nextThemeMode(ThemeMode mode);

// Whether the platform asks for dark colours; read when the root builds.
bool platformPrefersDark();
// Tests pin the platform's brightness; nullopt returns to asking the platform.
void overridePlatformBrightness(std::optional<bool> dark);

// Colours of the order statuses: finished, rejected, in work, waiting, neutral.
QColor statusColor(const QString &status);
QString statusLabel(const QString &status);
// The order statuses in their fixed order.
const QStringList &orderStatuses();

// Colours that keep one value in both themes, named by what they mean: the figure
// tiles of the home page, the money cards and the notification kinds use them. They
// are the light theme's colours of "tayyor", "rad", the waiting statuses and the
// neutral ones (navy), and the shop's purple.
enum class Tone { Green, Red, Amber, Navy, Purple };
QColor fixedTone(Tone tone);

// Text and marks on a panel filled with a strong colour (the greeting card, the money
// cards): white in both themes.
QColor onFilled();
// The greeting card's dark blue diagonal shade, from the top left to the bottom right.
QColor greetingShadeFrom();
QColor greetingShadeTo();

// The brand's marks, the same in both themes: the deep navy of the sign-in backdrop
// and the logo, the steel blue they shade into, and the teal of the logo's cross.
QColor brandNavy();
QColor brandSteel();
QColor brandLogoShadeTo();
QColor brandTeal();
// The soft two-tone fill behind a small icon tile, from the top left to the bottom right.
QColor tileShadeFrom();
QColor tileShadeTo();
// Behind a picture that is still on its way.
QColor pictureBackdrop();
// Translucent white and black, the same in both themes: glows, shadows and the
// barrier behind a dialog. `alpha` from 0 to 255.
QColor whiteTint(int alpha);
QColor blackTint(int alpha);

// The sign-in page, always light: its white card, the error box's danger-tinted fill
// and edge, the two soft rings of its backdrop, and the card's shadow (one layer).
QColor signInCard();
QColor signInErrorFill();
QColor signInErrorEdge();
QColor signInRingWhite();
QColor signInRingTeal();
QColor signInShadow();
