#include "widgets/wrap_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

WrapLabel::WrapLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

WrapLabel *WrapLabel::withRole(const char *role)
{
    setProperty("role", role);
    return this;
}

int WrapLabel::heightAtOwnWidth() const
{
    // Before a layout has placed it the label's width means nothing.
    if (!testAttribute(Qt::WA_Resized) || width() <= 0)
        return -1;
    return heightForWidth(width());
}

QSize WrapLabel::minimumSizeHint() const
{
    // The minimum height is what the text needs at the present width, so that no
    // layout can squeeze it to fewer lines than it has.
    QSize size = QLabel::minimumSizeHint();
    if (const int own = heightAtOwnWidth(); own >= 0)
        size.setHeight(own);
    return size;
}

QSize WrapLabel::sizeHint() const
{
    // QLabel's own guess wraps a short text at a quarter of a line. Asked for: the
    // longest line, up to about sixty characters; then the height at the given width.
    const QFontMetrics metrics(font());
    int longest = 0;
    for (const QString &line : text().split(QLatin1Char('\n')))
        longest = qMax(longest, metrics.horizontalAdvance(line));
    const QMargins margins = contentsMargins();
    const int width = qMin(longest, metrics.averageCharWidth() * 60) + margins.left() + margins.right() + 2 * margin() + 1;
    const int own = heightAtOwnWidth();
    return QSize(width, own >= 0 ? own : heightForWidth(width));
}

void WrapLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // A new width may need another number of lines: the layouts ask again. The height
    // width does not follow from the height, so this settles after one more pass.
    if (event->oldSize().width() != event->size().width() || heightAtOwnWidth() > height())
        updateGeometry();
}

void WrapLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
}
