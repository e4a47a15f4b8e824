/*
 * Clicking the button only writes the next mode to the shared theme mode notifier; the icon and
 * texts follow from the notifier's changed signal, so they also stay right when the mode is
 * changed from elsewhere.
 */
#include "widgets/theme_toggle_button.h"

#include "icons.h"
#include "theme.h"

ThemeToggleButton::ThemeToggleButton(QWidget *parent) : QToolButton(parent)
{
    setIconSize(QSize(21, 21));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [] { setThemeMode(nextThemeMode(themeModeNotifier().value())); });
    connect(&themeModeNotifier(), &ThemeModeNotifier::changed, this, &ThemeToggleButton::refresh);
    // The signal reports later changes only, so the mode in force now has to be shown here.
    refresh();
}

void ThemeToggleButton::refresh()
{
    const QColor colour(0xFF6E97B6);
    switch (themeModeNotifier().value()) {
    case ThemeMode::System:
        setIcon(makeIcon(Icon::BrightnessAuto, colour, 21));
        setToolTip(QStringLiteral("Mavzu: Tizim (bosing: Yorug')"));
        break;
    case ThemeMode::Light:
        setIcon(makeIcon(Icon::LightMode, colour, 21));
        setToolTip(QStringLiteral("Mavzu: Yorug' (bosing: Tun)"));
        break;
    case ThemeMode::Dark:
        setIcon(makeIcon(Icon::DarkMode, colour, 21));
        setToolTip(QStringLiteral("Mavzu: Tun (bosing: Tizim)"));
        break;
    }
    setAccessibleName(toolTip());
}
