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

#include "mesh/mesh.h"

#include <QMatrix4x4>
#include <QOpenGLWidget>
#include <QQuaternion>
#include <QVector3D>

#include <memory>
#include <vector>

class QOpenGLBuffer;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

class MeshView : public QOpenGLWidget {
    Q_OBJECT
public:
    enum class Shading { Flat, Smooth };

    explicit MeshView(QWidget *parent = nullptr);
    ~MeshView() override;

    // Shows `mesh` (nothing for null) and fits it into view.
    void setMesh(std::shared_ptr<const Mesh> mesh);
    const Mesh *mesh() const { return mesh_.get(); }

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
    void releaseGL();
    void upload();
    void requestNormals();
    float radius() const;
    // World units per pixel at the depth of the orbit centre.
    float unitsPerPixel() const;

    std::shared_ptr<const Mesh> mesh_;
    std::shared_ptr<const std::vector<float>> normals_;
    Shading shading_ = Shading::Flat;
    bool normalsAsked_ = false;
    bool normalsUploaded_ = false;
    bool uploaded_ = false;

    QVector3D target_;
    float distance_ = 1;
    QQuaternion rotation_;
    // Fitted and not panned or zoomed since: a new size fits again.
    bool fitted_ = true;

    QPoint dragFrom_;
    Qt::MouseButton dragButton_ = Qt::NoButton;

    std::unique_ptr<QOpenGLShaderProgram> program_;
    std::unique_ptr<QOpenGLVertexArrayObject> vao_;
    std::unique_ptr<QOpenGLBuffer> positions_;
    std::unique_ptr<QOpenGLBuffer> colors_;
    std::unique_ptr<QOpenGLBuffer> normalsBuffer_;
    std::unique_ptr<QOpenGLBuffer> indices_;
    int uniMvp_ = -1;
    int uniModelView_ = -1;
    int uniSmooth_ = -1;
};
