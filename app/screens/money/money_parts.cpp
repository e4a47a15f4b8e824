#include "screens/money/money_parts.h"

#include "theme.h"

#include <QHBoxLayout>

#include <QEvent>
#include <QFont>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kCornerGap = 24;

// Keeps the column of buttons in the page's corner as the page resizes.
class FloatingColumn : public QWidget {
public:
    explicit FloatingColumn(QWidget *page) : QWidget(page)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        page->installEventFilter(this);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    void add(QPushButton *button)
    {
        // Later buttons stand above the earlier ones.
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, button, 0, Qt::AlignRight);
        place();
    }

    void place()
    {
        adjustSize();
        const QWidget *page = parentWidget();
        move(page->width() - width() - kCornerGap, page->height() - height() - kCornerGap);
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            place();
        return false;
    }
};

} // namespace

QPushButton *addFloatingButton(QWidget *page, Icon icon, const QString &name, const QString &text)
{
    FloatingColumn *column = nullptr;
    for (QObject *child : page->children())
        if (auto *found = dynamic_cast<FloatingColumn *>(child))
            column = found;
    if (!column)
        column = new FloatingColumn(page);
    auto *button = new QPushButton(makeIcon(icon, ::palette().surface, 24), text, column);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setCursor(Qt::PointingHandCursor);
    if (text.isEmpty()) {
        button->setProperty("variant", "roundAdd");
        button->setFixedSize(56, 56);
    } else {
        button->setProperty("variant", "fab");
    }
    column->add(button);
    return button;
}

QFont struckWhen(QFont font, bool off)
{
    font.setStrikeOut(off);
    return font;
}

FigureTile::FigureTile(const QString &label, const QString &value, Ink color, QWidget *parent) : QFrame(parent)
{
    setProperty("card", true);
    setAccessibleName(label);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Space::medium, Space::medium, Space::medium, Space::medium);
    column->setSpacing(Space::tight);
    column->addWidget(new InkLabel(label, themeFont(TypeScale::caption), ink(&Palette::muted), this));
    // The whole figure in a smaller type rather than a cut one, however narrow the tile.
    value_ = new FitLabel(value, TypeScale::prominent, color ? color : ink(&Palette::ink), this);
    column->addWidget(value_);
}

QWidget *tileRow(const QList<QWidget *> &tiles)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::small);
    for (QWidget *tile : tiles)
        layout->addWidget(tile, 1);
    return row;
}
