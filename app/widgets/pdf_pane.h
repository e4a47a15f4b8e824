#pragma once

// PdfPane: a PDF shown in place, with Qt's own PDF module: pages one at a time or as
// one continuous column, zoom to the width, to the whole page, in and out (also
// Ctrl+wheel), and the page count. A file that cannot be read shows why and where it
// is, so that the user can open it elsewhere. The page that holds the pane puts its own
// buttons in actions() (a reviewer's decision, say).

#include <QWidget>

class InkLabel;
class QHBoxLayout;
class QPdfDocument;
class QPdfView;
class QStackedWidget;
class QToolButton;

class PdfPane : public QWidget {
    Q_OBJECT
public:
    explicit PdfPane(QWidget *parent = nullptr);
    ~PdfPane() override;

    // Shows the PDF at `path`; false (and the reason in place) when it cannot be read.
    bool open(const QString &path);
    int pageCount() const;
    // The page in view, from 0.
    int currentPage() const;
    // The text shown in place of the pages when the file could not be read, else "".
    QString errorText() const;
    // "2 / 5": the page in view and the count.
    QString pageText() const;

    void setContinuous(bool continuous);
    bool isContinuous() const;
    void fitWidth();
    void fitPage();
    // Multiplies the zoom (kept within 25 % and 800 %).
    void zoomBy(double factor);
    double zoom() const;
    void goToPage(int page);

    QHBoxLayout *actions() const { return actions_; }
    QPdfView *view() const { return view_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshBar();

    QPdfDocument *document_;
    QPdfView *view_;
    QStackedWidget *stack_;
    InkLabel *error_;
    InkLabel *pages_;
    QToolButton *previous_;
    QToolButton *next_;
    QToolButton *continuous_;
    QHBoxLayout *actions_;
};
