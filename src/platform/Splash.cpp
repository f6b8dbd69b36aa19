/*
 * Composes the start-up picture into one pixmap before the splash exists, and starts a clock at
 * construction that finishWhenReady() later uses to delay closing until the minimum time is over.
 */
#include "platform/Splash.h"

#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QTimer>

namespace varelta {

Splash::Splash(const QPixmap& picture, const QSize& screenSize, const QColor& background)
    : QSplashScreen(letterbox(picture, screenSize, background)) {
    setObjectName("splash");
    _clock.start();
}

QPixmap Splash::letterbox(const QPixmap& picture, const QSize& area, const QColor& background) {
    // An empty area still yields a 1 by 1 pixmap, because a null pixmap cannot be filled or
    // painted on.
    QPixmap out(area.isEmpty() ? QSize(1, 1) : area);
    out.fill(background);
    if (picture.isNull() || area.isEmpty())
        return out;
    // A 400x300 picture on a 1920x1080 area becomes 1440x1080, and the target below starts at x =
    // 240, y = 0.
    const QSize fitted = picture.size().scaled(area, Qt::KeepAspectRatio);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect target((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2,
                       fitted.width(), fitted.height());
    p.drawPixmap(target, picture);
    return out;
}

QPixmap Splash::defaultPicture(const QSize& size) {
    QSvgRenderer svg(QStringLiteral(":/com/orbekin/vr/platform/splash.svg"));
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
    const qint64 left = MIN_DISPLAY_MS - _clock.elapsed();
    if (left <= 0) {
        finish(mainWindow);
        return;
    }
    // The window may be destroyed while the timer runs; the guarded pointer is then null instead
    // of dangling. With the splash as context, the timer's call is dropped if the splash goes
    // first.
    QPointer<QWidget> w = mainWindow;
    QTimer::singleShot(int(left), this, [this, w] { finish(w); });
}

} // namespace varelta
