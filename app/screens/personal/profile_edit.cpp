/*
 * Builds the profile page and carries its changes to the server. Clicking a mark or a tone changes
 * only local state and redraws the choices; nothing is sent until a save button is pressed. The
 * name goes through a FormSend with an action key, while both kinds of avatar go through one
 * common runner. All of them share a single busy flag, which disables the three action buttons
 * while a change is under way. The choices ask the page for their pictures, and the page keeps
 * those that arrived in a cache.
 */
#include "screens/personal/profile_edit.h"

#include "api.h"
#include "core/background.h"
#include "icons.h"
#include "kit/page_load.h"
#include "screens/personal/personal_api.h"
#include "theme.h"
#include "widgets/avatar.h"
#include "widgets/busy_button.h"
#include "widgets/file_choice.h"
#include "widgets/flow_layout.h"
#include "widgets/form_parts.h"
#include "widgets/ink_label.h"
#include "widgets/page_frame.h"
#include "widgets/scroll_column.h"
#include "widgets/snack.h"
#include "widgets/text_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

QString brandPreset(int mark, int tone)
{
    return QStringLiteral("brand:%1-%2").arg(mark).arg(tone);
}

QUrl brandPicture(const QUrl &siteUrl, int mark, int tone)
{
    QUrl url = siteUrl;
    QString path = url.path();
    // A closing slash is cut before the suffix is joined: for mark 3 in tone 2, a site path of
    // "/app/" gives "/app/avatar/3-2.png", not "/app//avatar/3-2.png".
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The numbers are filled into the literal before it is joined to the path, so a "%1" in the
    // site's own path would stay untouched.
    url.setPath(path + QStringLiteral("/avatar/%1-%2.png").arg(mark).arg(tone));
    return url;
}

QString displayNameToSend(const QString &typed)
{
    return typed.trimmed();
}

// --- The page -------------------------------------------------------------------

// One round brand picture to choose: the chosen one has a teal ring.
class BrandChoice : public QWidget {
public:
    BrandChoice(ProfileEditScreen *page, int size, std::function<void()> onTap)
        : QWidget(page), page_(page), onTap_(std::move(onTap))
    {
        // The 8 extra units leave 4 on each side for the ring. A size of 52 gives a widget of 60
        // with a disc of 52 inside; the ring's pen is 3 wide and centred 1.5 from the edge, so it
        // covers units 0 to 3 and leaves a gap of 1 before the disc.
        setFixedSize(size + 8, size + 8);
        setCursor(Qt::PointingHandCursor);
    }

    // Hides QWidget::show() for code that holds a BrandChoice. It can be called on every refresh:
    // a picture is asked for only when the address changes, so one that failed to load is not
    // asked for again while the address stays the same.
    void show(const QUrl &url, bool chosen, const QString &name)
    {
        chosen_ = chosen;
        setAccessibleName(name);
        if (url != url_) {
            // The address is stored before the picture is requested, because a cached picture is
            // delivered inside the picture() call and the check in the handler compares against
            // url_.
            url_ = url;
            image_ = QImage();
            // A quick change of tone can leave an older request under way. If 3-1 was asked for
            // and then 3-2, a late 3-1 no longer matches url_ and is dropped instead of being
            // drawn over the newer choice.
            const QUrl asked = url;
            page_->picture(url, this, [this, asked](const QImage &image) {
                if (asked == url_) {
                    image_ = image;
                    update();
                }
            });
        }
        update();
    }

    QUrl url() const { return url_; }
    bool chosen() const { return chosen_; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF circle = QRectF(rect()).adjusted(4, 4, -4, -4);
        QPainterPath clip;
        clip.addEllipse(circle);
        // The disc is filled first, so a choice without a picture still shows as a circle. The
        // leading :: is needed because a bare palette() in a widget means QWidget's own.
        p.fillPath(clip, ::palette().background);
        if (!image_.isNull()) {
            p.save();
            p.setClipPath(clip);
            p.drawImage(circle, image_);
            p.restore();
        }
        if (chosen_) {
            p.setPen(QPen(::palette().accent, 3));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release reaches the widget that was pressed even when the pointer has left it, so
        // the position is checked: dragging off before letting go cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onTap_();
    }

private:
    ProfileEditScreen *page_;
    std::function<void()> onTap_;
    QUrl url_;
    QImage image_;
    bool chosen_ = false;
};

ProfileEditScreen::ProfileEditScreen(QWidget *parent) : QWidget(parent), nameSend_(this)
{
    auto *frame = new PageFrame(QStringLiteral("Profil"), this);
    QWidget *content = newScrollColumn(frame->body(), 560, QMargins(16, 16, 16, 24));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    avatar_ = new MeAvatar(44, content);
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    auto *username = new QLabel(Api::I().username(), content);
    username->setProperty("role", "muted");
    username->setAlignment(Qt::AlignCenter);
    column->addWidget(username);

    QVBoxLayout *nameColumn = nullptr;
    column->addWidget(newFormCard(content, &nameColumn, QStringLiteral("Ism")));
    name_ = newTextField(QStringLiteral("Ko'rinadigan ism"), Icon::Person, &Palette::iconInk, content);
    name_->setText(Api::I().name());
    nameColumn->addWidget(newFieldLabel(name_->accessibleName(), content));
    nameColumn->addWidget(name_);
    saveName_ = new BusyButton(QStringLiteral("Ismni saqlash"), content);
    nameSend_.setButton(saveName_);
    // A name send makes the whole page busy, so the avatar buttons are disabled as well and no
    // second change starts beside it.
    nameSend_.setOnBusy([this](bool busy) { setBusy(busy); });
    connect(saveName_, &QPushButton::clicked, this, &ProfileEditScreen::saveName);
    nameColumn->addSpacing(4);
    nameColumn->addWidget(saveName_);

    QVBoxLayout *avatarColumn = nullptr;
    column->addWidget(newFormCard(content, &avatarColumn, QStringLiteral("Firmenniy avatar")));
    auto *hint = new QLabel(QStringLiteral("Zorvel brend-belgilaridan birini tanlang"), content);
    hint->setProperty("role", "muted");
    hint->setWordWrap(true);
    avatarColumn->addWidget(hint);
    auto *marks = new QWidget(content);
    // Neighbouring discs end up 10 apart: 4 of ring room, 2 of spacing, 4 of ring room.
    auto *markFlow = new FlowLayout(marks, 10 - 8); // the choices carry 8 units of ring room
    // Marks and tones count from 1, as the reference and the picture's address do, while the lists
    // count from 0; refreshChoices adds the 1 back.
    for (int mark = 1; mark <= kBrandMarks; ++mark) {
        auto *choice = new BrandChoice(this, 52, [this, mark] { chooseMark(mark); });
        marks_.append(choice);
        markFlow->addWidget(choice);
    }
    avatarColumn->addWidget(marks);
    avatarColumn->addSpacing(6);
    avatarColumn->addWidget(new InkLabel(QStringLiteral("Rang ohangi"), themeFont(TypeScale::smallHeavy), ink(&Palette::titleInk), content));
    auto *tones = new QWidget(content);
    auto *toneFlow = new FlowLayout(tones, 10 - 8);
    for (int tone = 1; tone <= kBrandTones; ++tone) {
        auto *choice = new BrandChoice(this, 40, [this, tone] { chooseTone(tone); });
        tones_.append(choice);
        toneFlow->addWidget(choice);
    }
    avatarColumn->addWidget(tones);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    saveAvatar_ = new BusyButton(QStringLiteral("Avatarni saqlash"), content);
    connect(saveAvatar_, &QPushButton::clicked, this, [this] {
        // The button is disabled until a mark is chosen, but reading an empty optional is
        // undefined behaviour, so the value is tested here too.
        if (brandMark_)
            run(PersonalApi::setAvatarPreset(brandPreset(*brandMark_, tone_)), QStringLiteral("Avatar saqlandi"));
    });
    ownPicture_ = new QPushButton(themeIcon(Icon::Image, &Palette::titleInk, 18), QStringLiteral("O'z rasmim"), content);
    ownPicture_->setProperty("variant", "outlined");
    ownPicture_->setCursor(Qt::PointingHandCursor);
    connect(ownPicture_, &QPushButton::clicked, this, &ProfileEditScreen::pickPicture);
    buttons->addWidget(saveAvatar_, 1);
    buttons->addWidget(ownPicture_, 1);
    avatarColumn->addSpacing(6);
    avatarColumn->addLayout(buttons);
    column->addStretch(1);
    // Comes last because it touches every choice and the avatar button. It gives the choices their
    // first pictures and leaves the button disabled, as no mark is chosen yet.
    refreshChoices();
}

QList<QUrl> ProfileEditScreen::markPictures() const
{
    QList<QUrl> urls;
    for (const BrandChoice *choice : marks_)
        urls.append(choice->url());
    return urls;
}

void ProfileEditScreen::picture(const QUrl &url, QWidget *requester, std::function<void(const QImage &)> show)
{
    // A cached picture is shown before this call returns, a fetched one later, so a caller must be
    // ready for both. Failures are not stored: the next request for that address goes out again.
    if (pictures_.contains(url)) {
        show(pictures_.value(url));
        return;
    }
    // A picture that cannot be had leaves its circle empty.
    Api::I().fetchImage(url).then(requester, [this, url, show](const QImage &image) {
        pictures_.insert(url, image);
        show(image);
    }, [](const Failure &) {});
}

void ProfileEditScreen::chooseMark(int mark)
{
    brandMark_ = mark;
    refreshChoices();
}

void ProfileEditScreen::chooseTone(int tone)
{
    tone_ = tone;
    refreshChoices();
}

void ProfileEditScreen::refreshChoices()
{
    // The marks are drawn in the chosen tone, the tones with one fixed mark. Choosing tone 3 moves
    // the marks to 1-3 up to 9-3, while the tone choices keep 8-1 up to 8-6 and only their ring
    // moves. Before a mark is chosen the empty optional equals no number, so no mark has a ring.
    const QUrl site = Api::I().siteUrl();
    for (int i = 0; i < marks_.size(); ++i)
        marks_[i]->show(brandPicture(site, i + 1, tone_), brandMark_ == i + 1, QStringLiteral("Belgi %1").arg(i + 1));
    for (int i = 0; i < tones_.size(); ++i)
        tones_[i]->show(brandPicture(site, kToneSampleMark, i + 1), tone_ == i + 1, QStringLiteral("Ohang %1").arg(i + 1));
    // The choices stay clickable during a save and each click comes through here. Without busy_ in
    // the condition, such a click would enable the button again in the middle of the save.
    saveAvatar_->setEnabled(brandMark_.has_value() && !busy_);
}

void ProfileEditScreen::setBusy(bool busy)
{
    busy_ = busy;
    saveName_->setEnabled(!busy);
    ownPicture_->setEnabled(!busy);
    saveAvatar_->setEnabled(brandMark_.has_value() && !busy);
}

void ProfileEditScreen::saveName()
{
    if (busy_)
        return;
    // The trimmed name is used for both the content and the request, so "Ali " and "Ali" make the
    // same body and count as the same change.
    const QString name = displayNameToSend(name_->text());
    // The same name sent again after a lost answer is the same change.
    nameSend_.send({.content = PersonalApi::updateProfileBody(name).toJson(),
                    .request = [this, name](const ActionKey &key) {
                        // updateProfile ends without a value, while the form's success handler
                        // takes an answer object, so an empty one is supplied.
                        return PersonalApi::updateProfile(name, key).map<QJsonObject>(this, [] { return QJsonObject(); });
                    },
                    .onSuccess = [this](const QJsonObject &) {
                        snack(this, QStringLiteral("Ism saqlandi"));
                        avatar_->update(); // shows what the session now holds
                    },
                    .showError = [this](const QString &text) { snack(this, text); },
                    .offlineText = std::nullopt});
}

void ProfileEditScreen::run(Task<void> action, const QString &success)
{
    if (busy_)
        return;
    // Both handlers below must lower the flag again; an outcome that skipped it would leave the
    // page's buttons disabled.
    setBusy(true);
    action.then(this, [this, success] {
        snack(this, success);
        setBusy(false);
        avatar_->update(); // shows what the session now holds
    }, [this](const Failure &failure) {
        snack(this, failureText(failure, std::nullopt));
        setBusy(false);
    });
}

void ProfileEditScreen::pickPicture()
{
    if (busy_)
        return;
    pickOpenFile(this, QStringLiteral("Rasm tanlash"), pictureFileFilter()).then(this, [this](const QString &path) {
        // An empty path ends the flow before the page turns busy, so there is nothing to undo.
        if (path.isEmpty())
            return;
        setBusy(true);
        readAvatarPicture(path).then(this, [this](const QByteArray &bytes) {
            // The flag is lowered before run, which returns at once on a busy page and otherwise
            // raises the flag itself for the upload.
            setBusy(false);
            run(PersonalApi::setAvatarImage(bytes), QStringLiteral("Rasm-avatar saqlandi"));
        }, [this](const Failure &failure) {
            setBusy(false);
            // A refused picture is said; a file that could not be read at all is not.
            if (!failure.toString().isEmpty())
                snack(this, failure.toString());
        });
    }, [](const Failure &) {});
}
