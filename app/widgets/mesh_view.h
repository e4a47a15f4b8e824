#pragma once

// MeshView: a triangle mesh (a scan or a model) drawn with OpenGL 3.3 core.
//
//   auto *view = new MeshView(parent);
//   view->setMesh(std::make_shared<const Mesh>(std::move(mesh))); // then fit()s
//
// Left drag orbits around the point in view, right or middle drag pans, the wheel
// zooms toward the cursor. The light sits at the camera, so the side in view is always
// lit. Flat shading needs nothing but the positions (the face normal comes from the
// screen-space slopes in the fragment shader); smooth shading needs vertex normals,
// worked out off the UI thread the first time it is chosen, with flat shading shown
// until they are in. The mesh goes to the graphics memory once; a frame only sets a
// few uniforms and draws, so orbiting a large scan is as fast as the renderer allows.
// Both sides of a triangle are lit: scans are open surfaces.
//
// A mesh of more than coarseAbove() triangles also has a coarse copy (mesh_coarse.h),
// made off the UI thread unless setMesh is given one, with its own vertex normals. The
// view draws the coarse copy for its first frame, then the whole mesh in the frame right
// after; and again while the camera moves (a button held, the wheel turning, orbit, pan
// or zoomAt called), until it has been still for settleDelay(). Until the coarse copy is
// in, the view shows nothing: the whole mesh would hold the UI thread for most of a
// second on a software renderer. Both copies go to the graphics memory once.

#include "mesh/mesh.h"
#include "mesh/mesh_coarse.h"

#include <QMatrix4x4>
#include <QOpenGLWidget>
#include <QQuaternion>
#include <QVector3D>

#include <memory>
#include <vector>

class QOpenGLShaderProgram;
class QTimer;

class MeshView : public QOpenGLWidget {
    Q_OBJECT
public:
    enum class Shading { Flat, Smooth };

    explicit MeshView(QWidget *parent = nullptr);
    ~MeshView() override;

    // Larger meshes get a coarse copy; what the view's own copies are made to.
    static constexpr qsizetype kCoarseAbove = 150000;
    static constexpr qsizetype kCoarseTriangles = 10000;

    // The coarse copy the view would draw for `mesh`, made as the view makes it; null
    // when `mesh` has no more than `above` triangles. For a worker thread that has just
    // read the mesh: setMesh then has both.
    static std::shared_ptr<const CoarseCopy> coarseFor(const Mesh &mesh, qsizetype above = kCoarseAbove);

    // Shows `mesh` (nothing for null) and fits it into view. `coarse`, when given, is
    // coarseFor(*mesh); else the view makes it when the mesh is large enough.
    void setMesh(std::shared_ptr<const Mesh> mesh, std::shared_ptr<const CoarseCopy> coarse = nullptr);
    const Mesh *mesh() const { return mesh_.get(); }

    // Meshes of more triangles than this get a coarse copy; for meshes set from now on.
    void setCoarseAbove(qsizetype triangles) { coarseAbove_ = triangles; }
    qsizetype coarseAbove() const { return coarseAbove_; }
    // How long the camera stays still before the whole mesh is drawn again.
    void setSettleDelay(int ms);
    int settleDelay() const;
    // The triangles of the last frame's draw (0 when it drew nothing): the coarse copy's
    // count or the mesh's.
    qsizetype drawnTriangles() const { return drawnTriangles_; }

    void setShading(Shading shading);
    Shading shading() const { return shading_; }
    // True once the vertex normals of smooth shading are on the graphics side.
    bool smoothReady() const { return normalsUploaded_; }

    // The whole mesh in view, keeping the direction it is seen from.
    void fit();
    // Turns the mesh by `right` degrees about the screen's vertical axis and `down`
    // degrees about its horizontal one, as a drag does.
    void orbit(float right, float down);
    // Moves the picture by `pixels`.
    void pan(QPointF pixels);
    // Multiplies the distance to the camera by `factor` (below 1 comes closer),
    // keeping the point under `at` (widget pixels) where it is.
    void zoomAt(float factor, QPointF at);

    QSize sizeHint() const override { return {640, 480}; }

signals:
    // Vertex normals came in and the view switched to smooth shading.
    void smoothShown();

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // One copy of the mesh on the graphics side.
    struct Drawn;

    void releaseGL();
    void requestCoarse();
    void requestNormals();
    // The camera moved: the coarse copy until it settles.
    void moved();
    void settle();
    float radius() const;
    // World units per pixel at the depth of the orbit centre.
    float unitsPerPixel() const;

    std::shared_ptr<const Mesh> mesh_;
    std::shared_ptr<const std::vector<float>> normals_;
    std::shared_ptr<const CoarseCopy> coarse_;
    Shading shading_ = Shading::Flat;
    bool normalsAsked_ = false;
    bool normalsUploaded_ = false;
    // Counts setMesh calls: what is on the graphics side belongs to one of them.
    quint64 generation_ = 0;
    qsizetype coarseAbove_ = kCoarseAbove;
    // The mesh has a coarse copy (in or on its way).
    bool coarseWanted_ = false;
    // The coarse copy is still to be drawn once before the whole mesh.
    bool coarseFirst_ = false;
    bool moving_ = false;
    QTimer *settle_;
    qsizetype drawnTriangles_ = 0;
    bool drewCoarse_ = false;

    QVector3D target_;
    float distance_ = 1;
    QQuaternion rotation_;
    // Fitted and not panned or zoomed since: a new size fits again.
    bool fitted_ = true;

    QPoint dragFrom_;
    Qt::MouseButton dragButton_ = Qt::NoButton;

    std::unique_ptr<QOpenGLShaderProgram> program_;
    std::unique_ptr<Drawn> full_;
    std::unique_ptr<Drawn> coarseDrawn_;
    int uniMvp_ = -1;
    int uniModelView_ = -1;
    int uniSmooth_ = -1;
};
