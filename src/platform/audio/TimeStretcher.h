#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

namespace varelta {

// Changes the tempo of interleaved 16-bit PCM and keeps its pitch (SoundTouch). Recording samples go
// in, fewer (faster) or more (slower) samples come out; the ratio is the tempo, so an output sample's
// place in the recording is its index times tempo().
class TimeStretcher {
public:
    TimeStretcher(int sampleRate, int channels, double tempo);
    ~TimeStretcher();
    TimeStretcher(const TimeStretcher&) = delete;
    TimeStretcher& operator=(const TimeStretcher&) = delete;

    double tempo() const { return _tempo; }
    // Feeds `frames` frames (per-channel samples) of interleaved PCM.
    void put(const std::int16_t* pcm, std::size_t frames);
    // Pushes out what is still held inside, once the input has ended.
    void flush();
    // Moves up to `maxFrames` ready frames into `out`; the count moved.
    std::size_t take(std::int16_t* out, std::size_t maxFrames);
    // Frames ready to be taken.
    std::size_t ready() const;

private:
    std::unique_ptr<soundtouch::SoundTouch> _st;
    int _channels;
    double _tempo;
    std::vector<float> _scratch;
};

} // namespace varelta
