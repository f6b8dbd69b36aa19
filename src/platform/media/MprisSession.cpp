#include "platform/media/MprisSession.h"

#include "platform/media/MprisAdaptors.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QLoggingCategory>

#include <cmath>

namespace varelta {

Q_LOGGING_CATEGORY(lcMpris, "varelta.mpris", QtWarningMsg)

namespace {

// MPRIS counts in microseconds, the session in milliseconds: 1.5 ms becomes 1500. A fraction of a
// microsecond is cut off.
qlonglong usecs(double ms) {
    return static_cast<qlonglong>(ms * 1000.0);
}

} // namespace

MprisSession::MprisSession(QDBusConnection connection) : _connection(std::move(connection)) {
    // Adaptors are found as children of the registered object, so they are created before
    // registerObject(), whose default options export adaptors only. The session owns them.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    if (!_connection.isConnected()) {
        qCDebug(lcMpris) << "no session bus: no media controls";
        return;
    }
    // The object comes first, so a client that sees the name appear finds the player behind it. If
    // the path cannot be registered, the name is not requested.
    _registered = _connection.registerObject(QLatin1String(OBJECT_PATH), this) &&
                  _connection.registerService(QLatin1String(SERVICE));
    if (!_registered)
        qCDebug(lcMpris) << "the player could not be registered:" << _connection.lastError().message();
}

MprisSession::~MprisSession() {
    // A connection Qt has already closed (a process that ends through exit() with its application
    // still alive) took our names with it.
    if (_registered && _connection.isConnected()) {
        _connection.unregisterService(QLatin1String(SERVICE));
        _connection.unregisterObject(QLatin1String(OBJECT_PATH));
    }
}

QString MprisSession::statusText() const {
    switch (status()) {
    case Status::Playing:
        return QStringLiteral("Playing");
    case Status::Paused:
        return QStringLiteral("Paused");
    case Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap MprisSession::metadata() const {
    if (trackId().isEmpty())
        return {{QStringLiteral("mpris:trackid"),
                 QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
    QVariantMap data{{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId()))},
                     {QStringLiteral("xesam:title"), title()}};
    // A length not known is left out rather than given as nothing.
    if (lengthMs() > 0)
        data.insert(QStringLiteral("mpris:length"), QVariant::fromValue(usecs(lengthMs())));
    return data;
}

QVariant MprisSession::propertyValue(const QString& name) const {
    if (name == QLatin1String("PlaybackStatus"))
        return statusText();
    if (name == QLatin1String("Metadata"))
        return metadata();
    if (name == QLatin1String("CanGoNext"))
        return canGoNext();
    if (name == QLatin1String("CanGoPrevious"))
        return canGoPrevious();
    if (name == QLatin1String("Rate"))
        return rate();
    if (name == QLatin1String("MinimumRate"))
        return minimumRate();
    if (name == QLatin1String("MaximumRate"))
        return maximumRate();
    if (name == QLatin1String("Volume"))
        return volume();
    // An unknown name gives an invalid QVariant, so a property newly passed to publish() by
    // MediaSession needs its own branch above.
    return {};
}

void MprisSession::publish(const QStringList& properties) {
    // The setters have already stored the value, so without a bus only the announcement is
    // dropped.
    if (!_registered)
        return;
    QVariantMap changed;
    for (const QString& name : properties)
        changed.insert(name, propertyValue(name));
    // Playing or not, with a recording or not: what can be asked changes with both.
    const bool hasTrack = !trackId().isEmpty();
    for (const char* name : {"CanPlay", "CanPause", "CanSeek"})
        changed.insert(QLatin1String(name), hasTrack);
    // Qt does not send PropertiesChanged for adaptor properties by itself, so the message is built
    // here.
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(OBJECT_PATH),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the new values, and the names of properties changed without
    // a value; the last is empty because the values are all included.
    signal << QLatin1String(PLAYER_INTERFACE) << changed << QStringList();
    _connection.send(signal);
}

void MprisSession::publishSeek(double ms) {
    if (!_registered)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(OBJECT_PATH), QLatin1String(PLAYER_INTERFACE),
                                                     QStringLiteral("Seeked"));
    signal << usecs(ms);
    _connection.send(signal);
}

// ---- Adaptors ----

MprisRootAdaptor::MprisRootAdaptor(MprisSession* session) : QDBusAbstractAdaptor(session), _session(session) {}

QString MprisRootAdaptor::identity() const {
    return QCoreApplication::applicationName();
}

void MprisRootAdaptor::Raise() {
    emit _session->raiseRequested();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisSession* session) : QDBusAbstractAdaptor(session), _session(session) {}

QString MprisPlayerAdaptor::playbackStatus() const {
    return _session->statusText();
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    return _session->metadata();
}

qlonglong MprisPlayerAdaptor::position() const {
    return usecs(_session->position());
}

double MprisPlayerAdaptor::rate() const {
    return _session->rate();
}

// Only a request: rate() keeps its old value until the player calls MediaSession::setRate().
// Negative or out-of-range numbers are passed on for the player to bound.
void MprisPlayerAdaptor::setRate(double rate) {
    if (!std::isfinite(rate))
        return;
    if (rate == 0) {
        emit _session->pauseRequested();
        return;
    }
    emit _session->rateRequested(rate);
}

double MprisPlayerAdaptor::minimumRate() const {
    return _session->minimumRate();
}

double MprisPlayerAdaptor::maximumRate() const {
    return _session->maximumRate();
}

double MprisPlayerAdaptor::volume() const {
    return _session->volume();
}

void MprisPlayerAdaptor::setVolume(double volume) {
    // NaN and infinity are dropped here because bounding by comparison does not reliably catch a
    // NaN; finite values go on as sent.
    if (std::isfinite(volume))
        emit _session->volumeRequested(volume);
}

bool MprisPlayerAdaptor::canGoNext() const {
    return _session->canGoNext();
}

bool MprisPlayerAdaptor::canGoPrevious() const {
    return _session->canGoPrevious();
}

bool MprisPlayerAdaptor::hasTrack() const {
    return !_session->trackId().isEmpty();
}

void MprisPlayerAdaptor::Next() {
    emit _session->nextRequested();
}

void MprisPlayerAdaptor::Previous() {
    emit _session->previousRequested();
}

void MprisPlayerAdaptor::Pause() {
    emit _session->pauseRequested();
}

void MprisPlayerAdaptor::PlayPause() {
    emit _session->playPauseRequested();
}

void MprisPlayerAdaptor::Stop() {
    emit _session->stopRequested();
}

void MprisPlayerAdaptor::Play() {
    emit _session->playRequested();
}

void MprisPlayerAdaptor::Seek(qlonglong offset) {
    // The offset is signed microseconds: -5000000 asks for a move of -5000 ms, five seconds back.
    emit _session->seekRequested(static_cast<double>(offset) / 1000.0);
}

// Both ends are included: for a recording of 3000 ms, 0 and 3000000 pass and 3000001 does not.
// With no recording the session's id is empty, which no valid object path equals, so nothing is
// requested.
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
    // A position meant for another recording, or outside this one, is ignored, as the interface
    // asks: the player would otherwise take it as the end and stop.
    if (trackId.path() != _session->trackId() || position < 0 || position > usecs(_session->lengthMs()))
        return;
    emit _session->setPositionRequested(static_cast<double>(position) / 1000.0);
}

} // namespace varelta
