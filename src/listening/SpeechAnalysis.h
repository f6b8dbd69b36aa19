#pragma once

#include "dataobj/entities/RecordingStore.h"
#include "platform/audio/SpeechAnalyzer.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace varelta {

// Analyses the speech of stored recordings (pauses and loudness, see SpeechAnalyzer) on a thread
// and connection of its own, at low priority, and stores the result in each one's head row: so no
// screen waits for it. The shell makes one; it is handed the recordings already stored once and
// each one a download completes, and says analysed() on the screen's thread when one is stored.
class SpeechAnalysis : public QObject {
    Q_OBJECT
public:
    // `databasePath`: the library's file, opened again on the worker's thread.
    explicit SpeechAnalysis(const QString& databasePath, QObject* parent = nullptr);
    // Stops after the read under way; what is not analysed yet is analysed at the next start.
    ~SpeechAnalysis() override;

    // Queues every complete recording not analysed yet.
    void analyseStored();
    // Queues the item's recording (when complete and not analysed; again when already queued, nothing).
    void analyse(const std::string& uid);
    // Blocks until the queue is empty and the last result stored (tests and benchmarks).
    void waitIdle();

    // The decoded analysis in the form the store keeps, and back.
    static RecordingStore::Analysis stored(const SpeechProfile& profile, double evenGain);
    static std::vector<SampleRange> pausesOf(const RecordingStore::Analysis& analysis);

    // Decodes and analyses the item's recording from the store of `sql`; nullopt when it holds
    // nothing decodable. Any thread.
    static std::optional<RecordingStore::Analysis>
    analyseRecording(RecordingStore& store, const std::string& uid,
                     const std::function<bool()>& cancelled = {});

signals:
    void analysed(const QString& uid);
    // The recording could not be decoded or the result not stored; it is not tried again this run.
    void failed(const QString& uid);

private:
    void run();

    std::string _path;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<std::string> _queue;
    std::vector<std::string> _tried;
    bool _scanStored = false;
    bool _busy = false;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace varelta
