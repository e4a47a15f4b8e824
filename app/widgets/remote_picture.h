#pragma once

// Pictures from addresses (the shop's product photos), as a list of thousands of cards
// needs them.
//
// PictureStore fetches a picture without the session header (the address may name any
// host) on a client of its own whose disk cache, in the user's cache folder and
// bounded, keeps the bytes across runs. Decoding and scaling run on the thread pool,
// once per address and size: scaled pictures stay in a memory cache bounded by bytes,
// and cards that ask for the same picture while it is on its way share the one fetch.
//
// RemotePicture is the square that shows one: a box icon while the picture comes and
// when there is none or it fails, then the picture cropped to fill, rounded. A card
// that is reused for another row gives it the new address; a late answer for the old
// one is dropped. A picture already in memory shows at once; any other is asked for
// only once its address has stayed for a moment, so that a list flung through
// thousands of cards fetches and decodes only what the user stops at.

#include "core/task.h"

#include <QBasicTimer>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkDiskCache;

class PictureStore : public QObject {
    Q_OBJECT
public:
    static PictureStore &I();

    // The disk cache's bound.
    static constexpr qint64 kDiskBytes = 100 * 1024 * 1024;
    // The memory cache's bound, in bytes of scaled pictures.
    static constexpr qint64 kMemoryBytes = 48 * 1024 * 1024;

    // The picture at `url` cut to fill `size` (device pixels).
    Task<QImage> picture(const QUrl &url, QSize size);
    // The same when it is in memory already; a null picture otherwise.
    QImage cached(const QUrl &url, QSize size) const;

    // Where the disk cache lives: the user's cache folder unless set (tests, benchmarks).
    void setCacheFolder(const QString &folder);
    QString cacheFolder() const;
    // Forgets the scaled pictures (benchmarks and tests start cold).
    void clearMemory();
    // How many pictures were decoded so far (tests: once per address and size).
    int decodeCount() const { return decodes_; }

private:
    explicit PictureStore(QObject *parent = nullptr);
    void fetch(const QString &key, const QUrl &url, QSize size);
    void settle(const QString &key, const std::variant<QImage, Failure> &outcome);

    QNetworkAccessManager *client_;
    QNetworkDiskCache *disk_;
    QCache<QString, QImage> memory_;
    QHash<QString, QList<TaskSource<QImage>>> waiting_;
    int decodes_ = 0;
};

// Cuts `image` to fill `size` (scaled to cover it, the middle kept).
QImage coverCrop(const QImage &image, QSize size);

class RemotePicture : public QWidget {
    Q_OBJECT
public:
    // How long an address stays before its picture is asked for.
    static constexpr int kSettleMs = 60;

    // A square `side` units wide, corners rounded by `radius`.
    RemotePicture(int side, int radius, QWidget *parent = nullptr);

    // Shows the picture at `address` (empty: the box icon only).
    void setAddress(const QString &address);
    QString address() const { return address_; }
    // True once the picture is drawn in place of the box.
    bool showsPicture() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QSize pixels() const;
    void load();

    int radius_;
    QString address_;
    QImage image_;
    quint64 asked_ = 0; // which load the shown picture belongs to
    QBasicTimer settle_;
};
