// Playback from a stored recording, measured on the real output (run it where a sound server is
// reachable, e.g. the test command's null sink, or under `pulseaudio --start`):
//
//   (a) tap to first PCM: the detail row read through ADM, PlayBar::load and play(), until the sink
//       pulls its first block, beside the raw limit in the same run: the BLOB read with SQLiteCpp and
//       mpg123's open and full scan over the bytes in memory. Qt's PulseAudio sink pulls its first
//       block one period (20 ms) after start(), whatever the buffer size: the phases line shows
//       that wait apart from our own work;
//   (b) peak memory while a 60 MB recording plays, in a fresh process, against its baseline;
//   (d) CPU time of the whole process per second of playback.
//
// The recordings are made at run time from the committed VBR fixture's frames, repeated.
//   PlaybackBench [--runs N] [--cpu-seconds S]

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
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <optional>
#include <vector>

using namespace varelta;

namespace {

constexpr const char* LONG_UID = "BENCH30";
constexpr const char* BIG_UID = "BENCH60";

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

void insert(const data::EntityPtr& e) {
    bool ok = false;
    data::Responder r;
    r.result = [&](const data::Value&, const data::Value&) { ok = true; };
    ADM::DMan().insert(e, &r);
    if (!ok) {
        std::fprintf(stderr, "could not store the recording\n");
        std::exit(1);
    }
}

void store(const std::string& uid, const QByteArray& recording) {
    auto item = std::make_shared<EmpThree>();
    item->setUid(uid);
    item->setType("S");
    item->setSeq(uid == LONG_UID ? 1 : 2);
    item->setPart(1);
    item->setName(uid);
    item->setHasFile(true);
    insert(item);
    auto detail = std::make_shared<EmpDetail>();
    detail->setEtId(uid);
    detail->setFile(testing::blobOf(recording));
    insert(detail);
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

// The raw limit: BLOB read with SQLiteCpp, mpg123 open and full scan; ns.
qint64 rawOnce(const QString& dbPath, const std::string& uid, double* lengthMs) {
    QElapsedTimer clock;
    clock.start();
    SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT file FROM empDetail WHERE et_id = ?");
    q.bind(1, uid);
    if (!q.executeStep())
        return -1;
    const SQLite::Column col = q.getColumn(0);
    Reader reader{static_cast<const unsigned char*>(col.getBlob()), static_cast<std::size_t>(col.getBytes())};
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
// resident size with the database open; the peak is the high-water mark while the recording is
// read, loaded and played for a few seconds.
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
    long fileBytes = 0;
    long readPeak = 0;
    {
        std::shared_ptr<EmpDetail> detail = ADM::instance().getEmpDetail(BIG_UID);
        fileBytes = static_cast<long>(detail->file().size());
        readPeak = statusKb("VmHWM:");
        PlayBar bar(&window);
        bar.load(item, detail);
        if (!bar.play()) {
            std::fprintf(stderr, "no sound\n");
            return 1;
        }
        wait(3000);
        bar.exit();
    }
    const long peak = statusKb("VmHWM:");
    const double mb = fileBytes / 1048576.0;
    std::printf("(b) %.1f MB recording: baseline %.1f MB, peak %.1f MB, peak - baseline %.1f MB = %.2f x the "
                "recording (target <= 1.3); the read through ADM alone peaked at %.2f x, load and play added "
                "%.1f MB\n",
                mb, baseline / 1024.0, peak / 1024.0, (peak - baseline) / 1024.0, (peak - baseline) / 1024.0 / mb,
                (readPeak - baseline) / 1024.0 / mb, (peak - readPeak) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--memory-phase"))
        return memoryPhase(args[2]);
    int runs = 11;
    int cpuSecondsToPlay = 20;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        if (args[i] == QLatin1String("--cpu-seconds"))
            cpuSecondsToPlay = args[i + 1].toInt();
    }

    QTemporaryDir dir;
    {
        openDb(dir.path());
        const QByteArray thirty = testing::repeatedFrames(testing::vbrFixture(), framesFor(30));
        store(LONG_UID, thirty);
        store(BIG_UID, recordingOfSize(60 * 1048576));
        std::printf("30-minute recording: %.1f MB\n", thirty.size() / 1048576.0);
    }
    const QString dbPath = ADM::instance().databasePath();
    std::shared_ptr<EmpThree> item = ADM::instance().getEmpThree(LONG_UID);

    QWidget window;
    window.resize(480, 100);
    window.show();
    FirstPull pulls;
    std::vector<double> raw, ours, read, load, play, firstPull;
    double lengthMs = 0;
    for (int i = 0; i < runs + 1; ++i) {
        const qint64 r = rawOnce(dbPath, LONG_UID, &lengthMs);
        const std::optional<Phases> o = oursOnce(pulls, window, item);
        if (r < 0 || !o) {
            std::fprintf(stderr, "no sound: is a sound server running?\n");
            return 1;
        }
        if (i > 0) { // the first round warms the file cache
            raw.push_back(r / 1e6);
            ours.push_back(o->total);
            read.push_back(o->read);
            load.push_back(o->load);
            play.push_back(o->play);
            firstPull.push_back(o->firstPull);
        }
    }
    std::printf("(a) tap to first PCM block, %d runs, %.0f s recording: ours median %.1f ms (min %.1f), raw limit "
                "median %.1f ms (min %.1f): %.2f x (target <= 1.3)\n"
                "    ours by phase (medians): ADM read %.1f ms, load (scan and probe) %.1f ms, play %.1f ms, "
                "until the sink's first pull %.1f ms\n",
                runs, lengthMs / 1000, median(ours), *std::min_element(ours.begin(), ours.end()), median(raw),
                *std::min_element(raw.begin(), raw.end()), median(ours) / median(raw), median(read), median(load),
                median(play), median(firstPull));
    std::fflush(stdout);

    {
        PlayBar bar(&window);
        bar.load(item, ADM::instance().getEmpDetail(LONG_UID));
        bar.play();
        wait(500);
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        wait(cpuSecondsToPlay * 1000);
        const double cpu = cpuSeconds() - cpu0;
        const double seconds = wall.nsecsElapsed() / 1e9;
        std::printf("(d) CPU while playing: %.3f s in %.1f s = %.2f %% of one core (target < 2 %%)\n", cpu, seconds,
                    100 * cpu / seconds);
        bar.exit();
    }
    std::fflush(stdout);

    ADM::releaseInstance();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory-phase"), dir.path()});
    child.waitForFinished(60000);
    return child.exitCode();
}
