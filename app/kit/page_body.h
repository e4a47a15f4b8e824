#pragma once

// PageBody: the body of a page that loads from the server. It shows one of four
// views, in this order of precedence:
//   error    the last load failed (shown over older data, with "Qayta urinish" when
//            the page gives a retry);
//   loading  a spinner, only until the first answer;
//   empty    the page's own empty view, when it has one and says it has nothing;
//   content  the page's content; kept on screen while a reload runs.
// PageLoad (page_load.h) drives the error and answered states; the page says only
// whether it is empty.
//
//   body_ = new PageBody(this);
//   body_->setContent(column);
//   body_->setRetry([this] { load(); });
//
// Over all four, a bar "Oflayn rejim: oxirgi yangilanish {vaqt}" with "Qayta urinish"
// shows while the content is a kept answer (the lab could not be reached).

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BusyButton;
class QLabel;
class QPushButton;
class QStackedWidget;

class PageBody : public QWidget {
    Q_OBJECT
public:
    enum class View { Error, Loading, Empty, Content };

    // The view for a state: an error wins, then loading before any answer, then empty.
    static View viewFor(bool failed, bool answered, bool empty);

    explicit PageBody(QWidget *parent = nullptr);

    // The page's content; the body takes it over.
    void setContent(QWidget *content);
    // Shown in place of the content while the page says it is empty.
    void setEmptyView(QWidget *view);
    // Adds "Qayta urinish" under the error text, and to the offline bar.
    void setRetry(std::function<void()> retry);
    // "Qayta urinish" in the offline bar only.
    void setKeptRetry(std::function<void()> retry);

    void setError(const QString &text);
    void clearError();
    // While a load runs, "Qayta urinish" turns busy (the error stays until the answer).
    void setLoading(bool loading);
    void setAnswered(bool answered);
    void setEmpty(bool empty);
    // The content is a kept answer of that time (none: a fresh one).
    void setKeptAt(const std::optional<QDateTime> &keptAt);
    // The bar's text for an answer kept at `keptAt`, seen at `now`.
    static QString keptText(const QDateTime &keptAt, const QDateTime &now);

    View view() const { return view_; }
    bool answered() const { return answered_; }
    bool isLoading() const { return loading_; }
    bool failed() const { return !error_.isEmpty(); }
    QString errorText() const { return error_; }

private:
    void refresh();

    QString error_;
    bool answered_ = false;
    bool loading_ = false;
    bool empty_ = false;
    View view_ = View::Loading;

    QStackedWidget *stack_;
    QWidget *errorView_;
    QLabel *errorText_;
    BusyButton *retry_;
    QWidget *loadingView_;
    QWidget *emptyView_ = nullptr;
    QWidget *keptBar_ = nullptr;
    QLabel *keptText_ = nullptr;
    QPushButton *keptRetry_ = nullptr;
    QWidget *content_ = nullptr;
    std::function<void()> onRetry_;
    std::function<void()> onKeptRetry_;
};
