#include "platform/media/MediaSession.h"

#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
#include "platform/media/MprisSession.h"
#endif

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStringList>

namespace varelta {

namespace {

std::unique_ptr<MediaSession>& slot() {
    static std::unique_ptr<MediaSession> session;
    return session;
}

void drop() {
    slot().reset();
}

// The session is a QObject on the application's bus connection: it goes while the application
// ends, before Qt closes that connection, and never later with the statics (its unregistering on a
// closed connection crashed the process on its way out).
void keep(std::unique_ptr<MediaSession> session) {
    if (session && QCoreApplication::instance())
        qAddPostRoutine(drop);
    slot() = std::move(session);
}

} // namespace

MediaSession::MediaSession() = default;
MediaSession::~MediaSession() = default;

MediaSession& MediaSession::instance() {
    if (!slot()) {
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
        // Without a running application nothing would answer the bus: a quiet session then.
        if (QCoreApplication::instance() && !QCoreApplication::closingDown())
            keep(std::make_unique<MprisSession>(QDBusConnection::sessionBus()));
        else
            keep(std::make_unique<MediaSession>());
#else
        keep(std::make_unique<MediaSession>());
#endif
    }
    return *slot();
}

void MediaSession::setInstance(std::unique_ptr<MediaSession> session) {
    keep(std::move(session));
}

void MediaSession::setStatus(Status status) {
    if (status == _status)
        return;
    _status = status;
    publish({QStringLiteral("PlaybackStatus")});
}

void MediaSession::setTrack(const QString& title, double lengthMs) {
    _title = title;
    _lengthMs = lengthMs;
    // The serial rises even when the same title is set again and clearTrack() leaves it alone, so
    // ids do not repeat: track/1, then track/2.
    _trackId = QStringLiteral("/org/varelta/track/%1").arg(++_trackSerial);
    publish({QStringLiteral("Metadata")});
}

void MediaSession::clearTrack() {
    _title.clear();
    _lengthMs = 0;
    // An empty id is how MprisSession recognises that there is no recording.
    _trackId.clear();
    publish({QStringLiteral("Metadata")});
}

void MediaSession::setNavigation(bool canGoNext, bool canGoPrevious) {
    if (canGoNext == _canGoNext && canGoPrevious == _canGoPrevious)
        return;
    _canGoNext = canGoNext;
    _canGoPrevious = canGoPrevious;
    publish({QStringLiteral("CanGoNext"), QStringLiteral("CanGoPrevious")});
}

void MediaSession::setRate(double rate) {
    if (rate == _rate)
        return;
    _rate = rate;
    publish({QStringLiteral("Rate")});
}

void MediaSession::setRateRange(double minimum, double maximum) {
    if (minimum == _minimumRate && maximum == _maximumRate)
        return;
    _minimumRate = minimum;
    _maximumRate = maximum;
    publish({QStringLiteral("MinimumRate"), QStringLiteral("MaximumRate")});
}

void MediaSession::setVolume(double volume) {
    if (volume == _volume)
        return;
    _volume = volume;
    publish({QStringLiteral("Volume")});
}

void MediaSession::announceSeek(double ms) {
    publishSeek(ms);
}

} // namespace varelta
