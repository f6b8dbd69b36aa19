// Listening comfort, measured:
//   (a) CPU of decoding and time-stretching at 2.0x, as a share of one core per second heard: the
//       PCM a sink would pull, read as fast as it comes from the channel's device (44.1 kHz stereo,
//       the committed VBR fixture's frames repeated), beside 1.0x (no stretch) in the same run;
//   (b) one resume checkpoint write while a 60 MB recording is stored (in pieces, as a download
//       leaves it) in the same database.
//   ComfortBench [--minutes M] [--writes N]

#include "BenchSupport.h"
#include "dataobj/ADM.h"
#include "dataobj/ResumePoint.h"
#include "platform/audio/DecoderDevice.h"
#include "platform/audio/Mp3Decoder.h"

#include "../tests/platform/audio/AudioFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

using namespace varelta;

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

QByteArray recording(double minutes) {
    const std::vector<QByteArray> frames = testing::audioFrames(testing::vbrFixture());
    QByteArray out;
    const int count = static_cast<int>(minutes * 60 * 44100 / 1152);
    for (int i = 0; i < count; ++i)
        out += frames[static_cast<std::size_t>(i) % frames.size()];
    return out;
}

// Share of one core that producing one second of output takes, in percent; `heardSeconds` gets
// how much output that was.
double cpuShare(const data::Blob& bytes, double speed, double& heardSeconds) {
    std::unique_ptr<Mp3Decoder> scan = Mp3Decoder::open(bytes);
    scan->scan();
    const std::int64_t samples = scan->lengthSamples();
    const int rate = scan->sampleRate();
    const int channels = scan->channels();
    DecoderDevice device(Mp3Decoder::open(bytes), samples, speed);
    std::vector<char> block(4096); // about what a sink asks for at a time
    qint64 handed = 0;
    const double start = cpuSeconds();
    while (qint64 n = device.read(block.data(), static_cast<qint64>(block.size()))) {
        if (n < 0)
            break;
        handed += n;
    }
    const double cpu = cpuSeconds() - start;
    heardSeconds = static_cast<double>(handed) / (rate * channels * 2);
    return cpu / heardSeconds * 100;
}

} // namespace

int main(int argc, char** argv) {
    bench::printLineByLine();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double minutes = 5;
    int writes = 200;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--minutes"))
            minutes = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--writes"))
            writes = std::atoi(argv[++i]);
    }

    const QByteArray mp3 = recording(minutes);
    const data::Blob bytes = testing::blobOf(mp3);
    std::printf("(a) decode + stretch, %.0f min of 44.1 kHz stereo, %% of one core per second heard\n", minutes);
    for (double speed : {1.0, 1.5, 2.0, 3.0}) {
        double heard = 0;
        const double share = cpuShare(bytes, speed, heard);
        std::printf("    %.1fx: %.2f %% (%.0f s heard)\n", speed, share, heard);
    }

    QTemporaryDir dir;
    ADM::instance({.shippedFile = dir.filePath("none.db"), .workingFile = dir.filePath("w/v.db")});
    const std::shared_ptr<EmpThree> item = bench::addItem("Sermon 1", 1);
    const int storedMB = bench::sized(60, 2);
    QByteArray big(qsizetype(storedMB) << 20, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(mp3[i % mp3.size()]);
    bench::storeRecording(item, big);

    std::vector<double> ms;
    ResumePoint point{.empThreeUid = item->uid(), .playItemUid = "", .position = 0};
    for (int i = 0; i < writes; ++i) {
        point.position = i * 5000.0;
        QElapsedTimer t;
        t.start();
        if (!ResumePoint::save(point)) {
            std::fprintf(stderr, "checkpoint write failed\n");
            return 1;
        }
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("(b) checkpoint write beside a %d MB recording, %d writes: median %.3f ms, p95 %.3f ms, max %.3f ms\n",
                storedMB, writes, ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    ADM::releaseInstance();
    return 0;
}
