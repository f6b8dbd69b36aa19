#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace varelta {

// The length of a recording read from its first bytes, before the whole has arrived to be scanned:
// the frame count of a Xing/Info or VBRI header is exact; without one, the announced size and the
// first frame's bit rate give an estimate.
struct StreamLength {
    std::int64_t samples = 0; // per channel
    int sampleRate = 0;
    bool exact = false;
    std::int64_t audioStart = 0; // where the first frame lies (after an ID3v2 tag)

    double milliseconds() const {
        return sampleRate > 0 ? static_cast<double>(samples) * 1000.0 / sampleRate : 0;
    }

    // `head`: the recording's first bytes, the ID3v2 tag and the first frame at least;
    // `wholeBytes`: its announced length (0 when unknown). None when no frame is found, or the
    // length can be neither read nor estimated.
    static std::optional<StreamLength> of(const QByteArray& head, std::int64_t wholeBytes);
    // Bytes of audio per second at the first frame's bit rate; 0 when no frame is found.
    static std::int64_t bytesPerSecond(const QByteArray& head);
};

} // namespace varelta
