/*
 * Holds the lab's tables as SQL text and runs statements against one SQLite file through a named
 * Qt connection. The reading helpers and insert() all go through run(), which prepares, binds and
 * executes, and throws on failure, so callers get results or an exception and no error codes.
 * createSchema() fills an empty file, while addMissingTables() adds the later tables to an
 * existing one. Transactions are counted in depth_ and failed_ on the Db: the outermost Tx begins
 * and ends the real one, and a Tx left without commit() undoes the lot.
 */
#include "lab.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

namespace lab {

namespace {

// Money columns are INTEGER (whole so'm; "narx_usd_cents" in hundredths of a dollar) and
// refuse any other type, so a fraction can never be stored by mistake.
const char *const kSchema[] = {
    "CREATE TABLE users(id INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE COLLATE NOCASE, pass TEXT NOT NULL,"
    " full_name TEXT NOT NULL DEFAULT '', display_name TEXT NOT NULL DEFAULT '', roles TEXT NOT NULL,"
    " telefon TEXT NOT NULL DEFAULT '', klinika TEXT NOT NULL DEFAULT '', chegirma REAL NOT NULL DEFAULT 0,"
    " oylik_stavka INTEGER NOT NULL DEFAULT 0 CHECK(typeof(oylik_stavka) = 'integer'), telegram_id TEXT NOT NULL DEFAULT '',"
    " salary_mode INTEGER NOT NULL DEFAULT 0, active INTEGER NOT NULL DEFAULT 1,"
    " avatar TEXT NOT NULL DEFAULT '', opening_debt INTEGER NOT NULL DEFAULT 0 CHECK(typeof(opening_debt) = 'integer'), created_at TEXT NOT NULL)",
    "CREATE TABLE sessions(id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id),"
    " token_hash TEXT NOT NULL UNIQUE, role TEXT NOT NULL, device TEXT NOT NULL DEFAULT '',"
    " created_at TEXT NOT NULL, last_used_at TEXT NOT NULL, expires_at TEXT NOT NULL,"
    " revoked INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE reset_codes(user_id INTEGER PRIMARY KEY REFERENCES users(id), code_hash TEXT NOT NULL,"
    " expires_at TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE services(id INTEGER PRIMARY KEY, nomi TEXT NOT NULL UNIQUE,"
    " narx INTEGER NOT NULL DEFAULT 0 CHECK(typeof(narx) = 'integer'), kategoriya TEXT NOT NULL DEFAULT 'Boshqa', aktiv INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE price_history(id INTEGER PRIMARY KEY, xizmat_nomi TEXT NOT NULL, eski_narx INTEGER CHECK(typeof(eski_narx) IN ('integer', 'null')),"
    " yangi_narx INTEGER CHECK(typeof(yangi_narx) IN ('integer', 'null')), sabab TEXT NOT NULL DEFAULT '', admin TEXT NOT NULL DEFAULT '', vaqt TEXT NOT NULL)",
    "CREATE TABLE implant_systems(id INTEGER PRIMARY KEY, nomi TEXT NOT NULL)",
    "CREATE TABLE surgical_kits(id INTEGER PRIMARY KEY, nomi TEXT NOT NULL)",
    "CREATE TABLE orders(id INTEGER PRIMARY KEY, order_no TEXT NOT NULL UNIQUE,"
    " doctor_id INTEGER NOT NULL REFERENCES users(id), patient_name TEXT NOT NULL,"
    " service_name TEXT NOT NULL DEFAULT '', price INTEGER NOT NULL DEFAULT 0 CHECK(typeof(price) = 'integer'),"
    " implant_system TEXT NOT NULL DEFAULT '', surgical_kit TEXT NOT NULL DEFAULT '',"
    " operation_dt TEXT NOT NULL DEFAULT '', izoh TEXT NOT NULL DEFAULT '', status TEXT NOT NULL,"
    " print_only INTEGER NOT NULL DEFAULT 0, tech INTEGER NOT NULL DEFAULT 0,"
    " design_worker_id INTEGER REFERENCES users(id), print_worker_id INTEGER REFERENCES users(id),"
    " design_started_at TEXT, design_finished_at TEXT, print_started_at TEXT, print_finished_at TEXT,"
    " implant_count INTEGER, created_at TEXT NOT NULL)",
    "CREATE TABLE proposals(id INTEGER PRIMARY KEY, order_id INTEGER NOT NULL REFERENCES orders(id),"
    " xizmat_id INTEGER, service_name TEXT NOT NULL, narx INTEGER NOT NULL DEFAULT 0 CHECK(typeof(narx) = 'integer'), pin INTEGER NOT NULL DEFAULT 0,"
    " vtulka INTEGER NOT NULL DEFAULT 0, vint INTEGER NOT NULL DEFAULT 0, sverlo INTEGER NOT NULL DEFAULT 0,"
    " vintovod INTEGER NOT NULL DEFAULT 0, izoh TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE files(id TEXT PRIMARY KEY, owner_id INTEGER NOT NULL REFERENCES users(id),"
    " order_id INTEGER REFERENCES orders(id), kind TEXT NOT NULL, orig_name TEXT NOT NULL,"
    " size INTEGER NOT NULL, sha256 TEXT NOT NULL, received INTEGER NOT NULL DEFAULT 0,"
    " complete INTEGER NOT NULL DEFAULT 0, tg_only INTEGER NOT NULL DEFAULT 0,"
    " uploaded_role TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL)",
    "CREATE TABLE tg_files(id INTEGER PRIMARY KEY, order_id INTEGER NOT NULL REFERENCES orders(id),"
    " file_name TEXT NOT NULL DEFAULT '', kind TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE approvals(id INTEGER PRIMARY KEY, order_id INTEGER NOT NULL REFERENCES orders(id),"
    " file_id TEXT NOT NULL REFERENCES files(id), pdf_rev INTEGER NOT NULL, status TEXT NOT NULL,"
    " reason TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL, decided_at TEXT, decided_by INTEGER)",
    "CREATE TABLE payments(id INTEGER PRIMARY KEY, order_id INTEGER NOT NULL REFERENCES orders(id),"
    " summa INTEGER NOT NULL CHECK(typeof(summa) = 'integer'), turi TEXT NOT NULL, vaqt TEXT NOT NULL, admin_id INTEGER)",
    "CREATE TABLE legacy_jobs(id INTEGER PRIMARY KEY, doctor_id INTEGER NOT NULL REFERENCES users(id),"
    " job_id TEXT NOT NULL, patient_name TEXT NOT NULL DEFAULT '', jami INTEGER NOT NULL CHECK(typeof(jami) = 'integer'),"
    " tolangan INTEGER NOT NULL DEFAULT 0 CHECK(typeof(tolangan) = 'integer'), holat TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE cash_moves(id INTEGER PRIMARY KEY, kind TEXT NOT NULL, usul TEXT NOT NULL,"
    " summa INTEGER NOT NULL CHECK(typeof(summa) = 'integer'), izoh TEXT NOT NULL DEFAULT '', vaqt TEXT NOT NULL, ref_id INTEGER)",
    "CREATE TABLE worker_moves(id INTEGER PRIMARY KEY, worker_id INTEGER NOT NULL REFERENCES users(id),"
    " summa INTEGER NOT NULL CHECK(typeof(summa) = 'integer'), izoh TEXT NOT NULL DEFAULT '', vaqt TEXT NOT NULL, order_id INTEGER)",
    "CREATE TABLE notifications(id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id),"
    " kind TEXT NOT NULL, action TEXT NOT NULL, order_id INTEGER, created_at TEXT NOT NULL,"
    " unread INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE expense_categories(id INTEGER PRIMARY KEY, nomi TEXT NOT NULL UNIQUE, turi TEXT NOT NULL)",
    "CREATE TABLE suppliers(id INTEGER PRIMARY KEY, nomi TEXT NOT NULL, telefon TEXT NOT NULL DEFAULT '',"
    " izoh TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE supplier_moves(id INTEGER PRIMARY KEY, supplier_id INTEGER NOT NULL REFERENCES suppliers(id),"
    " summa INTEGER NOT NULL CHECK(typeof(summa) = 'integer'), izoh TEXT NOT NULL DEFAULT '', vaqt TEXT NOT NULL)",
    "CREATE TABLE expenses(id INTEGER PRIMARY KEY, category_id INTEGER NOT NULL REFERENCES expense_categories(id),"
    " summa INTEGER NOT NULL CHECK(typeof(summa) = 'integer'), to_lov_turi TEXT NOT NULL, supplier_id INTEGER REFERENCES suppliers(id),"
    " izoh TEXT NOT NULL DEFAULT '', sana TEXT NOT NULL, cash_move_id INTEGER)",
    "CREATE TABLE recurring(id INTEGER PRIMARY KEY, category_id INTEGER NOT NULL REFERENCES expense_categories(id),"
    " nomi TEXT NOT NULL, summa INTEGER NOT NULL CHECK(typeof(summa) = 'integer'), kun INTEGER NOT NULL, aktiv INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE materials(id INTEGER PRIMARY KEY, nomi TEXT NOT NULL, kategoriya TEXT NOT NULL DEFAULT '',"
    " birlik TEXT NOT NULL, min_qoldiq REAL NOT NULL DEFAULT 0, qoldiq REAL NOT NULL DEFAULT 0,"
    " avg_narx REAL NOT NULL DEFAULT 0)",
    "CREATE TABLE material_moves(id INTEGER PRIMARY KEY, material_id INTEGER NOT NULL REFERENCES materials(id),"
    " turi TEXT NOT NULL, miqdor REAL NOT NULL, narx INTEGER NOT NULL CHECK(typeof(narx) = 'integer'), sana TEXT NOT NULL,"
    " izoh TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE shop_categories(id INTEGER PRIMARY KEY, nomi TEXT NOT NULL UNIQUE)",
    "CREATE TABLE shop_products(id INTEGER PRIMARY KEY, nomi TEXT NOT NULL, tavsif TEXT NOT NULL DEFAULT '',"
    " narx INTEGER NOT NULL DEFAULT 0 CHECK(typeof(narx) = 'integer'), narx_usd_cents INTEGER NOT NULL DEFAULT 0 CHECK(typeof(narx_usd_cents) = 'integer'),"
    " category_id INTEGER REFERENCES shop_categories(id), photo TEXT NOT NULL DEFAULT '',"
    " aktiv INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE shop_orders(id INTEGER PRIMARY KEY, order_no TEXT NOT NULL UNIQUE,"
    " user_id INTEGER NOT NULL REFERENCES users(id), status TEXT NOT NULL, total INTEGER NOT NULL CHECK(typeof(total) = 'integer'),"
    " card_number TEXT NOT NULL DEFAULT '', receipt TEXT NOT NULL DEFAULT '', paid_at TEXT,"
    " created_at TEXT NOT NULL)",
    "CREATE TABLE shop_order_items(id INTEGER PRIMARY KEY, order_id INTEGER NOT NULL REFERENCES shop_orders(id),"
    " product_id INTEGER, nomi TEXT NOT NULL, qty INTEGER NOT NULL, narx INTEGER NOT NULL CHECK(typeof(narx) = 'integer'))",
    "CREATE INDEX orders_doctor ON orders(doctor_id)",
    "CREATE INDEX notifications_user ON notifications(user_id)",
    "CREATE INDEX payments_order ON payments(order_id)",
    "CREATE INDEX files_order ON files(order_id)",
};

// Tables added after the first data folders were made: created where missing.
const char *const kAddedTables[] = {
    // The first answer to each Idempotency-Key of a user (lab_idempotency.cpp).
    "CREATE TABLE IF NOT EXISTS idempotency_keys(user_id INTEGER NOT NULL, idem_key TEXT NOT NULL,"
    " fingerprint TEXT NOT NULL, status INTEGER NOT NULL, content_type TEXT NOT NULL, body BLOB NOT NULL,"
    " created_at TEXT NOT NULL, PRIMARY KEY(user_id, idem_key))",
    "CREATE INDEX IF NOT EXISTS idempotency_keys_created ON idempotency_keys(created_at)",
};

// The database's message and the SQL text go to the log, while the client sees only a general 500.
// The bound values are not added to the log line.
[[noreturn]] void sqlFailure(const QSqlQuery &q, const QString &sql)
{
    qWarning("labserver: SQL failed: %s -- %s", qPrintable(q.lastError().text()), qPrintable(sql));
    fail(500, QStringLiteral("Server ichki xatosi (ma'lumotlar bazasi)"));
}

// The query must stand on a row. Columns are keyed by name, so in a join two columns both called
// id would leave just the later one; give them aliases.
QVariantMap rowOf(const QSqlQuery &q)
{
    QVariantMap row;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        row.insert(rec.fieldName(i), q.value(i));
    return row;
}

} // namespace

Db::~Db()
{
    close();
}

// The handle is looked up by name each time instead of being kept, since Qt wants no handle left
// when the connection is removed. The false means a closed connection is not opened again on the
// way.
QSqlDatabase Db::database() const
{
    return QSqlDatabase::database(connection_, false);
}

// Any database already open is closed first. The random connection name keeps two Db objects from
// replacing each other's connection in Qt's global list. After a failure connection_ is empty
// again, so isOpen() answers false.
bool Db::open(const QString &path)
{
    close();
    connection_ = QStringLiteral("labserver-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path);
    if (!db.open()) {
        qWarning("labserver: cannot open %s: %s", qPrintable(path), qPrintable(db.lastError().text()));
        // The local handle must let go of the connection before removeDatabase(), or Qt warns that
        // it is still in use. The inner block in close() serves the same end.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
        connection_.clear();
        return false;
    }
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    return true;
}

void Db::close()
{
    if (connection_.isEmpty())
        return;
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
    connection_.clear();
    depth_ = 0;
}

// One table stands for all: createSchema() makes users and the rest in a single transaction, so
// either all of kSchema is there or none of it.
bool Db::hasSchema() const
{
    return value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                 {QStringLiteral("users")}).toInt() > 0;
}

// Meant for an empty file: the statements in kSchema are plain CREATE TABLE, so a table that
// exists already raises an error and everything is rolled back. The Tx inside addMissingTables()
// joins this one.
void Db::createSchema()
{
    Tx tx(*this);
    for (const char *sql : kSchema)
        run(QString::fromUtf8(sql));
    addMissingTables();
    run(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    tx.commit();
}

// Can run on every start, as each statement does nothing when its table or index exists. It adds
// no columns to existing tables and leaves user_version as it was.
void Db::addMissingTables()
{
    Tx tx(*this);
    for (const char *sql : kAddedTables)
        run(QString::fromUtf8(sql));
    tx.commit();
}

QSqlQuery Db::run(const QString &sql, const QVariantList &args) const
{
    QSqlQuery q(database());
    if (!q.prepare(sql))
        sqlFailure(q, sql);
    // Without the swap below, Qt would bind a null QString as NULL, and NOT NULL columns such as
    // orders.izoh would refuse the row.
    for (const QVariant &v : args) {
        // A null QString is an empty text here; SQL NULL is bound as an invalid QVariant().
        if (v.typeId() == QMetaType::QString && v.toString().isNull())
            q.addBindValue(QStringLiteral(""));
        else
            q.addBindValue(v);
    }
    // Broken UNIQUE, CHECK and REFERENCES rules end here too, as a 500, so a caller that expects a
    // duplicate must look for it first.
    if (!q.exec())
        sqlFailure(q, sql);
    return q;
}

// Rows after the first are dropped without notice. A found row has at least one column, so an
// empty map does mean that there was no row.
QVariantMap Db::one(const QString &sql, const QVariantList &args) const
{
    QSqlQuery q = run(sql, args);
    return q.next() ? rowOf(q) : QVariantMap();
}

QList<QVariantMap> Db::all(const QString &sql, const QVariantList &args) const
{
    QSqlQuery q = run(sql, args);
    QList<QVariantMap> rows;
    while (q.next())
        rows.append(rowOf(q));
    return rows;
}

// The fallback stands in for a missing row, not for a NULL. SELECT max(id) on an empty table still
// yields one row, holding NULL, so the caller gets a null QVariant and not the fallback.
QVariant Db::value(const QString &sql, const QVariantList &args, const QVariant &fallback) const
{
    QSqlQuery q = run(sql, args);
    return q.next() ? q.value(0) : fallback;
}

double Db::number(const QString &sql, const QVariantList &args) const
{
    const QVariant v = value(sql, args);
    return v.isNull() ? 0.0 : v.toDouble();
}

// Reads 64-bit whole numbers without passing through double, which is exact only up to 2^53, so
// this is the one to use for money.
qint64 Db::integer(const QString &sql, const QVariantList &args) const
{
    const QVariant v = value(sql, args);
    return v.isNull() ? 0 : v.toLongLong();
}

int Db::schemaVersion() const
{
    return value(QStringLiteral("PRAGMA user_version")).toInt();
}

// The id is SQLite's last rowid, which equals the id column where that is INTEGER PRIMARY KEY. For
// files, whose id is text, it would be an unrelated number, so use run() there.
qint64 Db::insert(const QString &sql, const QVariantList &args) const
{
    return run(sql, args).lastInsertId().toLongLong();
}

Db::Tx::Tx(Db &db) : db_(db)
{
    // Only the step from 0 to 1 begins a transaction and clears failed_. A nested Tx must leave
    // failed_ alone, or it would wipe out the failure of an earlier one.
    if (db_.depth_++ == 0) {
        db_.failed_ = false;
        db_.database().transaction();
    }
}

// Example: an inner Tx ends uncommitted, so failed_ is set and depth_ goes from 2 to 1. Even if
// the outer one then calls commit(), depth_ reaches 0 with failed_ set and the whole transaction
// is rolled back. An exception has the same effect, since it skips commit().
Db::Tx::~Tx()
{
    if (!done_)
        db_.failed_ = true;
    if (--db_.depth_ == 0) {
        if (db_.failed_)
            db_.database().rollback();
        else
            db_.database().commit();
    }
}

// Only marks this level as good. The database's own commit is sent when the outermost Tx is
// destroyed, so work that relies on stored data belongs after that scope.
void Db::Tx::commit()
{
    done_ = true;
}

} // namespace lab
