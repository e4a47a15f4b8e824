// The rules of the personal pages, called directly: relative times, notification
// kinds, the figure tiles of each role, the finance view, the password checks, the
// session rows, the brand avatar references and the own-picture checks.

#include "screens/personal/desktop_alerts.h"
#include "screens/personal/dashboard_screen.h"
#include "screens/personal/finance_screen.h"
#include "screens/personal/notifications_screen.h"
#include "screens/personal/profile_edit.h"
#include "screens/personal/settings.h"
#include "test_env.h"
#include "theme.h"
#include "core/json_text.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Turns a JSON literal into the object the decode functions take. QJsonDocument::fromJson gives a
// null document for malformed text, and object() of that is an empty object, so a typo in a
// literal shows up as a row with every field missing and not as a parse error.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Keeps the tiles' order, so comparing the result with an expected list checks which tiles appear,
// how many there are and their sequence.
QStringList labels(const QList<StatTile> &tiles)
{
    QStringList out;
    for (const StatTile &t : tiles)
        out.append(t.label);
    return out;
}

// Encodes a small image in memory, so the picture tests need no files from disk. The JPG row
// relies on Qt's JPEG image plugin being available at run time.
QByteArray picture(const char *format)
{
    QImage image(8, 8, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels; filling it gives the encoder defined content.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    // The buffer writes straight into bytes through the pointer, so the array holds the encoded
    // picture as soon as save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in declaration order. A
// slot named like a test with "_data" added fills that test's table first, and the test then runs
// once per row. A renamed test therefore needs its _data slot renamed too, or its QFETCH calls
// find no table.
class TestPersonalRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void timeAgoBoundaries_data();
    void timeAgoBoundaries();
    void notificationKinds_data();
    void notificationKinds();
    void notificationSubtitleLeavesOutWhatIsMissing_data();
    void notificationSubtitleLeavesOutWhatIsMissing();

    void tilesPerRole_data();
    void tilesPerRole();
    void tileValues();
    void weatherChip_data();
    void weatherChip();

    void financeViewByRole_data();
    void financeViewByRole();
    void financeNarrowTexts();

    void passwordChecks_data();
    void passwordChecks();
    void sessionRows();

    void brandAvatars();
    void pictureChecks_data();
    void pictureChecks();
    void pictureOverTheLimitIsNotRead();

    void desktopAlertWanted_data();
    void desktopAlertWanted();
    void desktopAlertText();
};

void TestPersonalRules::initTestCase()
{
    // Qt Test calls initTestCase once before the first test, so the shared environment is set up
    // before any rule is called.
    testenv::init();
}

void TestPersonalRules::timeAgoBoundaries_data()
{
    QTest::addColumn<QJsonValue>("createdAt");
    QTest::addColumn<qint64>("secondsLater"); // the clock, counted from 2025-03-04 09:05:00 local
    QTest::addColumn<QString>("expected");

    const QJsonValue at(QStringLiteral("2025-03-04 09:05:00"));
    // A null value is expected to give an empty label, not the "hozir" used for a fresh time.
    QTest::newRow("missing") << QJsonValue() << qint64(0) << QString();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << qint64(0) << QString();
    QTest::newRow("59 s") << at << qint64(59) << "hozir";
    // The clock stands an hour before the creation time. A negative age counts as just now, so
    // clocks that disagree do not produce a negative number of minutes.
    QTest::newRow("in the future") << at << qint64(-3600) << "hozir";
    QTest::newRow("60 s") << at << qint64(60) << "1 daq oldin";
    // Units are cut, not rounded: 3599 / 60 is 59 whole minutes, one second short of the hour.
    QTest::newRow("59 min 59 s") << at << qint64(3599) << "59 daq oldin";
    QTest::newRow("61 min") << at << qint64(61 * 60) << "1 soat oldin";
    QTest::newRow("23 h 59 min") << at << qint64(23 * 3600 + 59 * 60) << "23 soat oldin";
    QTest::newRow("24 h") << at << qint64(24 * 3600) << "1 kun oldin";
    // 601200 seconds divided by 86400 is 6.96, cut to 6, so this is still a relative label.
    QTest::newRow("6 days 23 h") << at << qint64(6 * 86400 + 23 * 3600) << "6 kun oldin";
    // At 604800 seconds the label switches from a day count to a date. It is the date of creation,
    // 04.03.2025, not the clock's 11.03.2025.
    QTest::newRow("exactly 7 days") << at << qint64(7 * 86400) << "04.03.2025";
    QTest::newRow("eight days") << at << qint64(8 * 86400) << "04.03.2025";
    QTest::newRow("with a T") << QJsonValue(QStringLiteral("2025-03-04T09:05:00")) << qint64(120) << "2 daq oldin";
    QTest::newRow("without seconds") << QJsonValue(QStringLiteral("2025-03-04 09:05")) << qint64(3 * 3600) << "3 soat oldin";
    // The fraction must parse as well: the age is 29.75 seconds here, well under a minute.
    QTest::newRow("with milliseconds") << QJsonValue(QStringLiteral("2025-03-04T09:05:00.250")) << qint64(30) << "hozir";
    // Text that does not parse as a time is shown unchanged instead of being dropped.
    QTest::newRow("not a date") << QJsonValue(QStringLiteral("kecha kechqurun")) << qint64(0) << "kecha kechqurun";
    QTest::newRow("empty text") << QJsonValue(QString()) << qint64(0) << QString();
}

void TestPersonalRules::timeAgoBoundaries()
{
    QFETCH(QJsonValue, createdAt);
    QFETCH(qint64, secondsLater);
    QFETCH(QString, expected);
    // The clock is passed in, counted from a fixed local time, so the results do not depend on
    // when the test runs. The rows' times carry no zone, so both sides are read as local.
    const QDateTime base(QDate(2025, 3, 4), QTime(9, 5));
    QCOMPARE(timeAgo(textOf(createdAt), base.addSecs(secondsLater)), expected);
}

void TestPersonalRules::notificationKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("dark");

    // QColor built from a QRgb ignores the alpha byte, so these are plain opaque colours.
    const QColor green(0xFF1B8A5A), red(0xFFB3352B), teal(0xFF2FA9C6), amber(0xFFB07D2B), purple(0xFF7A4FA3);
    // This pair is the one colour that depends on the theme: navy on the light palette, light blue
    // on the dark one. It belongs to "created", "info" and the fallback for kinds that are not
    // recognised.
    const QColor navy(0xFF2D5871), lightBlue(0xFF9BC0D9);
    QTest::newRow("payment") << "payment" << int(Icon::Payments) << green << green;
    QTest::newRow("pdf") << "pdf" << int(Icon::PictureAsPdf) << red << red;
    QTest::newRow("design") << "design" << int(Icon::DesignServices) << teal << teal;
    QTest::newRow("print") << "print" << int(Icon::Print) << amber << amber;
    QTest::newRow("created") << "created" << int(Icon::AddCircleOutline) << navy << lightBlue;
    QTest::newRow("done") << "done" << int(Icon::CheckCircle) << green << green;
    QTest::newRow("shop") << "shop" << int(Icon::Storefront) << purple << purple;
    QTest::newRow("info") << "info" << int(Icon::Notifications) << navy << lightBlue;
    QTest::newRow("unknown") << "telegram" << int(Icon::Notifications) << navy << lightBlue;
    // Kinds are matched with their case, so "Payment" gets the fallback bell and not the payment
    // icon.
    QTest::newRow("different case") << "Payment" << int(Icon::Notifications) << navy << lightBlue;
}

void TestPersonalRules::notificationKinds()
{
    QFETCH(QString, kind);
    QFETCH(int, icon);
    QFETCH(QColor, light);
    QFETCH(QColor, dark);
    QCOMPARE(int(notificationIcon(kind)), icon);
    // paletteDark is a global that notificationColor answers to, so the test sets it both ways for
    // each kind and puts the earlier value back after the last comparison.
    const bool was = paletteDark;
    paletteDark = false;
    QCOMPARE(notificationColor(kind), light);
    paletteDark = true;
    QCOMPARE(notificationColor(kind), dark);
    paletteDark = was;
}

void TestPersonalRules::notificationSubtitleLeavesOutWhatIsMissing_data()
{
    QTest::addColumn<QJsonObject>("notification");
    QTest::addColumn<QString>("expected");
    QTest::newRow("everything") << parse(R"({"order_no": "Z-1001", "patient_name": "Aliyev", "created_at": "2025-03-04 09:00:00"})")
                                << "Z-1001 · Aliyev · 5 daq oldin";
    // An empty name is treated like a missing one: the part goes together with its separator, so
    // no doubled dot is left between the order and the time.
    QTest::newRow("no patient") << parse(R"({"order_no": "Z-1001", "patient_name": "", "created_at": "2025-03-04 09:00:00"})")
                                << "Z-1001 · 5 daq oldin";
    QTest::newRow("only the time") << parse(R"({"created_at": "2025-03-04 09:00:00"})") << "5 daq oldin";
    QTest::newRow("nothing") << QJsonObject() << QString();
}

void TestPersonalRules::notificationSubtitleLeavesOutWhatIsMissing()
{
    QFETCH(QJsonObject, notification);
    QFETCH(QString, expected);
    // The clock is fixed at 09:05, five minutes after the rows' created_at, which gives the "5 daq
    // oldin" at the end of each non-empty subtitle.
    QCOMPARE(notificationSubtitle(decodeNotification(notification), QDateTime(QDate(2025, 3, 4), QTime(9, 5))), expected);
}

void TestPersonalRules::tilesPerRole_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QStringList>("expected");
    // One list serves several rows: admin, superadmin, a missing role and a role that matches no
    // known spelling all get it.
    const QStringList admin{"Jarayonda", "Bugungi operatsiyalar", "Oy kirimi", "Jami qarz", "Faol zakazlar (do'kon)"};
    QTest::newRow("worker") << parse(R"({"role": "worker"})")
                            << QStringList{"Balansim", "Oy daromadi", "Loyihalash navbati", "Pechat navbati", "Mendagi ishlar",
                                           "Bu oy bajarildi"};
    QTest::newRow("doctor with debt") << parse(R"({"role": "doctor", "debt": {"total": 5}})")
                                      << QStringList{"Jarayonda", "Tayyor", "Umumiy qarz"};
    // The debt tile depends on the object being there, not on an amount in it: {} still shows the
    // tile, while null and a missing key hide it.
    QTest::newRow("doctor with an empty debt") << parse(R"({"role": "doctor", "debt": {}})")
                                               << QStringList{"Jarayonda", "Tayyor", "Umumiy qarz"};
    QTest::newRow("doctor without debt") << parse(R"({"role": "doctor"})") << QStringList{"Jarayonda", "Tayyor"};
    QTest::newRow("doctor with a null debt") << parse(R"({"role": "doctor", "debt": null})") << QStringList{"Jarayonda", "Tayyor"};
    QTest::newRow("admin") << parse(R"({"role": "admin"})") << admin;
    QTest::newRow("superadmin") << parse(R"({"role": "superadmin"})") << admin;
    QTest::newRow("no role") << QJsonObject() << admin;
    // Role names are matched with their case, so "Worker" is not the worker role and falls through
    // to the admin tiles.
    QTest::newRow("role of another case") << parse(R"({"role": "Worker"})") << admin;
}

void TestPersonalRules::tilesPerRole()
{
    QFETCH(QJsonObject, data);
    QFETCH(QStringList, expected);
    QCOMPARE(labels(statsForRole(decodeDashboard(data))), expected);
}

void TestPersonalRules::tileValues()
{
    // A worker: money rounded and followed by " so'm"; "my_print" missing adds 0.
    const QList<StatTile> worker = statsForRole(decodeDashboard(parse(
        R"({"role": "worker", "balance": 1234567.5, "my_design": 2, "design_queue": 7, "month_done": 3})")));
    // 1234567.5 rounds up to 1234568, and the digits are grouped in threes with spaces. The
    // indexes used in this test rely on the tile order that tilesPerRole checks.
    QCOMPARE(worker.at(0), (StatTile{"Balansim", "1 234 568 so'm", Icon::Wallet, TileAccent::Green}));
    QCOMPARE(worker.at(1), (StatTile{"Oy daromadi", "0 so'm", Icon::TrendingUp, TileAccent::Default}));
    QCOMPARE(worker.at(2).value, QStringLiteral("7"));
    // The data has a design queue but no print queue; a missing count shows as 0 and its tile
    // stays in place.
    QCOMPARE(worker.at(3).value, QStringLiteral("0"));
    QCOMPARE(worker.at(4), (StatTile{"Mendagi ishlar", "2", Icon::Engineering, TileAccent::Amber}));
    QCOMPARE(worker.at(5), (StatTile{"Bu oy bajarildi", "3", Icon::CheckCircle, TileAccent::Green}));

    // A doctor: the five in-progress statuses summed, each count cut to a whole number.
    const QList<StatTile> doctor = statsForRole(decodeDashboard(parse(
        R"({"role": "doctor", "status_counts": {"yangi": 4, "tasdiqlandi": 1, "loyihalashda": 2.9, "pechat_kutilmoqda": 1,
            "pechatda": 1, "chiqarishda": 1, "tayyor": 6, "rad": 2}, "debt": {"total": -1234}})")));
    // The sum is tasdiqlandi 1, loyihalashda 2 (cut from 2.9), pechat_kutilmoqda 1, pechatda 1 and
    // chiqarishda 1, which makes 6. The 4 under yangi and the 2 under rad are left out, and tayyor
    // has its own tile.
    QCOMPARE(doctor.at(0), (StatTile{"Jarayonda", "6", Icon::Autorenew, TileAccent::Default}));
    QCOMPARE(doctor.at(1), (StatTile{"Tayyor", "6", Icon::CheckCircle, TileAccent::Green}));
    // A negative total keeps its sign, and the sign does not disturb the grouping of the digits.
    QCOMPARE(doctor.at(2), (StatTile{"Umumiy qarz", "-1 234 so'm", Icon::Wallet, TileAccent::Red}));

    // Counts no integer holds (a fuzzing finding): 0, never an undefined conversion.
    const QList<StatTile> huge = statsForRole(decodeDashboard(parse(
        R"({"role": "doctor", "status_counts": {"loyihalashda": 1e308, "pechatda": -1e308, "tayyor": "1e308"}})")));
    QCOMPARE(huge.at(0).value, QStringLiteral("0"));
    QCOMPARE(huge.at(1).value, QStringLiteral("0"));
    // Each count is converted before the addition: the oversized my_design becomes 0, and 0 + 1
    // gives 1. Adding the doubles first would lose the 1 inside 1e308 and give 0.
    const QList<StatTile> busy = statsForRole(decodeDashboard(parse(R"({"role": "worker", "my_design": 1e308, "my_print": 1})")));
    QCOMPARE(busy.at(4).value, QStringLiteral("1"));

    // No "status_counts": both figures are 0.
    const QList<StatTile> empty = statsForRole(decodeDashboard(parse(R"({"role": "doctor"})")));
    QCOMPARE(empty.at(0).value, QStringLiteral("0"));
    QCOMPARE(empty.at(1).value, QStringLiteral("0"));

    const QList<StatTile> admin = statsForRole(decodeDashboard(parse(
        R"({"role": "admin", "status_counts": {"pechatda": 3}, "today_ops": 2, "month_income": 1000, "shop_active": 4})")));
    // pechatda is the one in-progress status present, so the absent ones add nothing and the sum
    // is 3.
    QCOMPARE(admin.at(0).value, QStringLiteral("3"));
    QCOMPARE(admin.at(1), (StatTile{"Bugungi operatsiyalar", "2", Icon::Today, TileAccent::Amber}));
    QCOMPARE(admin.at(2), (StatTile{"Oy kirimi", "1 000 so'm", Icon::TrendingUp, TileAccent::Green}));
    // The data holds nothing about debt, yet the admin keeps the tile with a zero amount, unlike
    // the doctor, whose tile disappears.
    QCOMPARE(admin.at(3), (StatTile{"Jami qarz", "0 so'm", Icon::Wallet, TileAccent::Red}));
    QCOMPARE(admin.at(4), (StatTile{"Faol zakazlar (do'kon)", "4", Icon::Storefront, TileAccent::Default}));

    // The accents keep one colour in both themes.
    for (const bool dark : {false, true}) {
        paletteDark = dark;
        QCOMPARE(tileAccentColor(TileAccent::Green), QColor(0xFF1B8A5A));
        QCOMPARE(tileAccentColor(TileAccent::Red), QColor(0xFFB3352B));
        QCOMPARE(tileAccentColor(TileAccent::Amber), QColor(0xFFB07D2B));
        QCOMPARE(tileAccentColor(TileAccent::Default), QColor(0xFF2FA9C6));
    }
    // The loop ends with the dark palette set, so the global goes back to light for the tests that
    // follow.
    paletteDark = false;
}

void TestPersonalRules::weatherChip_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("line");
    // The city is in the data but does not appear in the line, which is made of the emoji, a space
    // and the temperature.
    QTest::newRow("full") << parse(R"({"weather": {"temp": 21, "emoji": "☀️", "city": "Toshkent"}})") << "☀️ 21°";
    // A temperature sent as text is accepted like a number, and its sign and fraction are kept.
    QTest::newRow("temperature as text") << parse(R"({"weather": {"temp": "-3.5", "emoji": "❄️"}})") << "❄️ -3.5°";
    // The space after the emoji is written even when there is no emoji, so the line begins with a
    // blank.
    QTest::newRow("no emoji") << parse(R"({"weather": {"temp": 5}})") << " 5°";
    // The temperature decides whether there is a line at all: an emoji and a city alone give an
    // empty one.
    QTest::newRow("no temperature") << parse(R"({"weather": {"emoji": "☀️", "city": "Toshkent"}})") << QString();
    QTest::newRow("no weather") << QJsonObject() << QString();
}

void TestPersonalRules::weatherChip()
{
    QFETCH(QJsonObject, data);
    QFETCH(QString, line);
    QCOMPARE(weatherLine(decodeDashboard(data)), line);
}

void TestPersonalRules::financeViewByRole_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<int>("view");
    QTest::newRow("doctor") << parse(R"({"role": "doctor"})") << int(FinanceView::Doctor);
    QTest::newRow("worker") << parse(R"({"role": "worker"})") << int(FinanceView::Worker);
    QTest::newRow("admin") << parse(R"({"role": "admin"})") << int(FinanceView::Admin);
    QTest::newRow("superadmin") << parse(R"({"role": "superadmin"})") << int(FinanceView::Admin);
    // Without a role the admin view is chosen, the same fallback as for the dashboard tiles.
    QTest::newRow("missing") << QJsonObject() << int(FinanceView::Admin);
}

void TestPersonalRules::financeViewByRole()
{
    QFETCH(QJsonObject, data);
    QFETCH(int, view);
    QCOMPARE(int(financeViewFor(decodeFinance(data))), view);
}

void TestPersonalRules::financeNarrowTexts()
{
    QCOMPARE(doctorOrderSubtitle(decodeFinanceJob(parse(R"({"jami": 1200000, "tolangan": 0})"))),
             QStringLiteral("Jami: 1 200 000 so'm · To'landi: 0 so'm"));
    // Missing amounts are written as zero, so both halves of the line are there even for an empty
    // order.
    QCOMPARE(doctorOrderSubtitle(decodeFinanceJob(QJsonObject())), QStringLiteral("Jami: 0 so'm · To'landi: 0 so'm"));
    const FinancePayment payment = decodeFinancePayment(
        parse(R"({"summa": 300000, "turi": "naqd", "doktor": "Dr. Aziz", "job_id": "Z-1012", "vaqt": "2025-03-04 09:05"})"));
    // The caller picks what follows the amount: the same payment is titled by its kind here and by
    // its doctor in the next check.
    QCOMPARE(paymentTitle(payment, payment.turi), QStringLiteral("300 000 so'm · naqd"));
    QCOMPARE(paymentTitle(payment, payment.doktor), QStringLiteral("300 000 so'm · Dr. Aziz"));
    QCOMPARE(paymentSubtitle(payment), QStringLiteral("Z-1012 · 2025-03-04 09:05"));
    // Without a job number the time stands alone, with no separator in front of it.
    QCOMPARE(paymentSubtitle(decodeFinancePayment(parse(R"({"vaqt": "2025-03-04 09:05"})"))), QStringLiteral("2025-03-04 09:05"));
}

void TestPersonalRules::passwordChecks_data()
{
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("problem");
    // What passwordToSend returns is compared for refused passwords as well, since it trims
    // without judging the text.
    QTest::addColumn<QString>("sent");
    QTest::newRow("five characters") << "abcde" << "abcde" << "Yangi parol kamida 6 belgi" << "abcde";
    // The two entries are compared as typed, before trimming. Both would trim to "abcdef", yet the
    // extra blank counts as a mismatch.
    QTest::newRow("trailing blank on one side only") << "abcdef " << "abcdef" << "Yangi parollar mos emas" << "abcdef";
    // Both entries are too short and also differ. The mismatch is reported, which fixes the order
    // of the two checks.
    QTest::newRow("mismatch comes first") << "abc" << "abd" << "Yangi parollar mos emas" << "abc";
    QTest::newRow("six inside blanks") << "  abcdef  " << "  abcdef  " << "" << "abcdef";
    // The length is taken after trimming: nine characters were typed, but the five that remain are
    // below the minimum of six.
    QTest::newRow("five inside blanks") << "  abcde  " << "  abcde  " << "Yangi parol kamida 6 belgi" << "abcde";
    QTest::newRow("blanks only") << "        " << "        " << "Yangi parol kamida 6 belgi" << "";
    // Trimming touches the ends alone. The inner blank is sent and counts towards the length,
    // seven characters here.
    QTest::newRow("a blank inside counts") << "abc def" << "abc def" << "" << "abc def";
    QTest::newRow("case matters") << "Parol123" << "parol123" << "Yangi parollar mos emas" << "Parol123";
}

void TestPersonalRules::passwordChecks()
{
    QFETCH(QString, newPassword);
    QFETCH(QString, repeat);
    QFETCH(QString, problem);
    QFETCH(QString, sent);
    QCOMPARE(passwordProblem(newPassword, repeat), problem);
    QCOMPARE(passwordToSend(newPassword), sent);
}

void TestPersonalRules::sessionRows()
{
    const Session mine = decodeSession(parse(R"({"device": "windows", "last_used_at": "2025-03-04 09:05", "current": true})"));
    QCOMPARE(sessionTitle(mine), QStringLiteral("windows  (shu qurilma)"));
    QCOMPARE(sessionSubtitle(mine), QStringLiteral("Oxirgi: 2025-03-04 09:05"));
    // The icon follows the "current" flag and not the device name: this session says "windows" and
    // gets the phone icon, while the iPhone below, not being current, gets the general devices
    // icon.
    QCOMPARE(sessionIcon(mine), Icon::PhoneAndroid);
    // "current" counts only as the JSON true.
    const Session other = decodeSession(parse(R"({"device": "iPhone", "last_used_at": "2025-03-01 18:00", "current": "true"})"));
    QCOMPARE(sessionTitle(other), QStringLiteral("iPhone"));
    QCOMPARE(sessionIcon(other), Icon::Devices);
    // An empty session gives an empty title, while the subtitle keeps its label with nothing after
    // it.
    QCOMPARE(sessionTitle(decodeSession(QJsonObject())), QString());
    QCOMPARE(sessionSubtitle(decodeSession(QJsonObject())), QStringLiteral("Oxirgi: "));
}

void TestPersonalRules::brandAvatars()
{
    QCOMPARE(brandPreset(3, 2), QStringLiteral("brand:3-2"));
    QCOMPARE(brandPreset(4, 6), QStringLiteral("brand:4-6"));
    QCOMPARE(brandPicture(QUrl("https://lab.zorvel.uz"), 8, 1), QUrl("https://lab.zorvel.uz/avatar/8-1.png"));
    // A base address ending in a slash gives the same form of path as one without it, with no
    // double slash before "avatar".
    QCOMPARE(brandPicture(QUrl("http://127.0.0.1:8717/"), 9, 6), QUrl("http://127.0.0.1:8717/avatar/9-6.png"));
    QCOMPARE(displayNameToSend(QStringLiteral("   ")), QString());
    // A display name loses its outer blanks, but the two blanks between the words stay as typed. A
    // name of blanks alone becomes empty, as the check above shows.
    QCOMPARE(displayNameToSend(QStringLiteral("  Aziz  Rahimov ")), QStringLiteral("Aziz  Rahimov"));
}

void TestPersonalRules::pictureChecks_data()
{
    // A size of 0 stands for the real length of the bytes. The limit rows give a size of their
    // own, so the boundary is tested with a tiny picture instead of megabytes of data.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");
    QTest::newRow("png") << qint64(0) << picture("PNG") << false;
    QTest::newRow("jpeg") << qint64(0) << picture("JPG") << false;
    QTest::newRow("text") << qint64(0) << QByteArray("not a picture at all") << true;
    QTest::newRow("empty") << qint64(0) << QByteArray() << true;
    // A PNG's signature and header chunk take 33 bytes, so 40 bytes still look like a PNG from the
    // start but lack the pixel data. A check of the header alone would let this through; the
    // picture has to decode.
    QTest::newRow("cut-off png") << qint64(0) << picture("PNG").left(40) << true;
    // The limit is inclusive: 10485760 bytes pass and 10485761 are refused, with the same valid
    // picture in both rows.
    QTest::newRow("exactly 10 MiB") << qint64(10 * 1024 * 1024) << picture("PNG") << false;
    QTest::newRow("one byte over") << qint64(10 * 1024 * 1024 + 1) << picture("PNG") << true;
}

void TestPersonalRules::pictureChecks()
{
    QFETCH(qint64, size);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    // The table records whether there is a message, not which one; the exact texts are compared in
    // pictureOverTheLimitIsNotRead.
    QCOMPARE(!pictureProblem(size ? size : bytes.size(), bytes).isEmpty(), refused);
}

void TestPersonalRules::pictureOverTheLimitIsNotRead()
{
    QTemporaryDir dir;
    // A sparse file over the limit: refused by its size, its bytes never read.
    const QString big = dir.filePath(QStringLiteral("big.png"));
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(kAvatarPictureMax + 1));
    }
    const auto refused = testenv::await(readAvatarPicture(big));
    QVERIFY(refused.failure);
    QCOMPARE(refused.failure->toString(), QStringLiteral("Rasm juda katta: ko'pi bilan 10 MB bo'lishi kerak"));

    // The name ends in .png but the content is plain text, so the refusal comes from the bytes and
    // not from the extension.
    const auto text = testenv::await(readAvatarPicture(testenv::writeFile(dir, QStringLiteral("a.png"), "hello")));
    QVERIFY(text.failure);
    QCOMPARE(text.failure->toString(), QStringLiteral("Bu fayl rasm emas yoki uni o'qib bo'lmadi"));

    const auto missing = testenv::await(readAvatarPicture(dir.filePath(QStringLiteral("gone.png"))));
    QVERIFY(missing.failure);
    // A file that is not there gives a failure with an empty text. Callers must look at the
    // failure itself, since the text alone would read as no problem.
    QVERIFY(missing.failure->toString().isEmpty());

    const QByteArray png = picture("PNG");
    const auto good = testenv::await(readAvatarPicture(testenv::writeFile(dir, QStringLiteral("b.png"), png)));
    QVERIFY(good.ok());
    // An accepted picture comes back byte for byte as it was on disk, neither re-encoded nor
    // resized.
    QCOMPARE(*good.value, png);
}

void TestPersonalRules::desktopAlertWanted_data()
{
    QTest::addColumn<int>("known"); // -1: no count known yet
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("wanted");
    QTest::newRow("rise in the background") << 2 << 3 << false << true << true;
    // With no earlier count there is nothing to compare with, so five waiting notifications at
    // start-up raise no alert.
    QTest::newRow("first count at start-up") << -1 << 5 << false << true << false;
    QTest::newRow("window in front") << 2 << 3 << true << true << false;
    QTest::newRow("switched off") << 2 << 3 << false << false << false;
    QTest::newRow("same count") << 3 << 3 << false << true << false;
    QTest::newRow("fewer") << 3 << 0 << false << true << false;
    // A known count of 0 differs from no count at all: going from 0 to 1 is a rise and does alert.
    QTest::newRow("from zero") << 0 << 1 << false << true << true;
}

void TestPersonalRules::desktopAlertWanted()
{
    QFETCH(int, known);
    QFETCH(int, count);
    QFETCH(bool, active);
    QFETCH(bool, enabled);
    QFETCH(bool, wanted);
    // The table's -1 becomes an empty optional here, as alertWanted expresses an unknown count
    // that way. An alert needs a known count, a higher new one, a window that is not active and
    // the setting switched on.
    QCOMPARE(alertWanted(known < 0 ? std::nullopt : std::optional<int>(known), count, active, enabled), wanted);
}

void TestPersonalRules::desktopAlertText()
{
    const DesktopAlert withOrder = alertFor(decodeNotification(parse(R"({"action": "Loyihalash boshlandi", "order_no": "Z-1003"})")));
    QCOMPARE(withOrder.title, QStringLiteral("Yangi bildirishnoma"));
    // The body joins the action and the order number with the same dot as the notification
    // subtitle; when one of them is missing, the other stands alone without a separator.
    QCOMPARE(withOrder.body, QStringLiteral("Loyihalash boshlandi · Z-1003"));
    QCOMPARE(alertFor(decodeNotification(parse(R"({"action": "Dam olish kuni"})"))).body, QStringLiteral("Dam olish kuni"));
    QCOMPARE(alertFor(decodeNotification(parse(R"({"order_no": "Z-1003"})"))).body, QStringLiteral("Z-1003"));
}

// Supplies main(), which creates the application object and runs the class above. Because that
// class uses Q_OBJECT inside a .cpp file, its generated moc code has to be included here, after
// the class definition.
QTEST_MAIN(TestPersonalRules)
#include "test_personal_rules.moc"
