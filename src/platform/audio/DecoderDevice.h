#pragma once

#include <QIODevice>

#include <cstdint>
#include <memory>

namespace varelta {

class Mp3Decoder;

// The PCM of one channel as a read-only sequential device: each read decodes just what the output
// asks for, straight into the output's buffer. Opened unbuffered, so no second copy is made.
class DecoderDevice : public QIODevice {
    Q_OBJECT
public:
    // `remainingSamples` (per channel) is what the decoder has left from its position.
    DecoderDevice(std::unique_ptr<Mp3Decoder> decoder, std::int64_t remainingSamples);
    ~DecoderDevice() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;
    // Bytes handed out so far.
    qint64 handedBytes() const { return _handed; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    std::unique_ptr<Mp3Decoder> _decoder;
    qint64 _expected;
    qint64 _handed = 0;
};

} // namespace varelta
