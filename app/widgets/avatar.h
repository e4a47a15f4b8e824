#pragma once

// Round user avatars. An avatar reference is one of:
//  - "preset:{emoji}" or "preset:{emoji}:#RRGGBB": the emoji on that colour (title ink
//    when the colour is missing or not a seven-character #RRGGBB);
//  - "/path" (on the server's site) or "http…" (as it is): a picture loaded over the
//    network, drawn over the user's initial, which stays while it loads or if it fails;
//  - anything else: the user's initial ("?" for an empty name) on title ink.

#include <QColor>
#include <QImage>
#include <QUrl>
#include <QWidget>

// What an avatar reference shows, worked out without drawing anything.
struct AvatarLook {
    enum class Kind { Emoji, Initial, Image };
    Kind kind = Kind::Initial;
    QString text;      // the emoji, or the initial
    QColor background; // the preset's colour; invalid means title ink
    QUrl image;        // for Kind::Image
};

// The initial shown for a display name: its first character in capitals, or "?".
QString avatarInitial(const QString &name);
AvatarLook avatarLook(const QString &avatar, const QString &name, const QUrl &siteUrl);

class UserAvatar : public QWidget {
    Q_OBJECT
public:
    UserAvatar(const QString &avatar, const QString &name, int radius, QWidget *parent = nullptr);

    void setAvatar(const QString &avatar, const QString &name);
    const AvatarLook &look() const { return look_; }
    // True once the picture of an image reference has arrived and is drawn.
    bool showsImage() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

    QString avatar_;
    QString name_;

private:
    void load();

    int radius_;
    AvatarLook look_;
    QImage image_;
    quint64 loadId_ = 0;
};

// The avatar of the signed-in user, as the session holds it when drawn.
class MeAvatar : public UserAvatar {
    Q_OBJECT
public:
    explicit MeAvatar(int radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
