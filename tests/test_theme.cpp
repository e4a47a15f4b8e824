#include "test_env.h"
#include "theme.h"
#include "widgets/theme_toggle_button.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QSettings>

class TestTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
};

void TestTheme::storedModeIsRead_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("mode");
    QTest::newRow("light") << QVariant("light") << int(ThemeMode::Light);
    QTest::newRow("dark") << QVariant("dark") << int(ThemeMode::Dark);
    QTest::newRow("system") << QVariant("system") << int(ThemeMode::System);
    QTest::newRow("unknown text") << QVariant("Dark") << int(ThemeMode::System);
    QTest::newRow("nothing stored") << QVariant() << int(ThemeMode::System);
}

void TestTheme::storedModeIsRead()
{
    QFETCH(QVariant, stored);
    QFETCH(int, mode);
    themeModeNotifier().setValue(ThemeMode::Dark == ThemeMode(mode) ? ThemeMode::Light : ThemeMode::Dark);
    if (stored.isValid())
        QSettings().setValue("theme_mode", stored);
    loadThemeMode();
    QCOMPARE(int(themeModeNotifier().value()), mode);
}

void TestTheme::toggleCyclesAndStores()
{
    themeModeNotifier().setValue(ThemeMode::System);
    ThemeToggleButton button;
    QCOMPARE(button.toolTip(), QStringLiteral("Mavzu: Tizim (bosing: Yorug')"));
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
    overridePlatformBrightness(platformDark);
    themeModeNotifier().setValue(ThemeMode(mode));
    ZorvelApp::applyTheme();
    QCOMPARE(paletteDark, dark);
    QCOMPARE(QApplication::palette().color(QPalette::Window), dark ? QColor(0xFF0D1924) : QColor(0xFFF4F7FA));
    overridePlatformBrightness(false);
}

void TestTheme::lightThemeLeavesTheFlag()
{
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
    QVERIFY(dark.styleSheet.contains("#0d1924"));  // dark background
    QVERIFY(dark.styleSheet.contains("#1b7d97"));  // dark primary
    QVERIFY(light.styleSheet.contains("#f4f7fa")); // light background
    QVERIFY(light.styleSheet.contains("#0b2e4a")); // light primary
    QVERIFY(!light.styleSheet.contains("#0d1924"));
    QVERIFY(!dark.styleSheet.contains('%')); // every placeholder was filled
}

void TestTheme::textScaleIsClamped_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("used");
    QTest::newRow("2.0") << 2.0 << 1.3;
    QTest::newRow("0.5") << 0.5 << 0.85;
    QTest::newRow("1.1") << 1.1 << 1.1;
    QTest::newRow("none") << 0.0 << 1.0;
    QTest::newRow("not a number") << qQNaN() << 1.0;
}

void TestTheme::textScaleIsClamped()
{
    QFETCH(double, factor);
    QFETCH(double, used);
    QCOMPARE(clampTextScale(factor), used);
    setTextScale(factor);
    QCOMPARE(themeFont(20).pixelSize(), qRound(20 * used));
    setTextScale(1.0);
}

void TestTheme::statusColours_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("dark");
    QTest::addColumn<QString>("label");
    QTest::newRow("tayyor") << "tayyor" << QColor(0xFF1B8A5A) << QColor(0xFF3FBF8B) << "Tayyor";
    QTest::newRow("rad") << "rad" << QColor(0xFFB3352B) << QColor(0xFFE4756B) << "Rad etilgan";
    QTest::newRow("bekor") << "bekor" << QColor(0xFFB3352B) << QColor(0xFFE4756B) << "Bekor";
    QTest::newRow("loyihalashda") << "loyihalashda" << QColor(0xFF177E96) << QColor(0xFF4FC3DD) << "Loyihalashda";
    QTest::newRow("pechatda") << "pechatda" << QColor(0xFF177E96) << QColor(0xFF4FC3DD) << "Pechatda";
    QTest::newRow("pechat_kutilmoqda") << "pechat_kutilmoqda" << QColor(0xFFB07D2B) << QColor(0xFFD9A44A) << "Pechat navbatida";
    QTest::newRow("chiqarishda") << "chiqarishda" << QColor(0xFFB07D2B) << QColor(0xFFD9A44A) << "Jo'natish jarayonida";
    QTest::newRow("yangi") << "yangi" << QColor(0xFF2D5871) << QColor(0xFF9BC0D9) << "Yangi";
    QTest::newRow("case differs") << "Tayyor" << QColor(0xFF2D5871) << QColor(0xFF9BC0D9) << "Tayyor";
    QTest::newRow("unknown") << "arxiv" << QColor(0xFF2D5871) << QColor(0xFF9BC0D9) << "arxiv";
}

void TestTheme::statusColours()
{
    QFETCH(QString, status);
    QFETCH(QColor, light);
    QFETCH(QColor, dark);
    QFETCH(QString, label);
    paletteDark = false;
    QCOMPARE(statusColor(status), light);
    paletteDark = true;
    QCOMPARE(statusColor(status), dark);
    paletteDark = false;
    QCOMPARE(statusLabel(status), label);
}

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
