#pragma once

// The parts of a file list: a line for one file and the progress of one transfer.

#include "icons.h"
#include "theme.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QProgressBar;

// One line of a file list: the file's icon, its title and (when given) a muted
// subtitle; the row's own buttons go at its right.
class FileLine : public QWidget {
    Q_OBJECT
public:
    FileLine(Icon icon, const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    void addTrailing(QWidget *widget);

private:
    QHBoxLayout *layout_;
};

// A transfer on its way: a bar with a line of text under it. Until the first bytes
// move the bar runs without a value.
class TransferMeter : public QWidget {
    Q_OBJECT
public:
    enum class TextFlow { OneLine, Wrapped };
    explicit TransferMeter(const TypeStyle &textStyle = TypeScale::small, TextFlow flow = TextFlow::OneLine,
                              QWidget *parent = nullptr);

    // `fraction` from 0 to 1; 0 or less: nothing has moved yet.
    void setProgress(double fraction);
    void setText(const QString &text);
    // Names for screen readers (and tests): "{file} yuklanishi", "{file} holati".
    void setAccessibleNames(const QString &bar, const QString &text);

    QProgressBar *bar() const { return bar_; }
    QLabel *label() const { return text_; }

private:
    QProgressBar *bar_;
    QLabel *text_;
};
