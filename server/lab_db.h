#pragma once

// The lab server's SQLite store. Every statement is prepared with "?" placeholders
// and its values bound (never built from input); a failing statement is logged and
// ends the request with a 500 (thrown as lab::HttpError).

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace lab {

class Db {
public:
    Db() = default;
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    bool open(const QString &path);
    void close();
    bool isOpen() const { return !connection_.isEmpty(); }
    void createSchema();
    bool hasSchema() const;
    // Creates the tables that a data folder made by an older server lacks.
    void addMissingTables();

    QSqlQuery run(const QString &sql, const QVariantList &args = {}) const;
    QVariantMap one(const QString &sql, const QVariantList &args = {}) const;   // empty when none
    QList<QVariantMap> all(const QString &sql, const QVariantList &args = {}) const;
    QVariant value(const QString &sql, const QVariantList &args = {}, const QVariant &fallback = {}) const;
    double number(const QString &sql, const QVariantList &args = {}) const; // 0 for none or null
    qint64 integer(const QString &sql, const QVariantList &args = {}) const; // 0 for none or null
    // The version of the tables' layout a data folder was made with (SQLite's user_version).
    int schemaVersion() const;
    static constexpr int kSchemaVersion = 2;
    qint64 insert(const QString &sql, const QVariantList &args = {}) const; // the new row id

    // A transaction that rolls back unless committed; nests (only the outermost counts).
    class Tx {
    public:
        explicit Tx(Db &db);
        ~Tx();
        void commit();

    private:
        Db &db_;
        bool done_ = false;
    };

private:
    QSqlDatabase database() const;
    QString connection_;
    int depth_ = 0;
    bool failed_ = false;
};

} // namespace lab
