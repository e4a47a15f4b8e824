/*
 * Exercises the theme layer: the stored mode and its toggle button, the light and dark palettes,
 * text scaling, status colours, contrast, and the keyboard focus ring. Much of this lives in
 * process-wide state (the mode notifier, paletteDark, the text scale, the platform brightness
 * override), so tests set what they depend on and several put it back at the end. Where a mode has
 * to reach the application palette, a test sets the mode first, then calls
 * ZorvelApp::applyTheme(), and only then reads the result. Table-driven tests get their rows from
 * the function of the same name ending in _data.
 */
#include "test_env.h"
#include "theme.h"
#include "widgets/focus_ring.h"
#include "widgets/theme_toggle_button.h"
#include "widgets/toggle_switch.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QSettings>

class TestTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls initTestCase() once and init() before each test function and each data row, so
    // a row never sees a setting that the row before it stored.
    void initTestCase() { testenv::init(); }
    void init() { testenv::reset(); }

    void storedModeIsRead_data();
    void storedModeIsRead();
    void toggleCyclesAndStores();
    void systemModeFollowsThePlatform_data();
    void systemModeFollowsThePlatform();
    void lightThemeLeavesTheFlag();
    void styleSheetCarriesThePalette();
    void textScaleIsClamped_data();
    void textScaleIsClamped();
    void statusColours_data();
    void statusColours();
    void textIsReadableOnItsBackground_data();
    void textIsReadableOnItsBackground();
    void contrastRatioOfKnownPairs();
    void keyboardFocusShowsARing_data();
    void keyboardFocusShowsARing();
};

void TestTheme::storedModeIsRead_data()
{
    // The column is a QVariant so that an invalid one can stand for a key that was never written.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("mode");
    QTest::newRow("light") << QVariant("light") << int(ThemeMode::Light);
    QTest::newRow("dark") << QVariant("dark") << int(ThemeMode::Dark);
    QTest::newRow("system") << QVariant("system") << int(ThemeMode::System);
    // Matching is case-sensitive: "Dark" is not "dark" and falls back to System, just like a
    // missing key.
    QTest::newRow("unknown text") << QVariant("Dark") << int(ThemeMode::System);
    QTest::newRow("nothing stored") << QVariant() << int(ThemeMode::System);
}

void TestTheme::storedModeIsRead()
{
    QFETCH(QVariant, stored);
    QFETCH(int, mode);
    // Start from a mode other than the expected one: Light when Dark is expected, Dark otherwise.
    // A loadThemeMode() that changed nothing would then fail in every row.
    themeModeNotifier().setValue(ThemeMode::Dark == ThemeMode(mode) ? ThemeMode::Light : ThemeMode::Dark);
    if (stored.isValid())
        QSettings().setValue("theme_mode", stored);
    loadThemeMode();
    QCOMPARE(int(themeModeNotifier().value()), mode);
}

void TestTheme::toggleCyclesAndStores()
{
    // Set before the button is built, because the first check reads the tooltip that the button
    // has right after construction.
    themeModeNotifier().setValue(ThemeMode::System);
    ThemeToggleButton button;
    QCOMPARE(button.toolTip(), QStringLiteral("Mavzu: Tizim (bosing: Yorug')"));
    // One full turn from System: Light, Dark, System again. Each tooltip names the mode now in
    // force and, in brackets, the one that the next click brings.
    const struct {
        ThemeMode mode;
        const char *stored;
        const char *tip;
    } steps[] = {
        {ThemeMode::Light, "light", "Mavzu: Yorug' (bosing: Tun)"},
        {ThemeMode::Dark, "dark", "Mavzu: Tun (bosing: Tizim)"},
        {ThemeMode::System, "system", "Mavzu: Tizim (bosing: Yorug')"},
    };
    for (const auto &step : steps) {
        button.click();
        QCOMPARE(themeModeNotifier().value(), step.mode);
        QCOMPARE(QSettings().value("theme_mode").toString(), QString::fromLatin1(step.stored));
        QCOMPARE(button.toolTip(), QString::fromUtf8(step.tip));
    }
}

void TestTheme::systemModeFollowsThePlatform_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("platformDark");
    QTest::addColumn<bool>("dark");
    // The platform decides only in System mode; the last two rows set it against an explicit mode,
    // which must win.
    QTest::newRow("system, dark platform") << int(ThemeMode::System) << true << true;
    QTest::newRow("system, light platform") << int(ThemeMode::System) << false << false;
    QTest::newRow("light, dark platform") << int(ThemeMode::Light) << true << false;
    QTest::newRow("dark, light platform") << int(ThemeMode::Dark) << false << true;
}

void TestTheme::systemModeFollowsThePlatform()
{
    QFETCH(int, mode);
    QFETCH(bool, platformDark);
    QFETCH(bool, dark);
    // The brightness override and the mode both have to be in place before applyTheme(), as its
    // outcome depends on the two together.
    overridePlatformBrightness(platformDark);
    themeModeNotifier().setValue(ThemeMode(mode));
    ZorvelApp::applyTheme();
    QCOMPARE(paletteDark, dark);
    QCOMPARE(QApplication::palette().color(QPalette::Window), dark ? QColor(0xFF0D1924) : QColor(0xFFF4F7FA));
    // The override outlasts this test, so it goes back to a light platform for those that follow.
    overridePlatformBrightness(false);
}

void TestTheme::lightThemeLeavesTheFlag()
{
    // The flag is deliberately opposite to the theme being built. If zorvelLightTheme() wrote its
    // own darkness into paletteDark, the check after it would find false.
    paletteDark = true;
    const Theme light = zorvelLightTheme();
    QVERIFY(!light.dark);
    QCOMPARE(light.palette.surface, QColor(Qt::white));
    QVERIFY(paletteDark);
    paletteDark = false;
}

void TestTheme::styleSheetCarriesThePalette()
{
    const Theme dark = zorvelTheme(true);
    const Theme light = zorvelTheme(false);
    // The search is case-sensitive, so the sheet must write its colours in lower-case hex, as
    // QColor::name() does.
    QVERIFY(dark.styleSheet.contains("#0d1924"));  // dark background
    QVERIFY(dark.styleSheet.contains("#1b7d97"));  // dark primary
    QVERIFY(light.styleSheet.contains("#f4f7fa")); // light background
    QVERIFY(light.styleSheet.contains("#0b2e4a")); // light primary
    QVERIFY(!light.styleSheet.contains("#0d1924"));
    // This forbids the percent sign altogether, so a style rule with a real percentage in it would
    // fail here too.
    QVERIFY(!dark.styleSheet.contains('%')); // every placeholder was filled
}

void TestTheme::textScaleIsClamped_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("used");
    // The limits are 0.85 and 1.3: a factor of 2.0 comes down to 1.3, 0.5 goes up to 0.85, and 1.1
    // lies between them and is kept.
    QTest::newRow("2.0") << 2.0 << 1.3;
    QTest::newRow("0.5") << 0.5 << 0.85;
    QTest::newRow("1.1") << 1.1 << 1.1;
    // Zero is not raised to 0.85 but counts as no factor, giving 1.0. NaN does the same; it
    // compares false with both limits, so plain comparisons would let it through.
    QTest::newRow("none") << 0.0 << 1.0;
    QTest::newRow("not a number") << qQNaN() << 1.0;
}

void TestTheme::textScaleIsClamped()
{
    QFETCH(double, factor);
    QFETCH(double, used);
    QCOMPARE(clampTextScale(factor), used);
    setTextScale(factor);
    // Pixel sizes are whole numbers, so the scaled size is rounded: a size of 15 at 1.3 is 19.5
    // and would become 20.
    QCOMPARE(themeFont(TypeScale::figure).pixelSize(), qRound(TypeScale::figure.size * used));
    setTextScale(1.0);
}

void TestTheme::statusColours_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("dark");
    QTest::addColumn<QString>("label");
    // Several statuses share a colour pair: "rad" with "bekor", "loyihalashda" with "pechatda",
    // "pechat_kutilmoqda" with "chiqarishda". Their labels still differ.
    QTest::newRow("tayyor") << "tayyor" << QColor(0xFF1B8A5A) << QColor(0xFF3FBF8B) << "Tayyor";
    QTest::newRow("rad") << "rad" << QColor(0xFFB3352B) << QColor(0xFFE4756B) << "Rad etilgan";
    QTest::newRow("bekor") << "bekor" << QColor(0xFFB3352B) << QColor(0xFFE4756B) << "Bekor";
    QTest::newRow("loyihalashda") << "loyihalashda" << QColor(0xFF177E96) << QColor(0xFF4FC3DD) << "Loyihalashda";
    QTest::newRow("pechatda") << "pechatda" << QColor(0xFF177E96) << QColor(0xFF4FC3DD) << "Pechatda";
    QTest::newRow("pechat_kutilmoqda") << "pechat_kutilmoqda" << QColor(0xFFB07D2B) << QColor(0xFFD9A44A) << "Pechat navbatida";
    QTest::newRow("chiqarishda") << "chiqarishda" << QColor(0xFFB07D2B) << QColor(0xFFD9A44A) << "Jo'natish jarayonida";
    QTest::newRow("yangi") << "yangi" << QColor(0xFF2D5871) << QColor(0xFF9BC0D9) << "Yangi";
    // "Tayyor" is not the known key "tayyor", so it gets the same colours as an unknown status,
    // and its label is simply the text passed in.
    QTest::newRow("case differs") << "Tayyor" << QColor(0xFF2D5871) << QColor(0xFF9BC0D9) << "Tayyor";
    QTest::newRow("unknown") << "arxiv" << QColor(0xFF2D5871) << QColor(0xFF9BC0D9) << "arxiv";
}

void TestTheme::statusColours()
{
    QFETCH(QString, status);
    QFETCH(QColor, light);
    QFETCH(QColor, dark);
    QFETCH(QString, label);
    // statusColor() takes no theme argument; it follows paletteDark, so the flag is switched
    // between the two calls.
    paletteDark = false;
    QCOMPARE(statusColor(status), light);
    paletteDark = true;
    QCOMPARE(statusColor(status), dark);
    paletteDark = false;
    QCOMPARE(statusLabel(status), label);
}


// Every text colour of the two palettes on each background that it is drawn on, as
// the style sheet and the pages pair them: at least 4.5:1.
void TestTheme::textIsReadableOnItsBackground_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("background");
    const QList<std::pair<QString, QStringList>> pairs{
        {"ink", {"background", "surface", "selection"}},
        {"titleInk", {"background", "surface", "selection"}},
        {"iconInk", {"background", "surface", "selection"}},
        {"muted", {"background", "surface"}},
        {"hint", {"surface"}}, // hints in fields, which are filled with the surface
        {"danger", {"background", "surface"}},
        {"success", {"background", "surface"}},
        {"white", {"primary", "messageBar"}},
        {"onStrong", {"danger", "success"}},
    };
    // The table holds 20 pairs, checked in both palettes, which makes 40 rows with names such as
    // "dark ink on surface".
    for (const bool dark : {false, true}) {
        for (const auto &[text, backgrounds] : pairs) {
            for (const QString &background : backgrounds) {
                QTest::addRow("%s %s on %s", dark ? "dark" : "light", qPrintable(text), qPrintable(background))
                    << dark << text << background;
            }
        }
    }
}

namespace {

// Turns the role names of the table into colours. A role added to the table must be added here as
// well, since an unknown name yields a default, invalid QColor and no error.
QColor roleColour(const Palette &p, const QString &name)
{
    const QHash<QString, QColor> colours{
        {"ink", p.ink},         {"titleInk", p.titleInk},     {"primary", p.primary},
        {"background", p.background}, {"surface", p.surface}, {"iconInk", p.iconInk},
        {"muted", p.muted},     {"hint", p.hint},             {"danger", p.danger},
        {"selection", p.selection}, {"messageBar", p.messageBar}, {"success", p.success},
        {"onStrong", p.onStrong}, {"white", QColor(Qt::white)}};
    return colours.value(name);
}

} // namespace

void TestTheme::textIsReadableOnItsBackground()
{
    QFETCH(bool, dark);
    QFETCH(QString, text);
    QFETCH(QString, background);
    const Palette &p = dark ? Palette::dark() : Palette::light();
    const double ratio = contrastRatio(roleColour(p, text), roleColour(p, background));
    // The message rounds to two decimals but the check does not: a ratio of 4.496 fails although
    // it prints as 4.50:1.
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1:1").arg(ratio, 0, 'f', 2)));
}

void TestTheme::contrastRatioOfKnownPairs()
{
    // Black on white is the top of the scale, (1 + 0.05) / (0 + 0.05) = 21. Scaling by 100 and
    // rounding absorbs floating-point noise.
    QCOMPARE(qRound(contrastRatio(Qt::black, Qt::white) * 100), 2100);
    QCOMPARE(contrastRatio(Qt::white, Qt::white), 1.0);
    // The order of the arguments must not matter, so callers need not know which colour is the
    // lighter.
    QCOMPARE(contrastRatio(Qt::white, Qt::black), contrastRatio(Qt::black, Qt::white));
    // The red that the reset page once drew on the dark background: unreadable.
    QVERIFY(contrastRatio(QColor(0xFFB3352B), Palette::dark().background) < 3.0);
    QVERIFY(contrastRatio(Palette::dark().danger, Palette::dark().background) >= 4.5);
}

void TestTheme::keyboardFocusShowsARing_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestTheme::keyboardFocusShowsARing()
{
    QFETCH(bool, dark);
    setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    ZorvelApp::applyTheme();
    FocusRing::install();
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(24, 24, 24, 24);
    auto *field = new QLineEdit(&window);
    auto *save = new QPushButton("Saqlash", &window);
    auto *toggle = new ToggleSwitch(&window);
    column->addWidget(field);
    column->addWidget(save);
    column->addWidget(toggle);
    window.resize(300, 220);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The reason is deliberately not Tab, so that the first keyboard move is the key press below.
    field->setFocus(Qt::OtherFocusReason);
    QVERIFY(QTest::qWaitFor([&] { return field->hasFocus(); }));

    // Tab from the field: the button is ringed, in the accent colour, just outside it.
    QTest::keyClick(field, Qt::Key_Tab);
    QVERIFY(save->hasFocus());
    QCOMPARE(FocusRing::target(), save);
    const QImage look = window.grab().toImage();
    // The middle of the button's top edge, 4 pixels above it, in window coordinates.
    const QPoint ring = save->geometry().topLeft() + QPoint(save->width() / 2, -4);
    // The grabbed image is in device pixels, so the point is scaled: on a screen with ratio 2,
    // (150, 60) is read at (300, 120).
    QCOMPARE(look.pixelColor(ring * look.devicePixelRatio()).name(), ::palette().accent.name());
    QTest::keyClick(save, Qt::Key_Tab);
    QCOMPARE(FocusRing::target(), toggle);
    // A switch of the theme keeps the ring where it is.
    setThemeMode(dark ? ThemeMode::Light : ThemeMode::Dark);
    ZorvelApp::applyTheme();
    QCOMPARE(FocusRing::target(), toggle);
    // A hide that a new style sheet sends to a control which stays on screen: still ringed.
    QEvent hidden(QEvent::Hide);
    // Only the event is delivered; the toggle itself stays visible. The short wait afterwards lets
    // queued work run, so a ring dropped a moment later would be noticed too.
    QApplication::sendEvent(toggle, &hidden);
    QTest::qWait(1);
    QCOMPARE(FocusRing::target(), toggle);

    // A click is no keyboard focus: the ring goes.
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(FocusRing::target(), nullptr);
    // A text field marks its own focus.
    QTest::keyClick(save, Qt::Key_Backtab);
    // Shift+Tab leads back from the button to the field. This is keyboard focus, yet there must be
    // no ring.
    QVERIFY(field->hasFocus());
    QCOMPARE(FocusRing::target(), nullptr);
    setThemeMode(ThemeMode::Light);
    ZorvelApp::applyTheme();
}

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included at the end.
QTEST_MAIN(TestTheme)
#include "test_theme.moc"
