// Skip silence and even loudness, measured:
//   (a) the analysis of a 30-minute spoken recording (pauses, loudness and true peak, the gain of
//       even loudness, as the analysis worker runs it) beside a plain
//       full decode of the same bytes, medians of the runs;
//   (b) CPU while playing, as a share of one core per second heard, with both settings on
//       (shortest pauses, even loudness with the limiter) beside both off, at 1.0x and 2.0x: the PCM a
//       sink would pull, read as fast as it comes from the channel's device.
// The recording is the committed spoken fixture's frames (44.1 kHz stereo, 96 kbps CBR) repeated.
//   SpeechBench [--minutes M] [--runs N]

#include "BenchRun.h"
#include "platform/audio/DecoderDevice.h"
#include "platform/audio/LoudnessLeveler.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/PauseSkipper.h"
#include "platform/audio/SoundShaping.h"
#include "platform/audio/SpeechAnalyzer.h"

#include "../tests/platform/audio/AudioFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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

data::Blob recording(double minutes) {
    const QByteArray fixture =
        testing::readFile(testing::repoPath(QStringLiteral("tests/fixtures/speech-cbr96.mp3")));
    const std::vector<QByteArray> frames = testing::audioFrames(fixture);
    QByteArray out;
    const int count = static_cast<int>(minutes * 60 * 44100 / 1152);
    for (int i = 0; i < count; ++i)
        out += frames[static_cast<std::size_t>(i) % frames.size()];
    return testing::blobOf(out);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double decodeSeconds(const data::Blob& bytes) {
    const double start = cpuSeconds();
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(bytes);
    std::vector<char> pcm(64 * 1024);
    while (decoder->read(pcm.data(), pcm.size()) > 0) {
    }
    return cpuSeconds() - start;
}

double analysisSeconds(const data::Blob& bytes, SpeechProfile* out) {
    const double start = cpuSeconds();
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(bytes);
    const std::optional<SpeechProfile> profile = SpeechAnalyzer::analyse(*decoder);
    const double took = cpuSeconds() - start;
    *out = *profile;
    return took;
}

// Share of one core that one second of output takes, in percent.
double cpuShare(const data::Blob& bytes, double speed, const SoundShaping& shaping) {
    std::unique_ptr<Mp3Decoder> scan = Mp3Decoder::open(bytes);
    scan->scan();
    const int rate = scan->sampleRate();
    const int channels = scan->channels();
    DecoderDevice device(Mp3Decoder::open(bytes), scan->lengthSamples(), speed);
    device.shape(0, shaping);
    std::vector<char> block(4096); // about what a sink asks for at a time
    qint64 handed = 0;
    const double start = cpuSeconds();
    while (qint64 n = device.read(block.data(), static_cast<qint64>(block.size()))) {
        if (n < 0)
            break;
        handed += n;
    }
    const double cpu = cpuSeconds() - start;
    return cpu / (static_cast<double>(handed) / (rate * channels * 2)) * 100;
}

} // namespace

int main(int argc, char** argv) {
    bench::printLineByLine();
    QCoreApplication app(argc, argv);
    double minutes = bench::sized(30.0, 0.2);
    int runs = bench::sized(5, 1);
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--minutes"))
            minutes = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[++i]);
    }
    const data::Blob bytes = recording(minutes);
    std::printf("recording: %.1f min, %.1f MB\n", minutes, static_cast<double>(bytes.size()) / 1048576);

    std::vector<double> decode, analysis;
    SpeechProfile profile;
    for (int r = 0; r < runs; ++r) {
        decode.push_back(decodeSeconds(bytes));
        analysis.push_back(analysisSeconds(bytes, &profile));
    }
    std::printf("(a) full decode: median %.3f s; analysis: median %.3f s; analysis / decode: %.2f\n",
                median(decode), median(analysis), median(analysis) / median(decode));
    std::printf("    %zu pauses found, loudness %.1f LUFS, true peak %.1f dBTP\n", profile.pauses.size(),
                profile.loudness, profile.truePeak);

    // Both on as the quiet fixture needs them (a gain that the limiter must hold), and with a
    // recording whose peaks the gain leaves under the ceiling (no limiter needed).
    SoundShaping on;
    on.cuts = PauseSkipper::cutsFor(profile.pauses, profile.sampleRate, 350, 200);
    on.gainDb = 12.0;
    on.limit = true;
    on.ceilingDb = -2;
    SoundShaping onUnlimited = on;
    onUnlimited.gainDb = -4.0;
    onUnlimited.limit = false;
    for (const double speed : {1.0, 2.0}) {
        std::vector<double> off, both, bothPlain;
        for (int r = 0; r < runs; ++r) {
            off.push_back(cpuShare(bytes, speed, {}));
            both.push_back(cpuShare(bytes, speed, on));
            bothPlain.push_back(cpuShare(bytes, speed, onUnlimited));
        }
        std::printf("(b) %.1fx: CPU per second heard, both off %.3f %%, both on %.3f %%, on / off %.2f; "
                    "without the limiter %.3f %%, on / off %.2f\n",
                    speed, median(off), median(both), median(both) / median(off), median(bothPlain),
                    median(bothPlain) / median(off));
    }
    return 0;
}
