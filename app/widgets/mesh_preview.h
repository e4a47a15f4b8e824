#pragma once

// MeshPreview: a scan or model file read and shown in a MeshView.
//
// open(path) reads the file on the long-work pool while a bar shows how far it is and
// "Bekor qilish" stops it. Then the view shows with a bar above it: the triangle and
// vertex counts, the size in millimetres, "Moslash" (the whole mesh in view) and the
// choice of "Tekis" or "Silliq" shading. A file that cannot be read shows the reader's
// message and the file's path instead. Destroying the preview stops a read under way;
// its result is then dropped.

#include "mesh/mesh.h"

#include <QWidget>

#include <functional>
#include <memory>

class InkLabel;
class MeshView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class SegmentedChoice;

// "12 345 uchburchak · 6 200 cho'qqi".
QString meshCountsText(const Mesh &mesh);
// "{x} × {y} × {z} mm" of the mesh's bounding box, with one decimal.
QString meshSizeText(const Mesh &mesh);

class MeshPreview : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Reading, Shown, Failed, Cancelled };
    // How a file becomes a mesh; readMeshFile unless a test puts its own.
    using Reader = std::function<MeshRead(const QString &path, const MeshProgress &progress)>;

    explicit MeshPreview(QWidget *parent = nullptr);
    ~MeshPreview() override;

    void setReader(Reader reader);
    void open(const QString &path);
    // Stops the read under way; the preview then says it was cancelled.
    void cancel();

    State state() const { return state_; }
    MeshView *view() const { return view_; }
    // The reader's message and the path when the file could not be read, else "".
    QString errorText() const;
    QString countsText() const;
    QString sizeText() const;

signals:
    // The user stopped the read.
    void cancelled();
    // The mesh is in view.
    void shown();

private:
    struct Reading;

    void showProgress();
    void showMessage(const QString &text, bool error);

    Reader reader_;
    std::shared_ptr<Reading> reading_;
    State state_ = State::Empty;

    QStackedWidget *stack_;
    QWidget *readingPage_;
    InkLabel *readingTitle_;
    QProgressBar *progress_;
    QPushButton *cancel_;
    QTimer *progressTimer_;
    QWidget *viewPage_;
    InkLabel *counts_;
    InkLabel *size_;
    SegmentedChoice *shading_;
    MeshView *view_;
    InkLabel *message_;
};
