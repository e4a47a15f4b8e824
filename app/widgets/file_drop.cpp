/*
 * Lets a page take dropped files through an event filter, so the page class itself needs no drag
 * handlers. The filter checks a drag on entry, shows the outline, and hides it on leave or drop. A
 * drop runs through localPaths(), the `accepting` question and sortDroppedFiles(), after which
 * refusals go to a snack and readable files to the page's callback. The filter and the outline are
 * children of the page and live as long as it does.
 */
#include "widgets/file_drop.h"

#include "theme.h"
#include "widgets/snack.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace {

const QString kHint = QStringLiteral("Fayllarni shu yerga tashlang");

// The local paths of a drag, or nothing when anything in it is not a local file.
QStringList localPaths(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    QStringList paths;
    for (const QUrl &url : mime->urls()) {
        // One foreign link spoils the whole drag: a local a.pdf together with a web address gives
        // an empty list, which the filter treats as a refusal.
        if (!url.isLocalFile())
            return {};
        paths.append(url.toLocalFile());
    }
    return paths;
}

// The outline over the page while files are dragged over it; it lets every mouse
// event through and takes no focus.
class DropOutline : public QWidget {
public:
    explicit DropOutline(QWidget *page) : QWidget(page)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(kHint);
        // An explicit hide keeps the outline hidden when the page is shown; otherwise a child made
        // before that would appear with it.
        hide();
    }

    void showOver()
    {
        // No layout keeps the outline in step with the page, so it is sized at each showing;
        // raise() then lifts it over children added later.
        setGeometry(parentWidget()->rect());
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The leading :: reaches the theme's palette; a plain palette() would be QWidget's own.
        const Palette &p = ::palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor wash = p.accent;
        wash.setAlphaF(0.08);
        // The 2.5 wide pen reaches 1.25 past the path on either side, so the inset of 6 keeps the
        // whole line inside the widget.
        const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
        QPainterPath path;
        path.addRoundedRect(box, 14, 14);
        painter.fillPath(path, wash);
        QPen pen(p.accent, 2.5, Qt::DashLine);
        painter.setPen(pen);
        painter.drawPath(path);
        painter.setFont(themeFont(TypeScale::dropHint));
        painter.setPen(p.accent);
        painter.drawText(box, Qt::AlignCenter, kHint);
    }
};

class FileDropFilter : public QObject {
public:
    FileDropFilter(QWidget *page, std::function<void(const QStringList &)> onFiles, FileDropOptions options)
        : QObject(page), page_(page), onFiles_(std::move(onFiles)), options_(std::move(options)),
          outline_(new DropOutline(page))
    {
        // Without this Qt sends the page no drag events, and the filter would have nothing to
        // catch.
        page->setAcceptDrops(true);
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != page_)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto *drag = static_cast<QDragEnterEvent *>(event);
            // `accepting` is asked here and again at the drop, because the answer may change while
            // the drag is under way.
            if (localPaths(drag->mimeData()).isEmpty() || (options_.accepting && !options_.accepting())) {
                drag->ignore();
                return true;
            }
            drag->acceptProposedAction();
            outline_->showOver();
            return true;
        }
        case QEvent::DragMove:
            // Moves come only after the entry was accepted, so the paths are not checked again for
            // each one.
            static_cast<QDragMoveEvent *>(event)->acceptProposedAction();
            return true;
        case QEvent::DragLeave:
            outline_->hide();
            return true;
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            // Hidden before the checks so that a refused drop clears it too; no DragLeave follows
            // a drop.
            outline_->hide();
            const QStringList paths = localPaths(drop->mimeData());
            if (paths.isEmpty() || (options_.accepting && !options_.accepting())) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            // Both outcomes can come from one drop: /a/x.pdf with the folder /a/scans shows a
            // message naming scans and still hands over /a/x.pdf.
            const DroppedFiles sorted = sortDroppedFiles(paths, options_.several);
            if (!sorted.refusal.isEmpty())
                snack(page_, sorted.refusal);
            if (!sorted.files.isEmpty())
                onFiles_(sorted.files);
            return true;
        }
        case QEvent::Resize:
            // A hidden outline must stay hidden here, as showOver() would bring it up. The event
            // then goes on to the page.
            if (outline_->isVisible())
                outline_->showOver();
            return false;
        default:
            return false;
        }
    }

private:
    QWidget *page_;
    std::function<void(const QStringList &)> onFiles_;
    FileDropOptions options_;
    DropOutline *outline_;
};

} // namespace

DroppedFiles sortDroppedFiles(const QStringList &paths, bool several)
{
    DroppedFiles out;
    if (!several && paths.size() > 1) {
        out.refusal = QStringLiteral("Bu yerga bir vaqtda bitta fayl tashlanadi");
        return out;
    }
    QStringList folders;
    QStringList unreadable;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Folders are tested first, as they also fail isFile() and would be reported as
        // unreadable. A path that no longer exists does end up there.
        if (info.isDir())
            folders.append(info.fileName());
        else if (!info.isFile() || !info.isReadable())
            unreadable.append(info.fileName());
        else
            out.files.append(info.absoluteFilePath());
    }
    QStringList refusals;
    if (!folders.isEmpty())
        refusals.append(QStringLiteral("Papka yuklanmaydi: %1").arg(folders.join(QStringLiteral(", "))));
    if (!unreadable.isEmpty())
        refusals.append(QStringLiteral("Faylni o'qib bo'lmadi: %1").arg(unreadable.join(QStringLiteral(", "))));
    // Two folders and a bad file read "Papka yuklanmaydi: a, b. Faylni o'qib bo'lmadi: c"; with
    // nothing refused the join is empty.
    out.refusal = refusals.join(QStringLiteral(". "));
    return out;
}

void installFileDrop(QWidget *page, std::function<void(const QStringList &paths)> onFiles, FileDropOptions options)
{
    // Install once per page: a second filter would be asked first and keep the drag events from
    // the earlier one.
    new FileDropFilter(page, std::move(onFiles), std::move(options));
}
