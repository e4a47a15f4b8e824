/*
 * Builds the parts that forms share: a card with an optional heading, a drop-down that paints its
 * own label, and an error line. The builders hand back plain Qt types, so a caller need not know
 * the classes behind them. showError() and errorOf() work as a pair through the line's own hidden
 * flag and keep no state elsewhere.
 */
#include "widgets/form_parts.h"

#include "icons.h"
#include "theme.h"
#include "widgets/ink_label.h"
#include "widgets/wrap_label.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

QFrame *newFormCard(QWidget *parent, QVBoxLayout **column, const QString &title)
{
    auto *card = new QFrame(parent);
    card->setProperty("card", true);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(8);
    // An empty title adds neither the heading nor the extra gap, so the caller's first widget
    // starts right at the card's top margin.
    if (!title.isEmpty()) {
        layout->addWidget(new InkLabel(title, themeFont(TypeScale::cardTitle), ink(&Palette::titleInk), card));
        layout->addSpacing(2);
    }
    *column = layout;
    return card;
}

namespace {

// A drop-down that draws its own one-line label: the chosen entry cut with "…" when it
// does not fit, or its label in the hint colour while nothing is chosen (the style
// sheet would clip the one and give the other the ink of a chosen value); and an
// arrow at its right end.
class DropDown : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // The style is asked for the frame only; the label is painted by hand further down, so no
        // text may come from here.
        option.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // Qt gives index -1 while nothing is chosen.
        const bool empty = currentIndex() < 0;
        QColor text = empty ? ::palette().hint : ::palette().ink;
        QColor arrow = ::palette().iconInk;
        if (!isEnabled()) {
            text = ::palette().hint;
            arrow.setAlphaF(0.38f);
        }
        painter.setPen(text);
        painter.drawText(field, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         fontMetrics().elidedText(empty ? placeholderText() : currentText(), Qt::ElideRight,
                                                  field.width()));
        // The icon's box starts 34 px from the right edge and is 24 px wide, which leaves 10 px
        // free: 166 to 190 in a box 200 px wide.
        paintIcon(painter, QRectF(width() - 34, 0, 24, height()), Icon::ExpandMore, arrow, 22);
    }
};

} // namespace

QComboBox *newDropDown(const QString &label, QWidget *parent)
{
    auto *combo = new DropDown(parent);
    combo->setAccessibleName(label);
    combo->setPlaceholderText(label);
    // With this policy the width hint comes from the 12 characters set below, not from the longest
    // entry.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    combo->setMinimumHeight(46);
    if (auto *list = qobject_cast<QListView *>(combo->view()))
        list->setTextElideMode(Qt::ElideRight);
    return combo;
}

QLabel *newErrorLine(QWidget *parent)
{
    auto *line = (new WrapLabel(QString(), parent))->withRole("danger");
    line->setFont(themeFont(TypeScale::label));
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
    // isHidden() and not !isVisible(): a line shown on a page that is itself off screen is not
    // visible, yet its error still counts.
    return line->isHidden() ? QString() : line->text();
}
