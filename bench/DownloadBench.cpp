// A 60 MB recording downloaded over loopback through the Downloader, beside curl downloading it from
// the same server in the same run, and beside a bare QNetworkAccessManager that drops what it reads
// (what Qt's client costs by itself). The server runs on a thread of its own, so it serves every
// client alike. Reported: the best and the median throughput of each, and the Downloader's share of
// curl's, and what one download adds to the process's peak memory.
//   DownloadBench [runs]   (default 9)
#include "RecordingServer.h"
#include "views/Downloader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace varelta;
using namespace varelta::recordings;

namespace {

constexpr qint64 SIZE = 60LL * 1024 * 1024;
constexpr const char* CURL = "/usr/bin/curl";

double mbPerSecond(qint64 bytes, double seconds) {
    return seconds > 0 ? double(bytes) / (1024.0 * 1024.0) / seconds : 0.0;
}

// Seconds for one download through the Downloader; negative when it did not complete.
double throughDownloader(const QString& url, const QString& probe, qint64 expected) {
    Downloader downloader(url, probe);
    qint64 got = -1;
    // An event loop of its own: QTest::qWaitFor sleeps between its rounds of events.
    QEventLoop loop;
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    QObject::connect(&downloader, &Downloader::downloadComplete, [&](const QByteArray& bytes) {
        got = bytes.size();
        loop.quit();
    });
    QObject::connect(&downloader, &Downloader::downloadInterrupted, [&] {
        got = 0;
        loop.quit();
    });
    // The monitor's first probe is answered before the clock starts.
    QEventLoop probed;
    QObject::connect(&downloader, &Downloader::internetConnectedChanged, &probed, &QEventLoop::quit);
    QTimer::singleShot(5000, &probed, &QEventLoop::quit);
    probed.exec();
    QElapsedTimer clock;
    clock.start();
    downloader.load();
    loop.exec();
    if (got != expected)
        return -1;
    const double seconds = clock.nsecsElapsed() / 1e9;
    downloader.unload();
    return seconds;
}

// Seconds for one download by a bare QNetworkAccessManager that reads each piece as it comes and
// drops it: what Qt's HTTP client costs before the downloader does anything.
double throughBareManager(const QString& url, qint64 expected) {
    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    qint64 got = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { got += reply->readAll().size(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    got += reply->readAll().size();
    const double seconds = clock.nsecsElapsed() / 1e9;
    delete reply;
    return got == expected ? seconds : -1;
}

// Seconds for one download by curl, timed from its start to its end, as curl itself measures.
double throughCurl(const QString& url, qint64 expected) {
    QProcess curl;
    curl.start(QString::fromLatin1(CURL), {"-s", "-o", "/dev/null", "-w", "%{size_download} %{time_total}", url});
    if (!curl.waitForFinished(60000) || curl.exitCode() != 0)
        return -1;
    const QList<QByteArray> out = curl.readAllStandardOutput().split(' ');
    if (out.size() != 2 || out[0].toLongLong() != expected)
        return -1;
    return out[1].toDouble();
}

long peakResidentKb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Figures {
    double best = 0, median = 0;
};

Figures summarise(std::vector<double> rates) {
    std::sort(rates.begin(), rates.end());
    return {rates.back(), rates[rates.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 9;

    QThread serverThread;
    QObject inServerThread;
    inServerThread.moveToThread(&serverThread);
    serverThread.start();
    std::unique_ptr<RecordingServer> server;
    QMetaObject::invokeMethod(
        &inServerThread,
        [&] {
            server = std::make_unique<RecordingServer>(RecordingLibrary::fromCatalogue(
                QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/catalogue.csv"),
                QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/samples"), SIZE));
            server->listen();
        },
        Qt::BlockingQueuedConnection);
    if (!server || server->port() == 0) {
        std::fprintf(stderr, "the recording server did not start\n");
        return 1;
    }
    const QString url = server->urlFor(QStringLiteral("S-1-1"));
    const qint64 length = server->library().find(QStringLiteral("S-1-1"))->length;
    std::printf("loopback download of %.1f MB, %d runs each\n", length / (1024.0 * 1024.0), runs);

    // First, while the process has not peaked yet: how much one download adds to the peak.
    const long peakBefore = peakResidentKb();
    if (throughDownloader(url, server->address(), length) <= 0) {
        std::fprintf(stderr, "the first download failed\n");
        return 1;
    }
    std::printf("peak memory of one download: +%.1f MB for the %.1f MB recording\n",
                (peakResidentKb() - peakBefore) / 1024.0, length / (1024.0 * 1024.0));

    std::vector<double> ours, bare, curls;
    for (int i = 0; i < runs; ++i) {
        const double a = throughDownloader(url, server->address(), length);
        const double b = throughBareManager(url, length);
        const double c = throughCurl(url, length);
        if (a <= 0 || b <= 0 || c <= 0) {
            std::fprintf(stderr, "run %d failed (Downloader %.3f s, bare manager %.3f s, curl %.3f s)\n", i + 1, a, b, c);
            return 1;
        }
        ours.push_back(mbPerSecond(length, a));
        bare.push_back(mbPerSecond(length, b));
        curls.push_back(mbPerSecond(length, c));
        std::printf("run %d: Downloader %.3f s, bare manager %.3f s, curl %.3f s\n", i + 1, a, b, c);
    }
    const Figures d = summarise(ours), m = summarise(bare), c = summarise(curls);
    std::printf("Downloader:   best %5.0f MB/s, median %5.0f MB/s\n", d.best, d.median);
    std::printf("bare manager: best %5.0f MB/s, median %5.0f MB/s\n", m.best, m.median);
    std::printf("curl:         best %5.0f MB/s, median %5.0f MB/s\n", c.best, c.median);
    std::printf("Downloader / curl (median): %.2f (target >= 0.80)\n", d.median / c.median);

    QMetaObject::invokeMethod(&inServerThread, [&] { server.reset(); },
                              Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
