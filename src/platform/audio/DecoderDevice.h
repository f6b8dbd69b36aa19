#pragma once

#include <QIODevice>

#include <cstdint>
#include <memory>
#include <vector>

namespace varelta {

class Mp3Decoder;
class PauseSkipper;
class PcmStage;
class TimeStretcher;
struct SoundShaping;

// The PCM of one channel as a read-only sequential device: each read decodes just what the output
// asks for, straight into the output's buffer. Opened unbuffered, so no second copy is made. At a
// tempo other than 1 the PCM passes through a TimeStretcher on its way; at 1 it is untouched.
class DecoderDevice : public QIODevice {
    Q_OBJECT
public:
    // `remainingSamples` (per channel) is what the decoder has left from its position.
    DecoderDevice(std::unique_ptr<Mp3Decoder> decoder, std::int64_t remainingSamples, double tempo = 1.0);
    ~DecoderDevice() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;
    // Bytes handed out so far (after the stretch).
    qint64 handedBytes() const { return _handed; }
    // The decoder waits for bytes of a recording still arriving: the output has run dry, not ended.
    bool waiting() const;
    // Tells a reader that went idle (readyRead) once the bytes a waiting decoder needs may be there.
    void poke();
    // Recording samples per handed sample.
    double tempo() const { return _tempo; }
    // Puts the shaping stages (skip of pauses, gain) between the decoder and the stretch, before the
    // first read; `startSample` is where the decoder stands.
    void shape(std::int64_t startSample, const SoundShaping& shaping);
    // The recording sample that the `shaped`-th sample before the stretch comes from; without a
    // skip of pauses, `startSample + shaped`.
    bool skips() const { return _skipper != nullptr; }
    std::int64_t recordingSampleAt(std::int64_t startSample, std::int64_t shaped) const;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    qint64 readStretched(char* data, qint64 maxSize);
    // The next PCM before the stretch: from the shaping stages when there are any, else the decoder.
    std::size_t readPcm(char* data, std::size_t maxBytes);

    std::unique_ptr<Mp3Decoder> _decoder;
    std::unique_ptr<TimeStretcher> _stretcher;
    std::unique_ptr<PcmStage> _stages;
    PauseSkipper* _skipper = nullptr;
    bool _stagesEnded = false;
    std::vector<char> _pcm;
    double _tempo;
    bool _flushed = false;
    qint64 _expected;
    qint64 _handed = 0;
};

} // namespace varelta
