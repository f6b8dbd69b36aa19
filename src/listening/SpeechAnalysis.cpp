#include "listening/SpeechAnalysis.h"

#include "data/ProgressMark.h"
#include "data/SQLManager.h"
#include "listening/SpeechShaper.h"
#include "platform/audio/Mp3Decoder.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcAnalysis, "varelta.analysis")

namespace varelta {

namespace {

// A recording of silence alone has no loudness; the store keeps a finite stand-in.
constexpr double NO_LEVEL_DB = -200;

double finite(double db) {
    return std::isfinite(db) ? std::max(db, NO_LEVEL_DB) : NO_LEVEL_DB;
}

} // namespace

SpeechAnalysis::SpeechAnalysis(const QString& databasePath, QObject* parent)
    : QObject(parent), _path(databasePath.toStdString()) {
    _thread = std::thread([this] { run(); });
}

SpeechAnalysis::~SpeechAnalysis() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
}

void SpeechAnalysis::analyseStored() {
    {
        std::lock_guard lock(_mutex);
        _scanStored = true;
    }
    _wake.notify_all();
}

void SpeechAnalysis::analyse(const std::string& uid) {
    {
        std::lock_guard lock(_mutex);
        if (std::find(_queue.begin(), _queue.end(), uid) != _queue.end())
            return;
        // Asked for again (a new download of it): tried anew.
        std::erase(_tried, uid);
        _queue.push_back(uid);
    }
    _wake.notify_all();
}

void SpeechAnalysis::waitIdle() {
    std::unique_lock lock(_mutex);
    _idle.wait(lock, [this] { return _stopping || (_queue.empty() && !_scanStored && !_busy); });
}

RecordingStore::Analysis SpeechAnalysis::stored(const SpeechProfile& profile, double evenGain) {
    RecordingStore::Analysis analysis;
    analysis.sampleRate = profile.sampleRate;
    analysis.loudness = finite(profile.loudness);
    analysis.truePeak = finite(profile.truePeak);
    analysis.evenGain = std::isfinite(evenGain) ? evenGain : 0;
    for (const SampleRange& pause : profile.pauses) {
        analysis.pauses.push_back(pause.start);
        analysis.pauses.push_back(pause.end);
    }
    return analysis;
}

std::vector<SampleRange> SpeechAnalysis::pausesOf(const RecordingStore::Analysis& analysis) {
    std::vector<SampleRange> pauses;
    for (std::size_t i = 0; i + 1 < analysis.pauses.size(); i += 2)
        if (analysis.pauses[i + 1] > analysis.pauses[i])
            pauses.push_back({analysis.pauses[i], analysis.pauses[i + 1]});
    return pauses;
}

std::optional<RecordingStore::Analysis>
SpeechAnalysis::analyseRecording(RecordingStore& store, const std::string& uid,
                                 const std::function<bool()>& cancelled) {
    if (!store.state(uid).complete)
        return std::nullopt;
    const data::ByteSource source = store.source(uid);
    if (!source)
        return std::nullopt;
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(source);
    if (!decoder)
        return std::nullopt;
    const std::optional<SpeechProfile> profile = SpeechAnalyzer::analyse(
        *decoder, cancelled, SpeechShaper::TARGET_LUFS, SpeechShaper::limiterCeilingDb());
    if (!profile)
        return std::nullopt;
    return stored(*profile, profile->evenGain);
}

void SpeechAnalysis::run() {
    const auto cancelled = [this] {
        std::lock_guard lock(_mutex);
        return _stopping;
    };
    for (;;) {
        std::string uid;
        bool scan = false;
        {
            std::unique_lock lock(_mutex);
            _busy = false;
            _idle.notify_all();
            _wake.wait(lock, [this] { return _stopping || _scanStored || !_queue.empty(); });
            if (_stopping)
                return;
            _busy = true;
            scan = std::exchange(_scanStored, false);
            if (!scan) {
                uid = _queue.front();
                _queue.pop_front();
            }
        }
        try {
            // A connection per recording: a restored library is another file at the same path.
            data::SQLManager sql("analysis", _path, false, {}, data::OpenMode::ExistingOnly);
            RecordingStore store(sql);
            if (scan) {
                std::lock_guard lock(_mutex);
                for (std::string& found : store.unanalysed())
                    if (std::find(_queue.begin(), _queue.end(), found) == _queue.end() &&
                        std::find(_tried.begin(), _tried.end(), found) == _tried.end())
                        _queue.push_back(std::move(found));
                continue;
            }
            if (store.analysis(uid))
                continue;
            const std::int64_t bytes = store.state(uid).expected;
            const std::optional<RecordingStore::Analysis> analysis = analyseRecording(store, uid, cancelled);
            if (cancelled())
                return;
            bool ok = false;
            if (analysis) {
                store.setAnalysis(uid, *analysis, bytes);
                ok = store.analysis(uid).has_value();
            }
            if (!ok) {
                std::lock_guard lock(_mutex);
                _tried.push_back(uid);
            }
            const QString which = QString::fromStdString(uid);
            // Dropped with this object when it goes first.
            QMetaObject::invokeMethod(
                this,
                [this, which, ok] {
                    if (ok)
                        emit analysed(which);
                    else
                        emit failed(which);
                },
                Qt::QueuedConnection);
        } catch (const std::exception& e) {
            qCWarning(lcAnalysis) << "analysing a recording failed:" << e.what();
            std::lock_guard lock(_mutex);
            if (!uid.empty())
                _tried.push_back(uid);
        }
    }
}

} // namespace varelta
