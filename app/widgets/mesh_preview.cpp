/*
 * Reads a mesh file in the background and switches between three pages: progress, view and
 * message. Each open() makes a new Reading, shared with the worker, which writes its progress
 * there and looks there for the stop flag, while a timer copies the progress to the bar. The
 * result handler acts only if its Reading is still the current one, so the result of a replaced or
 * cancelled read is dropped. state_ tells which outcome the page in front stands for.
 */
#include "widgets/mesh_preview.h"

#include "core/background.h"
#include "icons.h"
#include "mesh/mesh_file.h"
#include "theme.h"
#include "widgets/ink_label.h"
#include "widgets/mesh_view.h"
#include "widgets/page_frame.h"
#include "widgets/segmented.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

namespace {

// How often the bar looks at the reader's progress.
constexpr int kProgressEveryMs = 50;

QString grouped(qint64 number)
{
    QString digits = QString::number(number);
    // Works from the right, so a space put in does not shift the places still to come: 1234567
    // becomes "1234 567", then "1 234 567". Three digits or fewer stay as they are.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return digits;
}

} // namespace

QString meshCountsText(const Mesh &mesh)
{
    return QStringLiteral("%1 uchburchak · %2 cho'qqi").arg(grouped(mesh.triangleCount()), grouped(mesh.vertexCount()));
}

QString meshSizeText(const Mesh &mesh)
{
    // The mesh's own units are printed as millimetres, unscaled: from -3.2 to 10 along an axis
    // gives "13.2".
    const auto side = [&](int axis) { return QString::number(double(mesh.max[axis] - mesh.min[axis]), 'f', 1); };
    return QStringLiteral("%1 × %2 × %3 mm").arg(side(0), side(1), side(2));
}

// What the reading thread and the preview share: the preview may be gone before the
// reader notices the stop.
struct MeshPreview::Reading {
    // Goes from false to true once and is never cleared; the next read gets a Reading of its own.
    std::atomic<bool> stop = false;
    // Written by the reading thread and read by showProgress(), hence atomic.
    std::atomic<double> fraction = 0;
};

MeshPreview::MeshPreview(QWidget *parent) : QWidget(parent), reader_(readMeshFile)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    column->addWidget(stack_);

    // Reading: the file's name, the bar, and the way out.
    readingPage_ = new QWidget(stack_);
    auto *readingColumn = new QVBoxLayout(readingPage_);
    readingColumn->setContentsMargins(24, 24, 24, 24);
    readingColumn->setSpacing(Space::medium);
    readingColumn->addStretch(1);
    readingTitle_ = new InkLabel(QString(), themeFont(TypeScale::bodyStrong), ink(&Palette::ink), readingPage_);
    readingTitle_->setAlignment(Qt::AlignCenter);
    progress_ = new QProgressBar(readingPage_);
    // A thousand steps, so a fraction of 0.437 stands at 437 and the bar moves smoothly.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(360);
    progress_->setAccessibleName(QStringLiteral("O'qilishi"));
    cancel_ = new QPushButton(QStringLiteral("Bekor qilish"), readingPage_);
    cancel_->setProperty("variant", "outlined");
    cancel_->setCursor(Qt::PointingHandCursor);
    readingColumn->addWidget(readingTitle_);
    readingColumn->addWidget(progress_, 0, Qt::AlignHCenter);
    readingColumn->addWidget(cancel_, 0, Qt::AlignHCenter);
    readingColumn->addStretch(1);
    stack_->addWidget(readingPage_);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressEveryMs);
    connect(progressTimer_, &QTimer::timeout, this, &MeshPreview::showProgress);
    // Only the button emits cancelled(); code that calls cancel() itself gets no signal back.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        cancel();
        emit cancelled();
    });

    // Shown: the facts and the controls above the view.
    viewPage_ = new QWidget(stack_);
    auto *viewColumn = new QVBoxLayout(viewPage_);
    viewColumn->setContentsMargins(0, 0, 0, 0);
    viewColumn->setSpacing(0);
    auto *bar = new QWidget(viewPage_);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(kPageEdge, 6, kPageEdge, 6);
    row->setSpacing(Space::medium);
    counts_ = new InkLabel(QString(), themeFont(TypeScale::label), ink(&Palette::titleInk), bar);
    counts_->setAccessibleName(QStringLiteral("Uchburchaklar"));
    size_ = new InkLabel(QString(), themeFont(TypeScale::label), ink(&Palette::muted), bar);
    size_->setAccessibleName(QStringLiteral("O'lchami"));
    // The handler below relies on this order: index 0 is flat, 1 is smooth.
    shading_ = new SegmentedChoice({QStringLiteral("Tekis"), QStringLiteral("Silliq")}, 0, bar);
    auto *fit = new QPushButton(QStringLiteral("Moslash"), bar);
    fit->setProperty("variant", "outlined");
    fit->setIcon(themeIcon(Icon::FitScreen, &Palette::titleInk, 18));
    fit->setCursor(Qt::PointingHandCursor);
    row->addWidget(counts_);
    row->addWidget(size_);
    row->addStretch(1);
    row->addWidget(shading_);
    row->addWidget(fit);
    viewColumn->addWidget(bar);
    view_ = new MeshView(viewPage_);
    viewColumn->addWidget(view_, 1);
    stack_->addWidget(viewPage_);
    connect(fit, &QPushButton::clicked, view_, &MeshView::fit);
    connect(shading_, &SegmentedChoice::changed, this, [this](int index) {
        view_->setShading(index == 1 ? MeshView::Shading::Smooth : MeshView::Shading::Flat);
    });

    // Failed or cancelled: a line that says so.
    message_ = new InkLabel(QString(), themeFont(TypeScale::body), ink(&Palette::danger), stack_);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_->setContentsMargins(24, 24, 24, 24);
    stack_->addWidget(message_);
    // Until the first open() the message page is in front with no text, so the Empty state looks
    // blank.
    stack_->setCurrentWidget(message_);
}

MeshPreview::~MeshPreview()
{
    // Only asks the reader to stop and does not wait for it. The worker holds its own share of the
    // Reading, so the flag outlives the preview.
    if (reading_)
        reading_->stop = true;
}

void MeshPreview::setReader(Reader reader)
{
    // Takes effect at the next open(); a read under way runs on its own copy.
    reader_ = std::move(reader);
}

void MeshPreview::open(const QString &path)
{
    // A read still under way is told to stop; should it deliver all the same, the comparison in
    // the result handler turns it away.
    if (reading_)
        reading_->stop = true;
    auto reading = std::make_shared<Reading>();
    reading_ = reading;
    state_ = State::Reading;
    readingTitle_->setText(QStringLiteral("O'qilmoqda: %1").arg(QFileInfo(path).fileName()));
    progress_->setValue(0);
    stack_->setCurrentWidget(readingPage_);
    progressTimer_->start();

    // The result is shared, not copied: a scan may hold tens of megabytes. A large
    // mesh's coarse copy is made on the same thread, so the view can show it at once.
    struct Read
    {
        MeshRead mesh;
        std::shared_ptr<const CoarseCopy> coarse;
    };
    using Result = std::shared_ptr<Read>;
    // The job captures copies and never `this`, because the preview may be deleted while it runs.
    // The view's limit is read here for the same reason, before the thread starts.
    runInBackground<Result>([reader = reader_, path, reading, coarseAbove = view_->coarseAbove()]() -> WorkResult<Result> {
        // The reader's progress callback does double duty: it stores the fraction and returns
        // false once a stop is wanted.
        const MeshProgress told = [reading](double fraction) {
            reading->fraction = fraction;
            return !reading->stop.load();
        };
        auto read = std::make_shared<Read>(Read{reader(path, told), nullptr});
        // A failed or stopped read gets no coarse copy, and coarseFor() returns null for a mesh
        // small enough to be drawn whole.
        if (const Mesh *mesh = std::get_if<Mesh>(&read->mesh); mesh && !reading->stop)
            read->coarse = MeshView::coarseFor(*mesh, coarseAbove);
        return read;
    }, longWorkPool())
        .then(
            this,
            [this, path, reading](const Result &result) {
                // Compares the Reading objects, not the paths, so opening the same file twice
                // still tells the two reads apart.
                if (reading != reading_ || reading->stop)
                    return; // a later open() or a cancel took over
                progressTimer_->stop();
                // From here on an empty reading_ means that no read is under way.
                reading_.reset();
                if (auto *error = std::get_if<MeshError>(&result->mesh)) {
                    state_ = State::Failed;
                    showMessage(QStringLiteral("%1.\n%2").arg(error->message.isEmpty() ? QStringLiteral("Fayl o'qilmadi") : error->message,
                                                               QDir::toNativeSeparators(path)),
                                true);
                    return;
                }
                // The mesh is moved out of the shared result, not copied, and is const from now on
                // because the view passes it on to its own background work.
                const auto mesh = std::make_shared<const Mesh>(std::move(std::get<Mesh>(result->mesh)));
                counts_->setText(meshCountsText(*mesh));
                size_->setText(meshSizeText(*mesh));
                state_ = State::Shown;
                stack_->setCurrentWidget(viewPage_);
                view_->setMesh(mesh, result->coarse);
                // Comes last, so a listener finds the state, the texts and the mesh already in
                // place.
                emit shown();
            },
            [](const Failure &) {});
}

void MeshPreview::cancel()
{
    // In the Reading state reading_ is set, since open() sets both and every way out clears both;
    // the lines below rely on it.
    if (state_ != State::Reading)
        return;
    reading_->stop = true;
    // Letting go of the Reading makes a result that still arrives fail the handler's comparison.
    reading_.reset();
    progressTimer_->stop();
    state_ = State::Cancelled;
    showMessage(QStringLiteral("O'qish bekor qilindi"), false);
}

void MeshPreview::showProgress()
{
    if (reading_)
        progress_->setValue(int(reading_->fraction.load() * 1000));
}

void MeshPreview::showMessage(const QString &text, bool error)
{
    message_->setInk(ink(error ? &Palette::danger : &Palette::muted));
    message_->setText(text);
    stack_->setCurrentWidget(message_);
}

QString MeshPreview::errorText() const
{
    // The same label also carries the cancel message, so the state decides whether its text is an
    // error.
    return state_ == State::Failed ? message_->text() : QString();
}

// Belongs to the last mesh shown: open() does not clear it, so after a later failure the old
// counts remain. The same holds for sizeText().
QString MeshPreview::countsText() const
{
    return counts_->text();
}

QString MeshPreview::sizeText() const
{
    return size_->text();
}
