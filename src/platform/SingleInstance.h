#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace varelta {

// Keeps one copy of the program per library. The copy that runs holds an exclusive lock on a file
// beside the database for its whole life: the kernel's lock is on the file itself, so every path
// that reaches it (a symbolic link, a bind mount, another user name or runtime folder) meets the
// same lock, and two copies started at once cannot both win it. A later start finds the holder
// through a local socket, whose name the holder writes into the lock file, asks it to come to the
// front and ends once it answered, instead of opening the same database file twice. The socket
// lives in the user's private runtime folder and only a peer of the same user counts, so another
// user cannot stand in for the running copy (one who may write the library's folder can hold its
// lock, as that user could write the database itself).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // What claim() found.
    enum class Claim {
        Running,   // this copy holds the library; error() says when later starts cannot reach it
        Activated, // another copy holds it and was asked to come to the front
        Refused,   // another copy holds it and did not answer; error() says so, naming the folder
        Unguarded, // the lock cannot be taken at all; error() says why, the program may still run
    };

    // `key` is the database file; the lock is `<key>.lock` beside it. The socket name is made from
    // the key's canonical form, so a folder reached through a symbolic link has the same one.
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The whole decision of a start, made before anything is written to the library: a copy that
    // answers is asked to come to the front; else the lock is taken and this copy starts answering
    // later starts. When another copy holds the lock, its answer is awaited: `reachMs` for it to be
    // found listening at all, `answerMs` for it to answer once found.
    Claim claim(int answerMs = 5000, int reachMs = 1000);

    // Keeps the lock past this object, to the end of the process: what still runs after main()
    // (the database closing, its log copied back) belongs to this copy too. The socket goes with
    // the object as before, so a start in that time waits for the end rather than being answered.
    void holdUntilExit() { _holdUntilExit = true; }

    // True when a running instance of this user acknowledged within the time; it has been asked
    // to come to the front. A socket that stays silent is no running instance.
    bool activateRunning(int timeoutMs = 1000);
    // Takes the lock (false when another copy holds it) and starts answering later starts; a
    // socket of this name left by a copy that ended is taken over. False (with error()) when the
    // guard cannot work.
    bool listen();
    QString serverName() const { return _name; }
    // Why the guard cannot work, or why this copy must not run; empty when it can.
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
    enum class Answer { Acknowledged, Silent, Unreachable };
    enum class Lock { Taken, Busy, Failed };

    Answer ask(const QString& name, int timeoutMs);
    // The socket named by the copy that holds the lock, else this key's own.
    QString holderName() const;
    Lock takeLock();
    bool serve();

    struct LockFile;
    QString _name;
    QString _lockPath;
    QString _error;
    std::unique_ptr<LockFile> _lock;
    bool _holdUntilExit = false;
    QLocalServer* _server = nullptr;
};

} // namespace varelta
