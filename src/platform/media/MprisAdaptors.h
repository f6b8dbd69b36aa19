/*
 * Declares the two D-Bus faces of an MprisSession. Qt exposes their properties and public slots on
 * the bus under the interface named in Q_CLASSINFO. Reads are answered from the session's current
 * state, while calls and property writes become request signals on the session and change no state
 * here. The player acts on a request and then sets the new value on the session, which announces
 * it.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace varelta {

class MprisSession;

// org.mpris.MediaPlayer2: who the player is. The program ends only through its own confirmation.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
public:
    explicit MprisRootAdaptor(MprisSession* session);
    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    // Serves both list properties: no URI scheme or MIME type is offered, in keeping with
    // OpenUri() doing nothing.
    QStringList none() const { return {}; }

public slots:
    void Raise();
    void Quit() {}

private:
    // Not owned: the session is this adaptor's parent and deletes it.
    MprisSession* _session;
};

// org.mpris.MediaPlayer2.Player: what plays, and the requests of the controls. Times are microseconds.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ hasTrack)
    Q_PROPERTY(bool CanPause READ hasTrack)
    Q_PROPERTY(bool CanSeek READ hasTrack)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisSession* session);
    QString playbackStatus() const;
    QVariantMap metadata() const;
    // Asked of the session's position source at each read; changes are not announced, apart from
    // jumps through Seeked.
    qlonglong position() const;
    double rate() const;
    // A rate of 0 asks for a pause, as the interface defines it; no number at all asks for nothing.
    void setRate(double rate);
    double minimumRate() const;
    double maximumRate() const;
    double volume() const;
    void setVolume(double volume);
    bool canGoNext() const;
    bool canGoPrevious() const;
    // Backs CanPlay, CanPause and CanSeek. MprisSession::publish() sends those three from its own
    // test of the track id, so the two tests must stay the same.
    bool hasTrack() const;
    bool canControl() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position);
    void OpenUri(const QString&) {}

signals:
    // MprisSession::publishSeek() sends this as a bus message it builds itself, so name and
    // argument type must match there.
    void Seeked(qlonglong position);

private:
    MprisSession* _session;
};

} // namespace varelta
