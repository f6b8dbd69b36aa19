#pragma once

#include "platform/NavigatorWindow.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <functional>

class QThread;

namespace varelta {

class AlertBox;
class ButtonEx;
class BusyBox;
class CalloutMenuButton;
class DownloadQueue;
class FileChooser;
class ListeningSession;
class NowPlayingStrip;
class SpeechAnalysis;

// The application window: the title bar with the exit button and the options menu over the stack of
// screens, starting with the home menu. The program ends only through the exit question.
class Varelta : public NavigatorWindow {
    Q_OBJECT
public:
    static constexpr int AUTHORING_DENSITY = 160;
    static constexpr QRgb BACKGROUND_COLOR = 0x000000;
    static inline const QString APP_TITLE = QStringLiteral("Varelta");
    static inline const QString VERSION = QStringLiteral("1.0.0");
    static inline const QString DATA_FOLDER = QStringLiteral("com.orbekin.vr");
    static inline const QString MENU_ABOUT = QStringLiteral("M_ABOUT");
    static inline const QString MENU_SETTINGS = QStringLiteral("M_SETTINGS");
    static inline const QString MENU_BACKUP = QStringLiteral("M_BACKUP");
    static inline const QString MENU_RESTORE = QStringLiteral("M_RESTORE");

    explicit Varelta(QWidget* parent = nullptr);
    ~Varelta() override;

    ButtonEx* butExit() const { return _butExit; }
    // The one listening session, handed to every play screen.
    ListeningSession* session() const { return _session; }
    // The one download queue, handed to every play screen.
    DownloadQueue* queue() const { return _queue; }
    // Below every screen but the play screen while the session holds an item it keeps playing.
    NowPlayingStrip* strip() const { return _strip; }
    CalloutMenuButton* cMenu() const { return _cMenu; }

    // The About text: name, version line, the data folder as the system writes it, the notice.
    static QString aboutText();

    // Asks "Exit?" and quits on Yes. Returns the box.
    AlertBox* confirmExit();
    AlertBox* showAbout();
    void openSettings();

    // "Back up library…": a file to write, then the copy off this thread under a busy box, then a
    // box that says where it went or why not. Returns the chooser (none while a copy or check runs).
    FileChooser* chooseBackup();
    void backUpTo(const QString& path);
    // "Restore library…": a file to read, checked off this thread; a file that does not fit is refused
    // with the reason, one that fits is restored at the next start after a question, the program
    // ending on Yes.
    FileChooser* chooseRestore();
    void restoreFrom(const QString& path);
    bool libraryTaskRunning() const { return _libraryTask != nullptr; }
    // The last box the backup or the restore opened.
    AlertBox* libraryBox() const;
    BusyBox* busyBox() const { return _busyBox; }

signals:
    // A backup's copy or a restore's check has ended and its box is open.
    void libraryTaskDone();

protected:
    void onInitialize() override;
    void onBackKeyAtFirstView() override;
    // The window's own close control asks "Exit?" too; only a Yes lets the window close.
    void closeEvent(QCloseEvent* event) override;

private:
    void onMenuClosed();
    // "Keep playing after leaving the play screen" is on (and the data could be opened).
    bool keepsPlaying() const;
    void showStrip();
    void openPlaying();
    // Runs `work` on a thread of its own under the busy box, then `done` with its result here.
    void runLibraryTask(const QString& label, std::function<QString()> work, std::function<void(const QString&)> done);
    void askRestore(const QString& path);
    // The first start after a restore says what was restored, from which file.
    void showRestored(const QString& source);

    ButtonEx* _butExit;
    CalloutMenuButton* _cMenu;
    ListeningSession* _session;
    DownloadQueue* _queue;
    SpeechAnalysis* _analysis = nullptr;
    NowPlayingStrip* _strip;
    QPointer<AlertBox> _exitBox;
    QPointer<AlertBox> _libraryBox;
    BusyBox* _busyBox = nullptr;
    QThread* _libraryTask = nullptr;
    bool _quitting = false;
    // The first screen has been painted: what it did not need may run.
    bool _painted = false;
};

} // namespace varelta
