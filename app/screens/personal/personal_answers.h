#pragma once

// What the personal pages show, decoded once from the server's answers: the home
// page's summary, the user's money, the notifications, the open sessions and the
// unread count. Each decoder applies the missing-value rules (missing or null = empty
// text, 0, false, empty list); the pages read fields only.

#include "core/json_text.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// --- The home page (GET /dashboard) -------------------------------------------------

struct DashboardGreeting {
    QString emoji;
    QString text;
    bool hasBanner = false; // "banner" is present (its texts may still be empty)
    QString bannerEmoji;
    QString bannerText;
};

// Only a "weather" with a "temp" is decoded; without one there is no chip.
struct DashboardWeather {
    QString emoji;
    QString temp; // as the server wrote it
    QString city;
};

struct ActiveOrder {
    std::optional<qint64> id; // none when it is not a whole number
    QString orderNo;
    QString patientName;
    QString status;
};

struct DashboardAnswer {
    QString role;
    DashboardGreeting greeting;
    QString dateUz;
    std::optional<DashboardWeather> weather;
    QString quote;
    QHash<QString, qint64> statusCounts; // whole counts; 0 for what is not one
    // Counts are shown as the server wrote them ("0" when missing).
    QString designQueue = QStringLiteral("0");
    QString printQueue = QStringLiteral("0");
    QString monthDone = QStringLiteral("0");
    QString todayOps = QStringLiteral("0");
    QString shopActive = QStringLiteral("0");
    qint64 myDesign = 0;
    qint64 myPrint = 0;
    double balance = 0;
    double monthEarnings = 0;
    double monthIncome = 0;
    double totalDebt = 0;
    std::optional<double> debtTotal; // the doctor's debt, only when "debt" is present
    QList<ActiveOrder> activeOrders;
};

ActiveOrder decodeActiveOrder(const JsonRow &row);
DashboardAnswer decodeDashboard(const JsonRow &row);

// --- The user's money (GET /finance) ------------------------------------------------

struct FinanceJob {
    QString jobId;
    QString patientName;
    double jami = 0;
    double tolangan = 0;
    double qarz = 0;
};

// A doctor's payment (with its "turi") or one of the lab's latest (with its "doktor").
struct FinancePayment {
    double summa = 0;
    QString turi;
    QString doktor;
    QString jobId;
    QString vaqt;
};

struct PayEntry {
    double summa = 0; // signed
    QString izoh;
    QString vaqt;
};

struct Debtor {
    QString ism;
    double qarz = 0;
};

struct FinanceAnswer {
    QString role;
    // Doctor.
    double debtTotal = 0;
    double debtReady = 0;
    QList<FinanceJob> orders;
    QList<FinancePayment> payments;
    // Worker.
    double balance = 0;
    double monthEarnings = 0;
    QList<PayEntry> history;
    // Administrators.
    double monthIncome = 0;
    double totalDebt = 0;
    QList<Debtor> topDebtors;
    QList<FinancePayment> recentPayments;
};

FinanceJob decodeFinanceJob(const JsonRow &row);
FinancePayment decodeFinancePayment(const JsonRow &row);
PayEntry decodePayEntry(const JsonRow &row);
Debtor decodeDebtor(const JsonRow &row);
FinanceAnswer decodeFinance(const JsonRow &row);

// --- Notifications ---------------------------------------------------------------

struct Notification {
    QString kind = QStringLiteral("info"); // "info" when missing
    QString action;
    bool unread = false;
    std::optional<int> orderId; // only a whole number in the int range opens an order
    QString orderNo;
    QString patientName;
    QString createdAt; // as sent; "" when missing
};

Notification decodeNotification(const JsonRow &row);

// The unread count's "count": a fraction is cut, an absurd number held to the int
// range, anything but a number is 0.
int decodeUnreadCount(const JsonRow &row);

// --- Sessions (GET /auth/sessions) -------------------------------------------------

struct Session {
    QString device;
    QString lastUsedAt;
    bool current = false; // the session of this program
};

Session decodeSession(const JsonRow &row);
