/*
 * Runs a password reset in two steps on one page: the phone number first, then the code and the
 * new password. `step_` decides which half is visible and what the main button does; requestCode()
 * moves it to 1 on success and nothing here moves it back. The phone field is hidden in the second
 * step but keeps its text, which both a resend and confirm() read again. `busy_` lets one request
 * run at a time, and each handler clears it when the reply or failure arrives. A successful
 * confirm() closes the page.
 */
#include "screens/shell/reset_password.h"

#include "api.h"
#include "icons.h"
#include "theme.h"
#include "widgets/busy_button.h"
#include "widgets/icon_tile.h"
#include "widgets/navigator.h"
#include "widgets/page_frame.h"
#include "widgets/scroll_column.h"
#include "widgets/snack.h"
#include "widgets/text_field.h"
#include "widgets/wrap_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shown for any failed code request, and by confirm() for a failure that brings no message of its
// own.
const QString kNoConnection = QStringLiteral("Server bilan aloqa yo'q");
// Stands in when the reply carries no text. It is worded with an "if", so it does not reveal
// whether the account exists.
const QString kCodeSent = QStringLiteral("Agar akkaunt bo'lsa, Telegram'ga kod yuborildi.");

QLabel *wrapped(const QString &text, const TypeStyle &style, QWidget *parent)
{
    auto *label = new WrapLabel(text, parent);
    label->setFont(themeFont(style));
    return label;
}

} // namespace

// Builds both steps at once and lets showStep() hide one of them, so moving on keeps what was
// typed. `phone` fills the first field in advance; without it the field starts empty.
ResetPasswordScreen::ResetPasswordScreen(std::optional<QString> phone, QWidget *parent) : QWidget(parent)
{
    auto *frame = new PageFrame(QStringLiteral("Parolni tiklash"), this);
    QWidget *content = newScrollColumn(frame->body(), 380, QMargins(20, 28, 20, 28));

    const Palette &p = ::palette();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Glyph(Icon::LockReset, ink(&Palette::titleInk), 48, content), 0, Qt::AlignHCenter);
    column->addSpacing(18);

    // Step 0: the phone number.
    stepZero_ = new QWidget(content);
    auto *zero = new QVBoxLayout(stepZero_);
    zero->setContentsMargins(0, 0, 0, 0);
    zero->setSpacing(6);
    QLabel *intro = wrapped(
        QStringLiteral("Telefon raqamingizni kiriting — Telegram botga 6 xonali tiklash kodi yuboriladi."), TypeScale::label,
        stepZero_);
    intro->setStyleSheet(QStringLiteral("color: %1;").arg(softInk().name()));
    zero->addWidget(intro);
    zero->addSpacing(10);
    zero->addWidget(newFieldLabel(QStringLiteral("Telefon (login)"), stepZero_));
    phoneField_ = newTextField(QStringLiteral("Telefon (login)"), Icon::Person, p.iconInk, stepZero_);
    // Input hints choose the on-screen keyboard but do not filter what is typed or pasted, so the
    // text is still trimmed and checked for being empty later.
    phoneField_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phoneField_->setText(phone.value_or(QString()));
    zero->addWidget(phoneField_);
    column->addWidget(stepZero_);

    // Step 1: the code and the new password.
    stepOne_ = new QWidget(content);
    auto *one = new QVBoxLayout(stepOne_);
    one->setContentsMargins(0, 0, 0, 0);
    one->setSpacing(6);
    // Starts empty and stays hidden until requestCode() gives it a text.
    message_ = wrapped(QString(), TypeScale::smallSemi, stepOne_);
    message_->setProperty("role", "success");
    message_->setAccessibleName(QStringLiteral("Xabar"));
    one->addWidget(message_);
    one->addSpacing(6);
    one->addWidget(newFieldLabel(QStringLiteral("Telegram kodi (6 raqam)"), stepOne_));
    codeField_ = newTextField(QStringLiteral("Telegram kodi (6 raqam)"), Icon::Pin, p.iconInk, stepOne_);
    codeField_->setInputMethodHints(Qt::ImhDigitsOnly);
    one->addWidget(codeField_);
    one->addSpacing(8);
    one->addWidget(newFieldLabel(QStringLiteral("Yangi parol (kamida 6 belgi)"), stepOne_));
    newPasswordField_ = newTextField(QStringLiteral("Yangi parol (kamida 6 belgi)"), Icon::Lock, p.iconInk, stepOne_);
    newPasswordField_->setEchoMode(QLineEdit::Password);
    // Sets the masking character by its code point, so it does not depend on the platform style.
    newPasswordField_->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    one->addWidget(newPasswordField_);
    resend_ = new QPushButton(QStringLiteral("Kodni qayta yuborish"), stepOne_);
    resend_->setProperty("variant", "text");
    one->addWidget(resend_, 0, Qt::AlignLeft);
    column->addWidget(stepOne_);

    column->addSpacing(10);
    // The theme's red: the light one would read at under 3:1 on the dark background.
    error_ = wrapped(QString(), TypeScale::label, content);
    error_->setProperty("role", "danger");
    error_->setAccessibleName(QStringLiteral("Xato"));
    column->addWidget(error_);
    column->addSpacing(10);
    // The error line and this button lie outside both step widgets, so the two steps share them.
    // The caption is empty here because showStep() sets it.
    main_ = new BusyButton(QString(), content);
    main_->setMinimumHeight(48);
    column->addWidget(main_);
    column->addStretch(1);

    // `step_` is read at each click, so the one connection serves both steps.
    connect(main_, &QPushButton::clicked, this, [this] { step_ == 0 ? requestCode() : confirm(); });
    connect(resend_, &QPushButton::clicked, this, &ResetPasswordScreen::requestCode);
    connect(phoneField_, &QLineEdit::returnPressed, this, &ResetPasswordScreen::requestCode);
    // Enter in the code field moves on instead of submitting, as the new password is still to be
    // typed. setFocus() has two overloads, and qOverload<>() picks the one without arguments.
    connect(codeField_, &QLineEdit::returnPressed, newPasswordField_, qOverload<>(&QWidget::setFocus));
    connect(newPasswordField_, &QLineEdit::returnPressed, this, &ResetPasswordScreen::confirm);
    // These two calls bring the page to its starting look and must come after every widget they
    // touch has been created.
    setError({});
    showStep();
    // Giving focus to the page puts the cursor straight into the phone field.
    setFocusProxy(phoneField_);
}

// isHidden() is true only when the label itself has been hidden. isVisible() would also be false
// while the page has not been shown yet, and a set error would then read as empty.
QString ResetPasswordScreen::errorText() const
{
    return error_->isHidden() ? QString() : error_->text();
}

// Derives the visible parts from `step_` and the message text, so it has to be called after either
// of them changes.
void ResetPasswordScreen::showStep()
{
    stepZero_->setVisible(step_ == 0);
    stepOne_->setVisible(step_ == 1);
    message_->setVisible(!message_->text().isEmpty());
    main_->setText(step_ == 0 ? QStringLiteral("Kod yuborish") : QStringLiteral("Parolni yangilash"));
}

// The text fields stay enabled, so Enter can still start a request while one is running; the
// checks of `busy_` in requestCode() and confirm() stop that.
void ResetPasswordScreen::setBusy(bool busy)
{
    busy_ = busy;
    main_->setBusy(busy);
    resend_->setEnabled(!busy);
}

void ResetPasswordScreen::setError(const QString &error)
{
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
}

// Serves the first step's button, Enter in the phone field and the resend button. A resend runs
// with `step_` already at 1 and stays there whatever the outcome.
void ResetPasswordScreen::requestCode()
{
    if (busy_)
        return;
    const QString phone = phoneField_->text().trimmed();
    if (phone.isEmpty()) {
        setError(QStringLiteral("Telefon raqamini kiriting"));
        return;
    }
    setBusy(true);
    setError({});
    // Drops the last confirmation, so that during a resend the old text is not taken for the new
    // answer; showStep() then hides the empty label.
    message_->clear();
    showStep();
    Api::I().requestReset(phone).then(this, [this](const std::optional<QString> &message) {
        step_ = 1;
        // The fallback replaces a missing message only. One that is present but empty stays empty,
        // and showStep() hides the label.
        message_->setText(message.value_or(kCodeSent));
        showStep();
        // Comes after showStep(), since the field must be visible to take the focus at once.
        codeField_->setFocus();
        setBusy(false);
    }, [this](const Failure &) {
        // A refusal and a lost connection read the same here.
        setError(kNoConnection);
        // `step_` is left alone, so the user can try again from the same form.
        setBusy(false);
    });
}

// Sends the phone, the code and the new password together. On failure the fields keep their text,
// so a mistyped code can be corrected without entering the rest again.
void ResetPasswordScreen::confirm()
{
    if (busy_)
        return;
    const QString code = codeField_->text().trimmed();
    // Not trimmed, unlike the code: spaces are part of a password and count towards its length.
    // Five characters are refused and six pass.
    const QString password = newPasswordField_->text();
    if (code.isEmpty() || password.size() < 6) {
        setError(QStringLiteral("Kod va yangi parol (kamida 6 belgi) kerak"));
        return;
    }
    setBusy(true);
    setError({});
    Api::I().confirmReset(phoneField_->text().trimmed(), code, password).then(this, [this] {
        setBusy(false);
        snack(this, QStringLiteral("Parol yangilandi. Endi kiring."));
        // Last in the handler, because the page may be on its way to destruction once it has been
        // closed.
        closePage(this);
    }, [this](const Failure &failure) {
        // A failure with an api() part shows the message it carries; any other shows the
        // connection text. requestCode() makes no such distinction.
        setError(failure.api() ? failure.api()->message() : kNoConnection);
        setBusy(false);
    });
}
