#pragma once

// The profile page: the name others see, and the avatar: one of the lab's nine brand
// marks in one of six tones, or a picture of the user's own.

#include "core/task.h"
#include "kit/form_send.h"
#include "widgets/picture_file.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

inline constexpr int kBrandMarks = 9;
inline constexpr int kBrandTones = 6;
// The mark that the tone choices show.
inline constexpr int kToneSampleMark = 8;
// The largest own picture the server takes.
inline constexpr qint64 kAvatarPictureMax = kPictureFileMax;

// The reference of a brand avatar, "brand:{mark}-{tone}" (brand:3-2).
QString brandPreset(int mark, int tone);
// Its picture on the server's site: "{site}/avatar/{mark}-{tone}.png".
QUrl brandPicture(const QUrl &siteUrl, int mark, int tone);
// The display name as it is sent: without leading and trailing blanks (an empty name
// is sent as it is).
QString displayNameToSend(const QString &typed);

// A picked avatar picture, checked as every picture to send is (widgets/picture_file.h).
inline Task<QByteArray> readAvatarPicture(const QString &path)
{
    return readPictureFile(path);
}

class BusyButton;
class QLineEdit;
class QPushButton;
class MeAvatar;
class BrandChoice;

class ProfileEditScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProfileEditScreen(QWidget *parent = nullptr);

    std::optional<int> brandMark() const { return brandMark_; }
    int tone() const { return tone_; }
    bool isBusy() const { return busy_; }
    // The pictures the nine mark choices show at this moment.
    QList<QUrl> markPictures() const;

    // A picture of the server's site, fetched once per page.
    void picture(const QUrl &url, QWidget *requester, std::function<void(const QImage &)> show);

private:
    void chooseMark(int mark);
    void chooseTone(int tone);
    void saveName();
    void run(Task<void> action, const QString &success);
    void pickPicture();
    void setBusy(bool busy);
    void refreshChoices();

    std::optional<int> brandMark_;
    int tone_ = 1;
    bool busy_ = false;
    QHash<QUrl, QImage> pictures_;
    FormSend nameSend_;

    MeAvatar *avatar_;
    QLineEdit *name_;
    BusyButton *saveName_;
    QList<BrandChoice *> marks_;
    QList<BrandChoice *> tones_;
    BusyButton *saveAvatar_;
    QPushButton *ownPicture_;
};
