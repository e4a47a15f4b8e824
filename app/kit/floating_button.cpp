/*
 * Collects a page's floating buttons in one transparent child widget and pins that widget to the
 * bottom-right corner. addFloatingButton() finds the page's column or creates it, styles the
 * button and hands it over. The column then places itself again after each added button, on its
 * own layout requests, and when the page resizes or shows.
 */
#include "kit/floating_button.h"

#include "theme.h"

#include <QEvent>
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

    // A button whose text changes ("Saqlanmoqda…") changes the column's width.
    bool event(QEvent *event) override
    {
        const bool done = QWidget::event(event);
        if (event->type() == QEvent::LayoutRequest)
            place();
        return done;
    }

    void place()
    {
        adjustSize();
        const QWidget *page = parentWidget();
        // On an 800 by 600 page, a column holding one 56 by 56 button lands at (720, 520).
        move(page->width() - width() - kCornerGap, page->height() - height() - kCornerGap);
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            place();
        // The event is only watched, so the page still handles it.
        return false;
    }
};

} // namespace

QPushButton *addFloatingButton(QWidget *page, Icon icon, const QString &name, const QString &text)
{
    FloatingColumn *column = nullptr;
    // The class has no Q_OBJECT, so findChild() could not tell it from another QWidget.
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

