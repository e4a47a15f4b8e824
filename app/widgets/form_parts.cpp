#include "form_parts.h"

#include "theme.h"
#include "widgets/ink_label.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

QFrame *newFormCard(QWidget *parent, QVBoxLayout **column, const QString &title)
{
    auto *card = new QFrame(parent);
    card->setProperty("card", true);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(8);
    if (!title.isEmpty()) {
        layout->addWidget(new InkLabel(title, themeFont(15, 800), ink(&Palette::titleInk), card));
        layout->addSpacing(2);
    }
    *column = layout;
    return card;
}

QComboBox *newDropDown(const QString &label, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setAccessibleName(label);
    combo->setPlaceholderText(label);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    combo->setMinimumHeight(46);
    if (auto *list = qobject_cast<QListView *>(combo->view()))
        list->setTextElideMode(Qt::ElideRight);
    return combo;
}

QLabel *newErrorLine(QWidget *parent)
{
    auto *line = new QLabel(parent);
    line->setProperty("role", "danger");
    line->setWordWrap(true);
    line->setFont(themeFont(13.5, 600));
    line->setAccessibleName(QStringLiteral("Xato"));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->hide();
    return line;
}

void showError(QLabel *line, const QString &error)
{
    line->setText(error);
    line->setVisible(!error.isEmpty());
}

QString errorOf(const QLabel *line)
{
    return line->isHidden() ? QString() : line->text();
}
