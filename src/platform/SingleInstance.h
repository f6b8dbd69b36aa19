#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace varelta {

// Keeps one copy of the program per data folder on the desktop: a second start finds the first
// through a local socket, asks it to come to the front and ends once it answered, instead of opening
// the same database file twice. The socket lives in the user's private runtime folder and only a
// peer of the same user counts, so another user can neither stand in for the first copy nor keep
// the program from starting.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `key` tells instances apart (the data folder in use); the socket name is made from its
    // canonical form, so a folder reached through a symbolic link is the same instance.
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when a running instance of this user acknowledged within the time; it has been asked
    // to come to the front. A socket that stays silent is no running instance.
    bool activateRunning(int timeoutMs = 1000);
    // Starts answering later starts; a socket that did not answer is taken over. False (with
    // error()) when the guard cannot work; the program may still run.
    bool listen();
    QString serverName() const { return _name; }
    // Why the guard cannot work (the runtime folder refused, the socket not made); empty when it can.
    QString error() const { return _error; }

    // The path with every symbolic link and "." or ".." resolved; the part that does not exist yet
    // is kept as written below the canonical part that does.
    static QString canonicalKey(const QString& path);
    // The folder for the socket: $XDG_RUNTIME_DIR, else <temp>/varelta-<user id>, made if needed.
    // Either must be a real folder of this user that nobody else may enter; empty (with `why`)
    // when none is. Only meaningful on Unix; elsewhere the socket has no folder.
    static QString runtimeFolder(QString* why);

signals:
    // A later start asked this instance to show itself.
    void activationRequested();

private:
    QString _name;
    QString _error;
    QLocalServer* _server = nullptr;
};

} // namespace varelta
