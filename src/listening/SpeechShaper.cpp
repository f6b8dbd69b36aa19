#include "listening/SpeechShaper.h"

#include "dataobj/ADM.h"
#include "listening/SpeechAnalysis.h"
#include "platform/audio/PauseSkipper.h"

#include <algorithm>

namespace varelta {

SpeechShaper::SpeechShaper(QObject* parent) : QObject(parent) {}

QString SpeechShaper::settingText(SkipSilence skip) {
    switch (skip) {
    case SkipSilence::Shorter:
        return QStringLiteral("SHORTER");
    case SkipSilence::Shortest:
        return QStringLiteral("SHORTEST");
    case SkipSilence::Off:
        break;
    }
    return QStringLiteral("OFF");
}

SpeechShaper::SkipSilence SpeechShaper::fromSettingText(const std::string& text) {
    if (text == "SHORTER")
        return SkipSilence::Shorter;
    if (text == "SHORTEST")
        return SkipSilence::Shortest;
    return SkipSilence::Off;
}

void SpeechShaper::loadSettings() {
    ADM& adm = ADM::instance();
    const SkipSilence skip = fromSettingText(adm.getParamValue(SKIP_SILENCE).value_or("OFF"));
    const bool even = adm.getBoolParamValue(EVEN_LOUDNESS);
    const bool changed = skip != _skip || even != _even;
    _skip = skip;
    _even = even;
    if (changed && _analysis)
        emit shapingChanged();
    if (changed)
        emit this->changed();
}

void SpeechShaper::setSkipSilence(SkipSilence skip) {
    if (skip == _skip)
        return;
    _skip = skip;
    ADM::instance().setParamValue(SKIP_SILENCE, settingText(skip).toStdString());
    if (_analysis)
        emit shapingChanged();
    emit changed();
}

void SpeechShaper::setEvenLoudness(bool on) {
    if (on == _even)
        return;
    _even = on;
    ADM::instance().setParamValue(EVEN_LOUDNESS, on ? "TRUE" : "FALSE");
    if (_analysis)
        emit shapingChanged();
    emit changed();
}

void SpeechShaper::setAnalysis(SpeechAnalysis* analysis) {
    if (_analyser)
        disconnect(_analyser, nullptr, this, nullptr);
    _analyser = analysis;
    if (!_analyser)
        return;
    connect(_analyser, &SpeechAnalysis::analysed, this, [this](const QString& uid) {
        if (_uid.empty() || uid.toStdString() != _uid || _analysis)
            return;
        _analysis = ADM::instance().recordingAnalysis(_uid);
        if (_analysis) {
            emit shapingChanged();
            emit changed();
        }
    });
}

void SpeechShaper::setRecording(const std::string& uid) {
    _uid = uid;
    _analysis = uid.empty() ? std::nullopt : ADM::instance().recordingAnalysis(uid);
    if (!uid.empty() && !_analysis && _analyser)
        _analyser->analyse(uid);
    emit changed();
}

SoundShaping SpeechShaper::shaping() const {
    return _analysis ? shapingFor(*_analysis, _skip, _even) : SoundShaping{};
}

double SpeechShaper::savedMs() const {
    return _analysis ? savedMsFor(*_analysis, _skip) : 0;
}

double SpeechShaper::savedMsInLibrary(SkipSilence skip) {
    double total = 0;
    for (const auto& [uid, analysis] : ADM::instance().recordingAnalyses())
        total += savedMsFor(analysis, skip);
    return total;
}

namespace {

std::vector<SampleRange> cutsOf(const RecordingStore::Analysis& analysis, SpeechShaper::SkipSilence skip) {
    if (skip == SpeechShaper::SkipSilence::Off || analysis.sampleRate <= 0)
        return {};
    const SpeechShaper::Pauses p =
        skip == SpeechShaper::SkipSilence::Shorter ? SpeechShaper::SHORTER : SpeechShaper::SHORTEST;
    return PauseSkipper::cutsFor(SpeechAnalysis::pausesOf(analysis), analysis.sampleRate, p.overMs, p.toMs);
}

} // namespace

SoundShaping SpeechShaper::shapingFor(const RecordingStore::Analysis& analysis, SkipSilence skip, bool even) {
    SoundShaping shaping;
    shaping.cuts = cutsOf(analysis, skip);
    // A recording without measured speech keeps its level.
    if (even && analysis.loudness > -70) {
        const double gain = analysis.evenGain;
        shaping.gainDb = gain;
        shaping.limit = analysis.truePeak + gain > limiterCeilingDb();
        shaping.ceilingDb = limiterCeilingDb();
    }
    return shaping;
}

double SpeechShaper::savedMsFor(const RecordingStore::Analysis& analysis, SkipSilence skip) {
    if (analysis.sampleRate <= 0)
        return 0;
    return static_cast<double>(PauseSkipper::cutSamples(cutsOf(analysis, skip))) * 1000.0 /
           analysis.sampleRate;
}

} // namespace varelta
