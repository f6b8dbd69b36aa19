#pragma once

#include "platform/media/MediaSession.h"

#include <QDBusConnection>

namespace varelta {

// The MediaSession of the Linux desktop: an MPRIS2 player ("org.mpris.MediaPlayer2.varelta") on a
// D-Bus connection, the session bus in the program. Calls from the bus become the request signals;
// every change is announced with PropertiesChanged, jumps with Seeked. Without a bus it stays quiet.
class MprisSession : public MediaSession {
    Q_OBJECT
public:
    static constexpr const char* SERVICE = "org.mpris.MediaPlayer2.varelta";
    static constexpr const char* OBJECT_PATH = "/org/mpris/MediaPlayer2";
    static constexpr const char* PLAYER_INTERFACE = "org.mpris.MediaPlayer2.Player";

    explicit MprisSession(QDBusConnection connection);
    ~MprisSession() override;

    // True when the player's name is ours on the bus.
    bool isRegistered() const { return _registered; }
    QString statusText() const;
    QVariantMap metadata() const;

protected:
    void publish(const QStringList& properties) override;
    void publishSeek(double ms) override;

private:
    QVariant propertyValue(const QString& name) const;

    QDBusConnection _connection;
    bool _registered = false;
};

} // namespace varelta
