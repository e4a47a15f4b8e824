// The stand-in server under hostile requests: random verbs, paths, headers and bodies
// (malformed JSON, wrong types, oversized fields, path tricks, SQL metacharacters,
// invalid UTF-8, chunk offsets out of range) from many connections at once, with a
// fixed seed. Never a 5xx, never a crash, stored data unchanged by a refused request,
// memory flat.

#include "lab_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QCryptographicHash>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <random>

namespace {

using Random = std::mt19937_64;

// One request as raw bytes. The fields are byte arrays because some pool entries are not valid
// UTF-8 and must reach the wire unchanged, and the request is kept whole so that a failing one can
// be printed.
struct HostileRequest {
    QByteArray verb;
    QByteArray target; // path and query as sent on the request line
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Joins the parts by hand with no escaping, so a segment such as " 1" puts an extra space into
    // the request line. Content-Length is the true body size: the server can tell where the body
    // ends, however odd its content.
    QByteArray wire() const
    {
        QByteArray bytes = verb + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const auto &[name, value] : headers)
            bytes += name + ": " + value + "\r\n";
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        return bytes;
    }
    // Both parts are cut to 160 bytes, since a target can carry a 5,000-byte segment and a body a
    // text of over 100,000 characters.
    QByteArray brief() const { return verb + ' ' + target.left(160) + " body " + body.left(160); }
};

// The array is taken by reference so that N is deduced and a pool can grow without a count to
// update. An entry listed twice is drawn twice as often, which is how the pools below are
// weighted.
template <class T, std::size_t N>
const T &pick(Random &random, const T (&items)[N])
{
    return items[random() % N];
}

// Gives 0 to n - 1. n must be above zero, because the remainder by zero is undefined.
qsizetype below(Random &random, qsizetype n) { return qsizetype(random() % quint64(n)); }

// Every route of the server, "{}" for an id; the sign-outs are left out, so that the
// tokens stay good for the whole run.
const char *const kRoutes[] = {
    "/admin/doctors", "/admin/doctors/{}/debt_jobs", "/admin/workers", "/admin/services", "/admin/services/price",
    "/admin/services/toggle", "/admin/price_history", "/admin/users", "/admin/users/{}/edit", "/admin/users/{}/toggle",
    "/admin/settings", "/auth/login", "/auth/request_reset", "/auth/confirm_reset", "/auth/switch_role",
    "/auth/sessions", "/auth/change_password", "/me", "/profile", "/profile/avatar", "/files/init",
    "/files/{}/chunk", "/files/{}/status", "/files/{}/complete", "/files/{}/download", "/orders/{}/payment",
    "/admin/finance/summary", "/admin/finance/kassa_op", "/admin/finance/withdraw", "/admin/reports", "/orders",
    "/orders/tech", "/orders/{}", "/catalogs", "/services", "/dashboard", "/finance", "/notifications",
    "/notifications/unread_count", "/notifications/read", "/shop/catalog", "/shop/orders", "/shop/orders/{}/receipt",
    "/shop/orders/{}/cancel", "/shop/orders/{}/done", "/shop/orders/{}/status", "/shop/products", "/shop/products/{}",
    "/shop/products/{}/photo", "/shop/categories", "/shop/admin/settings", "/admin/expenses",
    "/admin/expenses/{}/delete", "/admin/expenses/recurring", "/admin/expenses/recurring/{}/toggle",
    "/admin/expenses/recurring/{}/delete", "/admin/expenses/categories", "/admin/suppliers",
    "/admin/suppliers/{}/pay", "/admin/inventory", "/admin/inventory/materials/{}", "/admin/inventory/materials",
    "/admin/inventory/purchase", "/admin/inventory/consume", "/orders/{}/take_design", "/orders/{}/start_design",
    "/orders/{}/design_finish", "/orders/{}/design_pdf", "/orders/{}/proposals", "/orders/{}/take_print",
    "/orders/{}/start_print", "/orders/{}/print_finish", "/orders/{}/print_photo", "/approvals", "/approvals/{}/pdf",
    "/approvals/{}/approve", "/approvals/{}/reject"};

// Ids and path segments no client sends.
const char *const kSegments[] = {
    "1", "0", "-1", "2", "99999999999999999999", "1e308", "-0", "abc", "..", "%2e%2e", "%2E%2E%2F%2E%2E", "1%00",
    "%27%20OR%201%3D1%20--", "'", "1;DROP%20TABLE%20users", "%ff%fe", "%C0%AE", "\xff\xfe", "%", "%zz", "1.5",
    "0x10", " 1", "998901112233"};
// The offsets include the largest signed 64-bit number and one that does not fit 64 bits. In the
// last entry the byte C3 opens a two-byte UTF-8 sequence that 28 does not continue.
const char *const kQueries[] = {
    "", "", "", "?offset=0", "?offset=-1", "?offset=99999999999999999999", "?offset=abc", "?offset=1e3",
    "?offset=9223372036854775807", "?period=%27%20OR%201=1--", "?period=month", "?role=doctor'", "?phone=%00",
    "?offset=1&offset=2", "?q=\xc3\x28"};
// The plain prefix fills three of the twelve places, so a good share of requests reaches real
// routes. The entries ending in "?x=" turn the route appended after them into query text, which
// leaves their own path as written.
const char *const kPrefixes[] = {
    "/api/v1", "/api/v1", "/api/v1", "/api/v1/../api/v1", "/api/v1/%2e%2e/api/v1", "/api/v1/", "/API/V1", "/api/v2",
    "/api/v1/./", "", "/api/v1/%2e%2e/%2e%2e/%2e%2e/etc/passwd?x=", "/media/../../lab.sqlite?x="};
// POST has three of twelve places and GET two. HTTP verbs are case-sensitive, so "get" is an
// unknown verb. The spelling "HEAD" is also what Barrage::next() compares with to expect an answer
// without a body.
const char *const kVerbs[] = {"GET", "GET", "POST", "POST", "POST", "PUT", "DELETE", "PATCH", "HEAD", "OPTIONS", "get",
                              "FOO"};
// Names such as "summa" and "material_id" are ones the endpoints read, so that a value of the
// wrong type can get as far as the check of that field.
const char *const kKeys[] = {
    "username", "password", "name", "size", "kind", "sha256", "order_id", "amount", "summa", "price", "role", "id",
    "ids", "status", "items", "product_id", "qty", "reason", "note", "phone", "doctor_phone", "patient_name",
    "service", "display_name", "period", "kind", "method", "quantity", "material_id", "category_id", "unit",
    "minimum", "values", "approvers", "code", "new_password", "old_password", "proposals", "counts", "day"};
// Drawn independently of the body: JSON may go out labelled as an image and zero bytes as JSON.
const char *const kContentTypes[] = {"application/json", "application/json", "application/octet-stream", "text/plain",
                                     "image/png", "multipart/form-data; boundary=x", "application/json; charset=latin1",
                                     "\xff"};

// Draws one of sixteen kinds of value. Arrays and objects call back with depth + 1 and come out
// empty at depth 3, so the recursion ends after at most four levels.
QJsonValue hostileValue(Random &random, int depth = 0)
{
    switch (below(random, 16)) {
    case 0: return QStringLiteral("' OR 1=1 --");
    case 1: return QStringLiteral("\"; DROP TABLE orders; --");
    // A text of 20,000 to 119,999 characters.
    case 2: return QString(20000 + below(random, 100000), QLatin1Char('x'));
    // Finite, but close to the limit of a double: adding two of these gives infinity.
    case 3: return 1e308;
    case 4: return -1e308;
    case 5: return -0.0;
    case 6: return -1;
    // This is 2^53 + 1, which a double cannot hold; it becomes 9007199254740992, so a number taken
    // as exact has already changed.
    case 7: return 9007199254740993.0;
    case 8: return QJsonValue(QJsonValue::Null);
    case 9: return true;
    case 10: return QStringLiteral("../../lab.sqlite");
    case 11: return QString::fromUtf8("\xd0\x9f\xf0\x9f\x98\x80 \u0000 \u202e");
    case 12: return depth < 3 ? QJsonValue(QJsonArray{hostileValue(random, depth + 1), hostileValue(random, depth + 1)})
                              : QJsonValue(QJsonArray());
    case 13: return depth < 3 ? QJsonValue(QJsonObject{{QLatin1String(pick(random, kKeys)), hostileValue(random, depth + 1)}})
                              : QJsonValue(QJsonObject());
    case 14: return 0.5;
    default: return QStringLiteral("12");
    }
}

// Six of the eight draws are fixed shapes; the other two build a well-formed object, so about a
// quarter of the bodies get past the JSON parser with fields inside.
QByteArray hostileBody(Random &random)
{
    switch (below(random, 8)) {
    case 0: return {};
    case 1: return "{\"username\": \"admin\", ";                  // cut short
    case 2: return "{\"a\":" + QByteArray(5000, '[') + "1";        // deep and unclosed
    case 3: return "{\"name\": \"\xff\xfe\xc3\x28\", \"size\": 1}"; // invalid UTF-8
    case 4: return QByteArray(4096, '\0');
    // Valid JSON, but an array where an object is expected.
    case 5: return "[1, 2, 3]";
    default: {
        QJsonObject object;
        // n is drawn once, before the loop. A key drawn twice replaces its first value, so the
        // object may end up with fewer than n members.
        for (int i = 0, n = 1 + int(below(random, 6)); i < n; ++i)
            object.insert(QLatin1String(pick(random, kKeys)), hostileValue(random));
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }
    }
}

// Puts a request together from independent draws. They all come from one generator, so the same
// seed gives the same requests again. The token list must not be empty, since its size is the
// bound of a draw.
HostileRequest hostileRequest(Random &random, const QStringList &tokens)
{
    HostileRequest request;
    request.verb = pick(random, kVerbs);
    QByteArray path = pick(random, kRoutes);
    // Ends because no segment contains "{}" itself: each pass removes one placeholder.
    while (path.contains("{}"))
        path.replace(path.indexOf("{}"), 2, pick(random, kSegments));
    // About one path in twenty grows by a segment of 5,000 bytes.
    if (below(random, 20) == 0)
        path += '/' + QByteArray(5000, 'a');
    request.target = QByteArray(pick(random, kPrefixes)) + path + pick(random, kQueries);
    // Of six draws, 0 to 3 send a bearer token, 4 sends a bare segment without the "Bearer"
    // scheme, and 5 sends no header. Five of the seven tokens belong to real users, so roughly
    // half of the requests (4/6 × 5/7) are signed in and reach the code behind the sign-in check.
    const qsizetype auth = below(random, 6);
    if (auth < 4)
        request.headers.append({"Authorization", "Bearer " + tokens.at(below(random, tokens.size())).toUtf8()});
    else if (auth == 4)
        request.headers.append({"Authorization", QByteArray(pick(random, kSegments))});
    request.headers.append({"Content-Type", QByteArray(pick(random, kContentTypes))});
    // The long key is over the 256 bytes that the idempotency tests already find refused; the
    // other one holds a control byte, a non-ASCII byte and a space.
    if (below(random, 3) == 0)
        request.headers.append({"Idempotency-Key", below(random, 2) ? QByteArray(300, 'k') : QByteArray("\x7f\xff key")});
    // One range does not parse as two numbers, the other ends before it starts.
    if (below(random, 5) == 0)
        request.headers.append({"Range", below(random, 2) ? QByteArray("bytes=-5-99999999999999999999") : QByteArray("bytes=9-1")});
    request.body = hostileBody(random);
    return request;
}

// Sends requests on `connections` sockets at once, each on a fresh connection.
class Barrage : public QObject {
public:
    // Counted from the creation of the socket, so it covers connecting, sending and the whole
    // answer; bytes that trickle in do not extend it.
    static constexpr int kNoAnswer = 5000; // ms

    // The whole answer is in: its head, and as many body bytes as it announced.
    static bool answerComplete(const QByteArray &answer, bool headOnly)
    {
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        // An answer to HEAD may announce a length, but no body follows. Waiting for one would hold
        // the connection until it closes or times out.
        if (headOnly)
            return true;
        // Header names are case-insensitive, hence the lower-cased copy. It stops at the head, so
        // body text cannot pass for a header.
        const QByteArray head = answer.left(headEnd).toLower();
        // A chunked body ends with a chunk of size zero.
        if (head.contains("transfer-encoding: chunked"))
            return answer.endsWith("0\r\n\r\n");
        const qsizetype at = head.indexOf("content-length:");
        // With neither a length nor chunks the body ends when the server closes, so the
        // disconnected signal settles the request instead.
        if (at < 0)
            return false;
        // 15 is the length of "content-length:". A value that is not a number reads as 0, which
        // makes the answer complete at once.
        const qint64 length = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        // The body starts 4 bytes after headEnd. With the head ending at 100 and a length of 20,
        // the answer is complete from 124 bytes on.
        return answer.size() - headEnd - 4 >= length;
    }

    // Results are stored in the order the requests settle, not the order they were sent, so the
    // request travels with its status.
    struct Result {
        int status = 0; // 0: closed without an answer; -1: neither answered nor closed in time
        HostileRequest request;
    };

    // Starts up to `connections` chains; each settled request starts the next one, which keeps
    // that many sockets busy until the list runs out. The sockets make progress only while an
    // event loop runs.
    Barrage(quint16 port, QList<HostileRequest> requests, int connections)
        : port_(port), pending_(std::move(requests))
    {
        for (int i = 0; i < connections; ++i)
            next();
    }
    // Holds once each request has settled. It relies on finish() adding exactly one result per
    // request.
    bool done() const { return results_.size() == total_; }
    const QList<Result> &results() const { return results_; }

private:
    void next()
    {
        // Ends a chain when the list is used up. It also covers more connections than requests.
        if (taken_ == pending_.size())
            return;
        const HostileRequest request = pending_.at(taken_++);
        // Owned by the barrage, so sockets still open when a wait is given up are destroyed with
        // it.
        auto *socket = new QTcpSocket(this);
        // Shared pointers, because several handlers hold copies of these and must see the same
        // buffer and the same flag after next() has returned.
        auto answer = std::make_shared<QByteArray>();
        auto settled = std::make_shared<bool>(false);
        // Settles a request once, whichever signal comes first. The flag is set before abort(),
        // because abort() can emit disconnected and enter here again. "HTTP/1.1 " is nine bytes,
        // so the status is the three bytes from position 9; an answer that began but was cut off
        // still counts under its status.
        auto finish = [this, socket, answer, request, settled](bool timedOut) {
            if (*settled)
                return;
            *settled = true;
            // "HTTP/1.1 404 Not Found"
            const int status = answer->startsWith("HTTP/") ? answer->mid(9, 3).toInt() : timedOut ? -1 : 0;
            results_.append({status, request});
            socket->abort();
            // Deleted later, not at once: this may run inside a signal of the same socket.
            socket->deleteLater();
            next();
        };
        connect(socket, &QTcpSocket::connected, socket, [socket, request] { socket->write(request.wire()); });
        // One answer may arrive in several pieces, so the bytes are gathered and the whole is
        // tested again after each piece.
        connect(socket, &QTcpSocket::readyRead, socket, [socket, answer, request, finish] {
            answer->append(socket->readAll());
            if (answerComplete(*answer, request.verb == "HEAD"))
                finish(false);
        });
        connect(socket, &QTcpSocket::disconnected, this, [finish] { finish(false); });
        // A connection that was never made does not emit disconnected, so errors need their own
        // handler. When both signals come, the flag drops the second.
        connect(socket, &QTcpSocket::errorOccurred, this, [finish] { finish(false); });
        // The socket is the context object, so the timer dies with it and cannot fire for a
        // request whose socket is gone.
        QTimer::singleShot(kNoAnswer, socket, [finish] { finish(true); });
        socket->connectToHost(QHostAddress::LocalHost, port_);
    }

    quint16 port_;
    QList<HostileRequest> pending_;
    qsizetype taken_ = 0;
    // Must stay below pending_: members are initialised in the order of declaration, and this one
    // reads the size of the list.
    qsizetype total_ = pending_.size();
    QList<Result> results_;
};

// What a refused request must leave alone: every table but the ones every request
// touches (sessions: last use; idempotency_keys: the answers kept for a replay).
QByteArray dataDigest(const QString &file)
{
    // Stays empty if the file cannot be opened, which the caller checks before the first
    // comparison.
    QByteArray digest;
    {
        // A connection name of its own keeps this apart from other connections in the process. The
        // enclosing block destroys the handle and the queries before removeDatabase(), which Qt
        // requires.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hostile-check"));
        db.setDatabaseName(file);
        // Read-only, so that taking the digest cannot itself change the data.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            return {};
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Tables go by name and rows by rowid, so equal data gives an equal digest.
        QSqlQuery tables(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), db);
        while (tables.next()) {
            const QString table = tables.value(0).toString();
            if (table == QLatin1String("sessions") || table == QLatin1String("idempotency_keys"))
                continue;
            QSqlQuery rows(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table), db);
            hash.addData(table.toUtf8());
            while (rows.next())
                for (int i = 0; i < rows.record().count(); ++i)
                    hash.addData(rows.value(i).toString().toUtf8() + '\x1f');
        }
        digest = hash.result();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("hostile-check"));
    return digest;
}

// Resident size of the whole process, the test's own lists included. Without /proc it gives 0 each
// time, so the growth check then compares zero with zero.
qint64 residentKiB()
{
    // Files under /proc report a size of 0, so they are read to the end in one go instead of being
    // sized first.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace

// AddressSanitizer keeps freed memory out of use for a while (256 MB by default), which
// would hide the growth this test looks for. The environment's ASAN_OPTIONS still apply.
extern "C" const char *__asan_default_options()
{
    // The sanitizer runtime calls this by its C name at start-up; in a build without it nothing
    // does.
    return "quarantine_size_mb=16";
}

// Two uses of the same generator. The first test sends many requests at once and looks at statuses
// and memory; the second sends one at a time, so that a change in the stored data can be tied to a
// single request. Both go through barrage(), which returns an empty list when the run does not
// finish, so callers check the size first.
class TestLabServerHostile : public QObject {
    Q_OBJECT

private:
    // Five users with different rights, then an SQL text and an empty token for the failing
    // sign-in paths.
    QStringList tokens(LabFixture &lab)
    {
        return {lab.token(demo::super), lab.token(demo::admin), lab.token(demo::doctor), lab.token(demo::worker),
                lab.token(demo::dual), QStringLiteral("' OR 1=1 --"), QString()};
    }

    // The requests are all made before the first is sent, so the draws do not depend on the order
    // in which answers arrive.
    QList<Barrage::Result> barrage(LabFixture &lab, Random &random, int count, int connections)
    {
        QList<HostileRequest> requests;
        const QStringList held = tokens(lab);
        for (int i = 0; i < count; ++i)
            requests.append(hostileRequest(random, held));
        Barrage barrage(quint16(lab.server->siteUrl().port()), requests, connections);
        // Runs the event loop the sockets need. If 1,000 requests on 24 connections each took the
        // full 5 seconds, the run would need about 210 seconds, so a server that hangs throughout
        // ends here with an empty list.
        if (!QTest::qWaitFor([&] { return barrage.done(); }, 120000))
            return {};
        return barrage.results();
    }

private slots:
    void concurrentRequestsNeverFailTheServer()
    {
        LabFixture lab;
        QVERIFY(lab.ok());
        Random random(20261218);
        // The first round grows the caches and pools to their working size. Each round's
        // answers are looked at and let go, so that only the server's memory is measured.
        QHash<int, int> statuses;
        // Counts answers by class (404 / 100 * 100 is 400) and prints the first three that were
        // closed and the first three that timed out. It stops at the first 5xx and returns its
        // text; an empty text means none was found.
        auto look = [&statuses](const QList<Barrage::Result> &answered) {
            for (const Barrage::Result &result : answered) {
                const int group = result.status < 0 ? -1 : result.status / 100 * 100;
                if (group <= 0 && statuses.value(group) < 3)
                    qInfo("%s: %s", group < 0 ? "timed out" : "closed", result.request.brief().constData());
                statuses[group] += 1;
                if (result.status >= 500)
                    return QStringLiteral("%1 for %2").arg(result.status).arg(QString::fromLatin1(result.request.brief()));
            }
            return QString();
        };
        {
            const QList<Barrage::Result> warm = barrage(lab, random, 400, 24);
            QCOMPARE(warm.size(), 400);
            const QString fault = look(warm);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        const qint64 before = residentKiB();
        QElapsedTimer clock;
        clock.start();
        // Rounds of 1,000; more for a long run (ZORVEL_HOSTILE_ROUNDS), each round's
        // resident size printed so that growth over the run shows.
        const int rounds = qMax(1, qEnvironmentVariableIntValue("ZORVEL_HOSTILE_ROUNDS"));
        const int count = 1000;
        QStringList sizes;
        for (int round = 0; round < rounds; ++round) {
            const QList<Barrage::Result> answered = barrage(lab, random, count, 24);
            QCOMPARE(answered.size(), count);
            const QString fault = look(answered);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            sizes << QString::number(residentKiB());
        }
        // At least 1 ms, since it is a divisor below.
        const qint64 elapsed = qMax<qint64>(1, clock.elapsed());
        const qint64 after = residentKiB();
        qInfo("%d hostile requests on 24 connections: %.0f requests/s; answers by class %s; RSS %lld KiB before, "
              "after each 1,000: %s KiB",
              rounds * count, rounds * count * 1000.0 / elapsed,
              qPrintable(QStringLiteral("2xx %1, 4xx %2, closed unanswered %3, timed out %4")
                                    .arg(statuses.value(200)).arg(statuses.value(400)).arg(statuses.value(0)).arg(statuses.value(-1))),
              before, qPrintable(sizes.join(QLatin1String(", "))));
        // Flat: what grows with the number of requests would show here (a leaked body of
        // each request would be some 60 MB a round; leaks as such are LeakSanitizer's at exit).
        // A long run is measured from its first round, which still grows the SQLite and
        // allocator caches to their working size.
        const qint64 base = rounds > 1 ? sizes.first().toLongLong() : before;
        // The limit is 48 MiB, below what one round of leaked bodies would add. A size that shrank
        // passes too.
        QVERIFY2(after - base < 48 * 1024, qPrintable(QStringLiteral("RSS grew by %1 KiB").arg(after - base)));
        // A last plain request shows that the server still answers after the load.
        QVERIFY(lab.http->get(QStringLiteral("site:/healthz")).status == 200);
    }

    // Sends 200 requests one by one and takes the digest of the data after each.
    void refusedRequestsChangeNothing()
    {
        LabFixture lab;
        QVERIFY(lab.ok());
        const QString file = lab.dir.filePath(QStringLiteral("lab.sqlite"));
        QByteArray digest = dataDigest(file);
        QVERIFY(!digest.isEmpty());
        Random random(4242);
        int refused = 0;
        for (int i = 0; i < 200; ++i) {
            const QList<Barrage::Result> one = barrage(lab, random, 1, 1);
            QCOMPARE(one.size(), 1);
            const Barrage::Result &result = one.first();
            QVERIFY2(result.status < 500, result.request.brief().constData());
            const QByteArray now = dataDigest(file);
            // A connection closed or timed out without an answer counts as refused too: the client
            // was not told of any success.
            if (result.status >= 400 || result.status <= 0) {
                ++refused;
                QVERIFY2(now == digest, qPrintable(QStringLiteral("a refused request (%1) changed the data: %2")
                                                       .arg(result.status).arg(QString::fromLatin1(result.request.brief()))));
            }
            // An accepted request may change data, so its result becomes the baseline for the next
            // one.
            digest = now;
        }
        // Guards against a run that proves nothing: most of the 200 must really have been refused.
        QVERIFY(refused > 150);
    }
};

QTEST_GUILESS_MAIN(TestLabServerHostile)
#include "test_labserver_hostile.moc"
