#pragma once

// Inside the lab server: the shared state of one running server (Lab), the request
// as a handler sees it (Ctx, Body), the answer a handler gives (Reply), the router,
// and the small helpers every area uses. Handlers refuse by throwing HttpError
// (fail(), badRequest(), ...); the dispatcher turns it into a JSON {"error": ...}
// answer, so a handler reads as its happy path.

#include "lab_db.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class QHttpServerRequest;

namespace lab {

// ---- Refusals ----------------------------------------------------------------

struct HttpError {
    int status = 400;
    QString message;
    QJsonObject extra; // further keys of the answer (e.g. "received" of a 409)
};

[[noreturn]] void fail(int status, const QString &message, const QJsonObject &extra = {});
[[noreturn]] void badRequest(const QString &message);
[[noreturn]] void notFound(const QString &message = QString());
[[noreturn]] void forbidden(const QString &message = QString());
[[noreturn]] void conflict(const QString &message);
// The text when it fits `max` characters; otherwise a 400 that names the field and the
// limit. A text is never stored cut: the sender would believe the whole text was kept.
QString limited(const QString &value, int max, const QString &what);

// ---- Rows ----------------------------------------------------------------------

// The one row a query finds, or a 404 with `missing` ("Buyurtma topilmadi").
QVariantMap found(const Db &db, const QString &sql, const QVariantList &args, const QString &missing);
// The row of `table` with this id, or a 404 with `missing`. `table` is always one of the
// server's fixed table names, never input.
QVariantMap rowById(const Db &db, const QString &table, const QVariant &id, const QString &missing);

// How a column is written into a JSON answer.
enum class As {
    Text,   // a text ("" for null)
    Int,    // a whole number
    Money,  // whole so'm as an integer
    Cents,  // hundredths as a number (12.5)
    Amount, // a quantity: an integer when whole, else a number
    Flag,   // 1 = true
    Iso,    // a stored time with "T" between date and time
    Minute, // a stored time cut to "yyyy-MM-dd HH:mm"
    Null,   // an integer, or null when the column is null
};
struct Col {
    const char *key;         // the answer's key
    As as = As::Text;
    const char *column = nullptr; // the row's column when it is named otherwise
};
// The answer object of one row: each key read from its column and written as stated.
QJsonObject rowJson(const QVariantMap &row, std::initializer_list<Col> cols);
QJsonArray rowsJson(const QList<QVariantMap> &rows, std::initializer_list<Col> cols);

// ---- Roles -------------------------------------------------------------------

enum RoleBit : unsigned { Doctor = 1, Worker = 2, Admin = 4, Super = 8 };
constexpr unsigned AnyRole = Doctor | Worker | Admin | Super;
constexpr unsigned Staff = Admin | Super;
constexpr unsigned ShopRoles = Doctor | Admin | Super;

unsigned roleBit(const QString &role);
QString roleLabel(const QString &role);
// The user records of the user administration write the super administrator "super_admin".
QString recordRole(const QString &role);
QString roleFromRecord(const QString &recordRole);

QString statusLabel(const QString &status);
QString shopStatusLabel(const QString &status);

// ---- Time and money ----------------------------------------------------------

// Stored times are local "yyyy-MM-dd HH:mm:ss" texts: they sort as they compare.
QString timeText(const QDateTime &t);
// The same time with a "T" between date and time (ISO 8601, local).
QString isoText(const QString &stored);
// Money is exact: whole so'm kept in INTEGER columns and added up in integer arithmetic;
// where a price may carry cents (a dollar price) it is kept as hundredths. A typed amount
// is stored as sent or refused, never rounded on the way in.
using Som = qint64;
// Whole so'm as a JSON integer.
QJsonValue money(Som amount);
// Hundredths (cents) as a JSON number: 1250 -> 12.5.
QJsonValue hundredths(qint64 cents);
// "1 200 000 so'm", for texts the server writes itself.
QString somText(Som amount);
// A decimal text or JSON number as an exact integer count of 10^-places units; empty when
// it is not a plain number, `tooFine` set when it has more decimals than `places`.
std::optional<qint64> exactDecimal(const QJsonValue &v, int places, bool *tooFine = nullptr);

struct Period {
    QString from; // inclusive
    QString to;   // exclusive
};

// ---- Shared state ------------------------------------------------------------

struct Session {
    qint64 id = 0;
    qint64 userId = 0;
    QString role; // the active role
    QStringList roles;
    QString name;
    QString username;
};

struct Lab {
    QString dataDir;
    Db db;
    qint64 clockOffset = 0;                      // seconds added to the wall clock (tests)
    qint64 tokenLifetime = 30 * 24 * 3600;       // seconds
    QHash<QString, QString> lastResetCodes;      // username -> last code sent (tests)
    struct HashState;
    QHash<QString, std::shared_ptr<HashState>> uploadHashes; // running SHA-256 of open uploads

    QDateTime now() const;
    QString nowText() const { return timeText(now()); }
    Period period(const QString &name) const; // 400 for an unknown name

    QString filesDir() const;
    QString mediaDir() const;

    QString setting(const QString &key) const;
    void setSetting(const QString &key, const QString &value);

    void notify(qint64 userId, const QString &kind, const QString &action, qint64 orderId = 0);
    void notifyRoles(unsigned roles, const QString &kind, const QString &action, qint64 orderId = 0);
    QList<qint64> usersWithRoles(unsigned roles) const;
    QString userName(qint64 userId) const;
    bool hasTelegram(qint64 userId) const;
};

// ---- Requests ----------------------------------------------------------------

// Typed access to a JSON request body; a missing or wrong-typed key is a 400 in Uzbek.
class Body {
public:
    explicit Body(QJsonObject object = {}) : o_(std::move(object)) {}

    bool has(const QString &key) const { return o_.contains(key) && !o_.value(key).isNull(); }
    const QJsonObject &object() const { return o_; }

    QString text(const QString &key) const;                          // required string
    QString optText(const QString &key, const QString &def = {}) const; // string, null or absent
    QString trimmed(const QString &key) const;                       // required, trimmed, not empty
    qint64 integer(const QString &key) const;                        // required whole number
    std::optional<qint64> optInteger(const QString &key) const;      // whole number, null or absent
    double number(const QString &key) const;                         // required number
    bool flag(const QString &key) const;                             // required bool
    std::optional<bool> optFlag(const QString &key) const;
    // A whole so'm amount sent as a number or as a numeric text; must be above 0. A
    // fraction of a so'm is refused (400), never rounded.
    Som amount(const QString &key) const;
    // A whole so'm price (>= 0) sent as a number or numeric text; a fraction is refused.
    Som price(const QString &key) const;
    // A price in hundredths (>= 0), e.g. dollars with cents; a finer fraction is refused.
    qint64 cents(const QString &key) const;
    // A number or numeric text scaled to an exact integer of 10^-places units; must be >= 0
    // (or > 0 when positive). More decimals than `places` are refused.
    qint64 scaled(const QString &key, int places, bool positive) const;
    // A quantity as a number or numeric text; must be >= 0 (or > 0 when positive).
    double decimal(const QString &key, bool positive) const;
    QJsonArray array(const QString &key) const;

private:
    QJsonObject o_;
};

class Ctx {
public:
    Ctx(Lab &lab, const QHttpServerRequest &request, QStringList args)
        : lab(lab), req(request), args(std::move(args)) {}

    Lab &lab;
    const QHttpServerRequest &req;
    QStringList args;
    Session session;

    qint64 id(int index = 0) const;      // integer path argument; 404 when it is not one
    QString arg(int index = 0) const { return args.value(index); }
    QString query(const QString &key) const;
    bool hasQuery(const QString &key) const;
    Body body() const;                   // the JSON object sent; {} for an empty body
    QByteArray raw() const;

    bool is(unsigned roles) const { return roleBit(session.role) & roles; }
    void require(unsigned roles) const;  // 403 otherwise
    qint64 uid() const { return session.userId; }
    // "http://host:port" as the client reached it, for absolute picture addresses.
    QString siteAddress() const;
};

// ---- Answers -----------------------------------------------------------------

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Set for a file streamed from disk in place of `body`.
    QString filePath;
    qint64 offset = 0;
    qint64 length = 0;

    static Reply json(const QJsonObject &object, int status = 200);
    static Reply ok(const QJsonObject &extra = {}); // {"ok": true, ...extra}
    static Reply bytes(const QByteArray &body, const QByteArray &contentType);
    static Reply file(const QString &path, qint64 offset, qint64 length, const QByteArray &contentType);
};

using Handler = std::function<Reply(Ctx &)>;

// The JSON answer of a refusal: {"error": message, ...extra}.
Reply errorReply(const HttpError &e);

// Runs `handler` for a request, at most once per user and "Idempotency-Key" within 24
// hours when the request changes something (lab_idempotency.cpp); a repeated key gets
// the first answer again. Requests without the header, without a session or with a
// safe method (GET, HEAD, OPTIONS) just run.
Reply answerOnce(Ctx &c, const QByteArray &method, const Handler &handler);

constexpr qint64 kJsonMax = 1 << 20;            // JSON bodies
constexpr qint64 kImageMax = 10 << 20;          // pictures (avatar, photo, receipt)
constexpr qint64 kPdfMax = 50 << 20;            // design PDFs
constexpr qint64 kChunkMax = 8 << 20;           // one upload chunk: 8 MiB

struct Route {
    QByteArray method;
    QStringList segments; // "{}" matches one segment
    bool open = false;    // no session needed
    unsigned roles = AnyRole;
    qint64 maxBody = kJsonMax;
    Handler handler;
};

class Router {
public:
    // A route that needs a session whose active role is in `roles`.
    void add(const QByteArray &method, const QString &pattern, unsigned roles, Handler handler,
             qint64 maxBody = kJsonMax);
    // A route that anyone may call.
    void open(const QByteArray &method, const QString &pattern, Handler handler,
              qint64 maxBody = kJsonMax);

    struct Match {
        const Route *route = nullptr;
        QStringList args;
        bool pathKnown = false; // the path exists for another method
    };
    Match match(const QByteArray &method, const QString &path) const;

private:
    QList<Route> routes_;
};

// Each area registers its endpoints; paths are relative to "/api/v1".
void addAuthRoutes(Router &r, Lab &lab);
void addOrderRoutes(Router &r, Lab &lab);
void addFileRoutes(Router &r, Lab &lab);
void addPersonalRoutes(Router &r, Lab &lab);
void addAdminRoutes(Router &r, Lab &lab);
void addMoneyRoutes(Router &r, Lab &lab);
void addStockRoutes(Router &r, Lab &lab); // expenses, suppliers, warehouse
void addShopRoutes(Router &r, Lab &lab);
// Site routes (no prefix): "/healthz", "/avatar/...", "/media/...".
void addSiteRoutes(Router &r, Lab &lab);

// Looks up the session of a bearer token; 401 when missing, expired or revoked.
Session authenticate(Lab &lab, const QByteArray &authorization);
// Opens a session for a user in a role; answers the bearer token (only its hash is stored).
QString createSession(Lab &lab, qint64 userId, const QString &role, const QString &device);

// ---- Crypto ------------------------------------------------------------------

QByteArray randomBytes(int count);
QString randomHex(int bytes);
QString sha256Hex(const QByteArray &data);
QString hashPassword(const QString &password, int iterations);
bool verifyPassword(const QString &password, const QString &stored);
int passwordIterations();
void setPasswordIterations(int iterations);

// ---- Orders (shared by several areas) -----------------------------------------

// The WHERE clause (with its bound values) of the orders the session may see.
struct Visible {
    QString where;
    QVariantList args;
};
Visible visibleOrders(const Session &s, const QString &alias = QStringLiteral("o"));
QVariantMap visibleOrder(Ctx &c, qint64 orderId); // 404 when unknown or hidden
QJsonObject orderSummary(const QVariantMap &row);
// Whether a user may see an order in any of their roles (its doctor, a worker whose job
// or queue it is, an administrator): a notification about an order reaches no one else.
bool userMaySeeOrder(Lab &lab, qint64 userId, qint64 orderId);

// The workflow buttons the server allows one user on one order ("can_*" flags), and
// whether the design or print job is that user's.
struct OrderActions {
    bool takeDesign = false, takePrint = false, startDesign = false, startPrint = false;
    bool finishDesign = false, addProposals = false, sendPdf = false, finishPrint = false;
    bool sendPrintPhoto = false, mineDesign = false, minePrint = false;
    QJsonObject toJson() const;
};
OrderActions orderActions(Lab &lab, const Session &s, const QVariantMap &order);
void addWorkflowRoutes(Router &r, Lab &lab);

// ---- Ledger (shared by the money pages) ----------------------------------------

struct DebtJob {
    QString jobId;
    QVariant orderId; // null for a job from before the system
    QString patient;
    Som jami = 0;
    Som tolangan = 0;
    QString status; // the order's status code; empty for a job from before the system
    QString holat;  // the status as shown
    Som qarz() const { return jami - tolangan; }
};
struct DoctorDebt {
    Som opening = 0;
    Som total = 0;  // opening + every job's debt
    Som ready = 0;  // debt of jobs that are ready or being dispatched
    QList<DebtJob> jobs; // every priced job, newest first
};
DoctorDebt doctorDebt(Lab &lab, qint64 doctorId);
Som totalDoctorDebt(Lab &lab);
Som orderPaid(Lab &lab, qint64 orderId);
// Cash held now by method ("naqd" or "karta").
Som kassa(Lab &lab, const QString &usul);
qint64 cashMove(Lab &lab, const QString &kind, const QString &usul, Som summa, const QString &izoh,
                qint64 refId = 0);
Som workerBalance(Lab &lab, qint64 workerId);
Som workerEarnings(Lab &lab, qint64 workerId, const Period &p);
Som paymentsIn(Lab &lab, const Period &p);
Som supplierBalance(Lab &lab, qint64 supplierId);
Som supplierDebtTotal(Lab &lab);
void creditWage(Lab &lab, qint64 workerId, Som summa, const QString &izoh, qint64 orderId);

// ---- Pictures and documents ------------------------------------------------------

QByteArray brandAvatarPng(int mark, int tone);
QByteArray productPicture(int seed, const QString &format);
QByteArray designPdf(const QString &orderNo, const QString &patient, int revision);
// A molar-like crown as a binary STL (about 5 000 triangles, millimetres).
QByteArray toothStl();
// A dental arch (a horseshoe of gum with a row of teeth) as an ASCII PLY with vertex
// colours (about 9 000 triangles, millimetres).
QByteArray archPly();
// A picture decoded and encoded again as JPEG, at most maxSide pixels wide and high
// (nothing of the sender's file survives but the pixels). 400 when not a picture.
QByteArray reencodePicture(const QByteArray &bytes, int maxSide);
// Decodes a picture and stores it re-encoded under a server-made name in the media
// folder; answers the stored name. 400 when the bytes are not a picture.
QString storePicture(Lab &lab, const QByteArray &bytes, const QString &folder, int maxSide);

// A file name as given by a client reduced to its last path component, without
// control characters; empty when nothing usable is left. A name longer than
// kMaxFileNameBytes (UTF-8) is a 400, never cut.
constexpr int kMaxFileNameBytes = 255;
QString safeFileName(const QString &given);

// ---- Accounts --------------------------------------------------------------------

// A telephone as typed: digits with an optional leading "+", 7 to 15 digits; empty stays
// empty. Anything else is a 400 in Uzbek.
QString checkedTelephone(const QString &typed);
// The digits of a telephone: "+998 90..." and "99890..." are the same number.
QString telephoneDigits(const QString &phone);
// The active or switched-off user whose telephone (or telephone-like username) is this
// number, compared by digits; 0 when none. `except` is left out.
qint64 userWithTelephone(Lab &lab, const QString &phone, qint64 except = 0);
// The user with this username whatever its case (an exact match first); empty when none.
QVariantMap userByUsername(Lab &lab, const QString &username);

// ---- Demo data -----------------------------------------------------------------

void seedDemo(Lab &lab);
// A year of business on top of the demo data (for benchmarks and a fuller demo of the
// reports): about 1,500 finished orders paid in two parts (3,000 payments), 1,000
// expenses and 200 stock movements, spread over the last 365 days. The same every run.
void seedDemoYear(Lab &lab);

} // namespace lab
