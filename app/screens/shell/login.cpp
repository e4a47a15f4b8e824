/*
 * The sign-in page: a card with the login form over a painted gradient, plus a connection check
 * for when the server can't be reached. login and diagnose share busy_, so one can't start while
 * the other runs. A successful login replaces this page with a Shell; a failure is put into words
 * by signInErrorText and shown in the error box. diagnose chains three network steps, collects a
 * line from each and hands them to showReport.
 */
#include "screens/shell/login.h"

#include "api.h"
#include "core/app_log.h"
#include "icons.h"
#include "kit/form_dialog.h"
#include "screens/shell/about_dialog.h"
#include "screens/shell/reset_password.h"
#include "screens/shell/shell.h"
#include "theme.h"
#include "widgets/busy_button.h"
#include "widgets/logo_tile.h"
#include "widgets/navigator.h"
#include "widgets/text_field.h"
#include "widgets/wrap_label.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Each step of the connection check has its own limit. The steps run in sequence, so the report
// can take about 26 seconds (8 + 8 + 10) to appear.
constexpr auto kInternetTimeout = 8s;
constexpr auto kDnsTimeout = 8s;
constexpr auto kHealthTimeout = 10s;

// Shared by the button, the report's title and the sign-in error that tells the user which button
// to press, so the three can't drift apart.
const QString kCheckButton = QStringLiteral("Aloqa tekshiruvi");
constexpr int kCardWidth = 400;
constexpr int kCardMinWidth = 300;
constexpr int kShadowLayers = 8;

} // namespace

// Makes an error fit on one line of at most 161 characters: 160 of the text and an ellipsis. The
// "\r\n" pairs are replaced first, so that each becomes one blank and not two.
QString shortErr(const QString &text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (line.size() > 160)
        line = line.left(160) + QChar(0x2026);
    return line;
}

// The fraction is padded to six digits, since 4200 microseconds must read ".004200"; without the
// zeros it would look like 0.42 of a second.
QString deviceTimeText(const QDateTime &local, int microseconds)
{
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('.')
        + QStringLiteral("%1").arg(microseconds, 6, 10, QLatin1Char('0'));
}

// A failure that carries an ApiException shows that exception's own message. Any other is reported
// as a lost connection, with the shortened cause and a pointer to the check button.
QString signInErrorText(const Failure &failure)
{
    if (const ApiException *refusal = failure.api())
        return refusal->message();
    return QStringLiteral("Server bilan aloqa yo'q: %1\n\"%2\" tugmasini bosing.")
        .arg(shortErr(failure.toString()), kCheckButton);
}

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent)
{
    const Palette &p = Palette::light();
    applyLightLook();
    // The look depends on the theme mode in force, so it is worked out again whenever the mode
    // changes while the page exists.
    connect(&themeModeNotifier(), &ThemeModeNotifier::changed, this, &LoginScreen::applyLightLook);

    // A card taller than the window (a long error, a large text scale, a low screen)
    // scrolls rather than losing its last lines; the page paints behind it.
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loginScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // No sideways scrolling: on a narrow window the card shrinks instead, down to kCardMinWidth.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->addWidget(scroll);
    auto *stage = new QWidget(scroll);
    stage_ = stage;
    scroll->setWidget(stage);
    // The stage is watched as well as the card: scrolling moves the stage, and the card's position
    // inside it stays the same, so the card itself gets no move event.
    stage->installEventFilter(this);
    auto *outer = new QVBoxLayout(stage);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);

    auto *card = new QFrame(stage);
    card_ = card;
    card->setObjectName(QStringLiteral("loginCard"));
    // 400 wide whatever it holds (narrower only on a narrow window): a long error wraps
    // inside the card instead of widening it.
    card->setMaximumWidth(kCardWidth);
    card->setMinimumWidth(kCardMinWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The shadow is drawn by the page around the card: it follows the card's moves.
    card->installEventFilter(this);

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 30, 28, 22);
    column->setSpacing(0);

    auto *logo = new LogoTile(64, card);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto *title = new QLabel(QStringLiteral("Zorvel"), card);
    title->setFont(themeFont(TypeScale::hero));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(p.titleInk.name()));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *subtitle = new QLabel(QStringLiteral("Xirurgik shablon laboratoriyasi"), card);
    subtitle->setProperty("role", "muted");
    subtitle->setFont(themeFont(TypeScale::body));
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(subtitle);
    column->addSpacing(24);

    column->addWidget(newFieldLabel(QStringLiteral("Login (telefon)"), card));
    column->addSpacing(6);
    loginField_ = newTextField(QStringLiteral("Login (telefon)"), Icon::Person, p.iconInk, card);
    loginField_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(loginField_);
    column->addSpacing(14);

    column->addWidget(newFieldLabel(QStringLiteral("Parol"), card));
    column->addSpacing(6);
    passwordField_ = newTextField(QStringLiteral("Parol"), Icon::Lock, p.iconInk, card);
    passwordField_->setEchoMode(QLineEdit::Password);
    column->addWidget(passwordField_);
    column->addSpacing(14);

    errorBox_ = new QFrame(card);
    errorBox_->setObjectName(QStringLiteral("errorBox"));
    auto *errorRow = new QHBoxLayout(errorBox_);
    errorRow->setContentsMargins(12, 10, 12, 10);
    errorRow->setSpacing(10);
    errorIcon_ = new QLabel(errorBox_); // its picture is drawn when the box first shows
    errorIcon_->setFixedSize(20, 20);
    errorRow->addWidget(errorIcon_, 0, Qt::AlignTop);
    errorLabel_ = new WrapLabel(QString(), errorBox_);
    errorLabel_->setFont(themeFont(TypeScale::bodySemi));
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(p.danger.name()));
    errorLabel_->setAccessibleName(QStringLiteral("Xato"));
    errorRow->addWidget(errorLabel_, 1);
    // Hidden until setError receives a text; errorText relies on this state to tell whether there
    // is an error.
    errorBox_->hide();
    column->addWidget(errorBox_);
    column->addSpacing(6);

    signInButton_ = new BusyButton(QStringLiteral("Kirish"), card);
    signInButton_->setMinimumHeight(48);
    column->addSpacing(8);
    column->addWidget(signInButton_);
    column->addSpacing(8);

    resetButton_ = new QPushButton(QStringLiteral("Parolni unutdingizmi?"), card);
    resetButton_->setProperty("variant", "text");
    checkButton_ = new QPushButton(kCheckButton, card);
    checkButton_->setProperty("variant", "text");
    checkButton_->setIcon(makeIcon(Icon::NetworkCheck, p.iconInk, 20));
    column->addWidget(resetButton_, 0, Qt::AlignHCenter);
    column->addWidget(checkButton_, 0, Qt::AlignHCenter);

    // The card's stretch of 1000 against 1 on each side gives it nearly all the width until it
    // reaches its maximum; the sides then share the rest. With 952 pixels available the card takes
    // 400 and about 276 remain on each side.
    auto *centring = new QHBoxLayout;
    centring->addStretch(1);
    centring->addWidget(card, 1000);
    centring->addStretch(1);
    outer->addLayout(centring);
    outer->addStretch(1);

    // setFocus has a second overload that takes a focus reason; qOverload<>() picks the one
    // without arguments.
    connect(loginField_, &QLineEdit::returnPressed, passwordField_, qOverload<>(&QWidget::setFocus));
    connect(passwordField_, &QLineEdit::returnPressed, this, &LoginScreen::login);
    connect(signInButton_, &QPushButton::clicked, this, &LoginScreen::login);
    connect(resetButton_, &QPushButton::clicked, this, &LoginScreen::openReset);
    connect(checkButton_, &QPushButton::clicked, this, &LoginScreen::diagnose);
    // Giving focus to the page puts the cursor in the login field.
    setFocusProxy(loginField_);
}

QString LoginScreen::errorText() const
{
    // isHidden asks about the box's own flag. isVisible would also be false while the page itself
    // is not on screen, and a set error would then read as empty.
    return errorBox_->isHidden() ? QString() : errorLabel_->text();
}

void LoginScreen::applyLightLook()
{
    // Always light, whatever the theme mode. Under the light theme the program's own
    // sheet already is the light one; a second copy would only slow the first frame.
    auto css = [](const QColor &c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    // The scroll area and the widgets inside it are made transparent because the gradient, rings
    // and shadow are painted by the page behind them. The first rule applies to fields in password
    // mode, which is echo mode 2.
    const QString own =
        QStringLiteral("QLineEdit[echoMode=\"2\"] { lineedit-password-character: 8226; }"
                       "QFrame#loginCard { background: %1; border: none; border-radius: 24px; }"
                       "QScrollArea#loginScroll, QScrollArea#loginScroll > QWidget, QScrollArea#loginScroll > QWidget > QWidget { background: transparent; }"
                       "QFrame#errorBox { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(css(signInCard()), css(signInErrorFill()), css(signInErrorEdge()));
    // In dark mode the page carries the full light sheet and palette itself, to override the
    // program's. In light mode an empty QPalette removes that override, so the page inherits again
    // after a switch from dark.
    if (paletteDark) {
        const Theme light = zorvelLightTheme();
        setStyleSheet(light.styleSheet + own);
        setPalette(light.qpalette);
    } else {
        setStyleSheet(own);
        setPalette(QPalette());
    }
}

bool LoginScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The shadow reaches beyond the card: a card that grows (an error appears) or moves
    // must repaint all of it, or a band of the old shadow stays behind.
    if ((watched == card_ || watched == stage_) && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        update();
    // The event is only observed; passing it on lets the card and the stage handle it as usual.
    return QWidget::eventFilter(watched, event);
}

void LoginScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient shade(0, 0, width(), height());
    shade.setColorAt(0, brandNavy());
    shade.setColorAt(1, brandSteel());
    painter.fillRect(rect(), shade);
    // Two soft rings for depth behind the card.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(signInRingWhite());
    painter.drawEllipse(QPointF(width() * 0.12, height() * 0.18), 220, 220);
    painter.setBrush(signInRingTeal());
    painter.drawEllipse(QPointF(width() * 0.9, height() * 0.86), 280, 280);
    // A soft shadow under the card, layered by hand (a blur effect costs a whole frame):
    // faint layers, each a little larger and lower, darkest next to the card and fading
    // outwards, so that no layer ends in a visible edge.
    const QRectF card = QRectF(QRect(card_->mapTo(this, QPoint(0, 0)), card_->size()));
    for (int i = 1; i <= kShadowLayers; ++i) {
        // Layer 1 reaches 3 pixels out at the sides and 11 below, and its top edge lies 3 below
        // the card's. Layer 8 reaches 24 at the sides, 18 above and 32 below. The corner radius
        // grows with the layer to keep the curves parallel. All layers overlap near the card,
        // which makes the shadow darkest there.
        const double grow = i * 3.0;
        painter.setBrush(signInShadow());
        painter.drawRoundedRect(card.adjusted(-grow, -grow + 6, grow, grow + 8), 24 + grow, 24 + grow);
    }
}

// Marks the start and end of a login or a connection check. The text fields stay enabled, so Enter
// can still reach login while busy, which is why login tests busy_ itself.
void LoginScreen::setBusy(bool busy)
{
    busy_ = busy;
    signInButton_->setBusy(busy);
    resetButton_->setEnabled(!busy);
    checkButton_->setEnabled(!busy);
}

void LoginScreen::setError(const QString &error)
{
    // The icon is drawn once, for the first error, and kept for later ones. An empty text hides
    // the box.
    if (!error.isEmpty() && errorIcon_->pixmap().isNull())
        errorIcon_->setPixmap(makeIcon(Icon::ErrorOutline, Palette::light().danger, 20).pixmap(20, 20));
    errorLabel_->setText(error);
    errorBox_->setVisible(!error.isEmpty());
}

void LoginScreen::login()
{
    if (busy_)
        return;
    setBusy(true);
    // The previous error goes at once, so that it isn't taken for the result of this attempt.
    setError({});
    // The login loses its outer blanks, while the password goes exactly as typed, since blanks may
    // belong to it.
    Api::I().login(loginField_->text().trimmed(), passwordField_->text()).then(this, [this] {
        setBusy(false);
        if (Navigator *nav = Navigator::of(this))
            nav->replaceTop(new Shell);
    }, [this](const Failure &failure) {
        setError(signInErrorText(failure));
        setBusy(false);
    });
}

void LoginScreen::openReset()
{
    const QString login = loginField_->text().trimmed();
    // An empty field is passed as no login at all, not as an empty string.
    if (Navigator *nav = Navigator::of(this))
        nav->push(new ResetPasswordScreen(login.isEmpty() ? std::nullopt : std::optional<QString>(login)));
}

// Checks the connection in the order internet, DNS, server, and then shows the report. Each step
// starts the next from both its success and its failure callback, so every path has to end in
// showReport, where the busy state is cleared.
void LoginScreen::diagnose()
{
    if (busy_)
        return;
    setBusy(true);
    Api &api = Api::I();

    // The clock is read once and split, so that seconds and fraction belong to the same instant:
    // 1700000000123456 microseconds become 1700000000123 milliseconds for the date and a remainder
    // of 123456 for the fraction.
    const auto now = std::chrono::system_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // Shared ownership, because the callbacks add their lines after this function has returned.
    auto lines = std::make_shared<QStringList>();
    *lines << QStringLiteral("Qurilma vaqti: %1")
                  .arg(deviceTimeText(QDateTime::fromMSecsSinceEpoch(micros / 1000), int(micros % 1000000)));

    // The steps run one after another; a failing step does not stop the next.
    const QString host = api.baseUrl().host();
    // The steps are defined last to first, since each lambda captures a copy of the one it starts.
    auto server = [this, lines, &api] {
        QUrl health = api.siteUrl();
        // Appended to the site's own path, so a site under "/lab" is asked for "/lab/healthz".
        health.setPath(health.path() + QStringLiteral("/healthz"));
        api.probe(health, kHealthTimeout).then(this, [this, lines](const ProbeAnswer &answer) {
            *lines << QStringLiteral("Server: HTTP %1 %2").arg(answer.status).arg(QString::fromUtf8(answer.body));
            showReport(*lines);
        }, [this, lines](const Failure &f) {
            *lines << QStringLiteral("Server: XATO — %1").arg(shortErr(f.toString()));
            showReport(*lines);
        });
    };
    auto dns = [this, lines, host, server, &api] {
        api.lookupHost(host, kDnsTimeout).then(this, [lines, host, server](const QList<QHostAddress> &addresses) {
            QStringList texts;
            for (const QHostAddress &a : addresses)
                texts << a.toString();
            *lines << QStringLiteral("DNS %1: %2").arg(host, texts.join(QStringLiteral(", ")));
            server();
        }, [lines, host, server](const Failure &f) {
            *lines << QStringLiteral("DNS %1: XATO — %2").arg(host, shortErr(f.toString()));
            server();
        });
    };
    // The chain starts here. An HTTP answer of any status passed to this callback counts as a
    // working internet connection, and the status is written beside it.
    api.probe(api.connectivityUrl(), kInternetTimeout).then(this, [lines, dns](const ProbeAnswer &answer) {
        *lines << QStringLiteral("Internet (google): OK (HTTP %1)").arg(answer.status);
        dns();
    }, [lines, dns](const Failure &f) {
        *lines << QStringLiteral("Internet (google): XATO — %1").arg(shortErr(f.toString()));
        dns();
    });
}

void LoginScreen::showReport(const QStringList &lines)
{
    // The check ends here, whichever way its last step went, and the buttons work again behind the
    // dialog.
    setBusy(false);
    auto *dialog = new FormDialog(this, kCheckButton);
    dialog->resize(520, 420);
    auto *report = new QPlainTextEdit(lines.join(QStringLiteral("\n\n")), dialog);
    report->setReadOnly(true);
    report->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    report->setAccessibleName(QStringLiteral("Hisobot"));
    report->setMinimumHeight(200);
    // Selectable for copying, but no caret or focus frame until the user clicks into it:
    // the dialog opens with the focus on its button.
    report->setFocusPolicy(Qt::ClickFocus);
    dialog->addWidget(report);
    const QString logPath = AppLog::filePath();
    if (!logPath.isEmpty())
        dialog->addNote(QStringLiteral("Jurnal fayli: %1").arg(logPath))->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The report and the log's path, for a user to send both to the lab.
    offerCopy(dialog, [text = report->toPlainText(), logPath] {
        // The report's text is captured as a string, so copying does not depend on the text
        // widget. The log's path follows after a blank line, or is left out when there is no log.
        return logPath.isEmpty() ? text : QStringLiteral("%1\n\nJurnal fayli: %2").arg(text, logPath);
    });
}
