// The fuzz targets without libFuzzer (gcc, the tests): runs every file given (or found
// in the folders given), then a fixed-seed count of simple mutations of them: bit flips,
// truncations, splices, inserted awkward tokens, and JSON values swapped for values of
// another type. The same seed runs the same inputs, so a failure replays.
//
//   fuzz_replay_<family> [--mutations N] [--seed S] [--seconds T] <file or folder>...

#include "fuzz_input.h"
#include "fuzz_mutate.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

void run(const QByteArray &input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(input.constData()), std::size_t(input.size()));
}

} // namespace

int main(int argc, char **argv)
{
    qint64 mutations = 0;
    quint64 seed = 1;
    double seconds = 0; // no limit
    QList<QByteArray> corpus;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--mutations" && i + 1 < argc) {
            mutations = QByteArray(argv[++i]).toLongLong();
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = QByteArray(argv[++i]).toULongLong();
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = QByteArray(argv[++i]).toDouble();
        } else {
            const QString path = QString::fromLocal8Bit(arg);
            QStringList files;
            if (QFileInfo(path).isDir()) {
                QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
                while (it.hasNext())
                    files.append(it.next());
                files.sort(); // the seed picks the same inputs on every machine
            } else {
                files.append(path);
            }
            for (const QString &file : files) {
                QFile in(file);
                if (!in.open(QIODevice::ReadOnly)) {
                    std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
                    return 2;
                }
                corpus.append(in.readAll());
            }
        }
    }
    if (corpus.isEmpty()) {
        std::fprintf(stderr, "no inputs\n");
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    for (const QByteArray &input : corpus)
        run(input);
    FuzzRandom random(seed);
    qint64 done = 0;
    for (; done < mutations; ++done) {
        if (seconds > 0 && clock.elapsed() > seconds * 1000)
            break;
        run(mutated(corpus, random));
    }
    std::printf("%lld inputs, %lld mutations (seed %llu) in %.1f s\n", (long long)corpus.size(), (long long)done,
                (unsigned long long)seed, clock.elapsed() / 1000.0);
    return 0;
}
