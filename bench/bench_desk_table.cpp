// How a virtual DeskTable holds up with many rows: build time, then the cost of one
// scroll step (rows built and dropped, then a synchronous repaint), over the whole list.
// Run by hand: QT_QPA_PLATFORM=offscreen ./bench_desk_table [rows]

#include "theme.h"
#include "widgets/desk_table.h"
#include "widgets/money.h"
#include "widgets/soft_badge.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextStream>

#include <algorithm>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    loadThemeFonts();
    const int rows = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 100000;
    QTextStream out(stdout);

    QElapsedTimer clock;
    clock.start();
    DeskTable table({DeskCol::fixed(QStringLiteral("Raqam"), 100), DeskCol::flexible(QStringLiteral("Bemor"), 2),
                     DeskCol::flexible(QStringLiteral("Xizmat"), 2), DeskCol::fixed(QStringLiteral("Holat"), 170),
                     DeskCol::fixed(QStringLiteral("Summa"), 150, Qt::AlignRight)},
                    rows,
                    [](int row) {
                        return QList<QWidget *>{DeskCellText::primary(QStringLiteral("Z-%1").arg(row)),
                                                DeskCellText::body(QStringLiteral("Bemor %1").arg(row)),
                                                DeskCellText::muted(QStringLiteral("Xirurgik shablon")),
                                                new StatusBadge(orderStatuses().at(row % 10)),
                                                DeskCellText::money(Money::m(row * 1500.0))};
                    },
                    [](int) {}, true);
    table.resize(1100, 800);
    table.show();
    app.processEvents();
    const qint64 built = clock.elapsed();

    // What a repaint alone costs here, to tell the table's own work from drawing.
    double paintOnly = 0;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer one;
        one.start();
        table.repaint();
        paintOnly += one.nsecsElapsed() / 1e6;
    }
    paintOnly /= 50;

    QScrollBar *bar = table.scrollArea()->verticalScrollBar();
    const int step = 120; // one wheel notch
    QList<double> steps;
    int maxBuilt = 0;
    for (int value = 0; value <= bar->maximum(); value += step) {
        QElapsedTimer one;
        one.start();
        bar->setValue(value);
        table.repaint();
        app.processEvents(); // rows dropped with deleteLater go here
        steps.append(one.nsecsElapsed() / 1e6);
        maxBuilt = std::max(maxBuilt, int(table.builtRows().size()));
    }
    std::sort(steps.begin(), steps.end());
    double total = 0;
    for (double s : steps)
        total += s;
    out << "rows " << rows << ", first view in " << built << " ms\n"
        << "scroll steps " << steps.size() << ": mean " << total / steps.size() << " ms, p99 "
        << steps.at(int(steps.size() * 0.99)) << " ms, max " << steps.last() << " ms\n"
        << "repaint alone: " << paintOnly << " ms\n"
        << "rows alive at most " << maxBuilt << "\n";
    return 0;
}
