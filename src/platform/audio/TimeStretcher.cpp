/*
 * Converts interleaved 16-bit PCM to floats, runs it through SoundTouch and converts the result
 * back. put() feeds the recording, ready() and take() draw the output, and flush() belongs after
 * the last put(). put() and take() share _scratch, so they must not run at the same time.
 */
#include "platform/audio/TimeStretcher.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>

namespace varelta {

TimeStretcher::TimeStretcher(int sampleRate, int channels, double tempo)
    : _st(std::make_unique<soundtouch::SoundTouch>()), _channels(channels), _tempo(tempo) {
    _st->setSampleRate(static_cast<unsigned>(sampleRate));
    _st->setChannels(static_cast<unsigned>(channels));
    _st->setTempo(tempo);
    // Speech: shorter sequences than the music defaults keep syllables clean at high tempo.
    _st->setSetting(SETTING_SEQUENCE_MS, 40);
    _st->setSetting(SETTING_SEEKWINDOW_MS, 15);
    _st->setSetting(SETTING_OVERLAP_MS, 8);
}

TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::put(const std::int16_t* pcm, std::size_t frames) {
    // SoundTouch counts frames while the buffers count single samples: 100 stereo frames are 200
    // floats.
    const std::size_t n = frames * static_cast<std::size_t>(_channels);
    _scratch.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        _scratch[i] = static_cast<float>(pcm[i]) * (1.0f / 32768.0f);
    _st->putSamples(_scratch.data(), static_cast<unsigned>(frames));
}

void TimeStretcher::flush() {
    _st->flush();
}

std::size_t TimeStretcher::ready() const {
    return _st->numSamples();
}

std::size_t TimeStretcher::take(std::int16_t* out, std::size_t maxFrames) {
    _scratch.resize(maxFrames * static_cast<std::size_t>(_channels));
    const std::size_t got = _st->receiveSamples(_scratch.data(), static_cast<unsigned>(maxFrames));
    const std::size_t n = got * static_cast<std::size_t>(_channels);
    // Clamped after rounding because the stretched signal can exceed full scale: 1.0 gives 32768,
    // which would wrap in 16 bits, and becomes 32767.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(std::lrint(_scratch[i] * 32768.0f), -32768L, 32767L));
    return got;
}

} // namespace varelta
