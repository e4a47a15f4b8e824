/*
 * Drives form pages in tests through their visible widgets: signs in against the scripted server,
 * picks drop-down entries by exact text and clicks buttons by caption. A lookup that finds nothing
 * gives false or an empty list, so the caller has to check the result.
 */
#include "form_host.h"

#include "api.h"
#include "test_env.h"
#include "widgets/navigator.h"
#include "widgets/side_sheet.h"
#include "widgets/snack.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>

namespace formtest {

void signInAt(TestServer &server, const QString &role)
{
    testenv::reset(&server);
    Api::I().setTimeScale(0.01);
    testenv::signIn(server, role);
}

bool choose(QComboBox *combo, const QString &text)
{
    const int index = combo ? combo->findText(text, Qt::MatchExactly) : -1;
    if (index < 0)
        return false;
    combo->setCurrentIndex(index);
    return true;
}

bool press(QWidget *root, const QString &text)
{
    QAbstractButton *button = testenv::button(root, text);
    // A disabled button counts as not pressable, so a locked form makes this return false.
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
    return true;
}

QStringList entries(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; combo && i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace formtest
