#pragma once

// The search row of the administration lists: a search field and "{count} ta", the
// number of items shown. The row keeps no state of its own: every change of the text
// goes to `onChanged` whole, and the page sets the count it shows.

#include <QWidget>

#include <functional>

class InkLabel;
class QAction;
class QLineEdit;

class SearchRow : public QWidget {
    Q_OBJECT
public:
    SearchRow(const QString &hint, int count, std::function<void(const QString &)> onChanged,
              QWidget *parent = nullptr);

    void setCount(int count);
    QLineEdit *field() const { return field_; }

private:
    QLineEdit *field_;
    QAction *search_;
    InkLabel *count_;
};
