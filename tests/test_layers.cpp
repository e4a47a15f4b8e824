// The program's layers, read off its #include lines: a lower layer never includes a
// higher one, and no file reaches itself through its includes.
//
//   main, zorvel_app               start-up and the root window
//   screens/<area>/                the pages of one area with their endpoints and answers
//   kit/                           what every page is built from
//   widgets/                       shared widgets
//   api, theme, icons              the one road to the server; the look
//   net/, transfer/, mesh/         requests, answers and failures; file transfer; mesh files
//   core/, platform/               tasks, background work, secrets, roles; desktop services

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

namespace {

int layerOf(const QString &path)
{
    if (path.startsWith(QLatin1String("core/")) || path.startsWith(QLatin1String("platform/")))
        return 0;
    if (path.startsWith(QLatin1String("net/")) || path.startsWith(QLatin1String("transfer/"))
        || path.startsWith(QLatin1String("mesh/")))
        return 1;
    if (path.startsWith(QLatin1String("widgets/")))
        return 3;
    if (path.startsWith(QLatin1String("kit/")))
        return 4;
    if (path.startsWith(QLatin1String("screens/")))
        return 5;
    if (path.startsWith(QLatin1String("zorvel_app.")) || path.startsWith(QLatin1String("main.")))
        return 6;
    return 2; // api, theme, icons
}

using Graph = QHash<QString, QStringList>;

// Every source file of `root` with the program files it includes, as paths below `root`.
Graph includesUnder(const QString &root)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    Graph graph;
    QDir dir(root);
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = dir.relativeFilePath(it.next());
        QFile f(it.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        QStringList targets;
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            if (QFile::exists(dir.filePath(target)))
                targets << target;
        }
        graph.insert(file, targets);
    }
    return graph;
}

// One include cycle of `graph` as "a → b → a", or "" when there is none.
QString findCycle(const Graph &graph)
{
    enum Mark { Fresh, Open, Done };
    QHash<QString, Mark> mark;
    QStringList path;
    QString cycle;
    std::function<bool(const QString &)> visit = [&](const QString &file) {
        mark[file] = Open;
        path << file;
        for (const QString &next : graph.value(file)) {
            if (mark.value(next, Fresh) == Open) {
                cycle = (path.mid(path.indexOf(next)) << next).join(QStringLiteral(" → "));
                return true;
            }
            if (mark.value(next, Fresh) == Fresh && visit(next))
                return true;
        }
        path.removeLast();
        mark[file] = Done;
        return false;
    };
    QStringList files = graph.keys();
    files.sort();
    for (const QString &file : files)
        if (mark.value(file, Fresh) == Fresh && visit(file))
            return cycle;
    return {};
}

} // namespace

class TestLayers : public QObject {
    Q_OBJECT
private slots:
    void noLowerLayerIncludesAHigherOne()
    {
        const Graph graph = includesUnder(QStringLiteral(ZORVEL_APP_SOURCE));
        QVERIFY2(graph.size() > 50, "the program's sources were not found");
        QStringList wrong;
        for (auto it = graph.begin(); it != graph.end(); ++it)
            for (const QString &target : it.value())
                if (layerOf(target) > layerOf(it.key()))
                    wrong << it.key() + QStringLiteral(" includes ") + target;
        wrong.sort();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void noIncludeCycle()
    {
        const QString cycle = findCycle(includesUnder(QStringLiteral(ZORVEL_APP_SOURCE)));
        QVERIFY2(cycle.isEmpty(), qPrintable(cycle));
    }

    void aCycleIsFound()
    {
        const Graph graph{{QStringLiteral("a.h"), {QStringLiteral("b.h")}},
                          {QStringLiteral("b.h"), {QStringLiteral("c.h")}},
                          {QStringLiteral("c.h"), {QStringLiteral("a.h")}}};
        QCOMPARE(findCycle(graph), QStringLiteral("a.h → b.h → c.h → a.h"));
        QCOMPARE(findCycle({{QStringLiteral("a.h"), {QStringLiteral("b.h")}}}), QString());
    }
};

QTEST_APPLESS_MAIN(TestLayers)
#include "test_layers.moc"
