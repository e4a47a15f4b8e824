/*
 * Works out what a user's avatar shows, loads its picture if it has one, and paints it as a
 * circle. The choice between emoji, initial and picture is made without drawing, and the widget
 * keeps it; painting then reads only that stored look and the stored picture. Loads are
 * asynchronous, so each gets a number and a reply is shown only while its number is still the
 * newest. Pictures go into one cache shared by the widgets. The session user's avatar rereads the
 * session on a change signal and again at each paint.
 */
#include "widgets/avatar.h"

#include "api.h"
#include "theme.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

namespace {

// Pictures already loaded, by address, so that a rebuilt avatar does not flicker.
QCache<QString, QImage> &pictureCache()
{
    // Each insert counts as 1, so the limit is 64 pictures whatever their size; beyond that the
    // least recently used go first.
    static QCache<QString, QImage> cache(64);
    return cache;
}

QColor presetColour(const QString &piece)
{
    // An invalid colour is the answer to anything malformed, and painting turns it into title ink.
    if (piece.size() != 7 || !piece.startsWith(QLatin1Char('#')))
        return {};
    bool ok = false;
    const uint rgb = piece.mid(1).toUInt(&ok, 16);
    if (!ok)
        return {};
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

} // namespace

QString avatarInitial(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // One whole character, also when it lies outside the basic plane.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    // Capitals can be longer than the letter: "ß" becomes "SS".
    return name.left(length).toUpper();
}

AvatarLook avatarLook(const QString &avatar, const QString &name, const QUrl &siteUrl)
{
    AvatarLook look;
    if (avatar.startsWith(QLatin1String("preset:"))) {
        // "preset:A:#102030" gives the pieces "A" and "#102030"; a bare "preset:" gives one empty
        // piece, so the text is empty.
        const QStringList pieces = avatar.mid(int(qstrlen("preset:"))).split(QLatin1Char(':'));
        look.kind = AvatarLook::Kind::Emoji;
        look.text = pieces.value(0);
        if (pieces.size() >= 2)
            look.background = presetColour(pieces.at(1));
        return look;
    }
    // Set before the kind is chosen, because a picture look also draws the initial while it has no
    // picture.
    look.text = avatarInitial(name);
    if (!avatar.startsWith(QLatin1Char('/')) && !avatar.startsWith(QLatin1String("http"))) {
        look.kind = AvatarLook::Kind::Initial;
        return look;
    }
    look.kind = AvatarLook::Kind::Image;
    // The path is appended as text, not resolved, so a path already in the site address is kept.
    look.image = avatar.startsWith(QLatin1Char('/')) ? QUrl(siteUrl.toString() + avatar) : QUrl(avatar);
    return look;
}

UserAvatar::UserAvatar(const QString &avatar, const QString &name, int radius, QWidget *parent)
    : QWidget(parent), radius_(radius)
{
    setFixedSize(2 * radius, 2 * radius);
    setAvatar(avatar, name);
}

void UserAvatar::setAvatar(const QString &avatar, const QString &name)
{
    // The id is 0 until the first load, which lets the constructor's call through even when both
    // strings are empty. Later, equal values must stop here: MeAvatar calls this while painting,
    // and update() would otherwise ask for paint after paint. It also means that a failed picture
    // is not asked for again under the same reference and name.
    if (loadId_ != 0 && avatar == avatar_ && name == name_)
        return;
    avatar_ = avatar;
    name_ = name;
    look_ = avatarLook(avatar, name, Api::I().siteUrl());
    setAccessibleName(look_.text);
    image_ = QImage();
    load();
    update();
}

void UserAvatar::load()
{
    // Raised even when nothing is to be loaded, so that a reply still under way loses its claim:
    // if load 1 is pending and a preset makes the id 2, reply 1 only fills the cache.
    const quint64 id = ++loadId_;
    if (look_.kind != AvatarLook::Kind::Image || !look_.image.isValid())
        return;
    const QString key = look_.image.toString();
    if (const QImage *cached = pictureCache().object(key)) {
        // QImage shares its data, so this copy is cheap and outlives the cache entry.
        image_ = *cached;
        return;
    }
    Api::I().fetchImage(look_.image).then(this, [this, id, key](const QImage &image) {
        // Before the id test, so that a late picture is still kept for the next use. The cache
        // owns the new object.
        pictureCache().insert(key, new QImage(image));
        if (id != loadId_)
            return; // the reference changed meanwhile
        image_ = image;
        update();
    }, [](const Failure &) {
        // The initial stays.
    });
}

void UserAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle = QRectF(rect());
    QPainterPath round;
    round.addEllipse(circle);

    // The :: is needed, since a plain palette() here would be QWidget's own.
    const Palette &p = ::palette();
    switch (look_.kind) {
    case AvatarLook::Kind::Emoji:
        painter.fillPath(round, look_.background.isValid() ? look_.background : p.titleInk);
        {
            // The emoji font first: a text font's own fallback may draw it in outline.
            QFont emoji = themeFont(TypeScale::body, radius_);
            emoji.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Manrope")});
            painter.setFont(emoji);
        }
        painter.setPen(onFilled());
        painter.drawText(circle, Qt::AlignCenter, look_.text);
        break;
    case AvatarLook::Kind::Initial:
        painter.fillPath(round, p.titleInk);
        painter.setFont(themeFont(TypeScale::bodyStrong, 0.9 * radius_));
        painter.setPen(paletteDark ? p.background : onFilled());
        painter.drawText(circle, Qt::AlignCenter, look_.text);
        break;
    case AvatarLook::Kind::Image:
        painter.fillPath(round, pictureBackdrop());
        if (image_.isNull()) {
            painter.setFont(themeFont(TypeScale::body));
            painter.setPen(p.ink);
            painter.drawText(circle, Qt::AlignCenter, look_.text);
        } else {
            // Cover the circle, keeping the picture's proportions.
            const QSizeF scaled = QSizeF(image_.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(circle.center().x() - scaled.width() / 2, circle.center().y() - scaled.height() / 2,
                                scaled.width(), scaled.height());
            painter.setClipPath(round);
            painter.drawImage(target, image_);
        }
        break;
    }
}

MeAvatar::MeAvatar(int radius, QWidget *parent)
    : UserAvatar(Api::I().avatar(), Api::I().name(), radius, parent)
{
    // Every avatar of the user follows a change of the session at once, not at its next redraw.
    connect(&Api::I(), &Api::sessionChanged, this, [this] { setAvatar(Api::I().avatar(), Api::I().name()); });
}

void MeAvatar::paintEvent(QPaintEvent *event)
{
    // Must come before the base paints, so that it draws the current look. A change found here
    // asks for one more paint, which then finds nothing new.
    setAvatar(Api::I().avatar(), Api::I().name());
    UserAvatar::paintEvent(event);
}
