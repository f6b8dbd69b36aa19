#pragma once

#include "platform/NavigatorWindow.h"

#include <QColor>
#include <QPointer>
#include <QString>

namespace varelta {

class AlertBox;
class ButtonEx;
class CalloutMenuButton;
class DownloadQueue;
class ListeningSession;
class NowPlayingStrip;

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

    explicit Varelta(QWidget* parent = nullptr);
    ~Varelta() override;

    ButtonEx* butExit() const { return _butExit; }
    // The one listening session, handed to every play screen.
    ListeningSession* session() const { return _session; }
    // The one download queue, handed to every play screen.
    DownloadQueue* queue() const { return _queue; }
    // Below the home menu and the list screens while the session holds an item it keeps playing.
    NowPlayingStrip* strip() const { return _strip; }
    CalloutMenuButton* cMenu() const { return _cMenu; }

    // The About text: name, version line, the data folder as the system writes it, the notice.
    static QString aboutText();

    // Asks "Exit?" and quits on Yes. Returns the box.
    AlertBox* confirmExit();
    AlertBox* showAbout();
    void openSettings();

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

    ButtonEx* _butExit;
    CalloutMenuButton* _cMenu;
    ListeningSession* _session;
    DownloadQueue* _queue;
    NowPlayingStrip* _strip;
    QPointer<AlertBox> _exitBox;
    bool _quitting = false;
};

} // namespace varelta
