// Skip silence and even loudness on spoken fixtures made with espeak-ng, sox and lame (see
// tests/fixtures/make-speech-fixtures.sh): the analysis against ffmpeg's measure, every word after
// a shortened pause kept at every speed, each long pause at its target, positions in recording
// time, and the level with the limiter.
#include "AudioFixtures.h"

#include "platform/audio/DecoderDevice.h"
#include "platform/audio/LoudnessLeveler.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/PauseSkipper.h"
#include "platform/audio/PcmStage.h"
#include "platform/audio/SoundShaping.h"
#include "platform/audio/SpeechAnalyzer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using namespace varelta;
using namespace varelta::testing;

namespace {

const char* const FIXTURES[] = {"speech-cbr32.mp3", "speech-vbr.mp3", "speech-cbr96.mp3", "speech-quiet.mp3",
                                "speech-loud.mp3"};

struct Reference {
    double loudness = 0;
    double truePeak = 0;
};

// ffmpeg's measures of the fixtures, and the pauses put in after each sentence.
std::map<std::string, Reference> references(std::vector<double>* pauses = nullptr) {
    std::map<std::string, Reference> refs;
    std::ifstream in(repoPath(QStringLiteral("tests/fixtures/speech-reference.txt")).toStdString());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        if (name == "pauses") {
            double s = 0;
            while (pauses && fields >> s)
                pauses->push_back(s);
            continue;
        }
        Reference ref;
        fields >> ref.loudness >> ref.truePeak;
        refs[name] = ref;
    }
    return refs;
}

data::Blob fixture(const char* name) {
    return blobOf(readFile(repoPath(QStringLiteral("tests/fixtures/%1").arg(QLatin1String(name)))));
}

SpeechProfile analyse(const data::Blob& bytes) {
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(bytes);
    EXPECT_NE(decoder, nullptr);
    const std::optional<SpeechProfile> profile = SpeechAnalyzer::analyse(*decoder);
    EXPECT_TRUE(profile.has_value());
    return profile.value_or(SpeechProfile{});
}

// Everything a channel's device hands out, read as an output would.
Pcm playAll(const data::Blob& bytes, double speed, const SoundShaping& shaping, std::int64_t start = 0,
            std::vector<std::int64_t>* recordingSamples = nullptr) {
    std::unique_ptr<Mp3Decoder> scanned = Mp3Decoder::open(bytes);
    scanned->scan();
    const std::int64_t length = scanned->lengthSamples();
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(bytes);
    decoder->adoptIndex(*scanned);
    if (start > 0)
        decoder->seekSample(start);
    Pcm pcm;
    pcm.rate = decoder->sampleRate();
    pcm.channels = decoder->channels();
    DecoderDevice device(std::move(decoder), length - start, speed);
    device.shape(start, shaping);
    std::vector<char> buffer(4096 * pcm.channels * 2);
    while (!device.atEnd()) {
        const qint64 n = device.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n <= 0)
            break;
        const auto* s = reinterpret_cast<const std::int16_t*>(buffer.data());
        pcm.samples.insert(pcm.samples.end(), s, s + n / 2);
    }
    if (recordingSamples) {
        recordingSamples->clear();
        for (std::int64_t i = 0; i < pcm.frames(); ++i)
            recordingSamples->push_back(device.recordingSampleAt(start, i));
    }
    return pcm;
}

// Mean square of frames [from, to) of the louder channel, in dB.
double levelDb(const Pcm& pcm, std::int64_t from, std::int64_t to) {
    from = std::clamp<std::int64_t>(from, 0, pcm.frames());
    to = std::clamp<std::int64_t>(to, from, pcm.frames());
    double loudest = 0;
    for (int c = 0; c < pcm.channels; ++c) {
        double sum = 0;
        for (std::int64_t f = from; f < to; ++f) {
            const double v = pcm.samples[static_cast<std::size_t>(f * pcm.channels + c)] / 32768.0;
            sum += v * v;
        }
        loudest = std::max(loudest, sum / std::max<std::int64_t>(1, to - from));
    }
    return loudest > 0 ? 10 * std::log10(loudest) : -200;
}

// Runs of 1 ms blocks quieter than `thresholdDb`, as frame ranges.
std::vector<SampleRange> quietRuns(const Pcm& pcm, double thresholdDb) {
    const std::int64_t block = pcm.rate / 1000;
    std::vector<SampleRange> runs;
    std::int64_t start = -1;
    for (std::int64_t at = 0;; at += block) {
        const bool quiet = at < pcm.frames() && levelDb(pcm, at, at + block) < thresholdDb;
        if (quiet && start < 0)
            start = at;
        if (!quiet && start >= 0) {
            runs.push_back({start, std::min(at, pcm.frames())});
            start = -1;
        }
        if (at >= pcm.frames())
            break;
    }
    return runs;
}

// The longest quiet run that starts within `slack` of `expectedStart`.
SampleRange runNear(const std::vector<SampleRange>& runs, std::int64_t expectedStart, std::int64_t slack) {
    SampleRange best{-1, -1};
    for (const SampleRange& run : runs)
        if (std::abs(run.start - expectedStart) <= slack && run.length() > best.length())
            best = run;
    return best;
}

// How far (within `slack`) the stretch of `b` at `bAt` sits from `a` at `aAt`: the shift whose
// 2 ms level envelope over `length` frames is nearest a's.
std::int64_t bestShift(const Pcm& a, std::int64_t aAt, const Pcm& b, std::int64_t bAt, std::int64_t length,
                       std::int64_t slack) {
    const std::int64_t block = a.rate / 500;
    std::int64_t best = 0;
    double bestDistance = 1e300;
    for (std::int64_t shift = -slack; shift <= slack; shift += block / 2) {
        double distance = 0;
        for (std::int64_t at = 0; at < length; at += block) {
            const double d = levelDb(a, aAt + at, aAt + at + block) -
                             levelDb(b, bAt + shift + at, bAt + shift + at + block);
            distance += std::min(d * d, 400.0);
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = shift;
        }
    }
    return best;
}

struct Choice {
    const char* name;
    int overMs;
    int toMs;
};
const Choice CHOICES[] = {{"shorter pauses", 600, 400}, {"shortest pauses", 350, 200}};
const double SPEEDS[] = {0.5, 1.0, 1.5, 2.0, 3.0};

} // namespace

TEST(SpeechAnalyzerTest, LoudnessAgreesWithFfmpegAndEveryPauseIsFoundWhereItWasPut) {
    std::vector<double> putIn;
    const auto refs = references(&putIn);
    ASSERT_EQ(refs.size(), std::size(FIXTURES));
    ASSERT_EQ(putIn.size(), 5u);
    for (const char* name : FIXTURES) {
        SCOPED_TRACE(name);
        const SpeechProfile profile = analyse(fixture(name));
        EXPECT_NEAR(profile.loudness, refs.at(name).loudness, 0.5);
        // ffmpeg oversamples to 192 kHz, libebur128 four times: their true peaks of a peak just
        // under full scale differ by up to about 0.7 dB.
        EXPECT_NEAR(profile.truePeak, refs.at(name).truePeak, 1.0);
        // Each pause put in is found, at its length (the encoder smears its edges a little).
        ASSERT_EQ(profile.pauses.size(), putIn.size());
        for (std::size_t i = 0; i < putIn.size(); ++i) {
            const double found = static_cast<double>(profile.pauses[i].length()) / profile.sampleRate;
            EXPECT_NEAR(found, putIn[i], 0.04) << "pause " << i;
        }
        // The last pause is the recording's end.
        EXPECT_EQ(profile.pauses.back().end, profile.lengthSamples);
    }
}

TEST(SpeechAnalyzerTest, SilenceAloneHasNoLoudnessAndNoPauseBetweenSpeech) {
    SpeechAnalyzer analyzer(22050, 1);
    const std::vector<std::int16_t> silence(22050, 0);
    analyzer.add(silence.data(), silence.size());
    const SpeechProfile profile = analyzer.finish();
    EXPECT_EQ(profile.lengthSamples, 22050);
    EXPECT_TRUE(std::isinf(profile.loudness) && profile.loudness < 0);
    EXPECT_EQ(profile.pauses.size(), 1u) << "the whole is one quiet run";
}

TEST(PauseSkipperTest, CutsLeaveEachLongPauseAtItsTargetAndKeepTheEdgesNextToSpeech) {
    const int rate = 10000;
    // 300, 500, 600 and 700 ms.
    const std::vector<SampleRange> pauses{{1000, 4000}, {10000, 15000}, {20000, 26000}, {30000, 37000}};
    struct Case {
        int overMs, toMs;
        std::vector<SampleRange> cuts;
    };
    const Case cases[] = {
        // Only the pause over 600 ms, to 400 ms: 200 ms kept at each end.
        {600, 400, {{32000, 35000}}},
        // Those over 350 ms to 200 ms: 100 ms at each end.
        {350, 200, {{11000, 14000}, {21000, 25000}, {31000, 36000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overMs);
        const auto cuts = PauseSkipper::cutsFor(pauses, rate, c.overMs, c.toMs);
        EXPECT_EQ(cuts, c.cuts);
        std::int64_t total = 0;
        for (const SampleRange& cut : c.cuts)
            total += cut.length();
        EXPECT_EQ(PauseSkipper::cutSamples(cuts), total);
        // From inside a cut only its rest counts.
        EXPECT_EQ(PauseSkipper::cutSamples(cuts, c.cuts.back().start + 500), c.cuts.back().length() - 500);
    }
}

// No word lost: at every speed and both choices, each pause over the threshold comes out at its
// target (the others as they were), and the first 50 ms of the word after each pause sound as they
// do without the skip at that speed.
TEST(PauseSkipperTest, EveryPauseComesOutAtItsTargetAndNoWordIsLostAtAnySpeed) {
    for (const char* name : {"speech-cbr32.mp3", "speech-vbr.mp3", "speech-cbr96.mp3"}) {
        const data::Blob bytes = fixture(name);
        const SpeechProfile profile = analyse(bytes);
        ASSERT_EQ(profile.pauses.size(), 5u) << name;
        const double threshold = profile.speechLevel - SpeechAnalyzer::PAUSE_BELOW_SPEECH_DB;
        for (const Choice& choice : CHOICES) {
            SoundShaping shaping;
            shaping.cuts =
                PauseSkipper::cutsFor(profile.pauses, profile.sampleRate, choice.overMs, choice.toMs);
            ASSERT_FALSE(shaping.cuts.empty());
            for (const double speed : SPEEDS) {
                SCOPED_TRACE(std::string(name) + ", " + choice.name + ", " + std::to_string(speed) + "x");
                const Pcm plain = playAll(bytes, speed, {});
                const Pcm skipped = playAll(bytes, speed, shaping);
                const double rate = profile.sampleRate;
                // The whole is shorter by the cuts, at this speed.
                const double cutMs = PauseSkipper::cutSamples(shaping.cuts) * 1000.0 / rate;
                EXPECT_NEAR((plain.frames() - skipped.frames()) * 1000.0 / rate, cutMs / speed, 25.0);
                const auto plainRuns = quietRuns(plain, threshold);
                const auto skippedRuns = quietRuns(skipped, threshold);
                for (std::size_t i = 0; i < profile.pauses.size(); ++i) {
                    SCOPED_TRACE("pause " + std::to_string(i));
                    const SampleRange& pause = profile.pauses[i];
                    const std::int64_t all = PauseSkipper::cutSamples(shaping.cuts);
                    const std::int64_t cutBefore = all - PauseSkipper::cutSamples(shaping.cuts, pause.start);
                    const std::int64_t cutWithin =
                        all - PauseSkipper::cutSamples(shaping.cuts, pause.end) - cutBefore;
                    const auto slack = static_cast<std::int64_t>(rate * 0.06);
                    const SampleRange inPlain = runNear(plainRuns, std::llround(pause.start / speed), slack);
                    const SampleRange inSkipped =
                        runNear(skippedRuns, std::llround((pause.start - cutBefore) / speed), slack);
                    ASSERT_GE(inPlain.start, 0);
                    ASSERT_GE(inSkipped.start, 0);
                    const bool shortened = pause.length() > rate * choice.overMs / 1000.0;
                    EXPECT_EQ(cutWithin > 0, shortened);
                    if (shortened) {
                        // At its target in recording time: what is left of it after the cut.
                        EXPECT_NEAR((pause.length() - cutWithin) * 1000.0 / rate, choice.toMs, 1.0);
                    }
                    // As it sounds at this speed (the stretch blurs a pause's edges as much without the
                    // skip), shorter by the cut and by nothing else.
                    const double expectedMs = (inPlain.length() - cutWithin / speed) * 1000.0 / rate;
                    // At 3x the stretch's 40 ms sequences blur an edge by up to 10 ms more.
                    EXPECT_NEAR(inSkipped.length() * 1000.0 / rate, expectedMs, speed > 2 ? 30.0 : 20.0)
                        << (shortened ? "shortened" : "left as it was");
                    if (pause.end == profile.lengthSamples)
                        continue; // the recording's end: no word after it
                    // The word's first 50 ms (of the output, and at least of the recording) as loud
                    // as without the skip at this speed: a word cut short would be far quieter.
                    const auto window = static_cast<std::int64_t>(rate * 0.050 / std::min(speed, 1.0));
                    // The stretch places an onset a few milliseconds differently from run to run:
                    // the two are lined up first, within 10 ms.
                    const std::int64_t shift = bestShift(plain, inPlain.end, skipped, inSkipped.end, window,
                                                         static_cast<std::int64_t>(rate * 0.010));
                    const double a = levelDb(plain, inPlain.end, inPlain.end + window);
                    const double b = levelDb(skipped, inSkipped.end + shift, inSkipped.end + shift + window);
                    // Two runs of the stretch differ by a few dB over so short a stretch of speech; a
                    // lost onset leaves silence or the wrong syllable there.
                    EXPECT_NEAR(b, a, speed == 1.0 ? 0.1 : 5.0) << "the word after the pause";
                    if (speed == 1.0) {
                        // Untouched at 1x: the very samples.
                        const std::int64_t n = static_cast<std::int64_t>(rate * 0.05) * plain.channels;
                        const auto* p = &plain.samples[static_cast<std::size_t>(pause.end * plain.channels)];
                        const auto* q = &skipped.samples[static_cast<std::size_t>(
                            (pause.end - cutBefore - cutWithin) * plain.channels)];
                        EXPECT_TRUE(std::equal(p, p + n, q))
                            << "the onset after the pause is sample for sample";
                    }
                }
            }
        }
    }
}

// Every sample handed out is the recording's sample that its position names (at 1x the content
// shows it), from the start and from a seek into the middle of a cut.
TEST(PauseSkipperTest, EachSampleHandedOutIsTheRecordingSampleItsPositionNames) {
    const data::Blob bytes = fixture("speech-cbr32.mp3");
    const SpeechProfile profile = analyse(bytes);
    SoundShaping shaping;
    shaping.cuts = PauseSkipper::cutsFor(profile.pauses, profile.sampleRate, 350, 200);
    ASSERT_GE(shaping.cuts.size(), 2u);
    const std::int64_t fade = profile.sampleRate * PauseSkipper::FADE_MS / 1000;
    for (const std::int64_t start :
         {std::int64_t{0}, shaping.cuts[1].start + 100, shaping.cuts[1].end + 5000}) {
        SCOPED_TRACE(start);
        std::vector<std::int64_t> at;
        const Pcm out = playAll(bytes, 1.0, shaping, start, &at);
        // The same seek without the skip: what each recording sample sounds like from there.
        const Pcm whole = playAll(bytes, 1.0, {}, start);
        ASSERT_EQ(out.frames(),
                  profile.lengthSamples - start - PauseSkipper::cutSamples(shaping.cuts, start));
        std::int64_t mismatched = 0, compared = 0;
        for (std::int64_t i = 0; i < out.frames(); ++i) {
            const std::int64_t r = at[static_cast<std::size_t>(i)];
            ASSERT_TRUE(i == 0 || r > at[static_cast<std::size_t>(i - 1)]);
            const bool fading =
                std::any_of(shaping.cuts.begin(), shaping.cuts.end(), [&](const SampleRange& cut) {
                    return (r >= cut.start - fade && r < cut.start) || (r >= cut.end && r < cut.end + fade);
                });
            if (fading)
                continue;
            ++compared;
            mismatched += out.samples[static_cast<std::size_t>(i)] !=
                          whole.samples[static_cast<std::size_t>(r - start)];
        }
        EXPECT_EQ(mismatched, 0) << "of " << compared;
        // No cut sample is ever handed out, and the last one handed out is the recording's last.
        for (const SampleRange& cut : shaping.cuts)
            EXPECT_TRUE(std::none_of(at.begin(), at.end(),
                                     [&](std::int64_t r) { return r >= cut.start && r < cut.end; }));
        EXPECT_EQ(at.back(), profile.lengthSamples - 1);
    }
}

// A decoder as the first stage that passes over a cut by seeking when `seeks`, else by decoding
// it for the skipper to drop; it counts its seeks.
class DecodingStage : public PcmStage {
public:
    DecodingStage(Mp3Decoder& decoder, bool seeks) : _decoder(decoder), _seeks(seeks) {}
    std::size_t pull(std::int16_t* out, std::size_t maxFrames) override {
        const std::size_t frameBytes = static_cast<std::size_t>(_decoder.channels()) * 2;
        const std::size_t got =
            _decoder.read(reinterpret_cast<char*>(out), maxFrames * frameBytes) / frameBytes;
        _at += static_cast<std::int64_t>(got);
        return got;
    }
    bool skip(std::size_t frames) override {
        if (!_seeks || !_decoder.seekSample(_at + static_cast<std::int64_t>(frames)))
            return false;
        _at += static_cast<std::int64_t>(frames);
        ++sought;
        return true;
    }
    int sought = 0;

private:
    Mp3Decoder& _decoder;
    bool _seeks;
    std::int64_t _at = 0;
};

Pcm skipAll(const data::Blob& bytes, const std::vector<SampleRange>& cuts, bool seeks, int* sought) {
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(bytes);
    auto stage = std::make_unique<DecodingStage>(*decoder, seeks);
    DecodingStage* first = stage.get();
    PauseSkipper skipper(std::move(stage), decoder->sampleRate(), decoder->channels(), 0, cuts);
    Pcm pcm;
    pcm.rate = decoder->sampleRate();
    pcm.channels = decoder->channels();
    std::vector<std::int16_t> buffer(4096 * static_cast<std::size_t>(pcm.channels));
    while (const std::size_t n = skipper.pull(buffer.data(), 4096))
        pcm.samples.insert(pcm.samples.end(), buffer.begin(),
                           buffer.begin() + static_cast<std::ptrdiff_t>(n) * pcm.channels);
    *sought = first->sought;
    return pcm;
}

// Where the decoder offers to seek over a cut (constant bit rate), the output is the same, sample
// for sample and the fades too, as when the cut is decoded and dropped.
TEST(PauseSkipperTest, ACutPassedOverBySeekingSoundsAsTheSameCutDecodedAndDropped) {
    const struct {
        const char* name;
        bool seeks;
    } cases[] = {{"speech-cbr32.mp3", true}, {"speech-cbr96.mp3", true}, {"speech-vbr.mp3", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const data::Blob bytes = fixture(c.name);
        const SpeechProfile profile = analyse(bytes);
        const std::int64_t seekCost = Mp3Decoder::open(bytes)->seekCostSamples();
        EXPECT_EQ(seekCost > 0, c.seeks);
        SoundShaping shaping;
        shaping.cuts = PauseSkipper::cutsFor(profile.pauses, profile.sampleRate, 350, 200);
        ASSERT_GE(shaping.cuts.size(), 3u);
        int dropping = 0, sought = 0;
        const Pcm dropped = skipAll(bytes, shaping.cuts, false, &dropping);
        EXPECT_EQ(dropping, 0);
        ASSERT_EQ(dropped.frames(), profile.lengthSamples - PauseSkipper::cutSamples(shaping.cuts));
        if (c.seeks) {
            ASSERT_TRUE(std::any_of(shaping.cuts.begin(), shaping.cuts.end(), [&](const SampleRange& cut) {
                return cut.length() > seekCost;
            })) << "no cut long enough for the channel to seek over";
            const Pcm seeking = skipAll(bytes, shaping.cuts, true, &sought);
            EXPECT_EQ(sought, static_cast<int>(shaping.cuts.size()));
            EXPECT_TRUE(seeking.samples == dropped.samples);
        }
        // The channel seeks over the cuts longer than a seek's cost, where it may.
        EXPECT_TRUE(playAll(bytes, 1.0, shaping).samples == dropped.samples);
    }
}

// Even loudness: quiet and loud copies come out within 1 LU of the target, the true peak never over
// -1 dBTP, both measured by ffmpeg on what is handed out.
TEST(LoudnessLevelerTest, QuietAndLoudCopiesComeOutAtTheTargetUnderTheCeilingByFfmpegsMeasure) {
    if (QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-version")}) != 0)
        GTEST_FAIL() << "ffmpeg is needed (scripts/deps.sh installs it)";
    QTemporaryDir dir;
    for (const char* name : {"speech-quiet.mp3", "speech-loud.mp3", "speech-cbr96.mp3"}) {
        SCOPED_TRACE(name);
        const data::Blob bytes = fixture(name);
        const SpeechProfile profile = analyse(bytes);
        SoundShaping shaping;
        shaping.gainDb = profile.evenGain;
        shaping.limit = profile.truePeak + *shaping.gainDb > -2;
        shaping.ceilingDb = -2;
        const Pcm out = playAll(bytes, 1.0, shaping);
        ASSERT_EQ(out.frames(), profile.lengthSamples);
        // As a WAV file for ffmpeg.
        const QString wav = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".wav"));
        {
            QFile file(wav);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            const auto u32 = [](std::uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
            const auto u16 = [](std::uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
            const auto data = static_cast<std::uint32_t>(out.samples.size() * 2);
            file.write("RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) +
                       u16(static_cast<std::uint16_t>(out.channels)) +
                       u32(static_cast<std::uint32_t>(out.rate)) +
                       u32(static_cast<std::uint32_t>(out.rate * out.channels * 2)) +
                       u16(static_cast<std::uint16_t>(out.channels * 2)) + u16(16) + "data" + u32(data));
            file.write(reinterpret_cast<const char*>(out.samples.data()), data);
        }
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), wav,
                      QStringLiteral("-af"), QStringLiteral("ebur128=peak=true"), QStringLiteral("-f"),
                      QStringLiteral("null"), QStringLiteral("-")});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        const QString text = QString::fromUtf8(ffmpeg.readAllStandardError());
        const auto summary = text.mid(text.lastIndexOf(QStringLiteral("Summary:")));
        const QRegularExpressionMatch i =
            QRegularExpression(QStringLiteral("I:\\s+(-?[0-9.]+) LUFS")).match(summary);
        const QRegularExpressionMatch p =
            QRegularExpression(QStringLiteral("Peak:\\s+(-?[0-9.inf]+) dBFS")).match(summary);
        ASSERT_TRUE(i.hasMatch() && p.hasMatch()) << text.toStdString();
        EXPECT_NEAR(i.captured(1).toDouble(), -16.0, 1.0);
        EXPECT_LE(p.captured(1).toDouble(), -1.0);
    }
}

// A gain that would take a full-scale tone far over the ceiling: every sample stays at or under it,
// nothing is clipped, and the level comes back after the loud part.
TEST(LoudnessLevelerTest, TheLimiterHoldsEverySampleUnderTheCeilingWithoutClipping) {
    constexpr int RATE = 22050;
    class Tone : public PcmStage {
    public:
        std::size_t pull(std::int16_t* out, std::size_t maxFrames) override {
            std::size_t n = 0;
            for (; n < maxFrames && _at < 3 * RATE; ++n, ++_at) {
                // Quiet, then a loud second, then quiet again.
                const double amplitude = (_at >= RATE && _at < 2 * RATE) ? 30000 : 1000;
                out[n] = static_cast<std::int16_t>(amplitude * std::sin(_at * 2 * M_PI * 440 / RATE));
            }
            return n;
        }

    private:
        int _at = 0;
    };
    LoudnessLeveler leveler(std::make_unique<Tone>(), RATE, 1, 12.0, -2.0);
    std::vector<std::int16_t> out(3 * RATE);
    std::size_t got = 0;
    while (std::size_t n = leveler.pull(out.data() + got, std::min<std::size_t>(1000, out.size() - got)))
        got += n;
    ASSERT_EQ(got, out.size()) << "no sample lost or added";
    const double ceiling = std::pow(10.0, -2.0 / 20) * 32767;
    const auto loudest =
        *std::max_element(out.begin(), out.end(), [](auto a, auto b) { return std::abs(a) < std::abs(b); });
    EXPECT_LE(std::abs(loudest), ceiling + 1);
    EXPECT_GT(std::abs(loudest), ceiling * 0.9) << "limited, not silenced";
    // Before the loud part and well after it, the full gain: 1000 * 10^(12/20) = 3981.
    Pcm pcm{RATE, 1, out};
    EXPECT_NEAR(levelDb(pcm, 0, RATE / 2), 20 * std::log10(3981.0 / 32768 / std::sqrt(2.0)), 0.3);
    EXPECT_NEAR(levelDb(pcm, RATE * 5 / 2, 3 * RATE), 20 * std::log10(3981.0 / 32768 / std::sqrt(2.0)), 0.3);
}
