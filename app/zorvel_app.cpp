/*
 * Brings the program from start to its window and keeps that window's look and place. startZorvel
 * restores the session first, since the constructor picks the shell or the sign-in page by whether
 * the session is signed in, then loads and applies the theme before the window exists. From then
 * on the window answers the theme notifier by covering itself with a picture of the old look,
 * applying the new theme and fading the picture out. Its place is read from the settings on
 * construction and written back on closing.
 */
#include "zorvel_app.h"

#include "api.h"
#include "core/app_log.h"
#include "core/window_place.h"
#include "screens/shell/auth_guard.h"
#include "screens/shell/login.h"
#include "screens/shell/shell.h"
#include "theme.h"
#include "widgets/focus_ring.h"
#include "widgets/navigator.h"
#include "widgets/snack.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QSettings>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kNotPersistent = QStringLiteral(
    "Tizimda parollar ombori topilmadi: kirish faqat dastur yopilguncha saqlanadi.");
const QString kGeometryKey = QStringLiteral("window_geometry");
const QString kMaximizedKey = QStringLiteral("window_maximized");
}

ZorvelApp::ZorvelApp(QWidget *parent) : QWidget(parent), navigator_(new Navigator(this))
{
    setWindowTitle(QStringLiteral("Zorvel"));
    setObjectName(QStringLiteral("page"));
    // A plain QWidget subclass paints a style-sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setMinimumSize(360, 560);
    restoredMaximized_ = restorePlacement();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator_);
    FocusRing::install();

    connect(&themeModeNotifier(), &ThemeModeNotifier::changed, this, &ZorvelApp::crossFadeTheme);
    connect(&Api::I(), &Api::sessionNotPersistent, this, &ZorvelApp::notifySessionNotPersistent);
    // The loss may have been reported before the connection above existed. The call is queued so
    // that the message comes after the first page is in place.
    if (Api::I().sessionPersistenceLost())
        QMetaObject::invokeMethod(this, &ZorvelApp::notifySessionNotPersistent, Qt::QueuedConnection);

    if (Api::I().authed())
        navigator_->replaceAll(new Shell);
    else
        navigator_->replaceAll(new LoginScreen);
}

bool ZorvelApp::restorePlacement()
{
    QList<QRect> areas;
    for (const QScreen *each : QGuiApplication::screens())
        areas << each->availableGeometry();
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.prepend(primary->availableGeometry()); // where a window from a lost monitor goes
    const QSettings settings;
    const QRect saved = settings.value(kGeometryKey).toRect();
    // A saved rectangle is of use only if there is a screen to fit it to; otherwise the
    // first-start place is taken, or just the preferred size when no screen is known.
    if (saved.isValid() && !areas.isEmpty())
        setGeometry(keptOnScreen(saved, areas));
    else if (primary)
        setGeometry(firstWindowGeometry(primary->availableGeometry()));
    else
        resize(kPreferredWindowSize);
    return saved.isValid() && settings.value(kMaximizedKey).toBool();
}

void ZorvelApp::savePlacement() const
{
    QSettings settings;
    // A maximised window remembers the size it comes back to.
    settings.setValue(kGeometryKey, isMaximized() || isFullScreen() ? normalGeometry() : geometry());
    settings.setValue(kMaximizedKey, isMaximized());
}

void ZorvelApp::bringToFront()
{
    AppLog::write(QStringLiteral("app"), QStringLiteral("another start asked for the window"));
    // Only the minimised bit is cleared, so a window that was maximised comes back maximised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void ZorvelApp::closeEvent(QCloseEvent *event)
{
    savePlacement();
    QWidget::closeEvent(event);
}

void ZorvelApp::applyTheme()
{
    const ThemeMode mode = themeModeNotifier().value();
    const bool dark = mode == ThemeMode::Dark || (mode == ThemeMode::System && platformPrefersDark());
    paletteDark = dark;
    const Theme theme = zorvelTheme(dark);
    QApplication::setPalette(theme.qpalette);
    // The body size goes through the application font, not the style sheet: a
    // style-sheet size would override every font that a widget sets for itself.
    QApplication::setFont(themeFont(TypeScale::body));
    qApp->setStyleSheet(theme.styleSheet);
}

void ZorvelApp::crossFadeTheme()
{
    // The old look fades out over the new one in 200 ms.
    QLabel *snapshot = nullptr;
    // The picture must be taken before applyTheme(), while the old look is still there. A hidden
    // window just changes its theme.
    if (isVisible()) {
        snapshot = new QLabel(this);
        snapshot->setPixmap(grab());
        snapshot->setGeometry(rect());
        snapshot->show();
        snapshot->raise();
    }
    applyTheme();
    if (!snapshot)
        return;
    auto *effect = new QGraphicsOpacityEffect(snapshot);
    snapshot->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", snapshot);
    fade->setDuration(200);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // The effect and the animation are children of the picture, so they go with it.
    connect(fade, &QPropertyAnimation::finished, snapshot, &QObject::deleteLater);
    fade->start();
}

void ZorvelApp::notifySessionNotPersistent()
{
    if (persistenceNoted_)
        return;
    // Both the signal and the queued call in the constructor can lead here; the flag keeps it to
    // one message per window.
    persistenceNoted_ = true;
    snack(this, kNotPersistent);
}

Task<ZorvelApp *> startZorvel()
{
    TaskSource<ZorvelApp *> started;
    installAuthGuard();
    platformPrefersDark(); // judged before the program's own palette hides the platform's
    setTextScale(platformTextScale());
    // If restoring fails, no window is made and the returned task is rejected with the same
    // failure.
    Api::I().restore().then(&Api::I(), [started] {
        loadThemeMode();
        // No window is listening to the notifier yet, so the theme has to be applied by hand.
        ZorvelApp::applyTheme();
        auto *root = new ZorvelApp;
        root->setAttribute(Qt::WA_DeleteOnClose);
        // The constructor has already set the normal geometry, which is what the maximised window
        // goes back to.
        if (root->restoredMaximized())
            root->showMaximized();
        else
            root->show();
        // Tied to the window, so the call is dropped if the window is gone before the 300 ms are
        // over.
        QTimer::singleShot(300, root, &ensureEmojiFont);
        started.resolve(root);
    }, [started](const Failure &f) { started.reject(f); });
    return started.task();
}
