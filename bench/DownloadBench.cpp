// A 60 MB recording downloaded over loopback through the Downloader into the database (pieces
// committed as they arrive, the whole opened as a recording and the item marked downloaded), beside
// curl downloading it from the same server in the same run, and beside a bare QNetworkAccessManager
// that drops what it reads (what Qt's client costs by itself). The Downloader's time runs from
// load() to downloadComplete. The server runs on a thread of its own, so it serves every client
// alike. Between the Downloader's runs the recording is removed and its room given back, so each run
// grows the file as a first download does. Reported: the best and the median throughput of each,
// the Downloader's share of curl's, the time from the last byte received to downloadComplete, what
// one download adds to the process's peak memory, the bytes each made the storage write and read
// (/proc: the Downloader's threads, curl's and rm's block counts), and what removing the recording
// costs beside rm removing curl's file; then the Downloader's downloads of an item whose length and
// SHA-256 the catalogue knows (its bytes hashed as they are stored and compared).
//   DownloadBench [runs] [megabytes]   (default 9 runs of 60 MB)
#include "BenchSupport.h"
#include "ProcStatus.h"
#include "data/SQLManager.h"
#include "data/SQLStatement.h"
#include "dataobj/entities/RecordingSources.h"
#include "listening/Downloader.h"
#include "listening/StoredSound.h"
#include "platform/audio/Mp3Sound.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

using namespace varelta;
using namespace varelta::recordings;

namespace {

constexpr const char* CURL = "/usr/bin/curl";

double mbPerSecond(qint64 bytes, double seconds) {
    return seconds > 0 ? double(bytes) / (1024.0 * 1024.0) / seconds : 0.0;
}

// Seconds for one download through the Downloader, from load() to downloadComplete; negative when
// it did not complete with the whole recording stored. `tailMs` gets the time from the last byte
// received to downloadComplete (the last piece, the check that the whole opens as a recording, and
// the transaction that marks it).
double throughDownloader(const QString& url, const QString& probe, const std::shared_ptr<EmpThree>& item,
                         qint64 expected, double* tailMs = nullptr, bench::StorageIo* io = nullptr,
                         bench::StorageIo* copiedIo = nullptr) {
    Downloader downloader(url, probe);
    downloader.setItem(item);
    bool done = false, failed = false;
    qint64 lastByteNs = 0;
    QElapsedTimer clock;
    // An event loop of its own: QTest::qWaitFor sleeps between its rounds of events.
    QEventLoop loop;
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    QObject::connect(&downloader, &Downloader::downloadComplete, [&] {
        done = true;
        loop.quit();
    });
    QObject::connect(&downloader, &Downloader::downloadProgress, [&](int pcent) {
        if (pcent == 100 && lastByteNs == 0)
            lastByteNs = clock.nsecsElapsed();
    });
    QObject::connect(&downloader, &Downloader::downloadInterrupted, [&] {
        failed = true;
        loop.quit();
    });
    QObject::connect(&downloader, &Downloader::downloadFailed, [&](const QString& text) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(text));
        failed = true;
        loop.quit();
    });
    // The monitor's first probe is answered before the clock starts.
    QEventLoop probed;
    QObject::connect(&downloader, &Downloader::internetConnectedChanged, &probed, &QEventLoop::quit);
    QTimer::singleShot(5000, &probed, &QEventLoop::quit);
    probed.exec();
    const bench::StorageIo ioBefore = bench::storageIo();
    clock.start();
    downloader.load();
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (io)
        *io = bench::storageIo() - ioBefore;
    // The checkpoint that copies the download's log back runs once the commits pause, after the
    // clock stopped: its writes count all the same.
    if (copiedIo) {
        ADM::SMan().checkpointNow();
        *copiedIo = bench::storageIo() - ioBefore;
    }
    downloader.unload();
    const RecordingStore::State state = ADM::instance().recordingState(item->uid());
    if (!done || failed || !item->hasFile() || !state.complete || state.stored != expected)
        return -1;
    if (tailMs)
        *tailMs = lastByteNs > 0 ? seconds * 1e3 - lastByteNs / 1e6 : -1;
    return seconds;
}

// Removes the recording and waits until its room is given back, so the next download starts as the
// first did.
// The removals' times: on the calling thread (the screen's, in the program) and the vacuum's after it.
std::vector<double> removeMs, vacuumMs;
// What each removal of a whole recording cost the storage: bytes written by the process (the
// removal, the vacuum and the checkpoints), the largest the log grew, and when the file had
// shrunk by the recording's size (from the removal's start).
struct RemovalCost {
    double recordingMB = 0, writtenMB = 0, logPeakMB = 0, shrunkMs = -1;
};
std::vector<RemovalCost> removals;

bool forget(const std::shared_ptr<EmpThree>& item) {
    namespace fs = std::filesystem;
    ADM& adm = ADM::instance();
    const std::string path = adm.databasePath().toStdString();
    const std::int64_t recording = adm.recordingState(item->uid()).stored;
    std::error_code ec;
    // As a removal finds the library in use: the log of the download before it cut back, as the
    // checkpointer does once nothing is written for a while (bounded).
    for (int i = 0; i < 300 && fs::file_size(path + "-wal", ec) > (4 << 20); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto sizeBefore = std::int64_t(fs::file_size(path, ec));
    std::atomic<bool> watching{true};
    std::atomic<std::int64_t> logPeak{0};
    std::atomic<qint64> shrunkNs{-1};
    QElapsedTimer clock;
    clock.start();
    const bench::StorageIo ioBefore = bench::storageIo();
    // Sizes looked at every millisecond: the log only grows between two cuts, and the cut comes a
    // second after the last write, so its peak is not missed.
    std::thread watcher([&] {
        while (watching) {
            std::error_code e;
            const auto log = std::int64_t(fs::file_size(path + "-wal", e));
            if (!e && log > logPeak)
                logPeak = log;
            const auto size = std::int64_t(fs::file_size(path, e));
            if (!e && shrunkNs < 0 && size <= sizeBefore - recording * 9 / 10)
                shrunkNs = clock.nsecsElapsed();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    bool ok = adm.resetEmpThree(item);
    removeMs.push_back(clock.nsecsElapsed() / 1e6);
    const qint64 vacuumStart = clock.nsecsElapsed();
    ok = ok && adm.vacuum().wait(60000);
    vacuumMs.push_back((clock.nsecsElapsed() - vacuumStart) / 1e6);
    for (int i = 0; i < 5000 && recording > 0 && shrunkNs < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bench::StorageIo io = bench::storageIo() - ioBefore;
    watching = false;
    watcher.join();
    if (recording > (1 << 20))
        removals.push_back({recording / (1024.0 * 1024.0), io.writtenMB, logPeak / (1024.0 * 1024.0),
                            shrunkNs < 0 ? -1 : shrunkNs / 1e6});
    return ok;
}

// Where the Downloader's time goes without the network: the same bytes stored the way it stores
// them (1 MB pieces, each appended and committed through ADM), then the whole opened as a recording
// (the full scan over the pieces) and the transaction that marks the item. Milliseconds of each.
struct StoreTimes {
    double append = -1, scan = -1, complete = -1;
    std::vector<double> pieces; // each append
};

StoreTimes storeOnly(const std::shared_ptr<EmpThree>& item, const QByteArray& bytes) {
    StoreTimes t;
    ADM& adm = ADM::instance();
    if (!adm.restartRecording(item->uid(), bytes.size(), ""))
        return t;
    QElapsedTimer clock;
    clock.start();
    for (qsizetype at = 0; at < bytes.size(); at += qsizetype(RecordingStore::PIECE_BYTES)) {
        const qsizetype n = qMin(qsizetype(RecordingStore::PIECE_BYTES), bytes.size() - at);
        const data::Blob piece = data::Blob::copyOf(bytes.constData() + at, std::size_t(n));
        const qint64 start = clock.nsecsElapsed();
        if (!adm.appendRecording(item->uid(), piece))
            return t;
        t.pieces.push_back((clock.nsecsElapsed() - start) / 1e6);
    }
    t.append = clock.nsecsElapsed() / 1e6;
    clock.restart();
    const std::shared_ptr<Mp3Sound> sound = Mp3Sound::load(adm.recordingSource(item->uid()));
    if (!sound)
        return t;
    t.scan = clock.nsecsElapsed() / 1e6;
    clock.restart();
    if (!adm.completeRecording(item, storedScan(sound->scan())))
        return t;
    t.complete = clock.nsecsElapsed() / 1e6;
    return t;
}

// What a downloader that commits `perCommit` pieces at a time would spend on the appends: the same
// pieces, written by the store inside one transaction per group. Milliseconds; negative on a failure.
double batchedAppends(const std::shared_ptr<EmpThree>& item, const QByteArray& bytes, int perCommit) {
    ADM& adm = ADM::instance();
    if (!adm.restartRecording(item->uid(), bytes.size(), ""))
        return -1;
    data::SQLManager& sql = ADM::SMan();
    RecordingStore store(sql);
    QElapsedTimer clock;
    clock.start();
    try {
        int inGroup = 0;
        for (qsizetype at = 0; at < bytes.size(); at += qsizetype(RecordingStore::PIECE_BYTES)) {
            const qsizetype n = qMin(qsizetype(RecordingStore::PIECE_BYTES), bytes.size() - at);
            const data::Blob piece = data::Blob::copyOf(bytes.constData() + at, std::size_t(n));
            if (inGroup == 0)
                sql.createStatement("BEGIN IMMEDIATE").execute();
            store.append(item->uid(), piece);
            if (++inGroup == perCommit) {
                sql.createStatement("COMMIT").execute();
                inGroup = 0;
            }
        }
        if (inGroup > 0)
            sql.createStatement("COMMIT").execute();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "batched appends failed: %s\n", e.what());
        return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

// Seconds for curl to write the body into a file beside the database (no sync, as curl does);
// `io` gets what curl made the storage read and write. Then `rm` removes the file, its time in
// `rmMs` and its writes in `rmIo`.
double throughCurlToFile(const QString& url, const QString& file, qint64 expected,
                         bench::StorageIo* io = nullptr, double* rmMs = nullptr,
                         bench::StorageIo* rmIo = nullptr) {
    const bench::StorageIo before = bench::childrenStorageIo();
    QProcess curl;
    curl.start(QString::fromLatin1(CURL), {"-s", "-o", file, "-w", "%{size_download} %{time_total}", url});
    const bool ok = curl.waitForFinished(60000) && curl.exitCode() == 0;
    const bench::StorageIo after = bench::childrenStorageIo();
    if (io)
        *io = after - before;
    QElapsedTimer clock;
    clock.start();
    QProcess rm;
    rm.start(QStringLiteral("/bin/rm"), {"-f", file});
    rm.waitForFinished(60000);
    if (rmMs)
        *rmMs = clock.nsecsElapsed() / 1e6;
    if (rmIo)
        *rmIo = bench::childrenStorageIo() - after;
    QFile::remove(file);
    if (!ok)
        return -1;
    const QList<QByteArray> out = curl.readAllStandardOutput().split(' ');
    if (out.size() != 2 || out[0].toLongLong() != expected)
        return -1;
    return out[1].toDouble();
}

// Seconds for one download by a bare QNetworkAccessManager that reads each piece as it comes and
// drops it: what Qt's HTTP client costs before the downloader does anything.
double throughBareManager(const QString& url, qint64 expected, qint64 readBuffer = 0, int stallMsPerMB = 0) {
    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    reply->setReadBufferSize(readBuffer);
    qint64 got = 0;
    const auto take = [&] {
        const qint64 before = got;
        got += reply->readAll().size();
        // A commit's wait each time another megabyte is in, as the Downloader's pieces make it.
        if (stallMsPerMB > 0 && got >> 20 != before >> 20)
            QThread::msleep(stallMsPerMB);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, take);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    take();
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

struct Figures {
    double best = 0, median = 0;
};

Figures summarise(std::vector<double> rates) {
    std::sort(rates.begin(), rates.end());
    return {rates.back(), rates[rates.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    bench::printLineByLine();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 9;
    const qint64 size = (argc > 2 ? qMax(1, atoi(argv[2])) : 60) * 1024LL * 1024;

    QTemporaryDir dir;
    bench::openDatabase(dir.path());
    const std::shared_ptr<EmpThree> item = bench::addItem("Sermon 1", 1, "S-1-1");
    bench::ServerThread server(size);
    const QString url = server.urlFor(QStringLiteral("S-1-1"));
    const qint64 length = server.lengthOf(QStringLiteral("S-1-1"));
    std::printf("loopback download of %.1f MB, %d runs each\n", length / (1024.0 * 1024.0), runs);

    // First, while the process has not peaked yet: how much one download adds to the resident size.
    bench::resetPeak();
    const double before = bench::statusMB("VmRSS:");
    if (throughDownloader(url, server.address(), item, length) <= 0 || !forget(item)) {
        std::fprintf(stderr, "the first download failed\n");
        return 1;
    }
    std::printf("peak memory of one download: +%.1f MB over %.1f MB resident, for the %.1f MB recording\n",
                bench::statusMB("VmHWM:") - before, before, length / (1024.0 * 1024.0));

    const QString curlFile = ADM::instance().dataFolder() + QStringLiteral("/curl.mp3");
    // HttpDownload reads with a 256 KB buffer: the bare manager with that buffer, and with it and a
    // 5 ms wait per megabyte (about one piece's commit), shows what the Downloader's own reading costs.
    constexpr qint64 DOWNLOAD_READ_BUFFER = 256 * 1024;
    std::vector<double> ours, bare, curls, curlFiles, tails, bareBuffered, bareStalled;
    std::vector<double> ourWritten, copiedWritten, ourRead, curlWritten, curlRead, rmWritten, rmMs;
    for (int i = 0; i < runs; ++i) {
        double tail = -1;
        bench::StorageIo ourIo, copiedIo, curlIo, rmIo;
        double rmTime = -1;
        const double a = throughDownloader(url, server.address(), item, length, &tail, &ourIo, &copiedIo);
        const double b = throughBareManager(url, length);
        const double c = throughCurl(url, length);
        const double f = throughCurlToFile(url, curlFile, length, &curlIo, &rmTime, &rmIo);
        ourWritten.push_back(ourIo.writtenMB);
        copiedWritten.push_back(copiedIo.writtenMB);
        ourRead.push_back(ourIo.readMB);
        curlWritten.push_back(curlIo.writtenMB);
        curlRead.push_back(curlIo.readMB);
        rmWritten.push_back(rmIo.writtenMB);
        rmMs.push_back(rmTime);
        const double bb = throughBareManager(url, length, DOWNLOAD_READ_BUFFER);
        const double bs = throughBareManager(url, length, DOWNLOAD_READ_BUFFER, 5);
        bareBuffered.push_back(mbPerSecond(length, bb));
        bareStalled.push_back(mbPerSecond(length, bs));
        if (a <= 0 || b <= 0 || c <= 0 || f <= 0 || !forget(item)) {
            std::fprintf(stderr, "run %d failed (Downloader %.3f s, bare manager %.3f s, curl %.3f s)\n", i + 1, a, b, c);
            return 1;
        }
        ours.push_back(mbPerSecond(length, a));
        bare.push_back(mbPerSecond(length, b));
        curls.push_back(mbPerSecond(length, c));
        curlFiles.push_back(mbPerSecond(length, f));
        tails.push_back(tail);
        std::printf(
            "run %d: Downloader %.3f s (last byte to complete %.0f ms; wrote %.1f MB, read %.1f MB), bare "
            "manager %.3f s, curl %.3f s, curl into a file %.3f s (wrote %.1f MB, read %.1f MB)\n",
            i + 1, a, tail, ourIo.writtenMB, ourIo.readMB, b, c, f, curlIo.writtenMB, curlIo.readMB);
    }
    const Figures d = summarise(ours), m = summarise(bare), c = summarise(curls), cf = summarise(curlFiles);
    std::sort(tails.begin(), tails.end());
    std::printf("Downloader:   best %5.0f MB/s, median %5.0f MB/s (last byte to complete: median %.0f ms)\n", d.best,
                d.median, tails[tails.size() / 2]);
    std::printf("bare manager: best %5.0f MB/s, median %5.0f MB/s\n", m.best, m.median);
    std::printf("curl:         best %5.0f MB/s, median %5.0f MB/s\n", c.best, c.median);
    std::printf("curl -> file: best %5.0f MB/s, median %5.0f MB/s\n", cf.best, cf.median);
    const Figures mb = summarise(bareBuffered), ms = summarise(bareStalled);
    std::printf("bare manager, 256 KB read buffer: best %5.0f MB/s, median %5.0f MB/s; and 5 ms wait per MB: best %5.0f "
                "MB/s, median %5.0f MB/s\n",
                mb.best, mb.median, ms.best, ms.median);
    std::printf("Downloader / curl (median): %.2f (target >= 0.80); / curl into a file: %.2f\n", d.median / c.median,
                d.median / cf.median);
    const double recordingMB = length / (1024.0 * 1024.0);
    const auto med = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("storage of one download (medians): Downloader wrote %.1f MB (%.2fx the recording) by its "
                "end, %.1f MB "
                "(%.2fx) once its log is copied back, read %.1f MB (%.2fx); curl into a file wrote %.1f MB "
                "(%.2fx), read "
                "%.1f MB\n",
                med(ourWritten), med(ourWritten) / recordingMB, med(copiedWritten),
                med(copiedWritten) / recordingMB, med(ourRead), med(ourRead) / recordingMB, med(curlWritten),
                med(curlWritten) / recordingMB, med(curlRead));

    // The same downloads of an item whose length and SHA-256 the catalogue knows: its bytes are
    // hashed as they are stored, and compared at the end.
    const QByteArray body = server.bodyOf(QStringLiteral("S-1-1"));
    RecordingSources::set(
        ADM::SMan(), item->uid(),
        {length, QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().toStdString()});
    std::vector<double> compared;
    for (int i = 0; i < runs; ++i) {
        const double a = throughDownloader(url, server.address(), item, length);
        if (a <= 0 || !forget(item)) {
            std::fprintf(stderr, "run %d of the compared downloads failed\n", i + 1);
            return 1;
        }
        compared.push_back(mbPerSecond(length, a));
    }
    ADM::SMan().createStatement("DELETE FROM recordingSource").execute();
    const Figures k = summarise(compared);
    std::printf(
        "Downloader, compared with the catalogue's SHA-256: best %5.0f MB/s, median %5.0f MB/s (%.2f of the "
        "median without)\n",
        k.best, k.median, k.median / d.median);

    // The storage alone, on the same bytes the server sent.
    std::vector<double> appends, scans, completes, pieces;
    for (int i = 0; i < runs; ++i) {
        const StoreTimes t = storeOnly(item, body);
        if (t.complete < 0 || !forget(item)) {
            std::fprintf(stderr, "storing without the network failed\n");
            return 1;
        }
        appends.push_back(t.append);
        scans.push_back(t.scan);
        completes.push_back(t.complete);
        pieces.insert(pieces.end(), t.pieces.begin(), t.pieces.end());
    }
    std::sort(pieces.begin(), pieces.end());
    std::sort(appends.begin(), appends.end());
    std::sort(scans.begin(), scans.end());
    std::sort(completes.begin(), completes.end());
    std::printf("storage alone (medians): %d pieces appended and committed %.0f ms (%.0f MB/s), whole opened as a "
                "recording (scan) %.0f ms, completing transaction %.1f ms; one piece's append and commit: median %.1f ms, "
                "p95 %.1f ms, max %.1f ms\n",
                int((body.size() + RecordingStore::PIECE_BYTES - 1) / RecordingStore::PIECE_BYTES),
                appends[appends.size() / 2], mbPerSecond(body.size(), appends[appends.size() / 2] / 1e3),
                scans[scans.size() / 2], completes[completes.size() / 2], pieces[pieces.size() / 2],
                pieces[pieces.size() * 95 / 100], pieces.back());
    for (int perCommit : {4, 16}) {
        std::vector<double> batched;
        for (int i = 0; i < runs; ++i) {
            const double ms = batchedAppends(item, body, perCommit);
            if (ms < 0 || !forget(item))
                return 1;
            batched.push_back(ms);
        }
        std::sort(batched.begin(), batched.end());
        std::printf("  what if %2d pieces shared a commit: appends %.0f ms (%.0f MB/s)\n", perCommit,
                    batched[batched.size() / 2], mbPerSecond(body.size(), batched[batched.size() / 2] / 1e3));
    }
    std::sort(removeMs.begin(), removeMs.end());
    std::sort(vacuumMs.begin(), vacuumMs.end());
    std::printf("removing the recording (Reset / Remove Download): median %.0f ms on the calling thread, max %.0f ms; "
                "then the background vacuum %.0f ms\n",
                removeMs[removeMs.size() / 2], removeMs.back(), vacuumMs[vacuumMs.size() / 2]);
    if (!removals.empty()) {
        std::vector<double> written, peaks, shrunk;
        for (const RemovalCost& r : removals) {
            written.push_back(r.writtenMB / r.recordingMB);
            peaks.push_back(r.logPeakMB);
            shrunk.push_back(r.shrunkMs);
        }
        std::printf(
            "removal of a %.1f MB recording (medians of %d): wrote %.2fx the recording (max %.2fx), log peak "
            "%.1f MB (max %.1f MB), file shrunk after %.0f ms (max %.0f ms); rm of curl's file: wrote %.1f "
            "MB, "
            "%.1f ms\n",
            removals.front().recordingMB, int(removals.size()), med(written),
            *std::max_element(written.begin(), written.end()), med(peaks),
            *std::max_element(peaks.begin(), peaks.end()), med(shrunk),
            *std::max_element(shrunk.begin(), shrunk.end()), med(rmWritten), med(rmMs));
    }
    ADM::releaseInstance();
    return 0;
}
