// The client side of the transfer benchmark: runs the program's own hashing, upload
// and download code against a server and prints what it measured as key=value pairs
// on one line, for bench/transfer.sh to set beside curl and openssl.
//
//   bench_transfer_client hash FILE
//   bench_transfer_client upload BASE_URL FILE
//   bench_transfer_client download BASE_URL FILE_ID FOLDER
//   bench_transfer_client robust BASE_URL FILE FILE_ID FOLDER CUTS SEED
//   bench_transfer_client bare SECONDS
// (upload and download sign in as $BENCH_USER / $BENCH_PASSWORD, "bench" by default,
// so that they also run against zorvel-labserver.)
//
// Every mode runs a 5 ms timer on the event loop and reports the longest gap between
// its ticks (stall_ms), how long the interface would have been frozen, and the 99th
// percentile of the gaps (gap_p99_ms). "bare" runs the same timer on an event loop
// that does nothing else for SECONDS: the machine's own floor, measured beside each
// transfer. Memory: the resident size before the transfer (idle_kb) and the peak of
// the process (peak_kb).

#include "api.h"
#include "fault_proxy.h"
#include "transfer/file_digest.h"
#include "core/secret_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

qint64 peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The gaps between the ticks of a 5 ms timer on the event loop.
class StallProbe : public QObject {
public:
    StallProbe()
    {
        clock_.start();
        gaps_.reserve(1 << 16);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0) {
                worst_ = qMax(worst_, now - last_);
                gaps_.append(now - last_);
            }
            last_ = now;
        });
        timer_.start(5);
    }
    double worstMs() const { return double(worst_) / 1e6; }
    double p99Ms() const
    {
        if (gaps_.isEmpty())
            return 0;
        QList<qint64> sorted = gaps_;
        std::sort(sorted.begin(), sorted.end());
        return double(sorted[qMin(sorted.size() - 1, sorted.size() * 99 / 100)]) / 1e6;
    }
    // "gap_p99_ms=X stall_ms=Y"
    QString figures() const
    {
        return QStringLiteral("gap_p99_ms=%1 stall_ms=%2").arg(p99Ms(), 0, 'f', 2).arg(worstMs(), 0, 'f', 1);
    }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = -1;
    qint64 worst_ = 0;
    QList<qint64> gaps_;
};

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void fail(const QString &what, const Failure &f)
{
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(what), qPrintable(f.toString()));
    QCoreApplication::exit(1);
}

void useServer(const QString &baseUrl)
{
    Api::I().setSecretStore(new MemorySecretStore);
    if (!Api::I().setBaseUrl(QUrl(baseUrl)))
        qFatal("refused base URL %s", qPrintable(baseUrl));
}

// The bench server takes any sign-in; the lab server wants one of its users.
void signIn(std::function<void()> next)
{
    const QString user = qEnvironmentVariable("BENCH_USER", QStringLiteral("bench"));
    const QString password = qEnvironmentVariable("BENCH_PASSWORD", QStringLiteral("bench"));
    // "/me" names the user, whose partial files a download may continue.
    Api::I().login(user, password).andThen<void>(qApp, [] { return Api::I().refreshMe(); })
        .then(qApp, [next] { next(); }, [](const Failure &f) { fail(QStringLiteral("login"), f); });
}

void runHash(const QString &file, StallProbe *probe)
{
    auto *clock = new QElapsedTimer;
    clock->start();
    sha256FileInBackground(file).then(qApp, [clock, probe](const QString &digest) {
        print(QStringLiteral("seconds=%1 sha256=%2 stall_ms=%3")
                  .arg(double(clock->nsecsElapsed()) / 1e9, 0, 'f', 4).arg(digest).arg(probe->worstMs(), 0, 'f', 1));
        QCoreApplication::exit(0);
    }, [](const Failure &f) { fail(QStringLiteral("hash"), f); });
}

void runUpload(const QString &file, StallProbe *probe, qint64 idleKb)
{
    struct Times {
        QElapsedTimer clock;
        qint64 firstReport = -1, lastReport = -1, firstDone = 0, lastDone = 0;
    };
    auto *t = new Times;
    t->clock.start();
    signIn([=] {
        t->clock.restart();
        Api::I().uploadFile(file, QStringLiteral("dicom"), qApp, [t](qint64 done, qint64) {
            const qint64 now = t->clock.nsecsElapsed();
            if (t->firstReport < 0) {
                t->firstReport = now;
                t->firstDone = done;
            }
            t->lastReport = now;
            t->lastDone = done;
        }, [](const QString &) {}).then(qApp, [=](const QString &id) {
            const double total = double(t->clock.nsecsElapsed()) / 1e9;
            // Chunk throughput between the first and the last answer: hashing,
            // announcing and the server's final check stay out of it.
            const double span = double(t->lastReport - t->firstReport) / 1e9;
            const double rate = span > 0 ? double(t->lastDone - t->firstDone) / span : 0;
            print(QStringLiteral("upload_id=%1 total_s=%2 chunk_bytes_per_s=%3 %4 idle_kb=%5 peak_kb=%6")
                      .arg(id).arg(total, 0, 'f', 4).arg(rate, 0, 'f', 0).arg(probe->figures())
                      .arg(idleKb).arg(peakKb()));
            QCoreApplication::exit(0);
        }, [](const Failure &f) { fail(QStringLiteral("upload"), f); });
    });
}

void runDownload(const QString &fileId, const QString &folder, StallProbe *probe, qint64 idleKb)
{
    Api::I().setDownloadFolder(folder);
    signIn([=] {
        auto *clock = new QElapsedTimer;
        clock->start();
        Api::I().downloadFile(fileId, fileId, qApp, [](qint64, qint64) {}).then(qApp, [=](const DownloadResult &r) {
            print(QStringLiteral("seconds=%1 file=%2 %3 idle_kb=%4 peak_kb=%5")
                      .arg(double(clock->nsecsElapsed()) / 1e9, 0, 'f', 4).arg(r.file).arg(probe->figures())
                      .arg(idleKb).arg(peakKb()));
            QCoreApplication::exit(0);
        }, [](const Failure &f) { fail(QStringLiteral("download"), f); });
    });
}

QList<qint64> randomPositions(int count, qint64 below, QRandomGenerator &random)
{
    QList<qint64> out;
    for (int i = 0; i < count; ++i)
        out << qint64(random.bounded(quint64(below)));
    return out;
}

// An upload and a download through a proxy that resets the connection `cuts` times
// each at random points. The download is started again after each failure, as the
// user would press the button again; the partial file makes it resume.
void runRobust(const QString &file, const QString &fileId, const QString &folder, int cuts, quint32 seed)
{
    QRandomGenerator random(seed);
    const qint64 size = QFileInfo(file).size();
    auto *proxy = new FaultProxy(quint16(Api::I().baseUrl().port()), qApp);
    Api::I().setBaseUrl(proxy->baseUrl());
    Api::I().setDownloadFolder(folder);
    Api::I().setTimeScale(0.05); // the 3 s pause between attempts becomes 150 ms
    proxy->cutAt(FaultProxy::Direction::ToServer, randomPositions(cuts, size, random));
    const QList<qint64> downloadCuts = randomPositions(cuts, size, random);

    auto reconnects = std::make_shared<int>(0);
    Api::I().uploadFile(file, QStringLiteral("dicom"), qApp, [](qint64, qint64) {}, [reconnects](const QString &text) {
        if (text.startsWith(QLatin1String("Tarmoq uzildi")))
            ++*reconnects;
    }).then(qApp, [=](const QString &) {
        const int uploadCuts = proxy->cutsMade();
        proxy->cutAt(FaultProxy::Direction::ToClient, downloadCuts);
        auto attempts = std::make_shared<int>(0);
        auto attempt = std::make_shared<std::function<void()>>();
        *attempt = [=] {
            ++*attempts;
            Api::I().downloadFile(fileId, fileId, qApp, [](qint64, qint64) {}).then(qApp, [=](const DownloadResult &r) {
                const auto got = sha256OfFile(r.file);
                const auto want = sha256OfFile(file);
                const bool same = std::holds_alternative<QString>(got) && std::holds_alternative<QString>(want)
                                  && std::get<QString>(got) == std::get<QString>(want);
                print(QStringLiteral("upload_verified=1 upload_cuts=%1 upload_reconnects=%2 download_cuts=%3 "
                                     "download_attempts=%4 download_identical=%5")
                          .arg(uploadCuts).arg(*reconnects).arg(proxy->cutsMade() - uploadCuts).arg(*attempts)
                          .arg(same ? 1 : 0));
                *attempt = nullptr; // breaks the cycle through the captures
                QCoreApplication::exit(same ? 0 : 1);
            }, [=](const Failure &f) {
                if (f.kind() != Failure::Kind::Network)
                    return fail(QStringLiteral("download"), f);
                (*attempt)();
            });
        };
        (*attempt)();
    }, [](const Failure &f) { fail(QStringLiteral("upload"), f); });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("ZorvelBench"));
    const QStringList a = app.arguments();
    const QString mode = a.value(1);
    StallProbe probe;
    if (mode == QLatin1String("hash")) {
        runHash(a.value(2), &probe);
    } else if (mode == QLatin1String("upload")) {
        useServer(a.value(2));
        runUpload(a.value(3), &probe, residentKb());
    } else if (mode == QLatin1String("download")) {
        useServer(a.value(2));
        runDownload(a.value(3), a.value(4), &probe, residentKb());
    } else if (mode == QLatin1String("bare")) {
        QTimer::singleShot(qRound(a.value(2).toDouble() * 1000), qApp, [&probe] {
            print(probe.figures());
            QCoreApplication::exit(0);
        });
    } else if (mode == QLatin1String("robust")) {
        useServer(a.value(2));
        runRobust(a.value(3), a.value(4), a.value(5), a.value(6).toInt(), a.value(7).toUInt());
    } else {
        std::fprintf(stderr, "usage: see the top of bench/transfer_client.cpp\n");
        return 2;
    }
    return app.exec();
}
