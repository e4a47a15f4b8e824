#include "widgets/text_field.h"

#include "theme.h"

#include <QLabel>
#include <QLineEdit>

QLineEdit *newTextField(const QString &label, Icon icon, const QColor &iconColour, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setAccessibleName(label);
    edit->setPlaceholderText(label);
    edit->addAction(makeIcon(icon, iconColour, 20), QLineEdit::LeadingPosition);
    edit->setMinimumHeight(46);
    return edit;
}

QLabel *newFieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("role", "muted");
    label->setFont(themeFont(TypeScale::fieldLabel));
    return label;
}
