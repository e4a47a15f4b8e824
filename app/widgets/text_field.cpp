/*
 * Builds the line edits and labels of forms. Both newTextField() overloads share one helper and
 * differ only in the icon they hand it: one made with a fixed colour, the other with a member of
 * the palette.
 */
#include "widgets/text_field.h"

#include "theme.h"

#include <QLabel>
#include <QLineEdit>

namespace {

QLineEdit *fieldWithIcon(const QString &label, const QIcon &icon, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    // The placeholder disappears once text is typed, so the label is also kept as the accessible
    // name.
    edit->setAccessibleName(label);
    edit->setPlaceholderText(label);
    edit->addAction(icon, QLineEdit::LeadingPosition);
    edit->setMinimumHeight(46);
    return edit;
}

} // namespace

QLineEdit *newTextField(const QString &label, Icon icon, const QColor &iconColour, QWidget *parent)
{
    return fieldWithIcon(label, makeIcon(icon, iconColour, 20), parent);
}

QLineEdit *newTextField(const QString &label, Icon icon, QColor Palette::*iconInk, QWidget *parent)
{
    return fieldWithIcon(label, themeIcon(icon, iconInk, 20), parent);
}

void hideAsPassword(QLineEdit *field)
{
    field->setEchoMode(QLineEdit::Password);
    // This replaces any style sheet set on the field before; 8226 is the code point of "•".
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
}

QLabel *newFieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("role", "muted");
    label->setFont(themeFont(TypeScale::fieldLabel));
    return label;
}
