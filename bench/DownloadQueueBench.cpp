// The download queue's throughput over loopback: ten recordings of 20 MB queued at once and stored
// one after another (pieces committed as they arrive, each whole opened as a recording and marked),
// beside curl fetching the same ten files one after another in one process, into files beside the
// database and into /dev/null. The queue's time runs from enqueue() to the tenth stored(); curl's
// from its start to its exit. The runs alternate (queue, curl, curl to /dev/null), so a drift of the
// machine's speed touches each alike, and the ratio is taken run by run. Between the queue's runs
// the recordings are removed and their room given back, so each run grows the file as first
// downloads do.
// Memory: resident size at idle (the library open, before the first queue) and 5 s after the last
// queue has finished.
//   DownloadQueueBench [runs] [items] [megabytes]   (default 5 runs of 10 x 20 MB)
#include "BenchSupport.h"
#include "ProcStatus.h"
#include "listening/DownloadQueue.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <map>
#include <cstdio>
#include <vector>

using namespace varelta;

namespace {

constexpr const char* CURL = "/usr/bin/curl";

double mbPerSecond(qint64 bytes, double seconds) {
    return seconds > 0 ? double(bytes) / (1024.0 * 1024.0) / seconds : 0.0;
}

// Seconds from enqueue() to the last item stored; negative when not every item ended stored.
// `tailSeconds` gets the time summed over the items from their last byte received to their stored()
// (the last piece, the whole read back as a recording, the mark); the next item downloads meanwhile.
double throughQueue(const std::vector<std::string>& uids, double* tailSeconds) {
    DownloadQueue queue;
    int stored = 0;
    bool failed = false;
    QEventLoop loop;
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    std::map<QString, qint64> lastByteNs;
    qint64 tailNs = 0;
    QObject::connect(&queue, &DownloadQueue::entryChanged, [&](const QString& uid) {
        if (queue.entry(uid.toStdString()).percent == 100 && !lastByteNs.count(uid))
            lastByteNs[uid] = clock.nsecsElapsed();
    });
    QObject::connect(&queue, &DownloadQueue::stored, [&](const QString& uid) {
        if (lastByteNs.count(uid))
            tailNs += clock.nsecsElapsed() - lastByteNs[uid];
        if (++stored == int(uids.size()))
            loop.quit();
    });
    QObject::connect(&queue, &DownloadQueue::failed, [&](const QString&, const QString& why) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(why));
        failed = true;
        loop.quit();
    });
    clock.start();
    queue.enqueue(uids);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    *tailSeconds = tailNs / 1e9;
    if (failed || stored != int(uids.size()))
        return -1;
    for (const std::string& uid : uids) {
        const RecordingStore::State state = ADM::instance().recordingState(uid);
        if (!state.complete)
            return -1;
    }
    return seconds;
}

// Seconds for one curl process fetching every address in turn into `folder` (or /dev/null).
double throughCurl(const QStringList& urls, const QString& folder, qint64 expected) {
    QStringList args{"-s", "-w", "%{size_download}\\n"};
    for (int i = 0; i < urls.size(); ++i)
        args << "-o" << (folder.isEmpty() ? QStringLiteral("/dev/null") : folder + QStringLiteral("/%1.mp3").arg(i))
             << urls[i];
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(QString::fromLatin1(CURL), args);
    const bool ok = curl.waitForFinished(300000) && curl.exitCode() == 0;
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!folder.isEmpty())
        for (int i = 0; i < urls.size(); ++i)
            QFile::remove(folder + QStringLiteral("/%1.mp3").arg(i));
    if (!ok)
        return -1;
    qint64 got = 0;
    for (const QByteArray& line : curl.readAllStandardOutput().split('\n'))
        got += line.toLongLong();
    return got == expected ? seconds : -1;
}

bool forget(const std::vector<std::string>& uids) {
    ADM& adm = ADM::instance();
    return adm.removeRecordings(uids) && adm.vacuum().wait(120000);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    bench::printLineByLine();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    const int count = argc > 2 ? qMax(1, atoi(argv[2])) : 10;
    const qint64 size = (argc > 3 ? qMax(1, atoi(argv[3])) : 20) * 1024LL * 1024;

    QTemporaryDir dir;
    bench::openDatabase(dir.path());
    bench::ServerThread server(size);
    ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server.address().toStdString());
    const QStringList ids = server.ids().mid(0, count);
    if (ids.size() < count) {
        std::fprintf(stderr, "the server has only %d recordings\n", int(ids.size()));
        return 1;
    }
    std::vector<std::string> uids;
    QStringList urls;
    qint64 total = 0;
    for (int i = 0; i < count; ++i) {
        uids.push_back(bench::addItem("Sermon " + std::to_string(i + 1), i + 1, ids[i].toStdString())->uid());
        urls << server.urlFor(ids[i]);
        total += server.lengthOf(ids[i]);
    }
    std::printf("loopback: %d recordings, %.1f MB in all, %d runs each\n", count, total / (1024.0 * 1024.0), runs);

    // Idle: the library open, the server's bodies made, no download yet.
    const auto settle = [](int ms) {
        QEventLoop wait;
        QTimer::singleShot(ms, &wait, &QEventLoop::quit);
        wait.exec();
    };
    settle(1000);
    const double idleMB = bench::statusMB("VmRSS:");
    double afterMB = -1;

    const QString curlFolder = ADM::instance().dataFolder();
    std::vector<double> tails, queueRates, curlRates, nullRates, ratios, nullRatios;
    for (int i = 0; i < runs; ++i) {
        double tail = 0;
        const double q = throughQueue(uids, &tail);
        if (i == runs - 1) {
            // As the user sees it: the queue has finished and the recordings stay.
            settle(5000);
            afterMB = bench::statusMB("VmRSS:");
        }
        if (q <= 0 || !forget(uids)) {
            std::fprintf(stderr, "run %d: the queue did not store every recording\n", i + 1);
            return 1;
        }
        const double c = throughCurl(urls, curlFolder, total);
        const double n = throughCurl(urls, {}, total);
        if (c <= 0 || n <= 0) {
            std::fprintf(stderr, "run %d: curl failed\n", i + 1);
            return 1;
        }
        queueRates.push_back(mbPerSecond(total, q));
        curlRates.push_back(mbPerSecond(total, c));
        nullRates.push_back(mbPerSecond(total, n));
        ratios.push_back(c / q);
        nullRatios.push_back(n / q);
        tails.push_back(tail);
        std::printf("run %d: queue %.3f s (%.0f MB/s; %.3f s of it from last bytes to stored), curl into files %.3f s (%.0f MB/s), curl to /dev/null %.3f s "
                    "(%.0f MB/s); queue / curl %.2f\n",
                    i + 1, q, queueRates.back(), tail, c, curlRates.back(), n, nullRates.back(), c / q);
    }
    std::printf("medians: queue %.0f MB/s, curl into files %.0f MB/s, curl to /dev/null %.0f MB/s\n", median(queueRates),
                median(curlRates), median(nullRates));
    std::printf("queue, from the items' last bytes to their stored() (median of the runs' sums): %.3f s\n", median(tails));
    std::printf("queue / curl into files (median of the runs' ratios): %.2f (target >= 0.90); / curl to /dev/null: "
                "%.2f\n",
                median(ratios), median(nullRatios));
    std::printf("memory: idle %.1f MB resident, 5 s after the last queue finished %.1f MB (+%.1f MB, target "
                "<= +10)\n",
                idleMB, afterMB, afterMB - idleMB);
    ADM::releaseInstance();
    return 0;
}
