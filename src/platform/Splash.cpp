#include "platform/Splash.h"

#include "platform/FirstPaint.h"
#include "platform/PictureCache.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>

namespace varelta {

namespace {
const QString PICTURE = QStringLiteral(":/com/orbekin/vr/platform/splash.svg");
// A main window painted before finishWhenReady() was called closes the splash after this.
constexpr int FALLBACK_MS = 1000;
} // namespace

Splash::Splash(const QPixmap& picture, const QSize& screenSize, const QColor& background)
    : QSplashScreen(letterbox(picture, screenSize, background)) {
    setObjectName("splash");
    _clock.start();
}

QPixmap Splash::letterbox(const QPixmap& picture, const QSize& area, const QColor& background) {
    // A picture made for the screen already (screenPicture()) is shown as it is.
    if (!area.isEmpty() && picture.size() == area && !picture.hasAlphaChannel())
        return picture;
    QPixmap out(area.isEmpty() ? QSize(1, 1) : area);
    out.fill(background);
    if (picture.isNull() || area.isEmpty())
        return out;
    const QSize fitted = picture.size().scaled(area, Qt::KeepAspectRatio);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect target((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2,
                       fitted.width(), fitted.height());
    p.drawPixmap(target, picture);
    return out;
}

QPixmap Splash::screenPicture(const QSize& screenSize, const QColor& background) {
    return QPixmap::fromImage(PictureCache::picture(PICTURE, screenSize, PictureFit::Whole, background));
}

QPixmap Splash::defaultPicture(const QSize& size) {
    QSvgRenderer svg(PICTURE);
    QSize s = svg.isValid() ? svg.defaultSize().scaled(size, Qt::KeepAspectRatio) : size;
    QPixmap pm(s.isEmpty() ? QSize(1, 1) : s);
    pm.fill(Qt::transparent);
    if (svg.isValid()) {
        QPainter p(&pm);
        svg.render(&p);
    }
    return pm;
}

void Splash::finishWhenReady(QWidget* mainWindow) {
    // From the event loop once the main window has been painted: QSplashScreen::finish() would wait
    // here for its exposure, sleeping between looks, and hold back the first paint it waits for. A
    // window painted before this was asked still closes the splash, a moment later.
    FirstPaint::after(mainWindow, this, [this] { closeAfterMinimum(); });
    QTimer::singleShot(FALLBACK_MS, this, &Splash::closeAfterMinimum);
}

void Splash::closeAfterMinimum() {
    if (_closing)
        return;
    _closing = true;
    const qint64 left = MIN_DISPLAY_MS - _clock.elapsed();
    if (left <= 0) {
        close();
        return;
    }
    QTimer::singleShot(int(left), this, &QWidget::close);
}

} // namespace varelta
