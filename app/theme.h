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

// A font of the theme: size in logical pixels before text scaling, CSS-like weight.
QFont themeFont(double size, int weight = 400, double letterSpacing = 0);

// The type scale: every text style a page uses, by what it is for.
struct TypeStyle {
    double size;
    int weight;
    double letterSpacing = 0;
};
namespace TypeScale {
inline constexpr TypeStyle display{22, 800, -0.3};  // page headings
inline constexpr TypeStyle title{19, 800, -0.2};    // a card's main line (an order's number)
inline constexpr TypeStyle heading{15.5, 800};      // card headings
inline constexpr TypeStyle bodyStrong{14, 700};     // emphasised body text, row titles
inline constexpr TypeStyle body{14, 400};           // body text
inline constexpr TypeStyle label{13.5, 600};        // field and row labels
inline constexpr TypeStyle small{12.5, 400};        // subtitles, secondary lines
inline constexpr TypeStyle caption{12, 600};        // badges, small captions
inline constexpr TypeStyle figure{20, 800, -0.3};   // money and count figures
} // namespace TypeScale
QFont themeFont(const TypeStyle &style);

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
