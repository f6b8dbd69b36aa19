// Playback from a stored recording (kept in pieces in the database, as a download leaves it),
// measured on the real output (run it where a sound server is reachable, e.g. the test command's
// null sink, or under `pulseaudio --start`):
//
//   (a) tap to first PCM on a 30-minute recording: the detail row read through ADM, PlayBar::load
//       and play(), until the sink pulls its first block. Twice: the first load, which scans the
//       whole recording and stores the scan beside the pieces, and a later load, which takes the
//       stored scan. Beside them the raw limit of the first load in the same run: the pieces read
//       with SQLiteCpp and mpg123's open and full scan over the bytes in memory. Qt's PulseAudio
//       sink pulls its first block one period (20 ms) after start(), whatever the buffer size: the
//       phases line shows that wait apart from our own work;
//   (b) peak memory while a 200 MB recording is loaded for the first time (the scan) and plays, in
//       a fresh process, against its baseline;
//   (d) CPU time of the whole process per second of playback;
//   (e) the first sound as the sound server plays it (heard on its default sink's monitor, see
//       SoundMonitor.h), ours beside its peers on the same file in the same run: tap to first sound
//       (a later load, as (a)) beside mpg123 and mpv started on the recording's file; Pause -> Play
//       to the first sound again beside mpv unpaused through its IPC socket, and beside our own
//       Play after a seek while paused, which opens a new stream. Each pause comes 400 ms after the
//       first sound from the start, in speech on either side. A peer that is not installed is left
//       out and said so.
//
// The recordings are made at run time from the committed VBR fixture's frames, repeated.
//   PlaybackBench [--runs N] [--cpu-seconds S]

#include "BenchSupport.h"
#include "ProcStatus.h"
#include "SoundMonitor.h"
#include "dataobj/ADM.h"
#include "platform/audio/AudioSinkOutput.h"
#include "views/PlayBar.h"

#include "../tests/platform/audio/AudioFixtures.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <mpg123.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <optional>
#include <vector>

using namespace varelta;

namespace {

constexpr const char* LONG_UID = "BENCH30";
constexpr const char* BIG_UID = "BENCH200";
// A smoke run (BenchRun.h) takes a 1-minute recording, 4 MB for the memory and 0.3 s of playing it.
const double LONG_MINUTES = bench::sized(30.0, 1.0);
const qint64 BIG_BYTES = bench::sized(200LL, 4LL) * 1048576;
const int MEMORY_PLAY_MS = bench::sized(3000, 300);
constexpr double MEMORY_TARGET_MB = 32;

// Frames of 1152 samples at 44.1 kHz.
int framesFor(double minutes) {
    return static_cast<int>(minutes * 60 * 44100 / 1152);
}

QByteArray recordingOfSize(qint64 bytes) {
    const std::vector<QByteArray> frames = testing::audioFrames(testing::vbrFixture());
    QByteArray out;
    out.reserve(bytes + 4096);
    for (std::size_t i = 0; out.size() < bytes; ++i)
        out += frames[i % frames.size()];
    return out;
}

void store(const std::string& uid, const QByteArray& recording) {
    auto item = std::make_shared<EmpThree>();
    item->setUid(uid);
    item->setType("S");
    item->setSeq(uid == LONG_UID ? 1 : 2);
    item->setPart(1);
    item->setName(uid);
    bench::insertOrExit(item);
    auto detail = std::make_shared<EmpDetail>();
    detail->setEtId(uid);
    bench::insertOrExit(detail);
    bench::storeRecording(item, recording);
}

// The next load scans again, as the first load after a download without a stored scan does.
void forgetScan(const std::string& uid) {
    ADM::instance().storeRecordingScan(uid, {});
}

ADM& openDb(const QString& dir) {
    return ADM::instance({.shippedFile = dir + "/no-catalogue.db", .workingFile = dir + "/com.orbekin.vr.db"});
}

// Times the first pull of each output it makes.
class FirstPull {
public:
    FirstPull() {
        _previous = setAudioOutputFactory([this] { return std::make_unique<Timed>(this); });
    }
    ~FirstPull() { setAudioOutputFactory(std::move(_previous)); }
    // Runs the event loop until an output made after `since` pulled; its time in ns from `clock`.
    qint64 waitFirst(const QElapsedTimer& clock) {
        _clock = &clock;
        _at = -1;
        QEventLoop loop;
        _loop = &loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        _loop = nullptr;
        return _at;
    }

private:
    class Device : public QIODevice {
    public:
        Device(QIODevice* source, FirstPull* owner) : _source(source), _owner(owner) {
            open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        }
        bool isSequential() const override { return true; }
        bool atEnd() const override { return _source->atEnd(); }
        qint64 bytesAvailable() const override { return _source->bytesAvailable(); }

    protected:
        qint64 readData(char* data, qint64 max) override {
            const qint64 n = _source->read(data, max);
            if (n > 0 && _owner->_loop && _owner->_at < 0) {
                _owner->_at = _owner->_clock->nsecsElapsed();
                _owner->_loop->quit();
            }
            return n;
        }
        qint64 writeData(const char*, qint64) override { return -1; }

    private:
        QIODevice* _source;
        FirstPull* _owner;
    };
    class Timed : public AudioSinkOutput {
    public:
        explicit Timed(FirstPull* owner) : _owner(owner) {}
        ~Timed() override { stop(); }
        bool start(QIODevice* source, const QAudioFormat& format, double volume) override {
            _device = std::make_unique<Device>(source, _owner);
            return AudioSinkOutput::start(_device.get(), format, volume);
        }

    private:
        FirstPull* _owner;
        std::unique_ptr<Device> _device;
    };

    AudioOutputFactory _previous;
    const QElapsedTimer* _clock = nullptr;
    QEventLoop* _loop = nullptr;
    qint64 _at = -1;
};

struct Reader {
    const unsigned char* data;
    std::size_t size, at = 0;
};

mpg123_ssize_t rawRead(void* h, void* out, size_t n) {
    auto* r = static_cast<Reader*>(h);
    n = std::min(n, r->size - r->at);
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t rawSeek(void* h, off_t offset, int whence) {
    auto* r = static_cast<Reader*>(h);
    const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(r->at) : off_t(r->size);
    if (base + offset < 0 || base + offset > off_t(r->size))
        return -1;
    r->at = std::size_t(base + offset);
    return base + offset;
}

// The raw limit of a first load: the pieces read with SQLiteCpp into one block, mpg123 open and full
// scan; ns.
// The time of the read alone goes to `readNs`.
qint64 rawOnce(const QString& dbPath, const std::string& uid, double* lengthMs, qint64* readNs = nullptr) {
    QElapsedTimer clock;
    clock.start();
    SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT bytes FROM recordingPiece WHERE et_id = ? ORDER BY offset");
    q.bind(1, uid);
    std::vector<unsigned char> bytes;
    while (q.executeStep()) {
        const SQLite::Column col = q.getColumn(0);
        const auto* p = static_cast<const unsigned char*>(col.getBlob());
        bytes.insert(bytes.end(), p, p + col.getBytes());
    }
    if (bytes.empty())
        return -1;
    if (readNs)
        *readNs = clock.nsecsElapsed();
    Reader reader{bytes.data(), bytes.size()};
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    mpg123_replace_reader_handle(mh, rawRead, rawSeek, nullptr);
    mpg123_open_handle(mh, &reader);
    mpg123_scan(mh);
    long rate = 0;
    int ch = 0, enc = 0;
    mpg123_getformat(mh, &rate, &ch, &enc);
    *lengthMs = double(mpg123_length(mh)) * 1000 / double(rate);
    mpg123_close(mh);
    mpg123_delete(mh);
    return clock.nsecsElapsed();
}

struct Phases {
    double read, load, play, firstPull, total; // ms
};

// Tap to first pull through the program's own path.
std::optional<Phases> oursOnce(FirstPull& pulls, QWidget& window, const std::shared_ptr<EmpThree>& item) {
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<EmpDetail> detail = ADM::instance().getEmpDetail(item->uid());
    const qint64 t1 = clock.nsecsElapsed();
    PlayBar bar(&window);
    bar.load(item, detail);
    const qint64 t2 = clock.nsecsElapsed();
    if (!bar.play())
        return std::nullopt;
    const qint64 t3 = clock.nsecsElapsed();
    const qint64 at = pulls.waitFirst(clock);
    bar.stop();
    if (at < 0)
        return std::nullopt;
    return Phases{t1 / 1e6, (t2 - t1) / 1e6, (t3 - t2) / 1e6, (at - t3) / 1e6, at / 1e6};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(std::strlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// (b), in a process of its own so that building the file does not count: the baseline is the
// resident size with the database open; the peaks are the high-water marks while the recording is
// loaded for the first time (read and scanned through its pieces) and then played for a few seconds.
int memoryPhase(const QString& dir) {
    openDb(dir);
    std::shared_ptr<EmpThree> item = ADM::instance().getEmpThree(BIG_UID);
    QWidget window;
    window.resize(480, 100);
    window.show();
    wait(200);
    malloc_trim(0);
    // Resets the high-water mark to the current size (Linux).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const long baseline = statusKb("VmRSS:");
    const double mb = ADM::instance().recordingState(BIG_UID).stored / 1048576.0;
    long loadPeak = 0;
    bool scanned = false;
    {
        std::shared_ptr<EmpDetail> detail = ADM::instance().getEmpDetail(BIG_UID);
        PlayBar bar(&window);
        bar.load(item, detail);
        loadPeak = statusKb("VmHWM:");
        scanned = ADM::instance().recordingScan(BIG_UID).has_value();
        if (!bar.play()) {
            std::fprintf(stderr, "no sound\n");
            return 1;
        }
        wait(MEMORY_PLAY_MS);
        bar.exit();
    }
    const long peak = statusKb("VmHWM:");
    const double over = (peak - baseline) / 1024.0;
    std::printf("(b) %.1f MB recording: baseline %.1f MB, peak %.1f MB, peak - baseline %.1f MB (target <= %.0f: %s); "
                "the first load (scan%s) peaked at +%.1f MB, playing %.1f s added %.1f MB\n",
                mb, baseline / 1024.0, peak / 1024.0, over, MEMORY_TARGET_MB, over <= MEMORY_TARGET_MB ? "met" : "MISSED",
                scanned ? ", stored" : " not stored", (loadPeak - baseline) / 1024.0, MEMORY_PLAY_MS / 1000.0,
                (peak - loadPeak) / 1024.0);
    return 0;
}

using MonitorClock = bench::SoundMonitor::Clock;

// A peer player as a child process, killed when it goes.
class Peer {
public:
    Peer(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            _pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Peer() {
        if (_pid) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }
    bool started() const { return _pid != 0; }

private:
    pid_t _pid = 0;
};

bool installed(const char* program) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// One line of JSON to mpv's IPC socket; it may take a moment to appear after the start.
bool tellMpv(const std::string& socketPath, const std::string& line) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const std::string text = line + "\n";
            const bool sent = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            close(fd);
            return sent;
        }
        if (fd >= 0)
            close(fd);
        wait(10);
    }
    return false;
}

// A peer started on the file: milliseconds from the spawn to its first sound.
double peerTap(bench::SoundMonitor& monitor, const std::vector<std::string>& args) {
    monitor.waitSilence();
    const auto t0 = MonitorClock::now();
    Peer peer(args);
    if (!peer.started())
        return -1;
    return monitor.waitSound(t0);
}

// mpv paused 400 ms after its first sound and unpaused: milliseconds to its first sound again.
double mpvPausePlay(bench::SoundMonitor& monitor, const QString& file, const QString& dir,
                    const std::string& device) {
    monitor.waitSilence();
    const std::string sock = (dir + "/mpv.sock").toStdString();
    Peer mpv({"mpv", "--no-config", "--really-quiet", "--no-video", "--ao=pulse", device,
              "--input-ipc-server=" + sock, file.toStdString()});
    if (!mpv.started() || monitor.waitSound(MonitorClock::now()) < 0)
        return -1;
    wait(400);
    if (!tellMpv(sock, R"({"command":["set_property","pause",true]})") || !monitor.waitSilence())
        return -1;
    const auto t0 = MonitorClock::now();
    if (!tellMpv(sock, R"({"command":["set_property","pause",false]})"))
        return -1;
    return monitor.waitSound(t0);
}

struct Resume {
    double samePoint, afterSeek; // ms
};

// Ours: paused 400 ms after the first sound from the start, Play; then paused again, a seek while
// paused (a new stream), Play.
std::optional<Resume> oursPausePlay(bench::SoundMonitor& monitor, QWidget& window,
                                    const std::shared_ptr<EmpThree>& item) {
    monitor.waitSilence();
    PlayBar bar(&window);
    std::shared_ptr<EmpDetail> detail = ADM::instance().getEmpDetail(item->uid());
    detail->setPosition(0);
    bar.load(item, detail, /*playFromStart=*/true);
    if (!bar.play() || monitor.waitSound(MonitorClock::now()) < 0)
        return std::nullopt;
    wait(400);
    bar.pause();
    if (!monitor.waitSilence())
        return std::nullopt;
    auto t0 = MonitorClock::now();
    bar.play();
    const double same = monitor.waitSound(t0);
    wait(200);
    bar.pause();
    bar.seekTo(bar.position() - 20);
    if (!monitor.waitSilence())
        return std::nullopt;
    t0 = MonitorClock::now();
    bar.play();
    const double seek = monitor.waitSound(t0);
    bar.stop();
    if (same < 0 || seek < 0)
        return std::nullopt;
    return Resume{same, seek};
}

// Ours: a later load (the stored scan) and Play, to the first sound.
double oursTap(bench::SoundMonitor& monitor, QWidget& window, const std::shared_ptr<EmpThree>& item) {
    monitor.waitSilence();
    const auto t0 = MonitorClock::now();
    std::shared_ptr<EmpDetail> detail = ADM::instance().getEmpDetail(item->uid());
    PlayBar bar(&window);
    bar.load(item, detail);
    if (!bar.play())
        return -1;
    const double ms = monitor.waitSound(t0);
    bar.stop();
    return ms;
}

// While it lives, the program's channels play on the sink of that name (once the sound server has
// announced it); the factory before comes back after.
class OnSink {
public:
    explicit OnSink(const std::string& sink) {
        const QByteArray id = QByteArray::fromStdString(sink);
        for (int i = 0; i < 200 && !_found; ++i) {
            for (const QAudioDevice& d : QMediaDevices::audioOutputs())
                _found = _found || d.id() == id;
            if (!_found)
                wait(10);
        }
        _previous = setAudioOutputFactory([id] { return std::make_unique<AudioSinkOutput>(id); });
    }
    ~OnSink() { setAudioOutputFactory(std::move(_previous)); }
    bool found() const { return _found; }

private:
    AudioOutputFactory _previous;
    bool _found = false;
};

// (e): each measure beside its peers, the runs interleaved.
void firstSoundPhase(QWidget& window, const std::shared_ptr<EmpThree>& item, const QByteArray& recording,
                     const QString& dir, int runs) {
    bench::PrivateSink sink;
    bench::SoundMonitor monitor;
    if (!sink.made() || !monitor.start(sink.name()) || !monitor.waitFlowing()) {
        std::printf(
            "(e) no null sink of its own or no monitor of it (pactl, parec): first sound not measured\n");
        return;
    }
    OnSink on(sink.name());
    if (!on.found()) {
        std::printf("(e) the sound server never announced the null sink %s: first sound not measured\n",
                    sink.name().c_str());
        return;
    }
    const std::string mpvDevice = "--audio-device=pulse/" + sink.name();
    const QString file = dir + "/recording.mp3";
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(recording) != recording.size())
            return;
    }
    const bool hasMpg123 = installed("mpg123"), hasMpv = installed("mpv");
    std::vector<double> ours, oursFirst, mpg123, mpv, oursResume, oursSeek, mpvResume;
    for (int i = 0; i < runs; ++i) {
        if (const double ms = oursTap(monitor, window, item); ms >= 0)
            ours.push_back(ms);
        forgetScan(item->uid());
        if (const double ms = oursTap(monitor, window, item); ms >= 0)
            oursFirst.push_back(ms);
        if (hasMpg123)
            if (const double ms =
                    peerTap(monitor, {"mpg123", "-q", "-o", "pulse", "-a", sink.name(), file.toStdString()});
                ms >= 0)
                mpg123.push_back(ms);
        if (hasMpv)
            if (const double ms = peerTap(monitor, {"mpv", "--no-config", "--really-quiet", "--no-video",
                                                    "--ao=pulse", mpvDevice, file.toStdString()});
                ms >= 0)
                mpv.push_back(ms);
        if (const std::optional<Resume> r = oursPausePlay(monitor, window, item)) {
            oursResume.push_back(r->samePoint);
            oursSeek.push_back(r->afterSeek);
        }
        if (hasMpv)
            if (const double ms = mpvPausePlay(monitor, file, dir, mpvDevice); ms >= 0)
                mpvResume.push_back(ms);
    }
    const auto line = [](const char* what, const std::vector<double>& v) {
        if (v.empty())
            std::printf("    %s: not measured\n", what);
        else
            std::printf("    %s: median %.1f ms (min %.1f, max %.1f, %zu runs)\n", what, median(v),
                        *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()),
                        v.size());
    };
    std::printf("(e) first sound on the sound server's monitor, %d interleaved runs (machine load %s):\n",
                runs, bench::machineLoad().c_str());
    line("tap -> first sound, ours (later load)", ours);
    line("tap -> first sound, ours (first load: the full scan)", oursFirst);
    line(hasMpg123 ? "tap -> first sound, mpg123 on the file" : "mpg123 not installed", mpg123);
    line(hasMpv ? "tap -> first sound, mpv on the file" : "mpv not installed", mpv);
    if (!ours.empty() && !oursFirst.empty() && !mpg123.empty())
        std::printf(
            "    tap -> first sound, ours / mpg123: later load %.2f x, first load %.2f x (target <= 1)\n",
            median(ours) / median(mpg123), median(oursFirst) / median(mpg123));
    line("Pause -> Play, first sound again, ours", oursResume);
    line("Play after a seek while paused (a new stream), ours", oursSeek);
    line(hasMpv ? "Pause -> Play, first sound again, mpv" : "mpv not installed", mpvResume);
}

} // namespace

int main(int argc, char** argv) {
    bench::printLineByLine();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--memory-phase"))
        return memoryPhase(args[2]);
    int runs = 11;
    double cpuSecondsToPlay = 20;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        if (args[i] == QLatin1String("--cpu-seconds"))
            cpuSecondsToPlay = args[i + 1].toDouble();
    }

    QTemporaryDir dir;
    QByteArray thirty;
    {
        openDb(dir.path());
        thirty = testing::repeatedFrames(testing::vbrFixture(), framesFor(LONG_MINUTES));
        store(LONG_UID, thirty);
        store(BIG_UID, recordingOfSize(BIG_BYTES));
        std::printf("%.0f-minute recording: %.1f MB\n", LONG_MINUTES, thirty.size() / 1048576.0);
    }
    const QString dbPath = ADM::instance().databasePath();
    std::shared_ptr<EmpThree> item = ADM::instance().getEmpThree(LONG_UID);

    QWidget window;
    window.resize(480, 100);
    window.show();
    FirstPull pulls;
    // Phases of the first loads (each after the stored scan was forgotten) and of the later ones.
    std::vector<double> raw, rawRead;
    std::vector<Phases> first, later;
    double lengthMs = 0;
    for (int i = 0; i < runs + 1; ++i) {
        qint64 readNs = 0;
        const qint64 r = rawOnce(dbPath, LONG_UID, &lengthMs, &readNs);
        forgetScan(LONG_UID);
        const std::optional<Phases> f = oursOnce(pulls, window, item);
        const bool stored = ADM::instance().recordingScan(LONG_UID).has_value();
        const std::optional<Phases> l = oursOnce(pulls, window, item);
        if (r < 0 || !f || !l) {
            std::fprintf(stderr, "no sound: is a sound server running?\n");
            return 1;
        }
        if (!stored) {
            std::fprintf(stderr, "the first load stored no scan\n");
            return 1;
        }
        if (i > 0) { // the first round warms the file cache
            raw.push_back(r / 1e6);
            rawRead.push_back(readNs / 1e6);
            first.push_back(*f);
            later.push_back(*l);
        }
    }
    const auto report = [&](const char* what, const std::vector<Phases>& phases) {
        std::vector<double> total, own, read, load, play, pull;
        for (const Phases& p : phases) {
            total.push_back(p.total);
            own.push_back(p.total - p.firstPull);
            read.push_back(p.read);
            load.push_back(p.load);
            play.push_back(p.play);
            pull.push_back(p.firstPull);
        }
        std::printf("    %s: median %.1f ms (min %.1f, max %.1f), our own work %.1f ms; by phase (medians): ADM read "
                    "%.1f ms, load %.1f ms, play %.1f ms, until the sink's first pull %.1f ms\n",
                    what, median(total), *std::min_element(total.begin(), total.end()),
                    *std::max_element(total.begin(), total.end()), median(own), median(read), median(load),
                    median(play), median(pull));
        return median(own);
    };
    std::printf("(a) tap to first PCM block, %d runs, %.0f s recording in %lld pieces:\n", runs, lengthMs / 1000,
                static_cast<long long>((ADM::instance().recordingState(LONG_UID).stored + RecordingStore::PIECE_BYTES - 1) /
                                       RecordingStore::PIECE_BYTES));
    const double firstMs = report("first load (full scan over the pieces, stored)", first);
    report("later load (the stored scan)         ", later);
    std::printf("    raw limit of a first load (pieces read with SQLiteCpp, mpg123 open and scan): median %.1f ms "
                "(min %.1f; the read alone %.1f ms); our own work of the first load / raw: %.2f x\n",
                median(raw), *std::min_element(raw.begin(), raw.end()), median(rawRead), firstMs / median(raw));
    std::fflush(stdout);

    {
        PlayBar bar(&window);
        bar.load(item, ADM::instance().getEmpDetail(LONG_UID));
        bar.play();
        wait(500);
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        wait(static_cast<int>(cpuSecondsToPlay * 1000));
        const double cpu = cpuSeconds() - cpu0;
        const double seconds = wall.nsecsElapsed() / 1e9;
        std::printf("(d) CPU while playing: %.3f s in %.1f s = %.2f %% of one core (target < 2 %%)\n", cpu, seconds,
                    100 * cpu / seconds);
        bar.exit();
    }
    std::fflush(stdout);

    firstSoundPhase(window, item, thirty, dir.path(), bench::sized(7, 1));
    std::fflush(stdout);

    ADM::releaseInstance();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory-phase"), dir.path()});
    child.waitForFinished(60000);
    return child.exitCode();
}
