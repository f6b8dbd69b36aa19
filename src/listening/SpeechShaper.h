#pragma once

#include "dataobj/entities/RecordingStore.h"
#include "platform/audio/SoundShaping.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>

namespace varelta {

class SpeechAnalysis;

// The two settings for speech, skip silence and even loudness, and what they make of the loaded
// recording's analysis: the shaping its channels play with and the time the skip saves on it. A
// recording not analysed yet plays untouched (and is queued for the analysis).
class SpeechShaper : public QObject {
    Q_OBJECT
public:
    enum class SkipSilence { Off, Shorter, Shortest };
    // The settings' keys; SKIP_SILENCE holds "OFF", "SHORTER" or "SHORTEST".
    static constexpr const char* SKIP_SILENCE = "SKIP_SILENCE";
    static constexpr const char* EVEN_LOUDNESS = "EVEN_LOUDNESS";
    // Pauses over OVER_MS are shortened to TO_MS.
    struct Pauses {
        int overMs;
        int toMs;
    };
    static constexpr Pauses SHORTER{600, 400};
    static constexpr Pauses SHORTEST{350, 200};
    // Even loudness: the level aimed at and the true peak never passed.
    static constexpr double TARGET_LUFS = -16;
    static constexpr double PEAK_CEILING_DBTP = -1;
    // The limiter holds samples this far under the true-peak ceiling: the peaks between samples
    // stay under it too.
    static constexpr double INTER_SAMPLE_MARGIN_DB = 1;
    static constexpr double limiterCeilingDb() { return PEAK_CEILING_DBTP - INTER_SAMPLE_MARGIN_DB; }

    explicit SpeechShaper(QObject* parent = nullptr);

    // Reads the two settings from the library.
    void loadSettings();
    SkipSilence skipSilence() const { return _skip; }
    bool evenLoudness() const { return _even; }
    // Each stores the choice and says shapingChanged() when it changes what sounds.
    void setSkipSilence(SkipSilence skip);
    void setEvenLoudness(bool on);

    // The analysis asked for a loaded recording that has none, and heard for one that gets one.
    void setAnalysis(SpeechAnalysis* analysis);
    // The recording now loaded (empty: none); its analysis is read from the library.
    void setRecording(const std::string& uid);
    bool analysed() const { return _analysis.has_value(); }

    // What channels of the loaded recording play with now.
    SoundShaping shaping() const;
    // Milliseconds that the skip leaves out of the whole loaded recording at the current choice.
    double savedMs() const;
    // The same over every analysed recording in the library.
    static double savedMsInLibrary(SkipSilence skip);

    // For a given analysis and choice; used by both of the above and by tests.
    static SoundShaping shapingFor(const RecordingStore::Analysis& analysis, SkipSilence skip, bool even);
    static double savedMsFor(const RecordingStore::Analysis& analysis, SkipSilence skip);
    static QString settingText(SkipSilence skip);
    static SkipSilence fromSettingText(const std::string& text);

signals:
    // The shaping of the loaded recording changed: a setting, or its analysis arrived.
    void shapingChanged();
    // Anything shown changed: a setting, the recording, its analysis.
    void changed();

private:
    std::string _uid;
    std::optional<RecordingStore::Analysis> _analysis;
    SpeechAnalysis* _analyser = nullptr;
    SkipSilence _skip = SkipSilence::Off;
    bool _even = false;
};

} // namespace varelta
