#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace varelta {

// The desktop's or the device's media controls (media keys, the sound menu, a lock screen): what is
// playing is published here, and what the user asks there comes back as request signals. This base
// publishes nothing; MprisSession fills it on Linux. The Windows and Android counterparts are planned
// in the README.
class MediaSession : public QObject {
    Q_OBJECT
public:
    enum class Status { Stopped, Playing, Paused };

    MediaSession();
    ~MediaSession() override;

    // The program's one session: the platform's own, unless a test put another in place.
    static MediaSession& instance();
    // Replaces the one session (null: back to the platform's own on the next instance()).
    static void setInstance(std::unique_ptr<MediaSession> session);

    Status status() const { return _status; }
    void setStatus(Status status);
    // The recording on show; an empty title with length 0 means none.
    QString title() const { return _title; }
    double lengthMs() const { return _lengthMs; }
    // Changes with every recording, so a SetPosition meant for the last one is told apart.
    QString trackId() const { return _trackId; }
    void setTrack(const QString& title, double lengthMs);
    void clearTrack();
    bool canGoNext() const { return _canGoNext; }
    bool canGoPrevious() const { return _canGoPrevious; }
    void setNavigation(bool canGoNext, bool canGoPrevious);
    // The playback speed (1 is the recording's own) and the range it can be set in; a player that
    // cannot change its speed keeps 1..1.
    double rate() const { return _rate; }
    void setRate(double rate);
    double minimumRate() const { return _minimumRate; }
    double maximumRate() const { return _maximumRate; }
    void setRateRange(double minimum, double maximum);
    // The player's volume, 0 (silent) to 1 (full).
    double volume() const { return _volume; }
    void setVolume(double volume);
    // Where the recording is heard now, in milliseconds; asked for when someone reads the position.
    void setPositionSource(std::function<double()> source) { _positionSource = std::move(source); }
    double position() const { return _positionSource ? _positionSource() : 0; }
    // A jump (not the steady progress of playing): announced, so controls move their bars.
    void announceSeek(double ms);

signals:
    void playRequested();
    void pauseRequested();
    void playPauseRequested();
    void stopRequested();
    void nextRequested();
    void previousRequested();
    void raiseRequested();
    // Relative move, in milliseconds.
    void seekRequested(double offsetMs);
    void setPositionRequested(double ms);
    // A speed or volume asked for, as the controls sent it: the player bounds it to what it can do
    // and publishes what it took.
    void rateRequested(double rate);
    void volumeRequested(double volume);

protected:
    // The named properties changed; a published session announces them.
    virtual void publish(const QStringList& properties) { Q_UNUSED(properties); }
    virtual void publishSeek(double ms) { Q_UNUSED(ms); }

private:
    Status _status = Status::Stopped;
    QString _title;
    double _lengthMs = 0;
    QString _trackId;
    int _trackSerial = 0;
    bool _canGoNext = false;
    bool _canGoPrevious = false;
    double _rate = 1;
    double _minimumRate = 1;
    double _maximumRate = 1;
    double _volume = 1;
    std::function<double()> _positionSource;
};

} // namespace varelta
