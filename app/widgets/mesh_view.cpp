/*
 * Draws a mesh with OpenGL and lets the mouse turn, shift and zoom it. setMesh() only stores the
 * mesh and raises generation_; paintGL() compares that number with what is on the graphics side
 * and uploads again when they differ, since a current context is needed there. For a large mesh a
 * coarse copy is drawn in the first frame and while the camera moves, and moved() and the settle
 * timer switch between the two. Normals, and a coarse copy the caller did not supply, are computed
 * in the background and dropped if another mesh has come in.
 */
#include "widgets/mesh_view.h"

#include "core/background.h"
#include "mesh/mesh_normals.h"
#include "theme.h"

#include <QMouseEvent>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kFieldOfView = 30; // degrees, vertically
constexpr float kOrbitPerPixel = 0.4f; // degrees
constexpr float kWheelStep = 0.85f;   // distance factor per notch toward the mesh
// Still this long, the camera has stopped: long enough to bridge the gaps between a
// hand's moves and a wheel's notches.
constexpr int kSettleMs = 150;

// These numbers must equal the layout locations in the vertex shader.
enum Attribute : GLuint { Position = 0, Normal = 1, Colour = 2 };

// A light warm grey, as plaster and scanned teeth look.
constexpr float kPlainColour[3] = {0.86f, 0.84f, 0.79f};

// mat3(modelView) is enough for the normals because paintGL() builds modelView from turns and
// shifts alone; a stretch along one axis would need the inverse transpose.
const char *const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec3 colour;
uniform mat4 mvp;
uniform mat4 modelView;
out vec3 viewPosition;
out vec3 viewNormal;
out vec3 baseColour;
void main()
{
    viewPosition = (modelView * vec4(position, 1.0)).xyz;
    viewNormal = mat3(modelView) * normal;
    baseColour = colour;
    gl_Position = mvp * vec4(position, 1.0);
}
)";

// The light is at the eye; the face normal of flat shading comes from how the view
// position changes across the pixel, so the positions alone are enough.
const char *const kFragmentShader = R"(#version 330 core
in vec3 viewPosition;
in vec3 viewNormal;
in vec3 baseColour;
uniform bool smoothShading;
out vec4 fragColour;
void main()
{
    vec3 n = smoothShading ? normalize(viewNormal)
                           : normalize(cross(dFdx(viewPosition), dFdy(viewPosition)));
    vec3 toEye = normalize(-viewPosition);
    if (dot(n, toEye) < 0.0)
        n = -n;
    float diffuse = max(dot(n, toEye), 0.0);
    float shine = pow(diffuse, 40.0) * 0.18;
    fragColour = vec4(baseColour * (0.2 + 0.8 * diffuse) + vec3(shine), 1.0);
}
)";

} // namespace

MeshView::MeshView(QWidget *parent) : QOpenGLWidget(parent)
{
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    // Has to come before the widget is first shown, as Qt makes the context from it.
    setFormat(format);
    // Seen from the front and a little above: a scan's depth shows at once.
    rotation_ = QQuaternion::fromAxisAndAngle(1, 0, 0, -60) * QQuaternion::fromAxisAndAngle(0, 0, 1, -20);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(settle_, &QTimer::timeout, this, &MeshView::settle);
}

MeshView::~MeshView()
{
    releaseGL();
    // The context outlives this part of the object (QOpenGLWidget destroys it).
    if (context())
        disconnect(context(), nullptr, this, nullptr);
}

std::shared_ptr<const CoarseCopy> MeshView::coarseFor(const Mesh &mesh, qsizetype above)
{
    // Null tells the callers that the whole mesh is quick enough to draw; exactly `above`
    // triangles still counts as small.
    if (mesh.triangleCount() <= above)
        return nullptr;
    return std::make_shared<const CoarseCopy>(coarseCopy(mesh, kCoarseTriangles));
}

void MeshView::setMesh(std::shared_ptr<const Mesh> mesh, std::shared_ptr<const CoarseCopy> coarse)
{
    mesh_ = std::move(mesh);
    // The old buffers cannot be freed here, where the context may not be current; the new number
    // makes the next paintGL() drop them.
    ++generation_;
    normals_.reset();
    normalsAsked_ = false;
    normalsUploaded_ = false;
    coarse_ = std::move(coarse);
    // True even when the copy is still to be made. Until it arrives paintGL() clears the
    // background and draws no mesh.
    coarseWanted_ = mesh_ && (coarse_ || mesh_->triangleCount() > coarseAbove_);
    coarseFirst_ = coarseWanted_;
    if (coarseWanted_ && !coarse_)
        requestCoarse();
    fit();
    // In flat shading the normals wait until setShading() asks for them, which spares the work for
    // a mesh never seen smooth.
    if (shading_ == Shading::Smooth)
        requestNormals();
}

void MeshView::setSettleDelay(int ms)
{
    settle_->setInterval(ms);
}

int MeshView::settleDelay() const
{
    return settle_->interval();
}

void MeshView::setShading(Shading shading)
{
    shading_ = shading;
    // One request per mesh: switching to and fro does not compute the normals again.
    if (shading == Shading::Smooth && !normalsAsked_)
        requestNormals();
    update();
}

void MeshView::requestNormals()
{
    if (!mesh_)
        return;
    normalsAsked_ = true;
    using Normals = std::shared_ptr<const std::vector<float>>;
    // The job holds its own share of the mesh, so a setMesh() meanwhile cannot free it under the
    // worker.
    runInBackground<Normals>([mesh = mesh_]() -> WorkResult<Normals> {
        return std::make_shared<const std::vector<float>>(vertexNormals(*mesh));
    }, longWorkPool())
        .then(
            this,
            [this, mesh = mesh_](const Normals &normals) {
                if (mesh != mesh_)
                    return; // another mesh came in meanwhile
                normals_ = normals;
                update();
            },
            [](const Failure &) {});
}

void MeshView::requestCoarse()
{
    using Coarse = std::shared_ptr<const CoarseCopy>;
    // Without a copy (a failure), the whole mesh, slow as it is, rather than nothing.
    const auto take = [this, mesh = mesh_](const Coarse &coarse) {
        if (mesh != mesh_)
            return; // another mesh came in meanwhile
        coarse_ = coarse;
        // Without a copy this turns false, which ends the wait in paintGL() and lets it draw the
        // whole mesh.
        coarseWanted_ = coarse != nullptr;
        update();
    };
    runInBackground<Coarse>([mesh = mesh_, above = coarseAbove_]() -> WorkResult<Coarse> {
        return coarseFor(*mesh, above);
    }, longWorkPool())
        .then(this, take, [take](const Failure &) { take(nullptr); });
}

// Each camera move starts the wait afresh, so the timer fires only after a full pause. A mesh
// without a coarse version skips all this and moving_ stays false.
void MeshView::moved()
{
    if (!coarseWanted_)
        return;
    moving_ = true;
    settle_->start();
}

void MeshView::settle()
{
    if (dragButton_ != Qt::NoButton)
        return; // held still: the release starts the wait again
    moving_ = false;
    // If the last frame already had the whole mesh, there is nothing better to draw.
    if (drewCoarse_)
        update();
}

float MeshView::radius() const
{
    if (!mesh_)
        return 1;
    const QVector3D size(mesh_->max[0] - mesh_->min[0], mesh_->max[1] - mesh_->min[1], mesh_->max[2] - mesh_->min[2]);
    // Half the diagonal of the bounding box: 60 × 50 × 20 gives about 40.3. The floor keeps a mesh
    // of a single point from putting the camera at distance 0, by which zoomAt() divides.
    return std::max(size.length() / 2, 1e-3f);
}

float MeshView::unitsPerPixel() const
{
    // The height seen at the target's depth, shared among the pixel rows: at distance 100 and 600
    // rows it is 2 · 100 · tan 15° / 600, about 0.089. Things nearer or farther than the target
    // move by slightly different amounts.
    return 2 * distance_ * std::tan(qDegreesToRadians(kFieldOfView / 2)) / float(std::max(height(), 1));
}

void MeshView::fit()
{
    if (mesh_) {
        target_ = QVector3D(mesh_->min[0] + mesh_->max[0], mesh_->min[1] + mesh_->max[1], mesh_->min[2] + mesh_->max[2]) / 2;
    }
    // The bounding sphere within the narrower of the two angles of view.
    const float aspect = float(std::max(width(), 1)) / float(std::max(height(), 1));
    const float half = qDegreesToRadians(kFieldOfView / 2);
    const float narrower = std::min(half, std::atan(std::tan(half) * aspect));
    // The sine and not the tangent, because the edge of the view touches the sphere's side and not
    // its middle. A radius of 40 in a wide window gives 40 / sin 15° · 1.04, about 160.7, the last
    // factor being a narrow margin.
    distance_ = radius() / std::sin(narrower) * 1.04f;
    // While this holds, resizeGL() fits again. Panning and zooming clear it; orbiting does not,
    // since a sphere fits from every side.
    fitted_ = true;
    update();
}

void MeshView::orbit(float right, float down)
{
    // The new turns stand to the left of the old rotation, so they go round the screen's axes
    // however the mesh is already turned. Normalizing keeps rounding errors from piling up over a
    // long drag.
    rotation_ = (QQuaternion::fromAxisAndAngle(0, 1, 0, right) * QQuaternion::fromAxisAndAngle(1, 0, 0, down) * rotation_)
                    .normalized();
    moved();
    update();
}

void MeshView::pan(QPointF pixels)
{
    const float step = unitsPerPixel();
    // The conjugate takes a screen direction back into the mesh's space. The target moves against
    // the drag, so the mesh follows the pointer; y changes sign because widget rows count
    // downward.
    target_ -= rotation_.conjugated().rotatedVector(QVector3D(float(pixels.x()) * step, float(-pixels.y()) * step, 0));
    fitted_ = false;
    moved();
    update();
}

void MeshView::zoomAt(float factor, QPointF at)
{
    const float r = radius();
    // Limits the distance and then works back to the factor really applied. With a radius of 40
    // the distance stays between 0.8 and 2000, and at a limit the factor becomes 1, so the target
    // does not drift either.
    factor = std::clamp(distance_ * factor, r * 0.02f, r * 50) / distance_;
    const float step = unitsPerPixel();
    const QVector3D offset(float(at.x() - width() / 2.0) * step, float(height() / 2.0 - at.y()) * step, 0);
    // Keeps the point under the pointer, at the target's depth, where it is: 10 units off centre
    // with factor 0.85, the target moves 1.5 and leaves 8.5, which at the new scale is the same
    // number of pixels. This needs the step from before distance_ changes.
    target_ += rotation_.conjugated().rotatedVector(offset * (1 - factor));
    distance_ *= factor;
    fitted_ = false;
    moved();
    update();
}

void MeshView::resizeGL(int, int)
{
    if (fitted_)
        fit();
}

void MeshView::initializeGL()
{
    // A window of its own (a side panel, say) brings a new context: everything is
    // sent again then.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &MeshView::releaseGL);
    program_ = std::make_unique<QOpenGLShaderProgram>();
    program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    program_->link();
    uniMvp_ = program_->uniformLocation("mvp");
    uniModelView_ = program_->uniformLocation("modelView");
    uniSmooth_ = program_->uniformLocation("smoothShading");
    normalsUploaded_ = false;
}

void MeshView::releaseGL()
{
    // program_ stands for all the graphics objects, so a second call, such as the destructor's
    // after the context has announced its end, does nothing.
    if (!program_)
        return;
    // The buffers and the program can be freed only while their context is current, so the resets
    // stay between these two calls.
    makeCurrent();
    full_.reset();
    coarseDrawn_.reset();
    program_.reset();
    doneCurrent();
    normalsUploaded_ = false;
}

namespace {

// Leaves the buffer bound on purpose: glVertexAttribPointer() reads from the bound vertex buffer,
// and a bound index buffer is recorded in the current vertex array.
std::unique_ptr<QOpenGLBuffer> newBuffer(QOpenGLBuffer::Type type, const void *data, qsizetype bytes)
{
    auto buffer = std::make_unique<QOpenGLBuffer>(type);
    buffer->create();
    buffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    buffer->bind();
    buffer->allocate(data, int(bytes));
    return buffer;
}

} // namespace

// Made, filled and freed with the context current (in paintGL and releaseGL).
struct MeshView::Drawn
{
    quint64 generation = 0;
    QOpenGLVertexArrayObject vao;
    std::unique_ptr<QOpenGLBuffer> positions;
    std::unique_ptr<QOpenGLBuffer> colors;
    std::unique_ptr<QOpenGLBuffer> normals;
    std::unique_ptr<QOpenGLBuffer> indices;
    GLsizei vertices = 0; // drawn, as indices or in order
    qsizetype triangles = 0;

    Drawn(QOpenGLExtraFunctions *gl, const Mesh &mesh, quint64 of) : generation(of), triangles(mesh.triangleCount())
    {
        vao.create();
        vao.bind();
        positions = newBuffer(QOpenGLBuffer::VertexBuffer, mesh.positions.data(), qsizetype(mesh.positions.size() * sizeof(float)));
        gl->glEnableVertexAttribArray(Position);
        gl->glVertexAttribPointer(Position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        // Colours are used only with one byte for each position component, that is three per
        // vertex; any other count leaves the array off and draw() supplies the plain colour.
        // GL_TRUE maps 0–255 to 0–1 for the shader.
        if (mesh.colors.size() == mesh.positions.size()) {
            colors = newBuffer(QOpenGLBuffer::VertexBuffer, mesh.colors.data(), qsizetype(mesh.colors.size()));
            gl->glEnableVertexAttribArray(Colour);
            gl->glVertexAttribPointer(Colour, 3, GL_UNSIGNED_BYTE, GL_TRUE, 0, nullptr);
        }
        if (!mesh.indices.empty())
            indices = newBuffer(QOpenGLBuffer::IndexBuffer, mesh.indices.data(), qsizetype(mesh.indices.size() * sizeof(std::uint32_t)));
        // Without indices every three floats are a vertex and every three vertices a triangle: 9
        // floats give 3 vertices.
        vertices = GLsizei(mesh.indices.empty() ? mesh.positions.size() / 3 : mesh.indices.size());
        vao.release();
    }

    void addNormals(QOpenGLExtraFunctions *gl, const std::vector<float> &values)
    {
        vao.bind();
        normals = newBuffer(QOpenGLBuffer::VertexBuffer, values.data(), qsizetype(values.size() * sizeof(float)));
        gl->glEnableVertexAttribArray(Normal);
        gl->glVertexAttribPointer(Normal, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        vao.release();
    }

    void draw(QOpenGLExtraFunctions *gl)
    {
        // A disabled array takes the context's current value instead. That value is not part of
        // the vertex array, so it is set before each draw.
        if (!colors)
            gl->glVertexAttrib3f(Colour, kPlainColour[0], kPlainColour[1], kPlainColour[2]);
        if (!normals)
            gl->glVertexAttrib3f(Normal, 0, 0, 1);
        vao.bind();
        if (indices)
            gl->glDrawElements(GL_TRIANGLES, vertices, GL_UNSIGNED_INT, nullptr);
        else
            gl->glDrawArrays(GL_TRIANGLES, 0, vertices);
        vao.release();
    }
};

void MeshView::paintGL()
{
    QOpenGLExtraFunctions *gl = context()->extraFunctions();
    const QColor background = ::palette().background;
    gl->glClearColor(background.redF(), background.greenF(), background.blueF(), 1);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Reset before the early returns, so that a frame without a mesh reports no triangles and is
    // not taken for a coarse one.
    drawnTriangles_ = 0;
    drewCoarse_ = false;
    // What an earlier mesh left on the graphics side goes first.
    if (full_ && full_->generation != generation_)
        full_.reset();
    if (coarseDrawn_ && coarseDrawn_->generation != generation_)
        coarseDrawn_.reset();
    if (!mesh_ || mesh_->positions.empty() || !program_ || !program_->isLinked())
        return;
    if (coarseWanted_ && !coarse_)
        return; // on its way

    const bool coarse = coarseWanted_ && (coarseFirst_ || moving_);
    Drawn *drawn = nullptr;
    if (coarse) {
        if (!coarseDrawn_) {
            coarseDrawn_ = std::make_unique<Drawn>(gl, coarse_->mesh, generation_);
            // The coarse copy brings its normals along, so it can be drawn smooth while those of
            // the whole mesh are still being computed.
            coarseDrawn_->addNormals(gl, coarse_->normals);
        }
        drawn = coarseDrawn_.get();
    } else {
        if (!full_) {
            full_ = std::make_unique<Drawn>(gl, *mesh_, generation_);
            normalsUploaded_ = false;
        }
        // Normals arrive later than the positions and are added to the buffers already there. The
        // flag is cleared whenever full_ is made anew, so they are sent once for each upload.
        if (normals_ && !normalsUploaded_) {
            full_->addNormals(gl, *normals_);
            normalsUploaded_ = true;
            emit smoothShown();
        }
        drawn = full_.get();
    }
    if (coarseFirst_) {
        // The whole mesh in the very next frame.
        coarseFirst_ = false;
        // Queued, so the request for another frame comes after this paint has ended.
        QMetaObject::invokeMethod(this, qOverload<>(&MeshView::update), Qt::QueuedConnection);
    }

    gl->glEnable(GL_DEPTH_TEST);
    const float r = radius();
    QMatrix4x4 projection;
    // Near and far planes lie close round the mesh to spend the depth buffer's precision on it:
    // radius 40 at distance 160.7 gives 100.7 to 220.7. Zoomed in to 20, the near plane would fall
    // at -40, so a hundredth of the distance, 0.2, takes its place.
    projection.perspective(kFieldOfView, float(std::max(width(), 1)) / float(std::max(height(), 1)),
                           std::max(distance_ - 1.5f * r, distance_ * 0.01f), distance_ + 1.5f * r);
    // A vertex meets these steps from the last to the first: the target goes to the origin, the
    // rotation turns round it, and the whole is pushed away from the eye, which looks along -z.
    QMatrix4x4 modelView;
    modelView.translate(0, 0, -distance_);
    modelView.rotate(rotation_);
    modelView.translate(-target_);

    program_->bind();
    program_->setUniformValue(uniMvp_, projection * modelView);
    program_->setUniformValue(uniModelView_, modelView);
    // Without uploaded normals the shader stays flat even if smooth was chosen, so the mesh is
    // shown meanwhile.
    program_->setUniformValue(uniSmooth_, GLint(shading_ == Shading::Smooth && drawn->normals));
    drawn->draw(gl);
    program_->release();
    drawnTriangles_ = drawn->triangles;
    drewCoarse_ = coarse;
}

void MeshView::mousePressEvent(QMouseEvent *event)
{
    dragFrom_ = event->position().toPoint();
    // The latest button pressed decides the drag: left turns, any other one shifts.
    dragButton_ = event->button();
    setCursor(Qt::ClosedHandCursor);
    moved();
}

void MeshView::mouseMoveEvent(QMouseEvent *event)
{
    if (dragButton_ == Qt::NoButton)
        return;
    const QPoint at = event->position().toPoint();
    // This local hides the method moved() here; orbit() and pan() call that one themselves.
    const QPoint moved = at - dragFrom_;
    // Each move is measured from the one before, so 10 px to the right turns the mesh by 4
    // degrees, whatever came earlier in the drag.
    dragFrom_ = at;
    if (dragButton_ == Qt::LeftButton)
        orbit(float(moved.x()) * kOrbitPerPixel, float(moved.y()) * kOrbitPerPixel);
    else
        pan(moved);
}

void MeshView::mouseReleaseEvent(QMouseEvent *)
{
    dragButton_ = Qt::NoButton;
    setCursor(Qt::OpenHandCursor);
    // settle() does nothing while a button is held, so without this a drag that ends after a pause
    // would leave the coarse copy on screen.
    if (moving_)
        settle_->start();
}

void MeshView::wheelEvent(QWheelEvent *event)
{
    // Qt counts 120 to a wheel notch. Finer devices send less, and the power handles fractions: 60
    // is half a notch, a factor of about 0.92; a turn the other way gives a factor above 1.
    const float notches = float(event->angleDelta().y()) / 120;
    if (notches != 0)
        zoomAt(std::pow(kWheelStep, notches), event->position());
    // Accepted even without a vertical turn, so that a scroll area round the view does not scroll
    // along.
    event->accept();
}
