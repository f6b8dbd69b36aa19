#include "platform/PictureCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTimer>

#include <cstring>

namespace varelta {

namespace {

QString& folderSlot() {
    static QString folder;
    return folder;
}

constexpr char MAGIC[4] = {'V', 'R', 'P', 'X'};

// What a kept file starts with; the pixels follow, row after row.
struct Header {
    char magic[4];
    qint32 width, height, bytesPerLine, format;
    char key[16]; // the picture's bytes, the size, the fit, the background and the overlay
};

QByteArray keyOf(const QByteArray& svg, const QSize& size, PictureFit fit, const QColor& background,
                 const QColor& overlay) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(svg);
    const qint32 values[] = {size.width(), size.height(), fit == PictureFit::Whole ? 0 : 1,
                             static_cast<qint32>(background.rgba()), static_cast<qint32>(overlay.rgba())};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(values), sizeof values));
    return hash.result();
}

QString fileOf(const QString& svg, PictureFit fit) {
    const QByteArray name =
        QCryptographicHash::hash(svg.toUtf8() + (fit == PictureFit::Whole ? "/whole" : "/cover"),
                                 QCryptographicHash::Md5)
            .toHex()
            .left(16);
    return folderSlot() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".pixels");
}

QImage read(const QString& path, const QByteArray& key, const QSize& size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Header h{};
    if (file.read(reinterpret_cast<char*>(&h), sizeof h) != qint64(sizeof h) ||
        std::memcmp(h.magic, MAGIC, 4) != 0 || QByteArray(h.key, sizeof h.key) != key ||
        QSize(h.width, h.height) != size || h.format != QImage::Format_RGB32)
        return {};
    QImage image(size, QImage::Format_RGB32);
    if (image.bytesPerLine() != h.bytesPerLine ||
        file.read(reinterpret_cast<char*>(image.bits()), image.sizeInBytes()) != image.sizeInBytes())
        return {};
    return image;
}

void write(const QString& path, const QByteArray& key, const QImage& image) {
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    Header h{};
    std::memcpy(h.magic, MAGIC, 4);
    h.width = image.width();
    h.height = image.height();
    h.bytesPerLine = static_cast<qint32>(image.bytesPerLine());
    h.format = image.format();
    std::memcpy(h.key, key.constData(), sizeof h.key);
    file.write(reinterpret_cast<const char*>(&h), sizeof h);
    file.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    file.commit();
}

struct Pending {
    QByteArray key;
    QImage image;
};

QHash<QString, Pending>& pendingWrites() {
    static QHash<QString, Pending> pending;
    return pending;
}

// A picture drawn now is written a moment later, once: a window dragged to another size draws at
// every step, and only the size it ends at is worth keeping.
void keepLater(const QString& path, const QByteArray& key, const QImage& image) {
    QHash<QString, Pending>& pending = pendingWrites();
    static QTimer* timer = [] {
        auto* t = new QTimer;
        t->setSingleShot(true);
        t->setInterval(300);
        QObject::connect(t, &QTimer::timeout, [] {
            QHash<QString, Pending>& pending = pendingWrites();
            for (auto it = pending.cbegin(); it != pending.cend(); ++it)
                write(it.key(), it->key, it->image);
            pending.clear();
        });
        return t;
    }();
    pending.insert(path, {key, image});
    timer->start();
}

} // namespace

void PictureCache::setFolder(const QString& folder) {
    // What was to be kept in the folder before goes with it.
    pendingWrites().clear();
    folderSlot() = folder;
}

QString PictureCache::folder() {
    return folderSlot();
}

QImage PictureCache::draw(const QString& svg, const QSize& size, PictureFit fit, const QColor& background,
                          const QColor& overlay) {
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    QSvgRenderer renderer(svg);
    if (renderer.isValid()) {
        QSizeF pic = renderer.defaultSize();
        pic.scale(size, fit == PictureFit::Whole ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(
            &p, QRectF(QPointF((size.width() - pic.width()) / 2, (size.height() - pic.height()) / 2), pic));
    }
    if (overlay.alpha() > 0)
        p.fillRect(image.rect(), overlay);
    return image;
}

QImage PictureCache::picture(const QString& svg, const QSize& size, PictureFit fit, const QColor& background,
                             const QColor& overlay) {
    if (size.isEmpty())
        return {};
    if (folderSlot().isEmpty())
        return draw(svg, size, fit, background, overlay);
    QFile source(svg);
    if (!source.open(QIODevice::ReadOnly))
        return draw(svg, size, fit, background, overlay);
    const QByteArray key = keyOf(source.readAll(), size, fit, background, overlay);
    const QString path = fileOf(svg, fit);
    if (QImage kept = read(path, key, size); !kept.isNull())
        return kept;
    QImage drawn = draw(svg, size, fit, background, overlay);
    keepLater(path, key, drawn);
    return drawn;
}

} // namespace varelta
