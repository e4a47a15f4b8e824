/*
 * Builds the settings page from four cards: the signed-in user, the password change, the open
 * sessions and the desktop alerts. The cards must exist before the first session load, which fills
 * the section and rows that the sessions card creates. A password change is checked locally, sent
 * through a FormSend, and on success empties the fields and loads the sessions again. Signing out
 * everywhere asks first and then puts the login screen in place of all other pages. The password
 * rules and session texts are free functions that need no widget.
 */
#include "screens/personal/settings.h"

#include "api.h"
#include "screens/personal/desktop_alerts.h"
#include "kit/loaded_section.h"
#include "kit/page_load.h"
#include "screens/personal/personal_api.h"
#include "core/roles.h"
#include "screens/shell/login.h"
#include "theme.h"
#include "widgets/busy_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/form_parts.h"
#include "widgets/icon_tile.h"
#include "widgets/ink_label.h"
#include "widgets/navigator.h"
#include "widgets/page_frame.h"
#include "widgets/scroll_column.h"
#include "widgets/text_field.h"
#include "widgets/toggle_switch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

QString passwordProblem(const QString &newPassword, const QString &repeat)
{
    // The two entries are compared as typed, but the length is measured after trimming. "abcdef"
    // and "abcdef " are therefore reported as different, while "abc12 " entered twice matches and
    // is then refused, since only 5 characters remain. A mismatch is reported before a short
    // password.
    if (newPassword != repeat)
        return QStringLiteral("Yangi parollar mos emas");
    if (passwordToSend(newPassword).size() < 6)
        return QStringLiteral("Yangi parol kamida 6 belgi");
    return {};
}

QString passwordToSend(const QString &newPassword)
{
    // Both the length check and the send go through here, so what is measured is what is sent. The
    // current password does not: it has to match the one already set, blanks included.
    return newPassword.trimmed();
}

QString sessionTitle(const Session &session)
{
    return session.current ? session.device + QStringLiteral("  (shu qurilma)") : session.device;
}

QString sessionSubtitle(const Session &session)
{
    return QStringLiteral("Oxirgi: ") + session.lastUsedAt;
}

Icon sessionIcon(const Session &session)
{
    return session.current ? Icon::PhoneAndroid : Icon::Devices;
}

// --- The page -------------------------------------------------------------------

namespace {

// A person in a dark circle: who is signed in.
class PersonMark : public QWidget {
public:
    explicit PersonMark(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(::palette().primary);
        p.drawEllipse(rect());
        paintIcon(p, rect(), Icon::Person, ::palette().surface, 26);
    }
};

QLineEdit *passwordField(const QString &label, QWidget *parent)
{
    QLineEdit *field = newTextField(label, Icon::Lock, &Palette::iconInk, parent);
    hideAsPassword(field);
    return field;
}

} // namespace

SettingsScreen::SettingsScreen(QWidget *parent) : QWidget(parent), send_(this)
{
    auto *frame = new PageFrame(QStringLiteral("Sozlamalar"), this);
    QWidget *content = newScrollColumn(frame->body(), 560, QMargins(16, 16, 16, 24));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(userCard());
    column->addWidget(passwordCard());
    column->addWidget(sessionsCard());
    column->addWidget(alertsCard());
    column->addStretch(1);
    loadSessions();
}

QWidget *SettingsScreen::userCard()
{
    QVBoxLayout *column = nullptr;
    QFrame *card = newFormCard(this, &column);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(new PersonMark(card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Name and role are read from the session once, as the card is built; nothing in this class
    // renews them later.
    texts->addWidget(new InkLabel(Api::I().name(), themeFont(TypeScale::prominent), ink(&Palette::titleInk), card));
    texts->addWidget(new InkLabel(roleLabel(Api::I().role()), themeFont(TypeScale::smallSemi), ink(&Palette::muted), card));
    row->addLayout(texts, 1);
    column->addLayout(row);
    return card;
}

QWidget *SettingsScreen::passwordCard()
{
    QVBoxLayout *column = nullptr;
    QFrame *card = newFormCard(this, &column, QStringLiteral("Parolni almashtirish"));
    currentPassword_ = passwordField(QStringLiteral("Joriy parol"), card);
    newPassword_ = passwordField(QStringLiteral("Yangi parol"), card);
    repeatPassword_ = passwordField(QStringLiteral("Yangi parol (takror)"), card);
    for (QLineEdit *field : {currentPassword_, newPassword_, repeatPassword_}) {
        column->addWidget(newFieldLabel(field->accessibleName(), card));
        column->addWidget(field);
        // Enter in any of the three fields takes the same path as the button. The busy check in
        // changePassword stops a second Enter from starting another send.
        connect(field, &QLineEdit::returnPressed, this, &SettingsScreen::changePassword);
    }
    message_ = new QLabel(card);
    message_->setWordWrap(true);
    message_->hide();
    column->addWidget(message_);
    change_ = new BusyButton(QStringLiteral("Almashtirish"), card);
    send_.setButton(change_);
    connect(change_, &QPushButton::clicked, this, &SettingsScreen::changePassword);
    column->addSpacing(4);
    column->addWidget(change_);
    return card;
}

QWidget *SettingsScreen::sessionsCard()
{
    QVBoxLayout *column = nullptr;
    QFrame *card = newFormCard(this, &column, QStringLiteral("Faol sessiyalar"));
    // The list loads on its own: its spinner, its error with "Qayta urinish", and a
    // rejected session signs out, while the rest of the page stays usable.
    sessionsSection_ = new LoadedSection([this] { loadSessions(); }, card);
    sessionsSection_->setStyleSheet(QStringLiteral("QStackedWidget { background: transparent; }")); // the card's, not the page's
    auto *rows = new QWidget;
    sessionRows_ = new QVBoxLayout(rows);
    sessionRows_->setContentsMargins(0, 0, 0, 0);
    sessionRows_->setSpacing(2);
    sessionsSection_->setContent(rows);
    column->addWidget(sessionsSection_);
    auto *everywhere = new QPushButton(themeIcon(Icon::Logout, &Palette::titleInk, 18),
                                       QStringLiteral("Hammasidan chiqish (barcha qurilmalar)"), card);
    everywhere->setProperty("variant", "outlined");
    everywhere->setCursor(Qt::PointingHandCursor);
    connect(everywhere, &QPushButton::clicked, this, &SettingsScreen::logoutEverywhere);
    column->addSpacing(6);
    column->addWidget(everywhere);
    return card;
}

QWidget *SettingsScreen::alertsCard()
{
    QVBoxLayout *column = nullptr;
    QFrame *card = newFormCard(this, &column, QStringLiteral("Bildirishnomalar"));
    auto *alerts = new ToggleSwitch(QStringLiteral("Ish stoli bildirishnomalari"), card);
    // The stored choice is set before the signal is connected; the other way round, merely opening
    // the page could write the setting back.
    alerts->setChecked(desktopAlertsEnabled());
    connect(alerts, &QAbstractButton::toggled, this, [](bool on) { setDesktopAlertsEnabled(on); });
    column->addWidget(alerts);
    auto *hint = new QLabel(QStringLiteral("Oyna faol bo'lmaganda yangi bildirishnoma ish stolida ko'rsatiladi"), card);
    hint->setProperty("role", "muted");
    hint->setWordWrap(true);
    column->addWidget(hint);
    return card;
}

void SettingsScreen::loadSessions()
{
    // The list is stored before it is drawn, because showSessions takes no argument and reads
    // sessions_. After a failed load this handler does not run and sessions_ keeps its earlier
    // value.
    sessionsSection_->start(PersonalApi::sessions(), [this](const QList<Session> &list) {
        sessions_ = list;
        showSessions();
    });
}

void SettingsScreen::showSessions()
{
    // Clears the earlier rows, which a reload would otherwise leave above the new ones. Taking an
    // item out of a layout deletes neither the item nor its widget, so both are deleted here. The
    // next item moves to index 0 each time, and an empty layout returns null, which ends the loop.
    while (QLayoutItem *item = sessionRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The value is read without a test because loadSessions, the one caller here, has just
    // assigned it. as_const keeps the loop from detaching the shared list and copying it.
    for (const Session &session : std::as_const(*sessions_)) {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(12);
        layout->addWidget(new Glyph(sessionIcon(session), ink(&Palette::iconInk), 22, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(new InkLabel(sessionTitle(session), themeFont(TypeScale::labelStrong), ink(&Palette::ink), row));
        texts->addWidget(new InkLabel(sessionSubtitle(session), themeFont(TypeScale::footnote), ink(&Palette::muted), row));
        layout->addLayout(texts, 1);
        sessionRows_->addWidget(row);
    }
}

QString SettingsScreen::message() const
{
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // window is not on screen, and a message already set would then read as empty.
    return message_->isHidden() ? QString() : message_->text();
}

void SettingsScreen::setMessage(const QString &text, bool isError)
{
    messageIsError_ = isError;
    message_->setText(text);
    // A role of the program's sheet, so that the colour follows a theme switch.
    message_->setProperty("role", isError ? "danger" : "success");
    // Changing a property does not make Qt apply the style sheet again. Removing and reapplying
    // the style makes the rule for the new role take effect; without it the label could keep the
    // colour of the previous message.
    message_->style()->unpolish(message_);
    message_->style()->polish(message_);
    message_->setVisible(!text.isEmpty());
}

void SettingsScreen::changePassword()
{
    if (send_.busy())
        return;
    // Only the new password and its repeat are checked here; an empty current password passes this
    // point and goes out with the request.
    const QString problem = passwordProblem(newPassword_->text(), repeatPassword_->text());
    if (!problem.isEmpty()) {
        setMessage(problem, true);
        return;
    }
    // Empty text hides the label, so the error of an earlier attempt does not stand there while
    // the new one is under way.
    setMessage(QString(), false);
    // The request captures copies of both passwords. Editing the fields during a send cannot make
    // the request differ from the content given beside it.
    const QString current = currentPassword_->text();
    const QString next = passwordToSend(newPassword_->text());
    // The same passwords sent again after a lost answer are the same change.
    send_.send({.content = PersonalApi::changePasswordBody(current, next).toJson(),
                .request = [current, next](const ActionKey &key) { return PersonalApi::changePassword(current, next, key); },
                .onSuccess = [this](const QJsonObject &) {
                    // The fields are emptied only on success. After a failure they keep what was
                    // typed, so pressing the button again sends the same change.
                    for (QLineEdit *field : {currentPassword_, newPassword_, repeatPassword_})
                        field->clear();
                    setMessage(QStringLiteral("Parol almashtirildi. Boshqa qurilmalardagi sessiyalar yopildi."), false);
                    loadSessions(); // the server has closed the other sessions
                },
                .showError = [this](const QString &text) { setMessage(text, true); }});
}

void SettingsScreen::logoutEverywhere()
{
    askConfirm(this, QStringLiteral("Hammasidan chiqish"),
               QStringLiteral("Barcha qurilmalardagi sessiyalar yopiladi. Davom etasizmi?"), QStringLiteral("Ha, chiqish"))
        .then(this, [this](bool yes) {
            // A refusal ends here, before any request is sent or anything is signed out.
            if (!yes)
                return;
            // Used for success and failure alike, so a failed sign-out leads to the login screen
            // too. Without a navigator around the page nothing is replaced. This page is among
            // those replaced, so the call stands last and nothing of this object is used after it.
            auto toSignIn = [this] {
                if (Navigator *nav = Navigator::of(this))
                    nav->replaceAll(new LoginScreen);
            };
            // Signed out locally whatever the server says; then nothing of the shell stays.
            PersonalApi::logoutAll().then(this, toSignIn, [toSignIn](const Failure &) { toSignIn(); });
        }, [](const Failure &) {});
}
