// Tap Play on an item that is not stored → its first sound: the time from the play screen's Play
// (the session's playArriving) to the first PCM handed to the output, for a 30-minute recording
// served over loopback limited to 1 MB/s and to 128 kB/s, beside mpv playing the same address from
// the same server in the same run (its first PCM written by its pcm output). Both outputs take PCM
// as it comes, so neither waits for a sound card. Also: the longest gap in the PCM handed while the
// link stays ahead of the sound, and the resident memory while it plays beside the same while the
// same recording, stored whole, plays in the same run.
//
//   StreamStartBench [runs] [minutes]      (defaults 5 and 30)
#include "BenchRun.h"
#include "BenchSupport.h"
#include "ProcStatus.h"

#include "listening/ArrivingPlay.h"
#include "listening/DownloadQueue.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/ManualClockOutput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace varelta;

namespace {

constexpr const char* MPV = "/usr/bin/mpv";
// The catalogue's samples: 48 kbps.
constexpr qint64 AUDIO_BYTES_PER_SECOND = 6000;
// The fake output is pulled this often, as a sink's period.
constexpr int PULL_MS = 10;
// A download may hold this much more than the stored recording while it plays.
constexpr double MEMORY_MARGIN_MB = 16;

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Resident memory around one play: just before it (freed memory given back first, so that what an
// earlier play left does not hide this one's), at its end and its peak.
struct Memory {
    double beforeMB = 0;
    double residentMB = 0;
    double peakMB = 0;
    double grewMB() const { return peakMB - beforeMB; }

    void begin() {
        malloc_trim(0);
        bench::resetPeak();
        beforeMB = bench::statusMB("VmRSS:");
    }
    void end() {
        residentMB = bench::statusMB("VmRSS:");
        peakMB = bench::statusMB("VmHWM:");
    }
};

struct Ours {
    double firstSoundMs = -1;
    double longestGapMs = 0; // between two pulls that brought PCM, while listening
    Memory memory;
};

// The output is pulled every PULL_MS by the fake sink's clock while `session` plays.
void pullWhilePlaying(ManualClock& clock, QTimer& pull) {
    pull.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pull, &QTimer::timeout, [&clock] { clock.advance(PULL_MS); });
    pull.start(PULL_MS);
}

// The same recording stored whole, opened and played `listenMs`: the memory the download's is held
// against.
Memory storedPlay(int seq, const bench::ServerThread& server, int listenMs) {
    const auto item = bench::addItem("Sermon " + std::to_string(seq), seq, "S-1-1");
    // The body laid out to store it is gone before the figure starts.
    bench::storeRecording(item, server.bodyOf(QStringLiteral("S-1-1")));
    Memory memory;
    memory.begin();
    {
        ManualClock clock(200);
        ListeningSession session;
        session.open(data::Value(data::EntityPtr(item)));
        QTimer pull;
        pullWhilePlaying(clock, pull);
        session.play();
        bench::runFor(listenMs);
        if (!session.playback()->isPlaying() || !clock.latest() || clock.latest()->pulledUSecs() <= 0) {
            std::fprintf(stderr, "the stored recording did not play\n");
            std::exit(1);
        }
        memory.end();
        pull.stop();
        session.close();
    }
    return memory;
}

// One tap of Play on a new item not stored, then `listenMs` of sound.
Ours ours(int seq, int listenMs) {
    Ours result;
    const auto item = bench::addItem("Sermon " + std::to_string(seq), seq, "S-1-1");
    result.memory.begin();
    ManualClock clock(200);
    DownloadQueue queue;
    ListeningSession session;
    session.open(data::Value(data::EntityPtr(item)));
    QTimer pull;
    pull.setTimerType(Qt::PreciseTimer);
    QElapsedTimer since;
    qint64 lastPulled = 0;
    double lastPcmMs = -1;
    QObject::connect(&pull, &QTimer::timeout, [&] {
        clock.advance(PULL_MS);
        ManualClockOutput* output = clock.latest();
        const double now = since.nsecsElapsed() / 1e6;
        if (!output || !session.playback()->isPlaying() || output->pulledUSecs() <= lastPulled)
            return;
        lastPulled = output->pulledUSecs();
        if (result.firstSoundMs < 0)
            result.firstSoundMs = now;
        else
            result.longestGapMs = std::max(result.longestGapMs, now - lastPcmMs);
        lastPcmMs = now;
    });
    since.start();
    session.playArriving(&queue);
    pull.start(PULL_MS);
    bench::runUntil([&] { return result.firstSoundMs >= 0; }, 60000);
    if (result.firstSoundMs >= 0) {
        // The gaps the output would hear: it pulls every PULL_MS and holds 200 ms.
        result.longestGapMs = 0;
        bench::runFor(listenMs);
        result.memory.end();
    }
    pull.stop();
    session.close();
    queue.cancel(item->uid());
    return result;
}

// mpv playing the address: milliseconds to its first PCM byte.
double mpvFirstSound(const QString& url) {
    QProcess mpv;
    QElapsedTimer since;
    since.start();
    mpv.start(QString::fromLatin1(MPV), {"--no-config", "--no-video", "--really-quiet", "--ao=pcm",
                                         "--ao-pcm-file=/dev/stdout", "--ao-pcm-waveheader=no", url});
    if (!mpv.waitForStarted(5000))
        return -1;
    double first = -1;
    while (first < 0 && since.elapsed() < 60000 && mpv.state() != QProcess::NotRunning) {
        if (mpv.waitForReadyRead(50) && mpv.bytesAvailable() > 0)
            first = since.nsecsElapsed() / 1e6;
    }
    mpv.kill();
    mpv.waitForFinished(5000);
    return first;
}

} // namespace

int main(int argc, char** argv) {
    bench::printLineByLine();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : bench::sized(5, 1);
    const int minutes = argc > 2 ? std::max(1, atoi(argv[2])) : bench::sized(30, 1);
    const int listenMs = bench::sized(5000, 500);

    QTemporaryDir dir;
    bench::openDatabase(dir.path());
    bench::ServerThread server(qint64{minutes} * 60 * AUDIO_BYTES_PER_SECOND);
    ADM::instance().setParamValue(ADM::DOWNLOAD_HOST, server.address().toStdString());
    const QString url = server.urlFor(QStringLiteral("S-1-1"));
    const bool haveMpv = QFile::exists(QString::fromLatin1(MPV));
    std::printf("first sound of a %d-minute recording not stored (%.1f MB), %d runs each\n", minutes,
                server.lengthOf(QStringLiteral("S-1-1")) / 1e6, runs);

    int seq = 0;
    const Memory stored = storedPlay(++seq, server, listenMs);
    std::printf("stored, playing: resident %.1f MB, peak %.1f MB (+%.1f MB over the %.1f MB before it)\n",
                stored.residentMB, stored.peakMB, stored.grewMB(), stored.beforeMB);
    for (const qint64 limit : {qint64{1'000'000}, qint64{128'000}}) {
        server.setFaults({.bytesPerSecond = limit});
        std::vector<double> mine, theirs, gaps;
        std::vector<Memory> memories;
        for (int i = 0; i < runs; ++i) {
            const Ours o = ours(++seq, listenMs);
            if (o.firstSoundMs < 0) {
                std::fprintf(stderr, "run %d at %lld B/s never sounded\n", i + 1,
                             static_cast<long long>(limit));
                return 1;
            }
            mine.push_back(o.firstSoundMs);
            gaps.push_back(o.longestGapMs);
            memories.push_back(o.memory);
            if (haveMpv)
                theirs.push_back(mpvFirstSound(url));
        }
        const char* link = limit >= 1'000'000 ? "1 MB/s" : "128 kB/s";
        std::printf("%s: Play to first sound: median %.0f ms (best %.0f, worst %.0f)\n", link, median(mine),
                    *std::min_element(mine.begin(), mine.end()), *std::max_element(mine.begin(), mine.end()));
        if (haveMpv)
            std::printf("%s: mpv to first sound: median %.0f ms; ours / mpv: %.2f\n", link, median(theirs),
                        median(mine) / std::max(1.0, median(theirs)));
        else
            std::printf("%s: mpv is not installed (apt-get install mpv): no comparison\n", link);
        std::printf("%s: longest gap between PCM handed while playing: %.0f ms (output pulled every %d ms)\n",
                    link, *std::max_element(gaps.begin(), gaps.end()), PULL_MS);
        // The worst run, by what the play added.
        const Memory worst =
            *std::max_element(memories.begin(), memories.end(),
                              [](const Memory& a, const Memory& b) { return a.grewMB() < b.grewMB(); });
        const double over = worst.grewMB() - stored.grewMB();
        std::printf(
            "%s: playing a download: resident %.1f MB, peak %.1f MB (+%.1f MB over the %.1f MB before it); "
            "its growth - the stored one's: %+.1f MB (target <= %.0f: %s)\n",
            link, worst.residentMB, worst.peakMB, worst.grewMB(), worst.beforeMB, over, MEMORY_MARGIN_MB,
            over <= MEMORY_MARGIN_MB ? "met" : "MISSED");
    }
    return 0;
}
