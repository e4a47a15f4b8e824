/*
 * Lets the event loop run, then grabs a widget into a PNG file in the given folder.
 */
#include "shots.h"

#include "test_env.h"
#include "theme.h"
#include "zorvel_app.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QTest>
#include <QWidget>

namespace shots {

void save(QWidget *widget, const QString &dir, const QString &name, int settleMs)
{
    QCoreApplication::processEvents();
    QTest::qWait(settleMs);
    widget->grab().save(QDir(dir).filePath(name + ".png"));
}

void saveDialog(const QString &dir, const QString &name, int settleMs)
{
    QTest::qWait(settleMs);
    if (QWidget *dialog = testenv::activeDialog()) {
        // The wait is over by now, so save() gets 0; rejecting comes after the grab.
        save(dialog, dir, name, 0);
        if (auto *closable = qobject_cast<QDialog *>(dialog))
            closable->reject();
    }
}

void setDark(bool dark)
{
    overridePlatformBrightness(dark);
    // System mode is what makes the brightness set above decide the theme.
    themeModeNotifier().setValue(ThemeMode::System);
    ZorvelApp::applyTheme();
}

} // namespace shots
