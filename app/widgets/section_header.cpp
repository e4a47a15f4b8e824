/*
 * Draws a section heading in two parts: the layout places the title and keeps a strip free on its
 * left, and painting fills that strip with a gradient bar lined up with the title's geometry.
 */
#include "widgets/section_header.h"

#include "widgets/ink_label.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kBarWidth = 4;
constexpr int kBarHeight = 16;
constexpr int kGap = 8;
} // namespace

SectionHeader::SectionHeader(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    // The left margin is 16 + 4 + 8 = 28, so the title starts clear of the bar painted from x 16
    // to 20.
    row->setContentsMargins(16 + kBarWidth + kGap, 20, 16, 8);
    title_ = new InkLabel(title.toUpper(), themeFont(TypeScale::sectionLabel), ink(&Palette::iconInk), this);
    row->addWidget(title_, 1);
}

void SectionHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect label = title_->geometry();
    // QRect::center() is in whole pixels, so the half pixel moves to the middle of that row: a
    // title at y 20, 17 high, has centre 28 and the bar runs from 20.5 to 36.5.
    const QRectF bar(16, label.center().y() - kBarHeight / 2.0 + 0.5, kBarWidth, kBarHeight);
    QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
    shade.setColorAt(0, ::palette().accent);
    shade.setColorAt(1, brandSteel());
    QPainterPath path;
    path.addRoundedRect(bar, kBarWidth / 2.0, kBarWidth / 2.0);
    painter.fillPath(path, shade);
}
