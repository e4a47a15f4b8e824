#pragma once

// A label whose text wraps at its width and that always asks for the height of its
// whole text at that width, at every width and text scale.
//
// A plain wrapping QLabel offers that height only through heightForWidth(), and a box
// layout asks it at the layout's whole width, also for an item that it then centres
// at its narrower preferred width (the sign-in card, a dialog's column): the box gets
// the height of fewer lines than the text has and cuts the rest. This label instead
// makes the height of its text at the width it was given its minimum height, which
// every layout honours; a new width brings one more layout pass.
// Every wrapping text of the program (error boxes and lines, banners, dialogs' texts,
// cards' subtitles, message bars) is one of these.

#include <QLabel>

class WrapLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrapLabel(const QString &text = QString(), QWidget *parent = nullptr);

    // Shown as `role` of the style sheet ("danger", "muted", "success", …).
    WrapLabel *withRole(const char *role);

    // The layouts go by the minimum height below, not by height-for-width.
    bool hasHeightForWidth() const override { return false; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The height of the whole text at the width the label has been given, or -1
    // before it has been given one.
    int heightAtOwnWidth() const;
};
