#include "snack.h"

#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQueue>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

std::chrono::milliseconds gDuration = 4000ms;

// The bar lives as a child of the window and follows its size.
class MessageBar : public QWidget {
public:
    explicit MessageBar(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("messageBar"));
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 14);
        label_ = new QLabel(this);
        label_->setWordWrap(true);
        label_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        label_->setFont(themeFont(14, 500));
        layout->addWidget(label_);
        window->installEventFilter(this);
        hide();
    }

    void enqueue(const QString &text)
    {
        queue_.enqueue(text);
        if (!isVisible())
            showNext();
    }

    QString current() const { return isVisible() ? label_->text() : QString(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize && isVisible())
            place();
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, palette().messageBar);
    }

private:
    static const Palette &palette() { return ::palette(); }

    void showNext()
    {
        if (queue_.isEmpty()) {
            hide();
            return;
        }
        label_->setText(queue_.dequeue());
        place();
        show();
        raise();
        QTimer::singleShot(gDuration, this, [this] { showNext(); });
    }

    void place()
    {
        auto *window = parentWidget();
        const int width = qMin(560, window->width() - 32);
        label_->setFixedWidth(width - 32);
        adjustSize();
        resize(width, sizeHint().height());
        move((window->width() - width) / 2, window->height() - height() - 24);
    }

    QLabel *label_;
    QQueue<QString> queue_;
};

MessageBar *barOf(QWidget *context, bool create)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    auto *bar = window->findChild<MessageBar *>(QStringLiteral("messageBar"), Qt::FindDirectChildrenOnly);
    if (!bar && create)
        bar = new MessageBar(window);
    return bar;
}

} // namespace

void snack(QWidget *context, const QString &text)
{
    if (MessageBar *bar = barOf(context, true))
        bar->enqueue(text);
}

void setSnackDuration(std::chrono::milliseconds duration)
{
    gDuration = duration;
}

std::chrono::milliseconds snackDuration()
{
    return gDuration;
}

QString currentSnack(QWidget *context)
{
    MessageBar *bar = barOf(context, false);
    return bar ? bar->current() : QString();
}
