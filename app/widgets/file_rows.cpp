/*
 * Builds the widgets of a file list from labels, an icon and a progress bar. Each constructor lays
 * out its children once; later calls only append to the line or change the bar and text already
 * there.
 */
#include "widgets/file_rows.h"

#include "widgets/icon_tile.h"
#include "widgets/ink_label.h"
#include "widgets/wrap_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

FileLine::FileLine(Icon icon, const QString &title, const QString &subtitle, QWidget *parent) : QWidget(parent)
{
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 6, 0, 6);
    layout_->setSpacing(12);
    layout_->addWidget(new Glyph(icon, ink(&Palette::iconInk), 22, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A title on its own takes the label style; above a subtitle it turns strong, to stand out
    // from the small muted line.
    if (subtitle.isEmpty()) {
        texts->addWidget(new InkLabel(title, themeFont(TypeScale::label), ink(&Palette::ink), this));
    } else {
        texts->addWidget(new InkLabel(title, themeFont(TypeScale::bodyStrong), ink(&Palette::ink), this));
        texts->addWidget(new InkLabel(subtitle, themeFont(TypeScale::small), ink(&Palette::muted), this));
    }
    // The stretch of 1 gives the texts all spare width, which pushes widgets added later to the
    // right edge.
    layout_->addLayout(texts, 1);
}

void FileLine::addTrailing(QWidget *widget)
{
    layout_->addWidget(widget);
}

TransferMeter::TransferMeter(const TypeStyle &textStyle, TextFlow flow, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    column->addWidget(bar_);
    // A wrapped text keeps a long failure whole on a narrow page.
    if (flow == TextFlow::Wrapped)
        text_ = new WrapLabel(QString(), this);
    else
        text_ = new QLabel(this);
    text_->setProperty("role", "muted");
    text_->setFont(themeFont(textStyle));
    column->addWidget(text_);
    setProgress(0);
}

void TransferMeter::setProgress(double fraction)
{
    if (fraction <= 0) {
        // An empty range puts QProgressBar into its busy state.
        bar_->setRange(0, 0);
        return;
    }
    // The range is set again because the busy state leaves it at 0 to 0. Steps are thousandths:
    // 0.4567 becomes 457, and 1.2 is capped to 1000.
    bar_->setRange(0, 1000);
    bar_->setValue(int(std::lround(std::min(fraction, 1.0) * 1000)));
}

void TransferMeter::setText(const QString &text)
{
    text_->setText(text);
}

void TransferMeter::setAccessibleNames(const QString &bar, const QString &text)
{
    bar_->setAccessibleName(bar);
    text_->setAccessibleName(text);
}
