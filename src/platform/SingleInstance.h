#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace varelta {

// Keeps one copy of the program per data folder on the desktop: a second start finds the first
// through a local socket, asks it to come to the front and ends, instead of opening the same
// database file twice.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `key` tells instances apart (the data folder in use); the socket name is made from it.
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when a running instance answered; it has been asked to come to the front.
    bool activateRunning(int timeoutMs = 1000);
    // Starts answering later starts; a socket left behind by a crashed instance is taken over.
    bool listen();
    QString serverName() const { return _name; }

signals:
    // A later start asked this instance to show itself.
    void activationRequested();

private:
    QString _name;
    QLocalServer* _server = nullptr;
};

} // namespace varelta
