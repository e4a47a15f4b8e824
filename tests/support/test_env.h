#pragma once

// Shared set-up for the program's tests: a private settings folder, the token kept
// in memory, time-outs scaled from seconds down to milliseconds, and small helpers
// to wait for tasks and to find controls the way a user does, by what they show.

#include "core/task.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTestEventLoop>
#include <QWidget>

class QComboBox;
class QTemporaryDir;

#include <functional>
#include <optional>
#include <variant>

class TestServer;

namespace testenv {

// Call once per test program, after QApplication exists.
void init();
// Empties the settings, signs out, points Api at `server` (when given).
void reset(TestServer *server = nullptr);

// The outcome of a task awaited by a test.
template <class T>
struct Outcome {
    std::optional<typename Task<T>::Value> value;
    std::optional<Failure> failure;
    bool ok() const { return value.has_value(); }
};

// Waits (up to `ms`) for a task; a task that never settles counts as a failure.
// Runs the event loop without sleeping between turns, so in-process servers answer at once.
template <class T>
Outcome<T> await(Task<T> task, int ms = 5000)
{
    QObject context;
    Outcome<T> outcome;
    QTestEventLoop loop;
    bool settled = false;
    auto done = [&] {
        settled = true;
        loop.exitLoop();
    };
    if constexpr (std::is_void_v<T>) {
        task.then(&context, [&] { outcome.value.emplace(); done(); },
                  [&](const Failure &f) { outcome.failure = f; done(); });
    } else {
        task.then(&context, [&](const T &v) { outcome.value = v; done(); },
                  [&](const Failure &f) { outcome.failure = f; done(); });
    }
    loop.enterLoopMSecs(ms);
    if (!settled)
        outcome.failure = Failure::network(QStringLiteral("test: the task did not settle"));
    return outcome;
}

// Signs in through `server` as a user holding `roles` (just `role` when empty), with
// "/me" answering that user and "/notifications/unread_count" answering 0. The
// preference store and the request record are left as they were.
void signIn(TestServer &server, const QString &role, const QStringList &roles = {},
            const QString &name = QStringLiteral("Ali Valiyev"));
// The "/me" answer of signIn, for tests that change one value of it.
QJsonObject meAnswer(const QString &role, const QStringList &roles, const QString &name);

// A visible button showing exactly `text`, or null.
QAbstractButton *button(QWidget *root, const QString &text);
// A visible button whose accessible name (icon buttons: their tooltip) is `name`, or null.
QAbstractButton *buttonNamed(QWidget *root, const QString &name);
// A text field whose accessible name or placeholder is `name`, or null.
QLineEdit *field(QWidget *root, const QString &name);
// True when a visible label (or read-only text view) inside `root` shows `text` (as part of its text).
bool showsText(QWidget *root, const QString &text);
// The visible top-level dialog, if any.
QWidget *activeDialog();

// Bytes that differ from offset to offset (so that a misplaced block shows), the same
// for the same seed.
QByteArray varyingBytes(qint64 size, quint32 seed = 2463534242u);
// Writes `bytes` to the file `name` inside `dir` and gives its path (a fatal error
// when it cannot).
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);
// The SHA-256 of `bytes` in lower-case hex, as the server reports digests.
QString sha256Hex(const QByteArray &bytes);

// Answers the file dialog in place of the user: `picker` gets the dialog's name filter
// and gives the chosen path ("" cancels). An empty picker brings the dialog back.
using FilePicker = std::function<QString(const QString &nameFilter)>;
void setFilePicker(FilePicker picker);
// Makes the file dialog answer with these paths (once for each choice), whatever it asks.
void answerFileDialogWith(const QStringList &paths);
void restoreFileDialog();

// A visible drop-down by its accessible name, or null.
QComboBox *dropDown(QWidget *root, const QString &name);

} // namespace testenv
