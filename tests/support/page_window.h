#pragma once

// The window of a page test: a navigator whose first page is a page underneath (a
// blank one unless given), over which the page under test is shown as the program
// shows it: pushed, in a side panel from 1080 wide, or as the navigator's only page.
// The page's answer when it closes and the window's message bar can be read.

#include <QVariant>
#include <QWidget>

#include <memory>

class Navigator;

namespace testenv {

class PageWindow {
public:
    PageWindow(int width = 1200, int height = 820, QWidget *base = nullptr);
    ~PageWindow();

    Navigator *nav() const { return nav_.get(); }
    Navigator *navigator() const { return nav_.get(); }
    QWidget *window() const;
    QWidget *base() const { return base_; }
    void resize(int width, int height = 820);

    // Shows `page` as a detail of the page underneath (openDetail, `width` wide); its
    // answer lands in answer().
    void open(QWidget *page, int width = 760);
    // True once the opened page has closed; its answer then.
    bool closed() const { return closed_; }
    QVariant answer() const { return answer_; }
    QString snackText() const;

private:
    std::unique_ptr<Navigator> nav_;
    QWidget *base_;
    bool closed_ = false;
    QVariant answer_;
};

} // namespace testenv
