/*
 * Fetches a period's two answers, asks for a file and draws the figures on A4 pages.
 * exportFinanceReport() wraps saveFinanceReport() with messages, and that one chains the requests,
 * the file choice and writeFinanceReport(). Drawing goes from top to bottom: drawReport() hands
 * one piece after another to a Sheet, which keeps the current height in y_ and breaks pages by it.
 * The painter has to end before the file is committed, or the PDF would be incomplete.
 */
#include "screens/money/finance_report.h"

#include "core/failure_text.h"
#include "kit/period_chips.h"
#include "screens/money/admin_finance.h"
#include "screens/money/admin_reports.h"
#include "screens/money/money_api.h"
#include "theme.h"
#include "widgets/file_choice.h"
#include "widgets/money.h"
#include "widgets/snack.h"
#include "widgets/table_csv.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>

QString financeReportTitle(const QString &periodLabel)
{
    return QStringLiteral("Moliyaviy hisobot — %1").arg(periodLabel);
}

QString financeReportFileName(const QString &period, const QDate &date)
{
    return QStringLiteral("hisobot-%1-%2.pdf").arg(period, date.toString(Qt::ISODate));
}

namespace {

// Used both for the writer's resolution and for the Sheet's scale; the two must agree, or lengths
// would no longer be points.
constexpr int kDpi = 300;
constexpr double kMargin = 40; // points, all round
constexpr double kRow = 15;    // a bar or service row, points

// Draws in points on the writer's pages, starting a new page when the next piece
// would not fit; the report is printed, so it keeps the light palette's colours.
class Sheet {
public:
    // Painting starts here, with painter_, so the page size, margins and resolution must already
    // be set on the writer.
    explicit Sheet(QPdfWriter &writer) : writer_(writer), painter_(&writer)
    {
        painter_.setRenderHint(QPainter::Antialiasing);
        // A point is 1/72 inch, so one unit becomes 300 / 72, about 4.17 device pixels. The scale
        // comes before the translate below, which makes kMargin count in points too.
        painter_.scale(double(kDpi) / 72, double(kDpi) / 72);
        const QSizeF page = writer.pageLayout().paintRect(QPageLayout::Point).size();
        // An A4 page of about 595 by 842 points leaves 515 by 762 between the margins. The
        // writer's own margins are zero, so kMargin is not added to others.
        width_ = page.width() - 2 * kMargin;
        height_ = page.height() - 2 * kMargin;
        painter_.translate(kMargin, kMargin);
    }

    bool active() const { return painter_.isActive(); }
    double width() const { return width_; }

    // Room for `height` more points on this page, else a new page.
    void need(double height)
    {
        // With 762 points of height and y_ at 750, a row of 15 would end at 765 and so goes to a
        // new page. A piece must be lower than a whole page, since nothing here splits one. Call
        // this before using y_, which it may reset.
        if (y_ + height <= height_)
            return;
        writer_.newPage();
        y_ = 0;
    }

    QFont font(double size, int weight) const
    {
        QFont font(QStringLiteral("Manrope"));
        // The writer's painter is scaled to points: the size counts in those.
        font.setPointSizeF(size * 72.0 / kDpi);
        font.setWeight(QFont::Weight(weight));
        // Manrope's contextual forms ("(" before a capital, "-" between digits) have no
        // character of their own: unshaped, every glyph keeps its letter for copying and search.
        font.setStyleStrategy(QFont::PreferNoShaping);
        return font;
    }

    // Text in a box of the current line, `height` high.
    void text(const QRectF &box, const QString &text, const QFont &font, const QColor &color, int align = Qt::AlignLeft)
    {
        painter_.setFont(font);
        painter_.setPen(color);
        // Adds y_ itself, so callers give the box's height position relative to their own piece.
        // It doesn't move y_: several columns can share a line, and the caller advances once after
        // the last.
        painter_.drawText(box.translated(0, y_), int(align | Qt::AlignVCenter), text);
    }

    void line(double height, const QString &text, double size, int weight, const QColor &color)
    {
        need(height);
        // Written with this-> because the parameter of the same name hides the method.
        this->text(QRectF(0, 0, width_, height), text, font(size, weight), color);
        y_ += height;
    }

    void section(const QString &title)
    {
        need(26 + kRow);
        y_ += 8;
        // fillRect() needs the full position with y_ in it, unlike text(), which adds it. The 8
        // points before and 22 after make a title take 30 in all.
        painter_.fillRect(QRectF(0, y_ + 4, 3, 12), light().accent);
        text(QRectF(8, 0, width_ - 8, 20), title.toUpper(), font(9.5, 800), light().muted);
        y_ += 22;
    }

    // Figures in a row of boxes: the label above the value.
    void tiles(const QList<std::tuple<QString, QString, QColor>> &figures)
    {
        const double gap = 8, height = 40;
        need(height + gap);
        // Always a quarter of the width, (515 - 24) / 4 = 122.75 points, so that boxes line up
        // between sections even when a row has only two or three. Give at most four figures: a
        // fifth would start at 523, beyond the right edge.
        const double each = (width_ - gap * 3) / 4;
        double x = 0;
        for (const auto &[label, value, color] : figures) {
            const QRectF box(x, y_, each, height);
            painter_.setPen(QPen(light().line, 0.8));
            // The painter keeps its brush between pieces, and one left by bar() would fill the
            // box.
            painter_.setBrush(Qt::NoBrush);
            painter_.drawRoundedRect(box, 6, 6);
            text(QRectF(x + 8, 4, each - 16, 14), label, font(8, 600), light().muted);
            text(QRectF(x + 8, 18, each - 16, 18), value, font(11, 800), color);
            x += each + gap;
        }
        y_ += height + gap;
    }

    void bar(const QString &label, double fill, const QString &amount)
    {
        need(kRow);
        const double labelWidth = 46, amountWidth = 90, barX = labelWidth + 6;
        // What remains between the label and the amount: 515 - 52 - 90 - 6 = 367 points. Fixed
        // columns make the bars of all days start and end alike.
        const double barWidth = width_ - barX - amountWidth - 6;
        text(QRectF(0, 0, labelWidth, kRow), label, font(8, 600), light().muted);
        const QRectF track(barX, y_ + (kRow - 7) / 2, barWidth, 7);
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(light().line);
        painter_.drawRoundedRect(track, 3.5, 3.5);
        // The fill is a share of the track, from 0 to 1: 0.5 gives 183.5 points, and 0 leaves the
        // empty track. A share of 0.01 would be 3.67 points, narrower than its two rounded ends of
        // 3.5 each, so 7 is the least width.
        if (fill > 0) {
            painter_.setBrush(light().accent);
            painter_.drawRoundedRect(QRectF(track.topLeft(), QSizeF(std::max(7.0, barWidth * fill), 7)), 3.5, 3.5);
        }
        text(QRectF(width_ - amountWidth, 0, amountWidth, kRow), amount, font(8, 600), light().ink, Qt::AlignRight);
        y_ += kRow;
    }

    void service(const QString &name, const QString &count, const QString &total)
    {
        need(kRow + 2);
        const double totalWidth = 110, countWidth = 50;
        // The name gets what the two fixed columns leave, 515 - 110 - 50 = 355 points.
        text(QRectF(0, 0, width_ - totalWidth - countWidth, kRow), name, font(9, 600), light().ink);
        text(QRectF(width_ - totalWidth - countWidth, 0, countWidth, kRow), count, font(9, 600), light().muted, Qt::AlignRight);
        text(QRectF(width_ - totalWidth, 0, totalWidth, kRow), total, font(9, 800), light().ink, Qt::AlignRight);
        painter_.setPen(QPen(light().line, 0.5));
        painter_.drawLine(QPointF(0, y_ + kRow + 1), QPointF(width_, y_ + kRow + 1));
        y_ += kRow + 2;
    }

    // Ends the painting, which completes the PDF, and tells whether that worked. Nothing may be
    // drawn afterwards.
    bool finish() { return painter_.end(); }

private:
    static const Palette &light() { return Palette::light(); }

    // Only a reference: the writer must outlive the Sheet, whose painter draws on it.
    QPdfWriter &writer_;
    QPainter painter_;
    double width_ = 0;
    double height_ = 0;
    // The top of the next piece, in points below the upper margin of the current page.
    double y_ = 0;
};

QColor signColor(double amount)
{
    // signRole() yields a pointer to a palette member, applied here to the light palette, so the
    // sign picks the role while the print keeps its light colours.
    return Palette::light().*signRole(amount);
}

void drawReport(Sheet &sheet, const FinanceReport &data, const QString &periodLabel, const QDate &date)
{
    const Palette &light = Palette::light();
    const FinanceSummary &f = data.finance;
    const ReportsAnswer &r = data.reports;
    const auto m = [](double amount) { return Money::m(amount); };
    sheet.line(30, financeReportTitle(periodLabel), 18, 800, light.titleInk);
    sheet.line(16, QStringLiteral("Sana: %1 · Xirurgik shablon laboratoriyasi").arg(date.toString(QStringLiteral("dd.MM.yyyy"))),
               9, 500, light.muted);

    sheet.section(QStringLiteral("Kassa (hozir)"));
    sheet.tiles({{QStringLiteral("Naqd"), m(f.cashInHand), light.ink},
                 {QStringLiteral("Karta"), m(f.cashOnCard), light.ink},
                 {QStringLiteral("Jami"), m(f.cashTotal), light.accent}});
    sheet.section(QStringLiteral("Pul oqimi (davr)"));
    sheet.tiles({{QStringLiteral("Kirim"), m(f.moneyIn), light.success},
                 {QStringLiteral("Chiqim"), m(f.moneyOut), light.danger},
                 {QStringLiteral("Sof"), m(f.flowNet), signColor(f.flowNet)}});
    sheet.section(QStringLiteral("Foyda-zarar (PnL)"));
    sheet.tiles({{QStringLiteral("Daromad"), m(f.revenue), light.ink},
                 {QStringLiteral("Material"), m(f.material), light.ink},
                 {QStringLiteral("Ish haqi"), m(f.labor), light.ink},
                 {QStringLiteral("Sof foyda"), m(f.profit), signColor(f.profit)}});
    sheet.section(QStringLiteral("Harajat va olishlar"));
    sheet.tiles({{QStringLiteral("Harajatlar"), m(f.expenses), light.ink}, {QStringLiteral("Owner olgan"), m(f.ownerDraw), light.ink}});
    sheet.section(QStringLiteral("Umumiy"));
    sheet.tiles({{QStringLiteral("Ishlar"), QStringLiteral("%1 ta").arg(r.jobs), light.ink},
                 {QStringLiteral("Daromad"), m(r.revenue), light.ink},
                 {QStringLiteral("To'langan"), m(r.paid), light.success},
                 {QStringLiteral("Qarz"), m(r.debt), light.danger}});

    sheet.section(QStringLiteral("Kunlik tushum"));
    if (r.daily.isEmpty())
        sheet.line(kRow, QStringLiteral("Bu davrda tushum yo'q"), 9, 500, light.muted);
    // Worked out once over the whole list, so that the bars of different days can be compared with
    // each other.
    const double scale = barScale(r.daily);
    for (const DayTakings &day : r.daily)
        sheet.bar(dayLabel(day.day), barFill(day.takings, scale), fmtMoney(day.takings));

    sheet.section(QStringLiteral("Xizmatlar kesimi"));
    if (r.services.isEmpty())
        sheet.line(kRow, QStringLiteral("Bu davrda ish yo'q"), 9, 500, light.muted);
    for (const ServiceTakings &service : r.services)
        sheet.service(service.service, QStringLiteral("%1 ta").arg(service.count), m(service.total));
}

} // namespace

std::optional<QString> writeFinanceReport(const QString &path, const FinanceReport &data, const QString &periodLabel,
                                          const QDate &date)
{
    // Sheet asks for Manrope by name, and Qt would quietly substitute another font if it were not
    // loaded yet.
    loadThemeFonts();
    // Writes to a temporary file that replaces the target only at commit(). Each early return
    // below therefore leaves an existing report at this path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    {
        // The block makes the painter and then the writer go before commit(), so that neither
        // still writes to the file when it is put in place.
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(kDpi);
        writer.setTitle(financeReportTitle(periodLabel));
        writer.setCreator(QStringLiteral("Zorvel"));
        Sheet sheet(writer);
        if (!sheet.active())
            return QStringLiteral("%1: PDF yozib bo'lmadi").arg(path);
        drawReport(sheet, data, periodLabel, date);
        if (!sheet.finish())
            return QStringLiteral("%1: PDF yozib bo'lmadi").arg(path);
    }
    if (!file.commit())
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    return std::nullopt;
}

Task<QString> saveFinanceReport(QWidget *context, const QString &period)
{
    // The reports are requested once the summary has arrived, and the summary is carried along so
    // that both are decoded together.
    const Task<FinanceReport> figures =
        MoneyApi::financeSummary(period).andThen<FinanceReport>(context, [context, period](const QJsonObject &summary) {
            return MoneyApi::adminReports(period).map<FinanceReport>(context, [summary](const QJsonObject &reports) {
                return FinanceReport{decodeFinanceSummary(summary), decodeReportsAnswer(reports)};
            });
        });
    return figures.andThen<QString>(context, [context, period](const FinanceReport &data) {
        // Taken once before the dialog opens, so the offered file name and the date printed in the
        // report agree even if midnight passes meanwhile.
        const QDate today = QDate::currentDate();
        const FileChoiceRequest request{QStringLiteral("PDF saqlash"), QStringLiteral("PDF (*.pdf)"), false,
                                        FilePurpose::Exports, financeReportFileName(period, today)};
        return chooseFiles(context, request).andThen<QString>(context, [data, period, today](const QStringList &chosen) {
            // Cancelling is not a failure: the empty path lets exportFinanceReport() stay silent.
            if (chosen.isEmpty())
                return Task<QString>::resolved(QString());
            QString path = chosen.first();
            // A typed "hisobot" becomes "hisobot.pdf", while a name that already has some suffix
            // is kept as typed.
            if (QFileInfo(path).suffix().isEmpty())
                path += QStringLiteral(".pdf");
            // Drawn here on the event loop: a year's report takes a few tens of milliseconds.
            if (const std::optional<QString> error = writeFinanceReport(path, data, PeriodChips::labelOf(period), today))
                return Task<QString>::failed(Failure::file(*error));
            return Task<QString>::resolved(path);
        });
    });
}

void exportFinanceReport(QWidget *context, const QString &period)
{
    saveFinanceReport(context, period)
        .then(
            context,
            [context](const QString &path) {
                if (!path.isEmpty())
                    snack(context, QStringLiteral("Saqlandi: %1").arg(QFileInfo(path).fileName()));
            },
            [context](const Failure &failure) { snack(context, failureText(failure, std::nullopt)); });
}

QPushButton *newPdfButton(QWidget *parent, std::function<void()> onExport)
{
    return newBarTextButton(parent, Icon::PictureAsPdf, QStringLiteral("PDF"),
                            QStringLiteral("Davr hisobotini PDF faylga saqlash"), std::move(onExport));
}
