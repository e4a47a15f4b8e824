/*
 * Prepares the process for tests and drives the program as its user would. init() runs once and
 * moves settings, kept answers and secrets to places of this run only; reset() and signIn() then
 * put the Api singleton into a known state, waiting for each task on the event loop. The finders
 * walk the widget tree for visible controls, and the file dialog can be replaced by a function
 * that answers at once.
 */
#include "test_env.h"

#include "api.h"
#include "core/secret_store.h"
#include "test_server.h"
#include "theme.h"
#include "widgets/file_choice.h"
#include "screens/shell/auth_guard.h"
#include "widgets/modal_overlay.h"
#include "widgets/snack.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace testenv {

void init()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("ZorvelTests"));
    // Appends to the present name, so a second call would add the suffix twice.
    QCoreApplication::setApplicationName(QCoreApplication::applicationName() + QStringLiteral("-test"));
    // Static, so the folder lasts until the program ends and is then removed.
    static QTemporaryDir settingsDir;
    // Both calls have to come before the first QSettings object; the default constructor then uses
    // INI files in that folder.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    loadThemeFonts();
    overridePlatformBrightness(false);
    Api::I().setSecretStore(new MemorySecretStore);
    // Kept answers of this run only.
    static QTemporaryDir keptDir;
    Api::I().setKeptFolder(keptDir.path());
    // A second of the program is a millisecond in the tests.
    Api::I().setTimeScale(0.001);
    setSnackDuration(std::chrono::milliseconds(300));
    ModalOverlay::setEntryDuration(std::chrono::milliseconds(0));
    installAuthGuard();
}

void reset(TestServer *server)
{
    QSettings().clear();
    // The outcome is not checked, and the new address is set only once the wait for the sign-out
    // is over.
    await(Api::I().logout());
    if (server)
        Api::I().setBaseUrl(server->baseUrl());
}

QJsonObject meAnswer(const QString &role, const QStringList &roles, const QString &name)
{
    QJsonArray held;
    // With role "admin" and no roles, the answer holds ["admin"].
    for (const QString &r : roles.isEmpty() ? QStringList{role} : roles)
        held.append(r);
    return QJsonObject{{"role", role}, {"name", name}, {"username", "998901234567"}, {"avatar", ""}, {"roles", held}};
}

void signIn(TestServer &server, const QString &role, const QStringList &roles, const QString &name)
{
    // The routes must stand before login() and refreshMe() send their requests, and they replace
    // earlier replies for the same paths.
    server.on("POST", "/auth/login", Reply::json({{"token", "tok-" + role}, {"role", role}, {"name", name}}));
    server.on("GET", "/me", Reply::json(meAnswer(role, roles, name)));
    server.on("GET", "/notifications/unread_count", Reply::json({{"count", 0}}));
    if (!await(Api::I().login(QStringLiteral("998901234567"), QStringLiteral("secret"))).ok())
        qFatal("test: sign-in failed");
    // The roles come from "/me", as the shell would fetch them.
    if (!await(Api::I().refreshMe()).ok())
        qFatal("test: /me failed");
}

QAbstractButton *button(QWidget *root, const QString &text)
{
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
        // isVisibleTo(root) looks at the widgets between the two, so this also works when root
        // itself is not shown.
        if (b->text() == text && b->isVisibleTo(root))
            return b;
    }
    return nullptr;
}

QAbstractButton *buttonNamed(QWidget *root, const QString &name)
{
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
        if (b->accessibleName() == name && b->isVisibleTo(root))
            return b;
    }
    return nullptr;
}

QLineEdit *field(QWidget *root, const QString &name)
{
    for (QLineEdit *e : root->findChildren<QLineEdit *>()) {
        if ((e->accessibleName() == name || e->placeholderText() == name) && e->isVisibleTo(root))
            return e;
    }
    return nullptr;
}

bool showsText(QWidget *root, const QString &text)
{
    for (QLabel *l : root->findChildren<QLabel *>()) {
        // text() is the label's source, so words split by rich text tags are not found.
        if (l->isVisibleTo(root) && l->text().contains(text))
            return true;
    }
    for (QPlainTextEdit *e : root->findChildren<QPlainTextEdit *>()) {
        if (e->isVisibleTo(root) && e->toPlainText().contains(text))
            return true;
    }
    return false;
}

QWidget *activeDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(w) && w->isVisible())
            return w;
    }
    return nullptr;
}

QByteArray varyingBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A 32-bit xorshift generator, of which each step gives its lowest byte: seed 1 becomes 8193,
    // stays so, then becomes 270369, which gives 0x21. Seed 0 would give zeros only.
    quint32 x = seed;
    for (char &c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    // A short write counts as a failure too. The file is closed on return, so a reader finds all
    // the bytes.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("test: cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void setFilePicker(FilePicker picker)
{
    // Checked here because the wrapper below is never empty, even around an empty picker.
    if (!picker) {
        setFileChooser({});
        return;
    }
    setFileChooser([picker = std::move(picker)](QWidget *, const FileChoiceRequest &request) {
        const QString path = picker(request.filter);
        return Task<QStringList>::resolved(path.isEmpty() ? QStringList() : QStringList{path});
    });
}

void answerFileDialogWith(const QStringList &paths)
{
    setFileChooser([paths](QWidget *, const FileChoiceRequest &) { return Task<QStringList>::resolved(paths); });
}

void restoreFileDialog()
{
    setFileChooser({});
}

QComboBox *dropDown(QWidget *root, const QString &name)
{
    for (QComboBox *combo : root->findChildren<QComboBox *>()) {
        if (combo->accessibleName() == name && combo->isVisibleTo(root))
            return combo;
    }
    return nullptr;
}

} // namespace testenv
