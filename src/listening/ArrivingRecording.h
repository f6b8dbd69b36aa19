#pragma once

#include "data/ByteSource.h"
#include "platform/audio/Mp3Decoder.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

namespace varelta {

// A recording while its download stores it: how far its pieces reach, and a source over them whose
// readers never read past that edge. The store is looked at every POLL_MS (a committed piece is
// there for every reader at once, whichever download wrote it) and whenever refresh() is called.
class ArrivingRecording : public QObject {
    Q_OBJECT
public:
    static constexpr int POLL_MS = 100;

    explicit ArrivingRecording(std::string uid, QObject* parent = nullptr);
    ~ArrivingRecording() override;

    const std::string& uid() const;
    // Reads what the store holds now; grew() or completed() follow a change.
    void refresh();
    qint64 storedBytes() const;
    // The announced length; 0 while unknown.
    qint64 expectedBytes() const;
    // Every byte is stored (the closing check may still run).
    bool allStored() const;
    // The closing check passed: it is stored as any other recording.
    bool isComplete() const;
    // The stored share, 0..1 (0 while the length is unknown).
    double storedShare() const;

    // Readers of the stored bytes; their size is the announced length.
    data::ByteSource source() const;
    // What a decoder of it needs: the edge, the whole length and the estimated samples.
    Mp3Decoder::Arriving decoding(std::int64_t lengthSamples) const;
    // The first bytes stored, up to `count`.
    QByteArray head(qint64 count) const;
    // Decoders see no byte past `bytes` (0: none held back) until release(), so that after a wait at
    // the edge they go on with a cushion instead of a frame at a time.
    void holdAt(qint64 bytes);
    void release();
    bool isHeld() const;
    qint64 heldAt() const;

    // The edge, shared with the readers and decoders.
    struct Edge;

signals:
    void grew(qint64 stored);
    // The pieces were started again (another version of the recording): what was read is void.
    void restarted();
    void completed();

private:
    std::shared_ptr<Edge> _edge;
    std::string _validator; // of the version last seen stored
    QTimer _poll;
};

} // namespace varelta
