#pragma once

// Recordings for the audio tests: the committed fixtures and catalogue samples, MP3 frame surgery
// to make longer or damaged ones, and a reference decode to compare played PCM with.
#include "data/Blob.h"
#include "platform/audio/AudioSinkOutput.h"
#include "platform/audio/Mp3Decoder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QList>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace varelta::testing {

inline QString repoPath(const QString& relative) {
    // This header lies in tests/platform/audio/.
    return QDir(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../..")).filePath(relative);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline data::Blob blobOf(const QByteArray& bytes) {
    return data::Blob::copyOf(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The VBR fixture: 4 s, 44.1 kHz stereo.
inline QByteArray vbrFixture() {
    return readFile(repoPath(QStringLiteral("tests/fixtures/vbr-speech.mp3")));
}
// A catalogue sample (CBR 48 kbps, 22.05 kHz mono), e.g. "S-1-1".
inline QByteArray cbrSample(const char* name) {
    return readFile(repoPath(QStringLiteral("src/dataobj/samples/%1.mp3").arg(QLatin1String(name))));
}

// The MPEG audio frames of a file, without its ID3v2 tag and without the first frame when that
// holds a Xing/Info/LAME tag (its frame count and gapless figures would be wrong for a new stream).
inline std::vector<QByteArray> audioFrames(const QByteArray& file) {
    static const int BITRATES[2][16] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    static const int RATES[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    std::vector<QByteArray> frames;
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData());
    const qsizetype n = file.size();
    qsizetype at = 0;
    if (n > 10 && file.startsWith("ID3"))
        at = 10 + ((p[6] & 0x7F) << 21 | (p[7] & 0x7F) << 14 | (p[8] & 0x7F) << 7 | (p[9] & 0x7F));
    while (at + 4 <= n) {
        if (p[at] != 0xFF || (p[at + 1] & 0xE0) != 0xE0) {
            ++at;
            continue;
        }
        const int version = (p[at + 1] >> 3) & 3; // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
        const int layer = (p[at + 1] >> 1) & 3;    // 1: layer III
        const int bitrate = BITRATES[version == 3 ? 0 : 1][p[at + 2] >> 4];
        const int rateIndex = (p[at + 2] >> 2) & 3;
        if (version == 1 || layer != 1 || bitrate == 0 || rateIndex == 3) {
            ++at;
            continue;
        }
        const int rate = RATES[version][rateIndex];
        const int padding = (p[at + 2] >> 1) & 1;
        const int size = (version == 3 ? 144000 : 72000) * bitrate / rate + padding;
        if (at + size > n)
            break;
        frames.push_back(file.mid(at, size));
        at += size;
    }
    if (!frames.empty()) {
        const QByteArray& first = frames.front();
        if (first.contains("Xing") || first.contains("Info"))
            frames.erase(frames.begin());
    }
    return frames;
}

// A plain stream of `count` frames, taking the file's frames over and over.
inline QByteArray repeatedFrames(const QByteArray& file, int count) {
    const std::vector<QByteArray> frames = audioFrames(file);
    QByteArray out;
    if (frames.empty())
        return out;
    out.reserve(count * frames.front().size());
    for (int i = 0; i < count; ++i)
        out += frames[static_cast<std::size_t>(i) % frames.size()];
    return out;
}

// Every sample of the bytes as mpg123 decodes them from the start, interleaved 16-bit.
struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
    std::int64_t frames() const { return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0; }
};

inline Pcm decodeAll(const data::Blob& bytes) {
    Pcm pcm;
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(bytes);
    if (!decoder)
        return pcm;
    pcm.rate = decoder->sampleRate();
    pcm.channels = decoder->channels();
    std::vector<char> buffer(64 * 1024);
    while (std::size_t n = decoder->read(buffer.data(), buffer.size())) {
        const auto* s = reinterpret_cast<const std::int16_t*>(buffer.data());
        pcm.samples.insert(pcm.samples.end(), s, s + n / 2);
    }
    return pcm;
}

// Decoding from a seek point gives the same samples as decoding from the start, up to the last bit:
// the synthesis filter's rounding depends on where decoding began.
inline bool samePcm(const std::int16_t* a, const std::int16_t* b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (std::abs(a[i] - b[i]) > 1)
            return false;
    return true;
}

// The frame (per-channel sample) where `probe` lies in the reference, or -1. The probe must be long
// enough to be unique (a few hundred samples of speech are).
inline std::int64_t findPcm(const Pcm& reference, const std::vector<std::int16_t>& probe) {
    if (probe.empty() || reference.channels == 0)
        return -1;
    const auto& s = reference.samples;
    for (std::size_t i = 0; i + probe.size() <= s.size(); i += static_cast<std::size_t>(reference.channels))
        if (samePcm(probe.data(), s.data() + i, probe.size()))
            return static_cast<std::int64_t>(i) / reference.channels;
    return -1;
}

// Passes the PCM through and keeps what the output was handed, so a test can see where a channel
// really started.
class TapDevice : public QIODevice {
public:
    explicit TapDevice(QIODevice* source) : _source(source) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return _source->atEnd(); }
    qint64 bytesAvailable() const override { return _source->bytesAvailable(); }
    QByteArray handed;

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 n = _source->read(data, max);
        if (n > 0)
            handed.append(data, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice* _source;
};

// While it lives, every channel plays on the real sink through a TapDevice; taps() lists them.
class SinkTaps {
public:
    SinkTaps() {
        _previous = setAudioOutputFactory([this] { return std::make_unique<Tapped>(this); });
    }
    ~SinkTaps() { setAudioOutputFactory(std::move(_previous)); }
    // The tap of the newest channel still playing or kept, or null.
    TapDevice* latest() const {
        for (auto it = _taps.rbegin(); it != _taps.rend(); ++it)
            if (*it)
                return it->data();
        return nullptr;
    }
    int made() const { return static_cast<int>(_taps.size()); }

private:
    class Tapped : public AudioSinkOutput {
    public:
        explicit Tapped(SinkTaps* owner) : _owner(owner) {}
        ~Tapped() override { stop(); }
        bool start(QIODevice* source, const QAudioFormat& format, double volume) override {
            _device = std::make_unique<TapDevice>(source);
            _owner->_taps.append(_device.get());
            return AudioSinkOutput::start(_device.get(), format, volume);
        }

    private:
        SinkTaps* _owner;
        std::unique_ptr<TapDevice> _device;
    };

    AudioOutputFactory _previous;
    QList<QPointer<TapDevice>> _taps;
};

// Where in the reference (a frame, per-channel sample) the PCM a tap was handed begins, or -1.
// Quiet stretches are ambiguous, so the search uses the first loud window of what was handed.
inline std::int64_t locateHanded(const Pcm& reference, const TapDevice& tap) {
    constexpr std::size_t WINDOW = 1000;
    const auto* s = reinterpret_cast<const std::int16_t*>(tap.handed.constData());
    const std::size_t count = static_cast<std::size_t>(tap.handed.size()) / 2;
    const std::size_t step = static_cast<std::size_t>(reference.channels);
    for (std::size_t at = 0; at + WINDOW <= count; at += step * 100) {
        const bool loud = std::any_of(s + at, s + at + WINDOW, [](std::int16_t v) { return std::abs(v) > 300; });
        if (!loud)
            continue;
        const std::int64_t found = findPcm(reference, std::vector<std::int16_t>(s + at, s + at + WINDOW));
        return found < 0 ? -1 : found - static_cast<std::int64_t>(at / step);
    }
    return -1;
}

} // namespace varelta::testing
