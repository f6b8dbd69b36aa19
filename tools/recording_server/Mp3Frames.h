#pragma once

#include <QByteArray>

namespace varelta::recordings {

// The audio frames of an MP3 file (Layer III), without its tags and without the leading frame of
// stream information an encoder writes: frames that can be repeated and concatenated into a longer
// stream that any decoder reads through, since the stream information would claim the old length.
struct Mp3Frames {
    QByteArray bytes;     // whole frames, back to back
    int frames = 0;
    double seconds = 0.0; // playing time of the frames

    // Empty (no frames) when the bytes hold no MPEG Layer III frame.
    static Mp3Frames parse(const QByteArray& file);
};

} // namespace varelta::recordings
