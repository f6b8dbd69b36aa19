#pragma once

// What the Qt benchmarks share: a database of their own in a folder, catalogue items, recordings
// stored the way a download stores them (in pieces beside the item), the loopback recording server
// on a thread of its own (so it serves at its own pace and never holds the benchmark's event loop),
// and a frame watch for the event loop.

#include "BenchRun.h"
#include "RecordingServer.h"
#include "dataobj/ADM.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varelta::bench {

// VARELTA_BENCH_PRAGMAS ("journal_mode=WAL;synchronous=NORMAL") tries other settings of the
// connection on the same run, to see what a change of them would give; none by default.
inline ADM& openDatabase(const QString& dir) {
    ADM& adm = ADM::instance({.shippedFile = dir + "/none.db", .workingFile = dir + "/com.orbekin.vr/com.orbekin.vr.db"});
    const QString pragmas = qEnvironmentVariable("VARELTA_BENCH_PRAGMAS");
    for (const QString& pragma : pragmas.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const auto result = ADM::DMan().executeSQL("PRAGMA " + pragma.trimmed().toStdString());
        std::printf("PRAGMA %s%s\n", qPrintable(pragma.trimmed()), result.hadError ? ": failed" : "");
    }
    return adm;
}

inline void insertOrExit(const data::EntityPtr& e) {
    bool ok = false;
    data::Responder r;
    r.result = [&](const data::Value&, const data::Value&) { ok = true; };
    ADM::DMan().insert(e, &r);
    if (!ok) {
        std::fprintf(stderr, "could not write the fixture's rows\n");
        std::exit(1);
    }
}

// A sermon with its detail row; not downloaded.
inline std::shared_ptr<EmpThree> addItem(const std::string& name, int seq, const std::string& downloadId = {}) {
    auto item = std::make_shared<EmpThree>();
    item->setType("S");
    item->setSeq(seq);
    item->setPart(1);
    item->setName(name);
    item->setDownload(downloadId);
    insertOrExit(item);
    auto detail = std::make_shared<EmpDetail>();
    detail->setEtId(item->uid());
    insertOrExit(detail);
    return item;
}

// Stores the bytes as the item's whole recording in pieces, each committed on its own as the
// downloader does, and marks the item downloaded; no scan is stored (the first load makes it).
inline void storeRecording(const std::shared_ptr<EmpThree>& item, const QByteArray& bytes) {
    ADM& adm = ADM::instance();
    bool ok = adm.restartRecording(item->uid(), bytes.size(), "");
    for (qsizetype at = 0; ok && at < bytes.size(); at += qsizetype(RecordingStore::PIECE_BYTES)) {
        const qsizetype n = qMin(qsizetype(RecordingStore::PIECE_BYTES), bytes.size() - at);
        ok = adm.appendRecording(item->uid(), data::Blob::copyOf(bytes.constData() + at, std::size_t(n)));
    }
    if (!ok || !adm.completeRecording(item, {})) {
        std::fprintf(stderr, "could not store the recording\n");
        std::exit(1);
    }
}

// Runs the event loop until `done` holds or `timeoutMs` passed; false on the timeout.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The recording server of tools/recording_server on a thread of its own; every recording has about
// `fixedBytes` (0: the catalogue's own sizes).
class ServerThread {
public:
    explicit ServerThread(qint64 fixedBytes) {
        _inThread.moveToThread(&_thread);
        _thread.start();
        QMetaObject::invokeMethod(
            &_inThread,
            [&] {
                _server = std::make_unique<recordings::RecordingServer>(recordings::RecordingLibrary::fromCatalogue(
                    QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/catalogue.csv"),
                    QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/samples"), fixedBytes));
                _server->listen();
            },
            Qt::BlockingQueuedConnection);
        if (!_server || _server->port() == 0) {
            std::fprintf(stderr, "the recording server did not start\n");
            std::exit(1);
        }
    }
    ~ServerThread() {
        QMetaObject::invokeMethod(&_inThread, [&] { _server.reset(); }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }
    // Takes effect for the requests that arrive from now on.
    void setFaults(const recordings::ServerFaults& faults) {
        QMetaObject::invokeMethod(
            &_inThread, [&, faults] { _server->setFaults(faults); }, Qt::BlockingQueuedConnection);
    }
    // Only what does not change after the start is read from the benchmark's thread.
    QString address() const { return _server->address(); }
    QString urlFor(const QString& id) const { return _server->urlFor(id); }
    qint64 lengthOf(const QString& id) const { return _server->library().find(id)->length; }
    QByteArray bodyOf(const QString& id) const { return _server->library().find(id)->bytes(); }
    QStringList ids() const { return _server->library().ids(); }

private:
    QThread _thread;
    QObject _inThread;
    std::unique_ptr<recordings::RecordingServer> _server;
};

// A 16 ms timer on the event loop, as a display's frames would come: the longest time between two of
// its ticks is the longest the screen could not have been redrawn. Gaps longer than `reportMs` are
// kept with the time they ended at (ms since the watch started).
class FrameWatch : public QObject {
public:
    static constexpr int FRAME_MS = 16;
    struct Gap {
        double endMs, lengthMs;
    };

    explicit FrameWatch(double reportMs = 33) : _reportMs(reportMs) {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(FRAME_MS);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start() {
        _clock.start();
        _last = 0;
        _longest = 0;
        _ticks = 0;
        _gaps.clear();
        _timer.start();
    }
    void stop() { _timer.stop(); }
    double sinceStartMs() const { return _clock.nsecsElapsed() / 1e6; }
    double longestMs() const { return _longest; }
    int ticks() const { return _ticks; }
    const std::vector<Gap>& gaps() const { return _gaps; }

private:
    void tick() {
        const double now = sinceStartMs();
        const double gap = now - _last;
        _last = now;
        ++_ticks;
        _longest = std::max(_longest, gap);
        if (gap > _reportMs)
            _gaps.push_back({now, gap});
    }

    QTimer _timer;
    QElapsedTimer _clock;
    double _reportMs;
    double _last = 0;
    double _longest = 0;
    int _ticks = 0;
    std::vector<Gap> _gaps;
};

} // namespace varelta::bench
