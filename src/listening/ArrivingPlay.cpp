#include "listening/ArrivingPlay.h"

#include "dataobj/ADM.h"
#include "listening/ArrivingRecording.h"
#include "listening/DownloadQueue.h"
#include "listening/Playback.h"
#include "listening/StreamLength.h"
#include "platform/audio/Mp3Sound.h"
#include "platform/audio/SoundChannel.h"

#include <algorithm>

namespace varelta {

namespace {

// The first bytes read for the stream's header: an ID3v2 tag with a picture may take many.
constexpr qint64 HEAD_BYTES = 256 * 1024;
// The arrival rate is measured over this window.
constexpr qint64 RATE_WINDOW_MS = 5000;

} // namespace

ArrivingPlay::ArrivingPlay(Playback* playback, QObject* parent) : QObject(parent), _playback(playback) {
    _watch.setInterval(WATCH_MS);
    connect(&_watch, &QTimer::timeout, this, &ArrivingPlay::watch);
    _clock.start();
}

ArrivingPlay::~ArrivingPlay() = default;

double ArrivingPlay::cushionSeconds(double audioBytesPerSecond, double arrivalBytesPerSecond) {
    if (audioBytesPerSecond <= 0 || arrivalBytesPerSecond <= 0)
        return CUSHION_SECONDS;
    // A link slower than the sound runs dry the sooner: the cushion grows as it falls behind.
    const double behind = audioBytesPerSecond / arrivalBytesPerSecond;
    return std::clamp(CUSHION_SECONDS * std::max(1.0, behind * behind), CUSHION_SECONDS, MAX_CUSHION_SECONDS);
}

DownloadQueue* ArrivingPlay::queue() const {
    return _queue;
}

void ArrivingPlay::setQueue(DownloadQueue* queue) {
    _queue = queue;
}

void ArrivingPlay::start(DownloadQueue* queue, std::shared_ptr<EmpThree> item,
                         std::shared_ptr<EmpDetail> detail, From from) {
    stop();
    if (!item || !detail)
        return;
    _queue = queue;
    _from = from;
    _item = std::move(item);
    _detail = std::move(detail);
    _recording = new ArrivingRecording(_item->uid(), this);
    connect(_recording, &ArrivingRecording::grew, this, &ArrivingPlay::onGrew);
    connect(_recording, &ArrivingRecording::completed, this, &ArrivingPlay::onCompleted);
    connect(_recording, &ArrivingRecording::restarted, this, &ArrivingPlay::onRestarted);
    if (_queue) {
        connect(_queue, &DownloadQueue::stored, this, [this](const QString& uid) {
            if (_recording && uid.toStdString() == _recording->uid())
                _recording->refresh();
        });
        connect(_queue, &DownloadQueue::failed, this, [this](const QString& uid, const QString& reason) {
            if (!_recording || uid.toStdString() != _recording->uid() || _recording->isComplete())
                return;
            // Nothing more will come: the item is no longer played from here.
            const QString why = reason;
            stop();
            emit failed(why);
        });
        if (!_recording->isComplete())
            _queue->downloadFirst(_item->uid());
    }
    setState(State::Loading);
    _watch.start();
    watch();
}

void ArrivingPlay::stop() {
    _watch.stop();
    // The queue is kept: continuous play goes on through it.
    if (_queue)
        _queue->disconnect(this);
    delete _recording;
    _recording = nullptr;
    _sound.reset();
    _item.reset();
    _detail.reset();
    _arrivals.clear();
    _audioBytesPerSecond = 0;
    setState(State::Off);
}

bool ArrivingPlay::holds(const std::string& uid) const {
    return _recording && _recording->uid() == uid;
}

double ArrivingPlay::storedShare() const {
    return _recording ? _recording->storedShare() : 0;
}

bool ArrivingPlay::lengthApproximate() const {
    return _sound && _sound->lengthApproximate();
}

void ArrivingPlay::setState(State state) {
    if (state == _state)
        return;
    _state = state;
    emit stateChanged(state);
}

double ArrivingPlay::arrivalRate() const {
    if (_arrivals.size() < 2)
        return 0;
    const auto& [t0, b0] = _arrivals.front();
    const auto& [t1, b1] = _arrivals.back();
    return t1 > t0 ? static_cast<double>(b1 - b0) * 1000.0 / static_cast<double>(t1 - t0) : 0;
}

qint64 ArrivingPlay::neededFor(double ms) const {
    const double cushion = cushionSeconds(static_cast<double>(_audioBytesPerSecond), arrivalRate());
    return _audioStart +
           static_cast<qint64>((ms / 1000.0 + cushion) * static_cast<double>(_audioBytesPerSecond));
}

void ArrivingPlay::onGrew(qint64 stored) {
    const qint64 now = _clock.elapsed();
    _arrivals.emplace_back(now, stored);
    while (_arrivals.size() > 2 && now - _arrivals.front().first > RATE_WINDOW_MS)
        _arrivals.pop_front();
    emit storedChanged(storedShare());
    watch();
}

void ArrivingPlay::onRestarted() {
    // Another version of the recording is stored from its start: what sounds was of the old one.
    _arrivals.clear();
    const bool ours = _sound && _playback->sound() == _sound;
    const bool wasPlaying = ours && _playback->isPlaying();
    if (ours) {
        _playback->exit();
        _playback->unload();
    }
    _sound.reset();
    _recording->release();
    setState(State::Loading);
    emit startedAgain(wasPlaying);
}

void ArrivingPlay::onCompleted() {
    _recording->release();
    if (_item)
        _item->setHasFile(true);
    adoptExactLength();
    emit storedChanged(1);
    if (_state == State::Buffering)
        setState(State::Playing);
}

void ArrivingPlay::adoptExactLength() {
    if (!_sound || !_sound->lengthApproximate() || !_recording->isComplete())
        return;
    if (const auto scan = ADM::instance().recordingScan(_item->uid())) {
        _sound->adoptScan({scan->lengthSamples, {scan->indexStep, scan->index}});
        if (_playback->sound() == _sound)
            _playback->lengthChanged();
        emit lengthKnown();
    }
}

bool ArrivingPlay::makeSound() {
    const qint64 stored = _recording->storedBytes();
    const QByteArray head = _recording->head(HEAD_BYTES);
    const auto length = StreamLength::of(head, _recording->expectedBytes());
    if (!length)
        return false;
    _audioStart = length->audioStart;
    _audioBytesPerSecond = std::max<qint64>(1, StreamLength::bytesPerSecond(head.mid(length->audioStart)));
    const double at = _from == From::Start ? 0 : _detail->position();
    if (!_recording->allStored() && stored < neededFor(at))
        return false;
    std::shared_ptr<Mp3Sound> sound =
        Mp3Sound::loadArriving(_recording->source(), _recording->decoding(length->samples), length->exact);
    if (!sound)
        return false;
    _sound = sound;
    _playback->loadArriving(_item, _detail, std::move(sound), _from == From::Start);
    setState(State::Playing);
    // Complete before it sounded (a fast link): the exact length at once.
    adoptExactLength();
    return true;
}

void ArrivingPlay::watch() {
    if (!_recording || _state == State::Off)
        return;
    if (!_sound) {
        if (_recording->storedBytes() > 0)
            makeSound();
        return;
    }
    if (_playback->sound() != _sound)
        return;
    const SoundChannel* channel = _playback->channel();
    const bool waiting =
        _playback->isPlaying() && channel && channel->isWaiting() && !_recording->allStored();
    if (waiting && !_recording->isHeld()) {
        // At the edge: the decoder sees nothing new until a cushion more is stored.
        _recording->holdAt(_recording->storedBytes());
        setState(State::Buffering);
    }
    if (_recording->isHeld()) {
        const double cushion = cushionSeconds(static_cast<double>(_audioBytesPerSecond), arrivalRate());
        const auto ahead = static_cast<qint64>(cushion * static_cast<double>(_audioBytesPerSecond));
        if (_recording->allStored() || _recording->storedBytes() >= _recording->heldAt() + ahead)
            _recording->release();
    }
    if (!waiting && _state == State::Buffering)
        setState(State::Playing);
}

} // namespace varelta
