/*
 * Checks the widget layer from outside: formatted money, avatars, badges, the search row, the desk
 * table, side panels and sheets, drop-downs, wrapping labels and message bars. Expected values sit
 * in tables of rows, and the test bodies build real widgets, send them mouse and key events, and
 * read back geometry, text and grabbed pixels. Avatar pictures come from a local TestServer that
 * init creates afresh and cleanup deletes, while the panel, sheet and message cases put their
 * pages into a Stage. Much of the behaviour finishes later in the event loop, so results that
 * follow an animation, a network reply or a deferred deletion are polled with the QTRY macros
 * rather than compared at once.
 */
#include "api.h"
#include "test_env.h"
#include "test_server.h"
#include "theme.h"
#include "widgets/avatar.h"
#include "widgets/desk_table.h"
#include "widgets/form_parts.h"
#include "widgets/modal_overlay.h"
#include "core/json_text.h"
#include "widgets/money.h"
#include "widgets/navigator.h"
#include "widgets/search_row.h"
#include "widgets/section_header.h"
#include "widgets/side_sheet.h"
#include "widgets/snack.h"
#include "widgets/soft_badge.h"
#include "widgets/wrap_label.h"
#include "zorvel_app.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QListView>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using testenv::await;

namespace {

// Encodes a 32 by 32 image of a single colour. Because the picture is flat, scaling it to an
// avatar's size leaves the colour at its centre unchanged, so a test can compare that pixel
// exactly.
QByteArray pngOf(const QColor &colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into bytes, so bytes has to be declared before it and outlive it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Renders the widget off screen through grab, so it works for widgets that were never shown. The
// point indexes the image's own pixels, which match widget coordinates at a device pixel ratio of
// 1.
QColor pixelAt(QWidget *widget, QPoint point)
{
    return widget->grab().toImage().pixelColor(point);
}

// A window with a navigator and one page in it, as the program has.
struct Stage {
    explicit Stage(int width, int height = 800)
    {
        // The size is set before the page goes in and the window shows, so the page is laid out at
        // the width under test from the start. That width is what decides between a side panel and
        // a pushed page.
        nav.resize(width, height);
        nav.replaceAll(base);
        // The cast makes the call resolve to QWidget::show, whatever Navigator itself declares
        // under that name.
        static_cast<QWidget &>(nav).show();
    }
    // The navigator lives by value, so the window goes when the Stage leaves scope. The base page
    // is handed to it through replaceAll and is not deleted by the Stage.
    Navigator nav;
    QWidget *base = new QWidget;
};

} // namespace

// Qt Test runs the private slots in order and pairs them by name: a slot ending in _data fills the
// rows for the slot without that ending, so the two must be renamed together. The columns added
// there must match the QFETCH names and types in the test. initTestCase runs once, init and
// cleanup around each row.
class TestWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void money_data();
    void money();
    void somOfAnswerValues();

    void avatarReferences_data();
    void avatarReferences();
    void avatarPresetColours_data();
    void avatarPresetColours();
    void avatarLoadsPictureWithoutSessionHeader();
    void avatarKeepsInitialWhenPictureFails_data();
    void avatarKeepsInitialWhenPictureFails();

    void statusBadge_data();
    void statusBadge();
    void sectionHeaderInCapitals();
    void searchRowCountsAndReportsWholeText();

    void deskColumnSpans_data();
    void deskColumnSpans();
    void deskTableEmpty();
    void deskTableLaysCellsOutByColumn();
    void deskTableBuildsOnlyVisibleRows();
    void deskTableRowClick();
    void deskTableRowsRebuiltOnNewData();

    void openDetailBySize_data();
    void openDetailBySize();
    void barrierClickAnswersNothing();
    void closePageAnswersTheValue();
    void pressInsidePanelKeepsItOpen();
    void panelGoesWithItsPage();

    void dropDownListsWholeRows_data();
    void dropDownListsWholeRows();

    void wrapLabelShowsEveryLine_data();
    void wrapLabelShowsEveryLine();

    void snackStandsOnTheCurrentPage_data();
    void snackStandsOnTheCurrentPage();
    void snackKeepsSheetButtonsClear_data();
    void snackKeepsSheetButtonsClear();
    void snackWaitsForRoomBesideATallSheet();

private:
    // Valid from init to cleanup, and null outside that span.
    TestServer *server_ = nullptr;
};

void TestWidgets::initTestCase()
{
    testenv::init();
}

void TestWidgets::init()
{
    // A new server for each row means that recorded requests and registered replies do not carry
    // over, which the request counts in the avatar tests depend on.
    server_ = new TestServer(this);
    testenv::reset(server_);
    Api::I().setTimeScale(0.01); // picture fetches get 600 ms, clear of a busy machine
    // The expected colours below are those of the light palette, for example
    // Palette::light().titleInk, so the dark one must be off before any widget paints.
    paletteDark = false;
}

void TestWidgets::cleanup()
{
    delete server_;
    server_ = nullptr;
}

// --- Money ----------------------------------------------------------------------

void TestWidgets::money_data()
{
    // The rows fix three rules: digits are grouped in threes from the right, halves round away
    // from zero (0.5 gives 1, -2.5 gives -3), and a value that rounds to zero loses its minus
    // sign. Halves are exact in a double, so these rows test the rounding rule and not a
    // representation error. The ten-digit row does not fit in 32 bits.
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << "0";
    QTest::newRow("999") << 999.0 << "999";
    QTest::newRow("1000") << 1000.0 << "1 000";
    QTest::newRow("1234567.5 rounds up") << 1234567.5 << "1 234 568";
    QTest::newRow("-1234") << -1234.0 << "-1 234";
    QTest::newRow("-123456") << -123456.0 << "-123 456";
    QTest::newRow("100") << 100.0 << "100";
    QTest::newRow("100000") << 100000.0 << "100 000";
    QTest::newRow("-100") << -100.0 << "-100";
    QTest::newRow("half away from zero") << 0.5 << "1";
    QTest::newRow("negative half away from zero") << -2.5 << "-3";
    QTest::newRow("small negative is zero") << -0.4 << "0";
    QTest::newRow("ten digits") << 9876543210.0 << "9 876 543 210";
}

void TestWidgets::money()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(fmtMoney(amount), text);
    // Money::m must give the same digits as fmtMoney with the currency word after them, so one
    // expected text serves both.
    QCOMPARE(Money::m(amount), text + " so'm");
}

void TestWidgets::somOfAnswerValues()
{
    // Covers what a JSON answer may hold where a sum is expected. A number passes through, text
    // that reads as a number is converted (\"2500\" becomes 2 500), and null, other text or an
    // absent key count as 0. QJsonObject::value returns an undefined value for an absent key.
    const QJsonObject answer{{"sum", 1000}, {"none", QJsonValue::Null}, {"text", "2500"}, {"word", "ko'p"}};
    QCOMPARE(Money::m(numberOf(answer.value("sum"))), QStringLiteral("1 000 so'm"));
    QCOMPARE(Money::m(numberOf(answer.value("missing"))), QStringLiteral("0 so'm"));
    QCOMPARE(Money::m(numberOf(answer.value("none"))), QStringLiteral("0 so'm"));
    QCOMPARE(Money::m(numberOf(answer.value("text"))), QStringLiteral("2 500 so'm"));
    QCOMPARE(Money::m(numberOf(answer.value("word"))), QStringLiteral("0 so'm"));
}

// --- Avatars --------------------------------------------------------------------

void TestWidgets::avatarReferences_data()
{
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("image");
    // This takes four bytes in UTF-8 and therefore two QChar units in a QString. The last row uses
    // it as the start of a name, where the initial has to be both units together: cutting after
    // one would leave half a character.
    const QString tooth = QString::fromUtf8("\xF0\x9F\xA6\xB7");
    // The kinds travel as int, which Qt Test can store and print without further registration.
    const auto emoji = int(AvatarLook::Kind::Emoji);
    const auto initial = int(AvatarLook::Kind::Initial);
    const auto picture = int(AvatarLook::Kind::Image);
    QTest::newRow("preset with colour") << "preset:" + tooth + ":#1B8A5A" << "Ali" << emoji << tooth << "";
    QTest::newRow("preset alone") << "preset:" + tooth << "Ali" << emoji << tooth << "";
    // A picture reference also carries an initial, in capitals (\"vali\" gives V), so there is
    // something to draw until the picture has arrived. A path is resolved against the site address
    // passed to avatarLook, while a full http address stays unchanged.
    QTest::newRow("site path") << "/uploads/a.jpg" << "vali" << picture << "V"
                               << "https://lab.zorvel.uz/uploads/a.jpg";
    QTest::newRow("http address as it is") << "http://cdn.example.com/b.png" << "Ali" << picture << "A"
                                           << "http://cdn.example.com/b.png";
    QTest::newRow("empty reference") << "" << "bobur" << initial << "B" << "";
    QTest::newRow("other text") << "smile" << "Dilnoza" << initial << "D" << "";
    QTest::newRow("empty name") << "" << "" << initial << "?" << "";
    QTest::newRow("name beyond the basic plane") << "" << tooth + "x" << initial << tooth << "";
}

void TestWidgets::avatarReferences()
{
    QFETCH(QString, avatar);
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, image);
    const AvatarLook look = avatarLook(avatar, name, QUrl("https://lab.zorvel.uz"));
    QCOMPARE(int(look.kind), kind);
    QCOMPARE(look.text, text);
    QCOMPARE(look.image.toString(), image);
}

void TestWidgets::avatarPresetColours_data()
{
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QColor>("background");
    const QColor titleInk = Palette::light().titleInk;
    // A colour is accepted as a hash with six hexadecimal digits; otherwise the background falls
    // back to titleInk. The rejected rows each break one condition: \"#1B8A5\" is too short,
    // \"#GGGGGG\" has the right length but no valid digits, and \"1B8A5A0\" is seven characters
    // long but lacks the hash.
    QTest::newRow("seven-character colour") << "preset:x:#1B8A5A" << QColor(0x1B, 0x8A, 0x5A);
    QTest::newRow("no colour") << "preset:x" << titleInk;
    QTest::newRow("six characters") << "preset:x:#1B8A5" << titleInk;
    QTest::newRow("not hexadecimal") << "preset:x:#GGGGGG" << titleInk;
    QTest::newRow("no hash") << "preset:x:1B8A5A0" << titleInk;
    QTest::newRow("extra pieces ignored") << "preset:x:#102030:more" << QColor(0x10, 0x20, 0x30);
}

void TestWidgets::avatarPresetColours()
{
    QFETCH(QString, avatar);
    QFETCH(QColor, background);
    // The last argument acts as a radius: with 24 the circle is 48 wide and centred on (24, 24),
    // so the sampled point (24, 4) lies 20 from the centre and inside the edge.
    UserAvatar view(avatar, "Ali", 24);
    // Inside the circle, clear of the emoji in the middle.
    QCOMPARE(pixelAt(&view, QPoint(24, 4)), background);
}

void TestWidgets::avatarLoadsPictureWithoutSessionHeader()
{
    // Signing in first gives the check at the end its meaning: there is a session whose header
    // could have been sent, and the picture request must still go without it.
    testenv::signIn(*server_, "doctor");
    // The reply is registered before the avatar exists, because the avatar asks for its picture
    // without any further call.
    server_->on("GET", "/uploads/red.png", Reply::raw(200, pngOf(Qt::red), "image/png"));
    UserAvatar view("/uploads/red.png", "Ali", 20);
    QVERIFY(!view.showsImage()); // the initial shows while loading
    QTRY_VERIFY(view.showsImage());
    QCOMPARE(pixelAt(&view, QPoint(20, 20)), QColor(Qt::red));
    // value(0) gives a default-constructed request if none was recorded, so a missing request
    // fails the path comparison below instead of reading past the end of the list.
    const RecordedRequest request = server_->requestsTo("GET", "/uploads/red.png").value(0);
    QCOMPARE(request.fullPath, QStringLiteral("/uploads/red.png")); // the site, not the API
    QVERIFY(!request.hasHeader("authorization"));
}

void TestWidgets::avatarKeepsInitialWhenPictureFails_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Reply>("reply");
    // Three different ways to fail: an error status, a success whose body is not an image although
    // its content type says so, and a connection that ends without a reply. All of them must leave
    // the avatar as it was.
    QTest::newRow("not found") << "/uploads/gone.png" << Reply::raw(404, "no");
    QTest::newRow("not a picture") << "/uploads/text.png" << Reply::raw(200, "hello", "image/png");
    QTest::newRow("connection dropped") << "/uploads/drop.png" << Reply::drop();
}

void TestWidgets::avatarKeepsInitialWhenPictureFails()
{
    QFETCH(QString, path);
    QFETCH(Reply, reply);
    server_->on("GET", path, reply);
    UserAvatar view(path, "zarina", 20);
    // Waiting for the request and then a little longer lets the failure reach the avatar. Checked
    // at once, showsImage would be false simply because nothing had arrived yet. More than one
    // request is accepted, so a repeated attempt after a dropped connection does not fail the row.
    QTRY_VERIFY(server_->count("GET", path) >= 1);
    QTest::qWait(100);
    QVERIFY(!view.showsImage());
    QCOMPARE(view.look().text, QStringLiteral("Z"));
    // The light circle behind the initial.
    QCOMPARE(pixelAt(&view, QPoint(20, 3)), QColor(0xF2, 0xF6, 0xF9));
}

// --- Badges, headings, search ---------------------------------------------------

void TestWidgets::statusBadge_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("colour");
    // A known code gets its own label and colour; an unknown one is shown as it stands in the
    // neutral colour, which \"yangi\" has as well. In the last row the label equals that of the
    // code \"tayyor\", so it is the neutral colour that shows the match is case-sensitive.
    QTest::newRow("ready") << "tayyor" << "Tayyor" << QColor(0xFF1B8A5A);
    QTest::newRow("waiting for print") << "pechat_kutilmoqda" << "Pechat navbatida" << QColor(0xFFB07D2B);
    QTest::newRow("new is neutral") << "yangi" << "Yangi" << QColor(0xFF2D5871);
    QTest::newRow("unknown code as it is") << "arxiv" << "arxiv" << QColor(0xFF2D5871);
    QTest::newRow("case matters") << "Tayyor" << "Tayyor" << QColor(0xFF2D5871);
}

void TestWidgets::statusBadge()
{
    QFETCH(QString, status);
    QFETCH(QString, label);
    QFETCH(QColor, colour);
    StatusBadge badge(status);
    QCOMPARE(badge.text(), label);
    QCOMPARE(badge.color(), colour);
    // The dot is drawn in the colour.
    QCOMPARE(pixelAt(&badge, QPoint(10 + 3, badge.sizeHint().height() / 2)), colour);
}

void TestWidgets::sectionHeaderInCapitals()
{
    SectionHeader header("So'nggi buyurtmalar");
    QVERIFY(testenv::showsText(&header, "SO'NGGI BUYURTMALAR"));
}

void TestWidgets::searchRowCountsAndReportsWholeText()
{
    QStringList seen;
    SearchRow row("Qidirish", 0, [&](const QString &text) { seen << text; });
    QVERIFY(testenv::showsText(&row, "0 ta"));
    QLineEdit *field = testenv::field(&row, "Qidirish");
    QVERIFY(field);
    // keyClicks sends one key at a time, and the callback must receive the whole text after each
    // of them: first \"a\", then \"ab\", not \"b\".
    QTest::keyClicks(field, "ab");
    QCOMPARE(seen, (QStringList{"a", "ab"}));
    row.setCount(12);
    QVERIFY(testenv::showsText(&row, "12 ta"));
}

// --- DeskTable ------------------------------------------------------------------

void TestWidgets::deskColumnSpans_data()
{
    QTest::addColumn<QList<DeskCol>>("columns");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("xs");
    QTest::addColumn<QList<int>>("widths");
    // The expected numbers leave 16 at each side. At 632 that makes 600 for the columns; the fixed
    // one takes 120 and the other 480 are shared 1 to 2, giving 160 and 320, with the starts at
    // 16, 136 and 296.
    QTest::newRow("fixed and flex") << QList<DeskCol>{DeskCol::fixed("A", 120), DeskCol::flexible("B", 1),
                                                      DeskCol::flexible("C", 2)}
                                    << 632 << QList<int>{16, 136, 296} << QList<int>{120, 160, 320};
    // Here 100 is split in three. Rounding the column edges (33.3 to 33, 66.7 to 67, then 100)
    // gives widths of 33, 34 and 33, which still add up to 100; rounding each width by itself
    // would lose a pixel.
    QTest::newRow("flex only, uneven") << QList<DeskCol>{DeskCol::flexible("A", 1), DeskCol::flexible("B", 1),
                                                         DeskCol::flexible("C", 1)}
                                       << 132 << QList<int>{16, 49, 83} << QList<int>{33, 34, 33};
    // With 168 available and 300 fixed, the remainder is negative. The flexible column must end at
    // width 0, not below it, and the fixed one keeps its full width.
    QTest::newRow("fixed wider than the row leave flex nothing")
        << QList<DeskCol>{DeskCol::fixed("A", 300), DeskCol::flexible("B", 3)} << 200 << QList<int>{16, 316}
        << QList<int>{300, 0};
}

void TestWidgets::deskColumnSpans()
{
    QFETCH(QList<DeskCol>, columns);
    QFETCH(int, width);
    QFETCH(QList<int>, xs);
    QFETCH(QList<int>, widths);
    // The leading :: is needed because the test slot has the same name and would hide the free
    // function inside the class.
    const QList<DeskSpan> spans = ::deskColumnSpans(columns, width);
    // Compared before the loop, which uses the indexes of spans on the two expected lists.
    QCOMPARE(spans.size(), xs.size());
    for (qsizetype i = 0; i < spans.size(); ++i) {
        QCOMPARE(spans[i].x, xs[i]);
        QCOMPARE(spans[i].width, widths[i]);
    }
}

void TestWidgets::deskTableEmpty()
{
    // Both values of expand are run because the notice, the capitalised headings and the lack of
    // built rows must be the same in either mode.
    for (const bool expand : {false, true}) {
        DeskTable table({DeskCol::flexible("Nomi"), DeskCol::fixed("Summa", 120, Qt::AlignRight)}, 0,
                        [](int) { return QList<QWidget *>{}; }, {}, expand);
        table.resize(600, 300);
        table.show();
        QVERIFY(testenv::showsText(&table, "Ma'lumot yo'q"));
        QVERIFY(testenv::showsText(&table, "NOMI"));
        QVERIFY(testenv::showsText(&table, "SUMMA"));
        QVERIFY(table.builtRows().isEmpty());
    }
}

void TestWidgets::deskTableLaysCellsOutByColumn()
{
    // Collects the cells in the order they are built, four to a row, so made[0] to made[3] are the
    // cells of the first row built. The table holds the widgets, and the pointers are good as long
    // as its rows are not rebuilt.
    QList<QWidget *> made;
    DeskTable table({DeskCol::fixed("Raqam", 100), DeskCol::flexible("Bemor", 1),
                     DeskCol::fixed("Summa", 150, Qt::AlignRight), DeskCol::fixed("Holat", 120, Qt::AlignHCenter)},
                    2, [&](int row) {
                        QList<QWidget *> cells{DeskCellText::primary(QString::number(row)),
                                               DeskCellText::body("Juda uzun bemor ismi familiyasi bilan birga"),
                                               DeskCellText::money("1 000"), DeskCellText::muted("ok")};
                        made << cells;
                        return cells;
                    });
    table.resize(602, 200); // rows are 600 wide inside the frame
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QCOMPARE(table.builtRows().size(), 2);
    // The same function that the table's layout must follow supplies the expected places. With 568
    // between the side margins and 370 fixed, the flexible column gets 198, so the columns start
    // at 16, 116, 314 and 464.
    const QList<DeskSpan> spans = ::deskColumnSpans(table.columns(), 600);
    const QRect number = made[0]->geometry();
    QCOMPARE(number.left(), spans[0].x); // left-aligned
    const QRect patient = made[1]->geometry();
    QCOMPARE(patient.width(), spans[1].width); // long text fills its column and is cut
    const QRect money = made[2]->geometry();
    // QRect::right is the last pixel inside the rectangle, hence the 1 added to get the edge. The
    // cell's edge must fall on 314 + 150 = 464.
    QCOMPARE(money.right() + 1, spans[2].x + spans[2].width); // right-aligned
    const QRect state = made[3]->geometry();
    // Halving whole numbers can put the two centres one pixel apart, so that much is allowed.
    QVERIFY(qAbs((state.left() + state.right()) / 2 - (spans[3].x + spans[3].width / 2)) <= 1); // centred
}

void TestWidgets::deskTableBuildsOnlyVisibleRows()
{
    constexpr int rows = 50000;
    // A set, so a row built twice counts once: the limit below is on how many different rows were
    // requested.
    QSet<int> asked;
    DeskTable table({DeskCol::flexible("Nomi"), DeskCol::fixed("Summa", 120, Qt::AlignRight)}, rows,
                    [&](int row) {
                        asked.insert(row);
                        return QList<QWidget *>{DeskCellText::body(QStringLiteral("Qator %1").arg(row)),
                                                DeskCellText::money(fmtMoney(row * 1000.0))};
                    },
                    {}, true);
    table.resize(700, 500);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const int firstBuilt = int(table.builtRows().size());
    // The lower bound guards against a table that builds next to nothing, the upper one against
    // building far more than a view 500 high can show.
    QVERIFY2(firstBuilt > 5 && firstBuilt < 30, qPrintable(QString::number(firstBuilt)));
    QVERIFY(table.row(0));
    QVERIFY(!table.row(rows - 1));

    QScrollBar *bar = table.scrollArea()->verticalScrollBar();
    // Jumping straight to the end must not build the rows passed over. Row 0 has to be dropped as
    // well, otherwise the number of live widgets would grow with scrolling.
    bar->setValue(bar->maximum());
    QVERIFY(table.row(rows - 1));
    QVERIFY(!table.row(0));
    QVERIFY(table.builtRows().size() < 30);
    QVERIFY2(asked.size() < 80, qPrintable(QString::number(asked.size())));
    // The last row sits at the bottom of the view.
    QWidget *last = table.row(rows - 1);
    // geometry is relative to the parent widget. The comparison holds because a built row is
    // placed in the coordinates of the viewport, not at its offset within all 50000 rows.
    QCOMPARE(last->geometry().bottom() + 1, table.scrollArea()->viewport()->height());
}

void TestWidgets::deskTableRowClick()
{
    for (const bool expand : {false, true}) {
        int tapped = -1;
        DeskTable table({DeskCol::flexible("Nomi")}, 6,
                        [](int row) { return QList<QWidget *>{DeskCellText::body(QString::number(row))}; },
                        [&](int row) { tapped = row; }, expand);
        table.resize(500, 500);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // At x 200 the click lands to the right of the short text, so the row has to respond over
        // its whole width.
        QTest::mouseClick(table.row(3), Qt::LeftButton, {}, QPoint(200, 10));
        QCOMPARE(tapped, 3);
        // A click on the text of a cell counts for the row too.
        QTest::mouseClick(table.row(1)->childAt(QPoint(20, table.row(1)->height() / 2)), Qt::LeftButton);
        QCOMPARE(tapped, 1);
    }
}

void TestWidgets::deskTableRowsRebuiltOnNewData()
{
    int tapped = -1;
    // The click callback needs the table it belongs to, so it goes through this pointer. It is
    // filled in right after construction, and the callback runs later, on a click.
    DeskTable *table = nullptr;
    DeskTable owner({DeskCol::flexible("Nomi")}, 3,
                    [](int row) { return QList<QWidget *>{DeskCellText::body(QString::number(row))}; },
                    [&](int row) {
                        tapped = row;
                        // The page reloads from inside the click: the clicked row goes.
                        table->setRows(1, [](int) { return QList<QWidget *>{DeskCellText::body("yangi")}; });
                    },
                    true);
    table = &owner;
    owner.resize(400, 300);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    // The callback replaces the rows while the clicked row is still handling its mouse event. That
    // widget therefore has to outlive the handler, and the new row count is polled instead of
    // being expected straight after the click.
    QTest::mouseClick(owner.row(2), Qt::LeftButton);
    QCOMPARE(tapped, 2);
    QTRY_COMPARE(owner.builtRows().size(), 1);
    QVERIFY(testenv::showsText(&owner, "yangi"));
}

// --- openDetail -----------------------------------------------------------------

void TestWidgets::openDetailBySize_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("panel"); // 0: pushed as a full page
    // The width asked for is kept if it fits, as 760 does in 1200. Asking for 1200 in a window of
    // 1080 gives 1000, and asking for 200 gives the least width, 360. A window of 1000 is already
    // too narrow for a panel, so the page is pushed.
    QTest::newRow("1200 wide, 760 asked") << 1200 << 760 << 760;
    QTest::newRow("1080 wide, 1200 asked") << 1080 << 1200 << 1000;
    QTest::newRow("1300 wide, 200 asked") << 1300 << 200 << 360;
    QTest::newRow("1000 wide") << 1000 << 720 << 0;
}

void TestWidgets::openDetailBySize()
{
    QFETCH(int, window);
    QFETCH(int, asked);
    QFETCH(int, panel);
    Stage stage(window);
    auto *page = new QWidget;
    // The returned task is dropped here: the page must open and stay open even if nobody waits for
    // its answer.
    openDetail(stage.base, page, asked);
    if (panel == 0) {
        QCOMPARE(stage.nav.top(), page);
        QCOMPARE(stage.nav.depth(), 2);
        QVERIFY(!stage.base->findChild<ModalOverlay *>());
        return;
    }
    auto *overlay = stage.base->findChild<ModalOverlay *>();
    QVERIFY(overlay);
    // A side panel is a child of the page under it and not an entry in the navigator, so the depth
    // stays 1 and the overlay covers exactly that page.
    QCOMPARE(stage.nav.depth(), 1);
    QCOMPARE(overlay->geometry(), stage.base->rect());
    // Once in place: at the right edge, full height.
    QTRY_COMPARE(overlay->panel()->geometry(), QRect(window - panel, 0, panel, 800));
    QVERIFY(page->isVisible());
    // The barrier dims what is under it.
    const QColor dimmed = pixelAt(overlay, QPoint(5, 5));
    // The overlay is grabbed without the page behind it, so the dimming shows up as the alpha of
    // the pixel: 255 * 0.35 is 89.25, rounded to 89. The point (5, 5) is well to the left of the
    // panel.
    QCOMPARE(dimmed.alpha(), qRound(255 * 0.35));
}

void TestWidgets::barrierClickAnswersNothing()
{
    Stage stage(1200);
    auto *page = new QWidget;
    QPointer<QWidget> watched = page;
    Task<QVariant> answer = openDetail(stage.base, page, 720);
    auto *overlay = stage.base->findChild<ModalOverlay *>();
    QVERIFY(overlay);
    // The panel rests from x 480 (1200 - 720) to the right edge, so x 100 is on the barrier.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(100, 300));
    const auto outcome = await(answer);
    QVERIFY(outcome.ok());
    // Dismissing the panel is an ordinary outcome: the task succeeds and carries an invalid
    // QVariant, by which a caller can tell it from a page closed with a value.
    QVERIFY(!outcome.value->isValid());
    QTRY_VERIFY(!watched); // the page is gone
}

void TestWidgets::closePageAnswersTheValue()
{
    // At 1200 the page opens in a side panel and at 900 it is pushed. closePage has to deliver the
    // value to the waiting caller in the same way for both.
    for (const int width : {1200, 900}) {
        Stage stage(width);
        auto *page = new QWidget;
        Task<QVariant> answer = openDetail(stage.base, page, 720);
        closePage(page, true);
        const auto outcome = await(answer);
        QVERIFY(outcome.ok());
        QCOMPARE(*outcome.value, QVariant(true));
    }
}

void TestWidgets::pressInsidePanelKeepsItOpen()
{
    Stage stage(1200);
    auto *page = new QWidget;
    openDetail(stage.base, page, 720);
    auto *overlay = stage.base->findChild<ModalOverlay *>();
    QTRY_COMPARE(overlay->panel()->x(), 1200 - 720);
    // A press on an empty spot of the page is not a press on the barrier.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(50, 50));
    // Gives a wrongly started closing the time to take effect before the checks.
    QTest::qWait(20);
    QVERIFY(stage.base->findChild<ModalOverlay *>());
    QVERIFY(page->isVisible());
}

void TestWidgets::panelGoesWithItsPage()
{
    Stage stage(1200);
    auto *page = new QWidget;
    QPointer<QWidget> watched = page;
    openDetail(stage.base, page, 720);
    // Replacing the stack (sign-out) takes the panel away with the page under it.
    stage.nav.replaceAll(new QWidget);
    QTRY_VERIFY(!watched);
}

// --- Drop-downs ------------------------------------------------------------------

void TestWidgets::dropDownListsWholeRows_data()
{
    QTest::addColumn<bool>("form");
    QTest::addColumn<int>("items");
    // Two lengths, so that the list is tested both fitting whole and needing to scroll. A standard
    // QComboBox shows at most 10 entries at a time.
    for (const int items : {3, 30}) {
        QTest::addRow("form drop-down, %d entries", items) << true << items;
        QTest::addRow("plain drop-down, %d entries", items) << false << items;
    }
}

// The list opens under the field, starts with its first entry at its top edge, shows
// a short list whole without scrolling and a long one in whole rows only.
void TestWidgets::dropDownListsWholeRows()
{
    QFETCH(bool, form);
    QFETCH(int, items);
    // The theme's style sheet affects the size of the rows and the frame of the popup, so it is
    // applied before the combo box is created.
    ZorvelApp::applyTheme();
    QWidget window;
    window.resize(1280, 820);
    auto *column = new QVBoxLayout(&window);
    QComboBox *combo = form ? newDropDown("Pechat xizmati (narx)", &window) : new QComboBox(&window);
    for (int i = 0; i < items; ++i)
        combo->addItem(QStringLiteral("Xizmat %1 — %2 so'm").arg(i + 1).arg((i + 1) * 1000));
    if (!form)
        combo->setCurrentIndex(0);
    column->addWidget(combo);
    // The stretch keeps the field at the top of the window, which leaves room below for the list
    // to open downwards.
    column->addStretch(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    combo->showPopup();
    QAbstractItemView *list = combo->view();
    // The list view sits inside a top-level container that QComboBox creates itself; window() is
    // the way to reach it.
    QWidget *popup = list->window();
    QTRY_VERIFY(popup->isVisible());
    QTest::qWait(50); // the popup's own placing
    const int rowHeight = list->visualRect(combo->model()->index(0, 0)).height();
    QVERIFY(rowHeight > 0);
    // The number of rows that should be in view: 3 of 3, or maxVisibleItems of 30.
    const int shown = qMin(items, combo->maxVisibleItems());
    const QRect viewport = list->viewport()->rect();
    QCOMPARE(list->visualRect(combo->model()->index(0, 0)).top(), 0); // no empty strip above
    const QRect last = list->visualRect(combo->model()->index(shown - 1, 0));
    QVERIFY2(last.top() >= 0 && last.bottom() <= viewport.bottom(), qPrintable(QStringLiteral("row %1 at %2..%3, viewport %4 high")
                                                   .arg(shown).arg(last.top()).arg(last.bottom())
                                                   .arg(viewport.height())));
    // Nothing of a further row shows: whole rows only.
    QVERIFY(viewport.height() - (last.bottom() + 1) < rowHeight / 4);
    if (items <= combo->maxVisibleItems())
        QVERIFY(!list->verticalScrollBar()->isVisible() || list->verticalScrollBar()->maximum() == 0);
    // Under the field, not over it.
    const QPoint fieldBottom = combo->mapToGlobal(QPoint(0, combo->height()));
    QVERIFY(qAbs(popup->geometry().top() - fieldBottom.y()) <= 4);
    combo->hidePopup();
    qApp->setStyleSheet(QString()); // the other cases here run without the theme
}

// --- Wrapping texts --------------------------------------------------------------

void TestWidgets::wrapLabelShowsEveryLine_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("scale");
    for (const int width : {1280, 480, 360}) {
        for (const double scale : {0.85, 1.0, 1.3})
            QTest::addRow("%d wide, text scale %.2f", width, scale) << width << scale;
    }
}

// A box in a card that its page centres, as the sign-in page and the dialogs hold
// their error boxes: the box grows with its text at every width and text scale.
void TestWidgets::wrapLabelShowsEveryLine()
{
    QFETCH(int, width);
    QFETCH(double, scale);
    // Set before themeFont is called for the label, so that its font is made at the scale under
    // test.
    setTextScale(scale);
    QWidget page;
    auto *outer = new QVBoxLayout(&page);
    outer->addStretch(1);
    auto *card = new QFrame(&page);
    // The card is narrower than the page at 1280 and 480, so there this limit sets the wrapping
    // width; at 360 the page itself does.
    card->setMaximumWidth(400);
    auto *column = new QVBoxLayout(card);
    column->addWidget(new QLineEdit(card));
    auto *box = new QFrame(card);
    auto *row = new QHBoxLayout(box);
    auto *icon = new QLabel(box);
    icon->setFixedSize(20, 20);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *label = new WrapLabel(QString(), box);
    label->setFont(themeFont(TypeScale::bodySemi));
    row->addWidget(label, 1);
    // A hidden widget takes no room in its layout. Showing it later makes the card find its height
    // again, which is the step being tested.
    box->hide();
    column->addWidget(box);
    column->addWidget(new QPushButton("Kirish", card));
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    page.resize(width, 820);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    // The text comes after the page is on screen, as a failed sign-in's does.
    label->setText("Server bilan aloqa yo'q: Connection refused while talking to lab.zorvel.uz:443\n"
                   "\"Aloqa tekshiruvi\" tugmasini bosing.");
    box->show();
    // The layout is recalculated from a posted event, so the new height comes some time after
    // setText and show. heightForWidth gives what the text needs at the width the label really
    // got.
    QTRY_VERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QStringLiteral("%1 high, text needs %2").arg(label->height()).arg(
                     label->heightForWidth(label->width()))));
    const int lineHeight = QFontMetrics(label->font()).lineSpacing();
    // The line break gives two lines and the first is too long for the card, so there are three or
    // more. The 2 pixels allow for rounding.
    QVERIFY(label->height() >= 3 * lineHeight - 2); // at least the two lines and one wrap
    // Each geometry is in its parent's coordinates, so the label is compared with the box and the
    // box with the card. A label of full height could still be cut off by a parent that did not
    // grow.
    QVERIFY(box->rect().contains(label->geometry()));
    QVERIFY(card->rect().contains(box->geometry()));

    // A shorter text gives the room back.
    label->setText("Login yoki parol noto'g'ri");
    QTRY_VERIFY(label->height() < 2 * lineHeight);
    // The text scale is shared by all widgets, so it goes back to normal for the cases that
    // follow.
    setTextScale(1.0);
}

// --- Message bars ----------------------------------------------------------------

namespace {

// Gives a rectangle in window coordinates, so that a bar, a panel and a button with different
// parents can be compared directly.
QRect inWindow(QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

} // namespace

void TestWidgets::snackStandsOnTheCurrentPage_data()
{
    QTest::addColumn<bool>("panel");
    QTest::addColumn<bool>("fromPanel");
    QTest::addColumn<bool>("onPanel");
    // A row that sets onPanel must set panel too, because the test then reads the overlay, which
    // stays null without a panel.
    QTest::newRow("no panel") << false << false << false;
    QTest::newRow("from the side panel") << true << true << true;
    // The panel holds the focus, so a message of the page under it shows there too.
    QTest::newRow("from the page under a focused panel") << true << false << true;
}

void TestWidgets::snackStandsOnTheCurrentPage()
{
    QFETCH(bool, panel);
    QFETCH(bool, fromPanel);
    QFETCH(bool, onPanel);
    Stage stage(1200);
    // hasFocus is true only for a widget in the active window, so the focus steps below depend on
    // this activation.
    QApplication::setActiveWindow(&stage.nav);
    QVERIFY(QTest::qWaitForWindowActive(&stage.nav));
    QWidget *context = stage.base;
    ModalOverlay *overlay = nullptr;
    if (panel) {
        auto *page = new QWidget;
        auto *field = new QLineEdit(page);
        openDetail(stage.base, page, 720);
        overlay = stage.base->findChild<ModalOverlay *>();
        QVERIFY(overlay);
        // Waits until the panel has come to rest, because the position of the bar is later
        // compared with where the panel stands.
        QTRY_COMPARE(overlay->panel()->geometry(), overlay->restingPanelRect());
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        if (fromPanel)
            context = page;
    }
    snack(context, "Holat o'zgartirildi");
    QTRY_VERIFY(currentSnackBar(context));
    const QRect bar = inWindow(currentSnackBar(context));
    const QRect page = onPanel ? inWindow(overlay->panel()) : QRect(0, 0, 1200, 800);
    QVERIFY2(page.contains(bar), qPrintable(QStringLiteral("bar at %1,%2 %3x%4").arg(bar.x()).arg(bar.y())
                                                .arg(bar.width()).arg(bar.height())));
    // With the panel, the page spans x 480 to 1199 and its centre is 839; without it, the centre
    // is 599. One pixel is allowed for the halving.
    QVERIFY(qAbs(bar.center().x() - page.center().x()) <= 1); // centred on that page
    // The gap is 24: in a window 800 high the bar ends at 776, in the panel as well, since it has
    // full height.
    QCOMPARE(bar.bottom() + 1, page.bottom() + 1 - 24);        // at its bottom
}

void TestWidgets::snackKeepsSheetButtonsClear_data()
{
    QTest::addColumn<bool>("messageFirst");
    // The start of a first sign-in: the message of the credential store, then the sheet.
    QTest::newRow("message, then sheet") << true;
    QTest::newRow("sheet, then message") << false;
}

void TestWidgets::snackKeepsSheetButtonsClear()
{
    // Both orders matter: a bar already on screen has to move out of the way when the sheet opens,
    // and a new one has to find the sheet already there.
    QFETCH(bool, messageFirst);
    Stage stage(1280, 820);
    auto *sheet = new QWidget;
    auto *column = new QVBoxLayout(sheet);
    column->addWidget(new QLabel("Xush kelibsiz", sheet));
    auto *start = new QPushButton("Boshladik", sheet);
    start->setMinimumHeight(46);
    column->addWidget(start);
    const QString text = "Tizimda parollar ombori topilmadi: kirish faqat dastur yopilguncha saqlanadi.";
    if (messageFirst)
        snack(stage.base, text);
    openBottomSheet(stage.base, sheet);
    if (!messageFirst)
        snack(stage.base, text);
    auto *overlay = stage.base->findChild<ModalOverlay *>();
    QVERIFY(overlay);
    QTRY_COMPARE(overlay->panel()->geometry(), overlay->restingPanelRect());
    QTRY_VERIFY(currentSnackBar(stage.base));
    const QRect bar = inWindow(currentSnackBar(stage.base));
    QVERIFY(!bar.intersects(inWindow(start)));
    // Strictly less, since bottom is the last row of pixels in the bar and top the first one of
    // the sheet: the two may touch but not share a row.
    QVERIFY(bar.bottom() < inWindow(overlay->panel()).top());
    QVERIFY(bar.top() >= 0);
    // Opening the sheet must move the message, not drop or replace it.
    QCOMPARE(currentSnack(stage.base), text);
}

// No room above the sheet: the message waits until the sheet has closed.
void TestWidgets::snackWaitsForRoomBesideATallSheet()
{
    // At 90 % of 420 the sheet is 378 high, which leaves 42 above it, too little for a bar.
    Stage stage(1280, 420);
    auto *sheet = new QWidget;
    auto *column = new QVBoxLayout(sheet);
    column->addSpacing(2000); // asks for more than the window has: 90 % of it
    column->addWidget(new QPushButton("Boshladik", sheet));
    openBottomSheet(stage.base, sheet);
    auto *overlay = stage.base->findChild<ModalOverlay *>();
    QTRY_COMPARE(overlay->panel()->geometry(), overlay->restingPanelRect());
    snack(stage.base, "Saqlandi");
    QTest::qWait(snackDuration().count() * 2); // longer than the message would have stayed
    // The time a message stays must not start counting while it waits, otherwise it would run out
    // unseen and never appear after the sheet has closed.
    QVERIFY(!currentSnackBar(stage.base));
    closePage(sheet, true);
    QTRY_COMPARE(currentSnack(stage.base), QStringLiteral("Saqlandi"));
}

// Creates the QApplication that widgets need before any of the slots run. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
