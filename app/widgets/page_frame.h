#pragma once

// The frame of a page: a flat top bar (back arrow, title, actions at the right) above
// the page's body. The back arrow closes the page in whatever host shows it (the
// navigator or a side panel) and is shown only where the page can be closed, so the
// same page works pushed, in a side panel and embedded in the shell.
//
//   auto *frame = new PageFrame(QStringLiteral("Parolni tiklash"), this);
//   auto *column = new QVBoxLayout(frame->body());

#include <QWidget>

// The left and right edge of a page's content: headings, toolbars, tables and card
// lists all start and end at this distance from the page's sides.
constexpr int kPageEdge = 12;

class InkLabel;
class QHBoxLayout;
class QToolButton;

class PageFrame : public QWidget {
    Q_OBJECT
public:
    // Fills `page` (which must have no layout yet).
    PageFrame(const QString &title, QWidget *page);

    QWidget *body() const { return body_; }
    QWidget *topBar() const { return bar_; }
    void setTitle(const QString &title);
    // Adds a control at the right end of the top bar.
    void addAction(QWidget *action);
    // Hides the whole top bar where the page cannot be closed (the shell then heads it).
    void setBarOnlyWhenClosable(bool only);

    // True when `page` is shown by a host that can close it.
    static bool closable(const QWidget *page);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshBack();

    QWidget *page_;
    QWidget *bar_;
    QToolButton *back_;
    InkLabel *title_;
    QHBoxLayout *actions_;
    QWidget *body_;
    bool barOnlyWhenClosable_ = false;
};
