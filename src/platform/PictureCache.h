#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace varelta {

// How a picture takes an area: whole and centred, the rest showing the background (Whole), or
// covering it, centred, what overflows cut off (Cover).
enum class PictureFit { Whole, Cover };

// The start-up pictures drawn once and kept as plain pixels in a folder: drawing an SVG with its
// gradients over a whole screen takes the start several milliseconds (and Qt's raster engine spreads
// large gradient fills over a pool of threads, which then idle on), reading the pixels back takes a
// fraction of one. One file per picture and fit: a new size or a changed picture draws it again and
// replaces the file. Without a folder every call draws. All on the GUI thread.
class PictureCache {
public:
    // Where the pictures are kept; empty keeps none.
    static void setFolder(const QString& folder);
    static QString folder();

    // `svg` (a file or a resource) on `background` at `size` in device pixels, opaque, with
    // `overlay` (a translucent ground over the whole of it, as a list's over a screen's picture) laid
    // on top. A null image when the size is empty; the background alone when the SVG cannot be read.
    static QImage picture(const QString& svg, const QSize& size, PictureFit fit, const QColor& background,
                          const QColor& overlay = Qt::transparent);
    // The drawing alone, as picture() does it when nothing is kept.
    static QImage draw(const QString& svg, const QSize& size, PictureFit fit, const QColor& background,
                       const QColor& overlay = Qt::transparent);
};

} // namespace varelta
