/*
 * Shows one mesh file on a titled page that starts opening the path as it is built and closes
 * itself when the preview is cancelled.
 */
#include "screens/orders/mesh_page.h"

#include "widgets/mesh_preview.h"
#include "widgets/navigator.h"
#include "widgets/page_frame.h"
#include "widgets/side_sheet.h"

#include <QVBoxLayout>

// The cancel signal is connected before the preview opens the path, so a cancel raised during
// opening still closes the page.
MeshPage::MeshPage(const QString &title, const QString &path, QWidget *parent) : QWidget(parent)
{
    auto *frame = new PageFrame(title, this);
    auto *column = new QVBoxLayout(frame->body());
    column->setContentsMargins(0, 0, 0, 0);
    preview_ = new MeshPreview(frame->body());
    column->addWidget(preview_);
    connect(preview_, &MeshPreview::cancelled, this, [this] { closePage(this); });
    preview_->open(path);
}

void openMeshPage(QWidget *context, const QString &title, const QString &path)
{
    // The page only displays, so its result and any failure are both ignored.
    openDetail(context, new MeshPage(title, path), 900).then(context, [](const QVariant &) {}, [](const Failure &) {});
}
