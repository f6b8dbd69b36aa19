#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPixmap>
#include <QSplashScreen>

namespace varelta {

// The start-up picture, scaled to fit the screen whole with its proportions kept; the rest of the
// screen shows the background colour. finish() closes it once the main window is up, but not before
// the minimum display time has passed.
class Splash : public QSplashScreen {
    Q_OBJECT
public:
    static constexpr int MIN_DISPLAY_MS = 4;

    explicit Splash(const QPixmap& picture, const QSize& screenSize, const QColor& background = Qt::black);

    // The picture centred on an area of the given size, scaled to fit it whole.
    static QPixmap letterbox(const QPixmap& picture, const QSize& area, const QColor& background);
    // The program's own start-up picture at the given size.
    static QPixmap defaultPicture(const QSize& size);
    // The program's own start-up picture letterboxed on a screen of the given size, as the
    // constructor takes it: kept by PictureCache, so a later start only reads it.
    static QPixmap screenPicture(const QSize& screenSize, const QColor& background);

    // Closes the splash once `mainWindow` has been painted, but not before the minimum display time.
    void finishWhenReady(QWidget* mainWindow);
    qint64 shownForMs() const { return _clock.elapsed(); }

private:
    void closeAfterMinimum();

    QElapsedTimer _clock;
    bool _closing = false;
};

} // namespace varelta
