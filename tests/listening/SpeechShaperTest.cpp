// Skip silence and even loudness in the listening layer: the analysis of stored recordings on its
// thread, the session playing with what it found, and positions in recording time throughout.
#include "listening/SpeechShaper.h"

#include "dataobj/ADM.h"
#include "listening/ListeningSession.h"
#include "listening/Playback.h"
#include "listening/SpeechAnalysis.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/audio/ManualClock.h"
#include "platform/audio/PauseSkipper.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace varelta;
using namespace varelta::testing;
using data::Value;

namespace {

QByteArray speech(const char* name) {
    return readFile(repoPath(QStringLiteral("tests/fixtures/%1").arg(QLatin1String(name))));
}

// ffmpeg's integrated loudness of a fixture (tests/fixtures/speech-reference.txt).
double referenceLoudness(const std::string& name) {
    std::ifstream in(repoPath(QStringLiteral("tests/fixtures/speech-reference.txt")).toStdString());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string file;
        double loudness = 0;
        if (fields >> file >> loudness && file == name)
            return loudness;
    }
    return 1000;
}

class SpeechShaperTest : public ::testing::Test {
protected:
    std::shared_ptr<EmpThree> item(int seq, const QByteArray& recording) {
        auto e = TempCatalogue::item("S", seq, "Sermon " + std::to_string(seq));
        auto d = std::make_shared<EmpDetail>();
        d->setEtId(e->uid());
        TempCatalogue::insert(d);
        storeRecording(e, recording);
        return e;
    }
    // Waits (in the event loop) until the analysis has stored the item's result and said so.
    void analysed(const std::shared_ptr<EmpThree>& e) {
        QSignalSpy done(&analysis, &SpeechAnalysis::analysed);
        analysis.analyse(e->uid());
        analysis.waitIdle();
        ASSERT_TRUE(done.count() > 0 || done.wait(10000));
    }

    ManualClock clock;
    TempCatalogue catalogue;
    SpeechAnalysis analysis{ADM::instance().databasePath()};
    ListeningSession session;
    Playback& playback = *session.playback();
    SpeechShaper& shaper = *session.speechShaper();
};

TEST_F(SpeechShaperTest, ARecordingNotAnalysedPlaysAsBeforeAndTakesItsShapingWhenTheAnalysisIsStored) {
    auto a = item(1, speech("speech-quiet.mp3"));
    auto b = item(2, speech("speech-cbr32.mp3"));
    ADM::instance().setParamValue(SpeechShaper::SKIP_SILENCE, "SHORTEST");
    ADM::instance().setParamValue(SpeechShaper::EVEN_LOUDNESS, "TRUE");
    shaper.setAnalysis(&analysis);
    EXPECT_FALSE(ADM::instance().recordingAnalysis(a->uid()));

    QSignalSpy done(&analysis, &SpeechAnalysis::analysed);
    session.open(Value(data::EntityPtr(a)));
    ASSERT_TRUE(session.isReady());
    EXPECT_EQ(shaper.skipSilence(), SpeechShaper::SkipSilence::Shortest);
    EXPECT_TRUE(shaper.evenLoudness());
    // Plays untouched until the analysis is there, which the load asked for.
    EXPECT_TRUE(playback.shaping().empty());
    session.play();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(done.first().first().toString().toStdString(), a->uid());

    const auto stored = ADM::instance().recordingAnalysis(a->uid());
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->loudness, referenceLoudness("speech-quiet.mp3"), 0.5);
    EXPECT_EQ(stored->pauses.size(), 10u) << "five pauses, each a start and an end";
    // The quiet copy is raised towards -16 LUFS, more than the plain difference for the limiter's loss.
    EXPECT_GT(stored->evenGain, -16 - stored->loudness);
    const SoundShaping shaping = playback.shaping();
    ASSERT_TRUE(shaping.gainDb);
    EXPECT_DOUBLE_EQ(*shaping.gainDb, stored->evenGain);
    EXPECT_TRUE(shaping.limit);
    EXPECT_EQ(shaping.cuts.size(), 4u) << "the four pauses over 350 ms";
    EXPECT_NEAR(shaper.savedMs(), (0.8 - 0.2 + 0.5 - 0.2 + 1.2 - 0.2 + 1.0 - 0.2) * 1000, 60);
    EXPECT_TRUE(playback.isPlaying()) << "the new shaping goes on from where it was";

    // The other choices, and off.
    shaper.setSkipSilence(SpeechShaper::SkipSilence::Shorter);
    EXPECT_EQ(playback.shaping().cuts.size(), 3u) << "the three over 600 ms";
    EXPECT_EQ(ADM::instance().getParamValue(SpeechShaper::SKIP_SILENCE), "SHORTER");
    shaper.setEvenLoudness(false);
    shaper.setSkipSilence(SpeechShaper::SkipSilence::Off);
    EXPECT_TRUE(playback.shaping().empty());
    EXPECT_EQ(shaper.savedMs(), 0);

    // Whatever else is stored is analysed in the background; the total counts both.
    analysis.analyseStored();
    analysis.waitIdle();
    EXPECT_TRUE(ADM::instance().recordingAnalysis(b->uid()));
    const double one = SpeechShaper::savedMsFor(*ADM::instance().recordingAnalysis(b->uid()),
                                                SpeechShaper::SkipSilence::Shorter);
    EXPECT_NEAR(SpeechShaper::savedMsInLibrary(SpeechShaper::SkipSilence::Shorter),
                one + SpeechShaper::savedMsFor(*stored, SpeechShaper::SkipSilence::Shorter), 1e-6);
}

TEST_F(SpeechShaperTest, AnUndecodableRecordingIsReportedAndNotTriedAgain) {
    auto a = item(1, QByteArray(50000, 'x'));
    QSignalSpy failed(&analysis, &SpeechAnalysis::failed);
    analysis.analyseStored();
    ASSERT_TRUE(failed.wait(10000));
    analysis.analyseStored();
    analysis.waitIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(ADM::instance().recordingAnalysis(a->uid()));
}

// Positions stay in recording time: after seeks, skips and speed changes with pauses left out,
// the position is the recording time of the sample sounding (within a frame), and what is written
// for resume is that place.
TEST_F(SpeechShaperTest, PositionsAfterSeeksSkipsAndSpeedChangesAreTheRecordingTimeOfWhatSounds) {
    auto a = item(1, speech("speech-cbr32.mp3"));
    analysed(a);
    const auto stored = ADM::instance().recordingAnalysis(a->uid());
    ASSERT_TRUE(stored);
    const int rate = stored->sampleRate;
    shaper.setAnalysis(&analysis);
    shaper.setSkipSilence(SpeechShaper::SkipSilence::Shortest);
    session.open(Value(data::EntityPtr(a)));
    ASSERT_TRUE(session.isReady());
    const std::vector<SampleRange> cuts = playback.shaping().cuts;
    ASSERT_EQ(cuts.size(), 4u);

    // Where `heardMs` of sound from `fromMs` at `speed` lands: the cuts after the start are passed over.
    const auto landing = [&](double fromMs, double heardMs, double speed) {
        double at = fromMs * rate / 1000.0;
        double left = heardMs * speed * rate / 1000.0;
        for (const SampleRange& cut : cuts) {
            if (cut.end <= at)
                continue;
            const double before = std::max(0.0, static_cast<double>(cut.start) - at);
            if (left < before)
                break;
            left -= before;
            at = static_cast<double>(cut.end);
        }
        return (at + left) * 1000.0 / rate;
    };
    const double frameMs = 1000.0 / rate;
    session.play();
    struct Step {
        const char* what;
        std::function<void()> act;
        int listenMs;
    };
    const double insideCut = (cuts[1].start + cuts[1].end) / 2.0 * 1000.0 / rate;
    const Step steps[] = {
        {"from the start across the first cut", [] {}, 2600},
        {"a seek into the middle of a cut", [&] { playback.seekTo(insideCut); }, 300},
        {"twice as fast", [&] { session.setSpeed(2.0); }, 700},
        {"back 10 s", [&] { session.skipBack(); }, 900},
        {"at 0.5x", [&] { session.setSpeed(0.5); }, 1100},
        {"at 3x", [&] { session.setSpeed(3.0); }, 1500},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const double from = playback.position();
        const double speed = playback.speed();
        clock.advance(step.listenMs);
        EXPECT_NEAR(playback.position(), landing(from, step.listenMs, speed), frameMs);
    }
    // The place written for the resume is the one reached.
    const double reached = playback.position();
    session.close();
    const auto rows = TempCatalogue::rows("SELECT position FROM empDetail WHERE et_id = '" + a->uid() + "'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(std::stod(rows.front().substr(std::string("position=").size())), reached, 1.0);
}

TEST_F(SpeechShaperTest, PlayingToTheEndWithThePausesShortenedEndsAtTheRecordingsLength) {
    auto a = item(1, speech("speech-vbr.mp3"));
    analysed(a);
    shaper.setAnalysis(&analysis);
    shaper.setSkipSilence(SpeechShaper::SkipSilence::Shorter);
    session.open(Value(data::EntityPtr(a)));
    ASSERT_TRUE(session.isReady());
    const double length = playback.length();
    QSignalSpy ended(&playback, &Playback::playedToEnd);
    session.play();
    // What the skip saves is not heard: the end comes that much sooner, and the last 100 ms
    // heard are the recording's last.
    const int heard = static_cast<int>(std::floor(length - shaper.savedMs())) - 100;
    clock.advance(heard);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_NEAR(playback.position(), length - 100, 2.0);
    clock.advance(400);
    EXPECT_EQ(ended.count(), 1);
}

} // namespace
