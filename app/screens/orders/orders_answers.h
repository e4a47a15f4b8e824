#pragma once

// What the orders area reads of the server's answers, decoded once: the orders list,
// one order with its files and workflow flags, the catalogues and services of the
// forms, the doctors of the technical order and the answers of a created order. Each
// decoder applies the missing-value rules (missing or null: empty text, 0, false,
// empty list; a value of the wrong type reads as missing); the pages read fields.

#include "core/json_text.h"
#include "transfer/transfer.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// One order of the list.
struct OrderRow {
    std::optional<int> id; // none when "id" is not a whole number the order page can take
    QString orderNo;
    QString patient;
    QString service;
    QString operation;
    QString status;
    // "order_no", "patient_name", "service_name" and "implant_system" in lower case,
    // one after the other with kOrderFieldGap between them.
    QString haystack;
};

// Keeps the searched fields apart in OrderRow::haystack; removed from the fields themselves.
inline constexpr QChar kOrderFieldGap = QChar(0x1F);

OrderRow decodeOrderRow(const JsonRow &row);

// The order's own fields on the order page.
struct OrderInfo {
    QString orderNo;
    QString patient;
    QString status;
    QString service;
    std::optional<double> price; // none: no price yet
    QString implantSystem;
    QString surgicalKit;
    QString operation;
    QString note;
};
OrderInfo decodeOrderInfo(const JsonRow &row);

// A file attached to an order.
struct OrderFile {
    QString id; // empty: nothing to ask the server for
    QString name;
    qint64 size = 0; // 0 for a size out of range of a byte count
    QString kind;
    QString uploadedRole;
    FileFacts facts; // what a download checks
};
OrderFile decodeOrderFile(const JsonRow &row);

// A file the Telegram bot received for an order.
struct TelegramFile {
    QString fileName;
    QString kind;
};
TelegramFile decodeTelegramFile(const JsonRow &row);

// The workflow flags the server gives this user for an order.
struct OrderFlags {
    QSet<QString> granted; // the flags whose value is the JSON true
    bool has(const QString &flag) const { return granted.contains(flag); }
};
OrderFlags decodeOrderFlags(const JsonRow &row);

// GET /orders/{id}. Entries of "files" and "tg_files" that are not objects carry nothing
// and are left out.
struct OrderDetail {
    OrderInfo order;
    std::optional<OrderFlags> actions; // none: the answer has no "actions" object
    QList<OrderFile> files;
    QList<TelegramFile> telegramFiles;
};
OrderDetail decodeOrderDetail(const JsonRow &row);

// The answer to a created order (the new-order form, the technical order).
struct CreatedOrder {
    QString orderNo;
    qint64 attachedFiles = 0;
    bool sentToGroup = false; // "tg_sent"
};
CreatedOrder decodeCreatedOrder(const JsonRow &row);

// The answer to a print photo: the wage added to the worker's balance, when a number.
struct PrintPhotoAnswer {
    double wage = 0;
};
PrintPhotoAnswer decodePrintPhotoAnswer(const JsonRow &row);

// A service of the catalogue.
struct ServiceRow {
    std::optional<qint64> id; // none when not a whole number: it cannot be named in a request
    QString name;
    double price = 0;
    QString category;
};
ServiceRow decodeServiceRow(const JsonRow &row);

// A doctor the technical order can be made for.
struct DoctorChoice {
    QString name;
    QString phone;
};
DoctorChoice decodeDoctorChoice(const JsonRow &row);

// GET /catalogs: the names of each list; entries without a name are left out. The
// technical order reads an entry that is an object by its "nomi" and a plain text as it
// is; the new-order form reads only the objects' "nomi", and only when both are lists.
struct Catalogues {
    QStringList implantSystems; // objects and plain texts
    QStringList surgicalKits;
    QStringList implantSystemNames; // objects only
    QStringList surgicalKitNames;
    bool bothLists = false;
};
Catalogues decodeCatalogues(const JsonRow &row);
// The names of one catalogue list; `objectsOnly`: plain texts are left out.
QStringList decodeCatalogueNames(const QJsonValue &entries, bool objectsOnly = false);

// ---- Design approvals -------------------------------------------------------------

// A worker's proposal as a design waiting for review lists it.
struct ApprovalProposal {
    QString service;
    double price = 0; // "narx", so'm
    QString note;     // "izoh"
};

// A design PDF waiting for review (GET /approvals).
struct ApprovalRow {
    qint64 id = 0;
    QString orderNo;
    QString patient;
    qint64 revision = 1; // "pdf_rev"; 1 when absent
    QString doctor;      // "doctor_name", else "doktor_tel", else empty
    std::optional<double> implantCount;
    QList<ApprovalProposal> proposals;
    QString pdfName; // "" when absent: the download names the file itself
};
ApprovalRow decodeApprovalRow(const JsonRow &row);
// The answer's "approvals"; missing counts as empty.
QList<ApprovalRow> decodeApprovals(const JsonRow &answer);

// What an approve answer says: the warning wins, else whether the doctor was told.
QString approvedMessage(const JsonRow &answer);
// What a reject answer says.
QString rejectedMessage(const JsonRow &answer);
