// A poor clinic line, end to end: the program's own upload and download of one file
// through LineProxy (tests/support/line_proxy.h) with latency each way, a bandwidth
// cap, stalls longer than a chunk's time-out, half-closed connections and resets, at
// random points of each direction's stream. Both transfers must end byte-exact; the
// time is set beside the ideal (size / cap + the stalls), and what the user was shown
// meanwhile is counted.
//
//   bench_line_faults BASE_URL FILE FILE_ID FOLDER
// Settings from the environment (defaults in brackets): LATENCY_MS [100] each way,
// CAP_MIB_S [16] each way, STALLS [3], STALL_MS [8000], RESETS [10], HALF_CLOSES [2]
// per direction, SEED [1], TIME_SCALE [0.01]: every time-out and wait is scaled by it,
// so a chunk's 600 s time-out is 6 s and a stall of 8 s outlasts it.
// Prints one key=value line. Bounded: it gives up after MAX_ATTEMPTS [200] attempts
// or MAX_SECONDS [900] seconds.

#include "api.h"
#include "transfer/file_digest.h"
#include "line_proxy.h"
#include "core/secret_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

double setting(const char *name, double fallback)
{
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    return ok ? value : fallback;
}

QList<qint64> randomPositions(int count, qint64 below, QRandomGenerator &random)
{
    QList<qint64> out;
    for (int i = 0; i < count; ++i)
        out << qint64(random.bounded(quint64(below)));
    return out;
}

[[noreturn]] void giveUp(const QString &why)
{
    std::fprintf(stderr, "line faults: %s\n", qPrintable(why));
    std::exit(1);
}

struct Run {
    QString file;
    QString fileId;
    qint64 size = 0;
    LineProxy *proxy = nullptr;
    QElapsedTimer clock;
    int maxAttempts = 200;

    // What the user would have been shown.
    int upAttempts = 0, upReconnects = 0, upProgress = 0, downAttempts = 0, downProgress = 0;
    QStringList upFailures, downFailures;
    double upSeconds = 0, downSeconds = 0;
    int upFaults[3] = {0, 0, 0};

    void upload();
    void download();
};

void Run::upload()
{
    if (++upAttempts > maxAttempts)
        giveUp(QStringLiteral("upload: too many attempts"));
    Api::I().uploadFile(file, QStringLiteral("dicom"), qApp, [this](qint64, qint64) { ++upProgress; },
                        [this](const QString &text) {
                            if (text.startsWith(QLatin1String("Tarmoq uzildi")))
                                ++upReconnects;
                        })
        .then(qApp, [this](const QString &) {
            upSeconds = double(clock.nsecsElapsed()) / 1e9;
            for (int f = 0; f < 3; ++f)
                upFaults[f] = proxy->faultsMade(LineProxy::Fault(f));
            clock.restart();
            download();
        }, [this](const Failure &f) {
            // As the user would: the upload is started again; the server's count makes it go on.
            if (f.kind() != Failure::Kind::Network && f.kind() != Failure::Kind::Timeout)
                giveUp(QStringLiteral("upload refused: ") + f.toString());
            upFailures << f.toString();
            upload();
        });
}

void Run::download()
{
    if (++downAttempts > maxAttempts)
        giveUp(QStringLiteral("download: too many attempts"));
    Api::I().downloadFile(fileId, fileId, qApp, [this](qint64, qint64) { ++downProgress; })
        .then(qApp, [this](const DownloadResult &r) {
            downSeconds = double(clock.nsecsElapsed()) / 1e9;
            const auto got = sha256OfFile(r.file);
            const auto want = sha256OfFile(file);
            const bool same = std::holds_alternative<QString>(got) && std::holds_alternative<QString>(want)
                              && std::get<QString>(got) == std::get<QString>(want);
            const int downFaults[3] = {proxy->faultsMade(LineProxy::Fault::Stall) - upFaults[0],
                                       proxy->faultsMade(LineProxy::Fault::Reset) - upFaults[1],
                                       proxy->faultsMade(LineProxy::Fault::HalfClose) - upFaults[2]};
            std::printf("size=%lld up_seconds=%.2f up_attempts=%d up_reconnects=%d up_progress=%d up_stalls=%d "
                        "up_resets=%d up_half_closes=%d up_shown=\"%s\" down_seconds=%.2f down_attempts=%d "
                        "down_progress=%d down_stalls=%d down_resets=%d down_half_closes=%d down_shown=\"%s\" "
                        "identical=%d\n",
                        qlonglong(size), upSeconds, upAttempts, upReconnects, upProgress, upFaults[0], upFaults[1],
                        upFaults[2], qPrintable(QStringList(upFailures.begin(), upFailures.end()).join(" | ")),
                        downSeconds, downAttempts, downProgress, downFaults[0], downFaults[1], downFaults[2],
                        qPrintable(downFailures.join(" | ")), same ? 1 : 0);
            std::fflush(stdout);
            QCoreApplication::exit(same ? 0 : 1);
        }, [this](const Failure &f) {
            if (f.kind() != Failure::Kind::Network && f.kind() != Failure::Kind::Timeout)
                giveUp(QStringLiteral("download refused: ") + f.toString());
            downFailures << f.toString();
            download(); // the partial file makes it go on
        });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("ZorvelBench"));
    const QStringList a = app.arguments();
    if (a.size() < 5) {
        std::fprintf(stderr, "usage: see the top of bench/line_faults.cpp\n");
        return 2;
    }
    QTimer::singleShot(int(setting("MAX_SECONDS", 900) * 1000), [] { giveUp(QStringLiteral("out of time")); });

    auto run = std::make_unique<Run>();
    run->file = a.value(2);
    run->fileId = a.value(3);
    run->size = QFileInfo(run->file).size();
    run->maxAttempts = int(setting("MAX_ATTEMPTS", 200));
    Api::I().setSecretStore(new MemorySecretStore);
    if (!Api::I().setBaseUrl(QUrl(a.value(1))))
        giveUp(QStringLiteral("refused base URL"));
    Api::I().setDownloadFolder(a.value(4));
    Api::I().setTransferFolder(a.value(4) + QStringLiteral("/.journal"));
    Api::I().setTimeScale(setting("TIME_SCALE", 0.01));

    using D = LineProxy::Direction;
    using F = LineProxy::Fault;
    auto *proxy = new LineProxy(quint16(Api::I().baseUrl().port()), &app);
    run->proxy = proxy;
    const auto latency = std::chrono::milliseconds(qint64(setting("LATENCY_MS", 100)));
    const qint64 cap = qint64(setting("CAP_MIB_S", 16) * 1024 * 1024);
    proxy->setLatency(D::ToServer, latency);
    proxy->setLatency(D::ToClient, latency);
    proxy->setBandwidth(D::ToServer, cap);
    proxy->setBandwidth(D::ToClient, cap);
    proxy->setStallLength(std::chrono::milliseconds(qint64(setting("STALL_MS", 8000))));
    QRandomGenerator random(quint32(setting("SEED", 1)));
    const qint64 size = run->size;
    for (const D d : {D::ToServer, D::ToClient}) {
        proxy->schedule(d, F::Stall, randomPositions(int(setting("STALLS", 3)), size, random));
        proxy->schedule(d, F::Reset, randomPositions(int(setting("RESETS", 10)), size, random));
        proxy->schedule(d, F::HalfClose, randomPositions(int(setting("HALF_CLOSES", 2)), size, random));
    }

    // Signed in past the line; "/me" names the user whose partial files may go on.
    Api::I().login(QStringLiteral("bench"), QStringLiteral("bench"))
        .andThen<void>(qApp, [] { return Api::I().refreshMe(); })
        .then(qApp, [proxy, r = run.get()] {
            Api::I().setBaseUrl(proxy->baseUrl());
            r->clock.start();
            r->upload();
        }, [](const Failure &f) { giveUp(QStringLiteral("sign-in: ") + f.toString()); });
    return app.exec();
}
