// CSV fields that a spreadsheet would run as formulas, the CSV export's failure and its
// button in both themes, the search row under focus, and where a message bar stands on
// a page: inside that page, above the page's floating button.

#include "api.h"
#include "icons.h"
#include "test_env.h"
#include "theme.h"
#include "widgets/modal_overlay.h"
#include "widgets/navigator.h"
#include "widgets/page_frame.h"
#include "widgets/search_row.h"
#include "widgets/side_sheet.h"
#include "widgets/snack.h"
#include "widgets/table_csv.h"
#include "zorvel_app.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

QRect inWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// True when some pixel of the icon is (nearly) `colour`.
bool drawnIn(const QIcon &icon, const QColor &colour)
{
    const QImage image = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && qAbs(c.red() - colour.red()) < 8 && qAbs(c.green() - colour.green()) < 8
                && qAbs(c.blue() - colour.blue()) < 8)
                return true;
        }
    return false;
}

void applyTheme(bool dark)
{
    overridePlatformBrightness(dark);
    themeModeNotifier().setValue(ThemeMode::System);
    ZorvelApp::applyTheme();
}

// A page as the program builds one: a frame with its title bar, and a button floating
// over its bottom-right corner.
struct FramedPage {
    FramedPage()
    {
        page = new QWidget;
        auto *frame = new PageFrame(QStringLiteral("Sozlamalar"), page);
        new QVBoxLayout(frame->body());
        floating = new QPushButton(QStringLiteral("Saqlash"), page);
        floating->setProperty("floatingAction", true);
        floating->setFixedSize(140, 48);
    }
    void placeButton() const
    {
        floating->move(page->width() - floating->width() - 24, page->height() - floating->height() - 24);
        floating->raise();
    }
    QWidget *page;
    QPushButton *floating;
};

} // namespace

class TestCsvSnack : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void formulaFieldsAreDefused_data();
    void formulaFieldsAreDefused();
    void exportFailureReadsAsAFailure();
    void csvButtonFollowsTheTheme();
    void searchRowKeepsItsHeightWhenFocused();

    void snackStandsInItsPageAboveTheFloatingButton_data();
    void snackStandsInItsPageAboveTheFloatingButton();
    void snackInASidePanelClearsItsFloatingButton();

private:
    QTemporaryDir files_;
};

void TestCsvSnack::initTestCase()
{
    testenv::init();
    applyTheme(false);
}

void TestCsvSnack::cleanup()
{
    testenv::restoreFileDialog();
    applyTheme(false);
}

void TestCsvSnack::formulaFieldsAreDefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("equals") << "=SUM(A1:A3)" << "\"'=SUM(A1:A3)\"";
    QTest::newRow("plus") << "+cmd|' /C calc'!A0" << "\"'+cmd|' /C calc'!A0\"";
    QTest::newRow("minus") << "-2+3" << "\"'-2+3\"";
    QTest::newRow("at") << "@SUM(1)" << "\"'@SUM(1)\"";
    QTest::newRow("tab") << "\t=1" << "\"'\t=1\"";
    QTest::newRow("carriage return") << "\r=1" << "\"'\r=1\"";
    QTest::newRow("formula with a quote and a comma") << "=\"a\",1" << "\"'=\"\"a\"\",1\"";
    QTest::newRow("sign alone") << "-" << "\"'-\"";
    QTest::newRow("two signs") << "--5" << "\"'--5\"";
    QTest::newRow("negative amount") << "-150000" << "-150000";
    QTest::newRow("negative fraction") << "-1500.5" << "-1500.5";
    QTest::newRow("telephone with a plus") << "+998 90 111 22 33" << "+998 90 111 22 33";
    QTest::newRow("telephone with a minus") << "-90 111" << "-90 111";
    QTest::newRow("an equals sign inside") << "a=b" << "a=b";
    QTest::newRow("plain name") << "Aziz" << "Aziz";
    QTest::newRow("empty") << "" << "";
}

void TestCsvSnack::formulaFieldsAreDefused()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(csvField(text), written);
}

void TestCsvSnack::exportFailureReadsAsAFailure()
{
    // A folder that does not exist: the file cannot be written.
    const QString path = files_.filePath(QStringLiteral("yo'q/shifokorlar.csv"));
    QWidget page;
    page.resize(800, 600);
    page.show();
    testenv::answerFileDialogWith({path});
    exportCsv(&page, QStringLiteral("shifokorlar.csv"), QByteArray("Ism\r\n"));
    QTRY_VERIFY(!currentSnack(&page).isEmpty());
    const QString text = currentSnack(&page);
    // As every failure reads: "Xatolik: " and the failure's own words, naming the file.
    QVERIFY2(text.startsWith(QStringLiteral("Xatolik: ")), qPrintable(text));
    QVERIFY2(text.contains(path), qPrintable(text));
}

void TestCsvSnack::csvButtonFollowsTheTheme()
{
    QWidget page;
    QPushButton *csv = newCsvButton(&page, [] {});
    QVERIFY(drawnIn(csv->icon(), Palette::light().iconInk));
    applyTheme(true);
    QVERIFY(drawnIn(csv->icon(), Palette::dark().iconInk));
    QVERIFY(!drawnIn(csv->icon(), Palette::light().iconInk));
}

void TestCsvSnack::searchRowKeepsItsHeightWhenFocused()
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new SearchRow(QStringLiteral("Qidirish: ism, telefon..."), 3, {}, &window);
    auto *below = new QWidget(&window);
    column->addWidget(row);
    column->addWidget(below, 1);
    window.resize(700, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::qWait(10);
    const int top = below->y();
    const int field = row->field()->height();
    row->field()->setFocus();
    QTRY_VERIFY(row->field()->hasFocus());
    QTest::qWait(10);
    QCOMPARE(row->field()->height(), field);
    QCOMPARE(below->y(), top); // the table under the search row stays where it was
}

void TestCsvSnack::snackStandsInItsPageAboveTheFloatingButton_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("sidebar");
    // The profile page of the wide shell: the page beside a sidebar, not the window.
    QTest::newRow("page beside a sidebar") << 1280 << 280;
    // A narrow window: the bar is as wide as the page, over the floating button's row.
    QTest::newRow("narrow page") << 420 << 0;
}

void TestCsvSnack::snackStandsInItsPageAboveTheFloatingButton()
{
    QFETCH(int, windowWidth);
    QFETCH(int, sidebar);
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *side = new QWidget(&window);
    side->setFixedWidth(sidebar);
    side->setVisible(sidebar > 0);
    row->addWidget(side);
    FramedPage framed;
    row->addWidget(framed.page, 1);
    window.resize(windowWidth, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    framed.placeButton();

    snack(framed.page, QStringLiteral("Saqlandi (15 ta)"));
    QTRY_VERIFY(currentSnackBar(framed.page));
    const QRect bar = inWindow(currentSnackBar(framed.page));
    const QRect page = inWindow(framed.page);
    QVERIFY2(page.contains(bar), qPrintable(describe(bar) + " page " + describe(page)));
    QVERIFY(qAbs(bar.center().x() - page.center().x()) <= 1); // centred on its page
    QVERIFY2(!bar.intersects(inWindow(framed.floating)), qPrintable(describe(bar)));
    QVERIFY(bar.bottom() < inWindow(framed.floating).top());
}

void TestCsvSnack::snackInASidePanelClearsItsFloatingButton()
{
    // The system settings opened from the hub on a wide window: a side panel 720 wide.
    Navigator nav;
    auto *base = new QWidget;
    nav.resize(1280, 820);
    nav.replaceAll(base);
    static_cast<QWidget &>(nav).show();
    QVERIFY(QTest::qWaitForWindowExposed(&nav));
    FramedPage framed;
    openDetail(base, framed.page, 720);
    auto *overlay = base->findChild<ModalOverlay *>();
    QVERIFY(overlay);
    QTRY_COMPARE(overlay->panel()->geometry(), overlay->restingPanelRect());
    framed.placeButton();

    snack(framed.page, QStringLiteral("Saqlandi (15 ta)"));
    QTRY_VERIFY(currentSnackBar(framed.page));
    const QRect bar = inWindow(currentSnackBar(framed.page));
    QVERIFY2(inWindow(overlay->panel()).contains(bar), qPrintable(describe(bar)));
    QVERIFY2(!bar.intersects(inWindow(framed.floating)), qPrintable(describe(bar)));
}

QTEST_MAIN(TestCsvSnack)
#include "test_csv_snack.moc"
