#pragma once

// A single choice among a few segments drawn as one rounded group: the selected
// segment is filled with primary and has white text, the others show the surface with
// muted text. Colours are picked when drawn, so the choice follows a theme switch.
// Each segment is a checkable button showing its label (tests and screen readers find
// it by its text).

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>

class SegmentButton;

class SegmentedChoice : public QWidget {
    Q_OBJECT
public:
    SegmentedChoice(const QStringList &labels, int selected = 0, QWidget *parent = nullptr);

    int selected() const { return selected_; }
    // Selects without emitting changed().
    void setSelected(int index);
    QAbstractButton *segment(int index) const;

signals:
    // The user picked another segment.
    void changed(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<SegmentButton *> segments_;
    int selected_;
};
