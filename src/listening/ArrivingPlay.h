#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <memory>
#include <string>

namespace varelta {

class ArrivingRecording;
class DownloadQueue;
class EmpDetail;
class EmpThree;
class Mp3Sound;
class Playback;

// Plays an item's recording while its download stores it: the item goes to the head of the download
// queue (or its running download is joined: one fetch serves both), and its sound is handed to the
// Playback once the stored bytes cover the place to start and a cushion. Decoders never read past
// the stored bytes: at the edge the sound waits (Buffering; the position stands) and goes on by
// itself once a cushion more is stored. When the recording is complete its exact length replaces
// the estimate; a final failure of the download ends it (failed()).
class ArrivingPlay : public QObject {
    Q_OBJECT
public:
    enum class State {
        Off,       // nothing arriving is played
        Loading,   // waiting for the first bytes and the cushion
        Playing,   // sounding, or paused by the listener
        Buffering, // sounding stopped at the edge of what is stored
    };
    // The audio stored ahead of the place heard before it sounds, on a link that keeps up.
    static constexpr double CUSHION_SECONDS = 2.0;
    // The longest cushion a slow link asks for.
    static constexpr double MAX_CUSHION_SECONDS = 30.0;
    // How often the edge is looked at.
    static constexpr int WATCH_MS = 50;
    // The setting that lets continuous play (and Next, Previous) go on into an item that is not
    // stored, played as it downloads; off by default.
    static constexpr const char* CONTINUE_NOT_STORED = "CONTINUE_NOT_STORED";

    explicit ArrivingPlay(Playback* playback, QObject* parent = nullptr);
    ~ArrivingPlay() override;

    // Starts (or joins) the item's download through `queue` and plays it once enough is stored.
    // The item's detail row gives the place to start.
    enum class From { ResumePoint, Start };
    void start(DownloadQueue* queue, std::shared_ptr<EmpThree> item, std::shared_ptr<EmpDetail> detail,
               From from = From::ResumePoint);
    // The queue the last start went through (continuous play goes on through it).
    DownloadQueue* queue() const;
    // The queue continuous play goes through before anything was played as it arrived.
    void setQueue(DownloadQueue* queue);
    // Forgets the item; its download goes on or waits as the queue decides.
    void stop();

    // The item's recording is played from here (until stop(), also once it is complete).
    bool holds(const std::string& uid) const;
    State state() const { return _state; }
    // The stored share of the recording, 0..1, for the bar's second shade.
    double storedShare() const;
    // The length on show is an estimate (until the closing check has scanned the whole).
    bool lengthApproximate() const;
    ArrivingRecording* recording() const { return _recording; }

    // The seconds of audio to have stored ahead before sounding, at an arrival rate (0: not known yet).
    static double cushionSeconds(double audioBytesPerSecond, double arrivalBytesPerSecond);

signals:
    void stateChanged(varelta::ArrivingPlay::State state);
    void storedChanged(double share);
    // The exact length replaced the estimate.
    void lengthKnown();
    // Another version of the recording is stored from its start: the sound of the old one was let go
    // (`wasPlaying`: it was sounding or waiting at the edge) and a new one follows once enough is stored.
    void startedAgain(bool wasPlaying);
    // The download failed for good (`text` is the queue's reason): nothing more will come.
    void failed(const QString& text);

private:
    void watch();
    void onGrew(qint64 stored);
    void onCompleted();
    void onRestarted();
    bool makeSound();
    void adoptExactLength();
    // Bytes that must be stored before sounding from the place `ms`.
    qint64 neededFor(double ms) const;
    double arrivalRate() const;
    void setState(State state);

    Playback* _playback;
    QPointer<DownloadQueue> _queue;
    std::shared_ptr<EmpThree> _item;
    std::shared_ptr<EmpDetail> _detail;
    ArrivingRecording* _recording = nullptr;
    std::shared_ptr<Mp3Sound> _sound;
    From _from = From::ResumePoint;
    qint64 _audioStart = 0;
    qint64 _audioBytesPerSecond = 0;
    QTimer _watch;
    QElapsedTimer _clock;
    std::deque<std::pair<qint64, qint64>> _arrivals; // (ms, stored)
    State _state = State::Off;
};

} // namespace varelta
