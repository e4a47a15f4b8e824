#include "widgets/table_csv.h"

#include "core/background.h"
#include "core/failure_text.h"
#include "icons.h"
#include "theme.h"
#include "widgets/file_choice.h"
#include "widgets/snack.h"

#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// A spreadsheet runs a field that begins with one of these as a formula.
bool startsLikeFormula(const QString &text)
{
    static const QString leads = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && leads.contains(text.front());
}

// A number or a telephone: digits and spaces after at most one sign (and a fraction).
// Such a field cannot run, and stays a number for the spreadsheet.
bool plainNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?[0-9 ]*[0-9][0-9 ]*(\.[0-9]+)?$)"));
    return number.match(text).hasMatch();
}

} // namespace

QString csvField(const QString &text)
{
    const bool defuse = startsLikeFormula(text) && !plainNumber(text);
    // The semicolon too: spreadsheets in many locales split on it.
    static const QString special = QStringLiteral("\",;\r\n");
    bool quote = defuse;
    for (const QChar c : text)
        if (special.contains(c)) {
            quote = true;
            break;
        }
    if (!quote)
        return text;
    // A leading apostrophe makes the spreadsheet take the field as text.
    QString out = defuse ? QLatin1Char('\'') + text : text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QByteArray csvDocument(const QStringList &headers, const QList<QStringList> &rows)
{
    const auto line = [](const QStringList &fields) {
        QStringList out;
        for (const QString &f : fields)
            out << csvField(f);
        return out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    QString text = line(headers);
    for (const QStringList &row : rows)
        text += line(row);
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

Task<QString> saveCsv(QWidget *context, const QString &fileName, const QByteArray &bytes)
{
    FileChoiceRequest request{QStringLiteral("CSV saqlash"), QStringLiteral("CSV (*.csv)"), false, FilePurpose::Exports, fileName};
    return chooseFiles(context, request).andThen<QString>(context, [bytes](const QStringList &chosen) -> Task<QString> {
        if (chosen.isEmpty())
            return Task<QString>::resolved(QString());
        QString path = chosen.first();
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".csv");
        return runInBackground<QString>([path, bytes]() -> WorkResult<QString> {
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                return Failure::file(QStringLiteral("%1: %2").arg(path, file.errorString()));
            return path;
        });
    });
}

void exportCsv(QWidget *context, const QString &fileName, const QByteArray &bytes)
{
    saveCsv(context, fileName, bytes)
        .then(
            context,
            [context](const QString &path) {
                if (!path.isEmpty())
                    snack(context, QStringLiteral("Saqlandi: %1").arg(QFileInfo(path).fileName()));
            },
            [context](const Failure &failure) {
                snack(context, failureText(failure, std::nullopt));
            });
}

QPushButton *newBarTextButton(QWidget *parent, Icon icon, const QString &text, const QString &tip,
                              std::function<void()> onClick)
{
    // Drawn in the palette of the moment: the icon follows a theme switch.
    auto *button = new QPushButton(themeIcon(icon, &Palette::iconInk, 18), text, parent);
    button->setProperty("variant", "text");
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, button, [onClick] { onClick(); });
    return button;
}

QPushButton *newCsvButton(QWidget *parent, std::function<void()> onExport)
{
    return newBarTextButton(parent, Icon::Download, QStringLiteral("CSV"), QStringLiteral("Jadvalni CSV faylga saqlash"),
                            std::move(onExport));
}
