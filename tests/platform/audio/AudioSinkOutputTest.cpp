#include "platform/audio/AudioSinkOutput.h"

#include <QAudioFormat>
#include <QIODevice>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

using namespace varelta;

namespace {

QAudioFormat cdFormat() {
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// A fixed amount of quiet PCM that notes any call made from a thread other than its own: the
// output must read its source, and learn of its end, only where the channel decodes.
class WatchedSource : public QIODevice {
public:
    explicit WatchedSource(qint64 bytes) : _left(bytes) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    bool atEnd() const override {
        note("atEnd");
        return _left == 0;
    }
    qint64 bytesAvailable() const override {
        note("bytesAvailable");
        return _left;
    }
    // The first method called from another thread, or null.
    const char* calledElsewhere() const { return _elsewhere.load(); }

protected:
    qint64 readData(char* data, qint64 max) override {
        note("readData");
        const qint64 n = std::min(max, _left);
        std::memset(data, 0, static_cast<std::size_t>(n));
        _left -= n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void note(const char* method) const {
        const char* none = nullptr;
        if (QThread::currentThread() != thread())
            _elsewhere.compare_exchange_strong(none, method);
    }

    qint64 _left;
    mutable std::atomic<const char*> _elsewhere{nullptr};
};

// On the test command's PulseAudio null sink. The end of the source is the channel's to find, on
// its own thread: a sink that looks at it from the sound server's thread races with the decoder, and
// when it then drains, its callback may reach the sink after the channel that ended dropped it.
TEST(AudioSinkOutputTest, TheSourceIsReadOnlyOnItsOwnThreadUpToItsEndAndPastIt) {
    constexpr qint64 SOURCE_USECS = 150000;
    WatchedSource source(cdFormat().bytesForDuration(SOURCE_USECS));
    auto output = std::make_unique<AudioSinkOutput>();
    QSignalSpy starved(output.get(), &AudioOutput::starved);
    ASSERT_TRUE(output->start(&source, cdFormat(), 0.5)) << "no sound server: run the tests through scripts/test.sh";
    QTRY_VERIFY_WITH_TIMEOUT(!starved.isEmpty() && output->processedUSecs() >= SOURCE_USECS - 1000, 10000);
    // The server's stream runs dry just after the last sample was heard.
    QTest::qWait(300);
    EXPECT_EQ(source.calledElsewhere(), nullptr) << "called from the sound server's thread: " << source.calledElsewhere();
    // Dropped at once, as a channel that ends is; nothing of it may run afterwards.
    output.reset();
    QTest::qWait(100);
}

} // namespace
