/*
 * Fetches, decodes and caches pictures by address and size, and paints them in square widgets. A
 * RemotePicture first looks in the store's memory, and on a miss waits on its timer before it
 * calls picture. The store answers from memory, joins a fetch under way or starts one; settle then
 * fills the cache and answers all who wait for that key. The widget compares its counter with the
 * one it had when asking, so an answer to an older address changes nothing.
 */
#include "widgets/remote_picture.h"

#include "api.h"
#include "core/background.h"
#include "icons.h"
#include "theme.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QTimerEvent>

namespace {

// The size is part of the key: the same address at 48x48 and at 96x96 is decoded and kept
// separately.
QString keyOf(const QUrl &url, QSize size)
{
    return QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(url.toString());
}

// Decodes straight to about the size needed (a JPEG is then decoded at a fraction of
// its full size), then cuts the middle out.
WorkResult<QImage> decodeToFill(const QByteArray &bytes, QSize size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    // Scaled while reading only when a side is more than twice the one needed, and then to cover
    // twice the size, which leaves coverCrop detail to smooth. For 100x100, a 4000x3000 picture is
    // read at about 266x200; a 180x150 one is read whole.
    if (full.isValid() && (full.width() > size.width() * 2 || full.height() > size.height() * 2))
        reader.setScaledSize(full.scaled(size * 2, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull())
        return Failure::format(QStringLiteral("Rasm o'qilmadi"));
    return coverCrop(image, size);
}

} // namespace

QImage coverCrop(const QImage &image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Scaling covers the size, so at most one side sticks out and is cut evenly: 400x300 for
    // 100x100 becomes 133x100, and the cut starts at x = 16.
    const QRect middle(QPoint((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2), size);
    return scaled.copy(middle).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// --- PictureStore ---------------------------------------------------------------

PictureStore &PictureStore::I()
{
    // Made on first use as a child of the Api object, which owns it from then on.
    static PictureStore *store = new PictureStore(&Api::I());
    return *store;
}

PictureStore::PictureStore(QObject *parent)
    : QObject(parent), client_(new QNetworkAccessManager(this)), disk_(new QNetworkDiskCache(this)), memory_(kMemoryBytes)
{
    disk_->setMaximumCacheSize(kDiskBytes);
    setCacheFolder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pictures"));
}

void PictureStore::setCacheFolder(const QString &folder)
{
    QDir().mkpath(folder);
    disk_->setCacheDirectory(folder);
    client_->setCache(disk_); // the client owns its cache from here on
}

QString PictureStore::cacheFolder() const
{
    return disk_->cacheDirectory();
}

void PictureStore::clearMemory()
{
    memory_.clear();
}

QImage PictureStore::cached(const QUrl &url, QSize size) const
{
    const QImage *image = memory_.object(keyOf(url, size));
    return image ? *image : QImage();
}

Task<QImage> PictureStore::picture(const QUrl &url, QSize size)
{
    const QString key = keyOf(url, size);
    if (const QImage *image = memory_.object(key))
        return Task<QImage>::resolved(*image);
    TaskSource<QImage> source;
    // Asked before the next line, where operator[] creates the entry. The source is queued before
    // fetch starts, so it is already there when the outcome comes.
    const bool first = !waiting_.contains(key);
    waiting_[key].append(source);
    if (first)
        fetch(key, url, size);
    return source.task();
}

void PictureStore::fetch(const QString &key, const QUrl &url, QSize size)
{
    QNetworkRequest request(url);
    // Picture addresses name their content: a stored copy is good until the cache drops it.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    // No session header: a picture's address may name any host.
    Api::I().transport().transmit(client_, request, "GET", {}, Transport::kGetTimeout)
        .andThen<QImage>(this, [this, size](const ProbeAnswer &answer) {
            // An answer outside 200 to 299 fails here, so the body of an error page never reaches
            // the decoder.
            if (answer.status < 200 || answer.status >= 300)
                return Task<QImage>::failed(Failure::server(ApiException{answer.status, {}}));
            ++decodes_;
            return runInBackground<QImage>([bytes = answer.body, size] { return decodeToFill(bytes, size); });
        })
        .then(this, [this, key](const QImage &image) { settle(key, image); },
              [this, key](const Failure &failure) { settle(key, failure); });
}

void PictureStore::settle(const QString &key, const std::variant<QImage, Failure> &outcome)
{
    // The waiters are taken out before any is answered: one that asks for the same key again from
    // its handler starts afresh. A failure is not remembered, so the next request fetches again.
    const QList<TaskSource<QImage>> sources = waiting_.take(key);
    if (const QImage *image = std::get_if<QImage>(&outcome)) {
        // QCache owns the copy and may delete it at once if it is too large, so the waiters get
        // the image from outcome. The cost is in bytes: a 100x100 picture at 4 bytes a pixel costs
        // 40000.
        memory_.insert(key, new QImage(*image), qMax<qint64>(1, image->sizeInBytes()));
        for (const TaskSource<QImage> &source : sources)
            source.resolve(*image);
    } else {
        for (const TaskSource<QImage> &source : sources)
            source.reject(std::get<Failure>(outcome));
    }
}

// --- RemotePicture --------------------------------------------------------------

RemotePicture::RemotePicture(int side, int radius, QWidget *parent) : QWidget(parent), radius_(radius)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void RemotePicture::setAddress(const QString &address)
{
    // The same address is left alone while its picture shows or its timer runs. After a failure it
    // passes this check, so setting it again makes a new attempt.
    if (address == address_ && (showsPicture() || settle_.isActive()))
        return;
    address_ = address;
    image_ = QImage();
    // Makes the answers to all earlier loads stale, even when the new address is empty.
    ++asked_;
    settle_.stop();
    if (!address_.isEmpty()) {
        // A picture already in memory shows at once: a reused card never blinks.
        image_ = PictureStore::I().cached(QUrl(address_), pixels());
        if (image_.isNull())
            settle_.start(kSettleMs, this);
    }
    update();
}

QSize RemotePicture::pixels() const
{
    // Device pixels, so the picture stays sharp on a scaled screen: a side of 48 at a ratio of 1.5
    // asks for 72x72.
    return size() * devicePixelRatioF();
}

void RemotePicture::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != settle_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // QBasicTimer repeats until stopped; without this the picture would be asked for every 60 ms.
    settle_.stop();
    load();
}

void RemotePicture::load()
{
    const quint64 asked = asked_;
    PictureStore::I().picture(QUrl(address_), pixels()).then(this, [this, asked](const QImage &image) {
        // The address changed while this picture was on its way; drawing it would put the old
        // row's picture on the new one.
        if (asked != asked_)
            return;
        image_ = image;
        update();
    }, [](const Failure &) {}); // the box stays
}

void RemotePicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.setClipPath(clip);
    if (!image_.isNull()) {
        // The image is in device pixels and the target in widget units, so it is drawn into the
        // rectangle and not at its own size.
        painter.drawImage(QRectF(rect()), image_);
        return;
    }
    painter.fillRect(rect(), pictureBackdrop());
    paintIcon(painter, QRectF(rect()), Icon::Inventory, ::palette().iconInk, qRound(width() * 0.5));
}
