/*
 * Chooses the icon and the spoken text for a list row from two sources: whether the item has its
 * recording, and otherwise what its download queue entry says. A recording on the device wins over
 * the queue, so the queue is asked only for items without one. While a download runs, ring and
 * text both take their number from the same share calculation, so they agree. The ring is painted
 * by an icon engine in vector form and kept per whole percent for reuse.
 */
#include "views/RowStateIcon.h"

#include "dataobj/entities/EmpThree.h"
#include "listening/DownloadQueue.h"
#include "ui/utils/UIManager.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <array>

namespace varelta {

namespace {

// Drawn at the size asked for, in the strokes of the theme's 24-pixel icons: the ring of the
// recording with the stored share drawn over a faint track, and the download arrow inside. The
// lists tint icons by their alpha, so the track stays faint in any ink.
class ProgressRingEngine : public QIconEngine {
public:
    explicit ProgressRingEngine(int percent) : _percent(std::clamp(percent, 0, 100)) {}

    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (mode == QIcon::Disabled)
            p->setOpacity(p->opacity() * 0.4);
        // The drawing below is laid out on a 24 by 24 grid, scaled by the shorter side and
        // centred: a 48 by 32 rectangle gives a unit of 32/24, with the spare width split left and
        // right.
        const qreal unit = std::min(rect.width(), rect.height()) / 24.0;
        p->translate(QRectF(rect).center() - QPointF(12 * unit, 12 * unit));
        p->scale(unit, unit);
        const QColor ink(QRgb(UIManager::THEME_FG_COLOR));
        QColor faint = ink;
        faint.setAlphaF(0.3);
        const QRectF ring(2.5, 2.5, 19, 19);
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(faint, 2));
        p->drawEllipse(ring);
        // Qt measures arcs in sixteenths of a degree and counts counter-clockwise as positive,
        // hence the minus: 25 percent spans -1440, a quarter turn. The flat cap keeps the end at
        // its share, where a round one would reach past it.
        p->setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::FlatCap));
        // From twelve o'clock, clockwise.
        p->drawArc(ring, 90 * 16, -int(360 * 16 * _percent / 100));
        p->setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->drawLine(QPointF(12, 7.5), QPointF(12, 15.5));
        QPainterPath head;
        head.moveTo(9, 12.5);
        head.lineTo(12, 15.5);
        head.lineTo(15, 12.5);
        p->drawPath(head);
        p->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // A new pixmap has undefined content, so it is cleared before the ring is painted over it.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new ProgressRingEngine(_percent); }

private:
    int _percent;
};

} // namespace

QIcon RowStateIcon::downloading(int percent) {
    // Filled on demand: a slot is a null icon until its percent is first asked for, and later
    // calls share that icon. The clamp keeps the index within 0 to 100.
    static std::array<QIcon, 101> icons;
    QIcon& icon = icons[std::size_t(std::clamp(percent, 0, 100))];
    if (icon.isNull())
        icon = QIcon(new ProgressRingEngine(percent));
    return icon;
}

QString RowStateIcon::text(const EmpThree* item, const DownloadQueue* queue) {
    if (item && item->hasFile())
        return tr("Stored on this device");
    const DownloadQueue::Entry entry = item && queue ? queue->entry(item->uid()) : DownloadQueue::Entry{};
    switch (entry.status) {
    case DownloadQueue::Status::Queued:
        return tr("Waiting to download");
    case DownloadQueue::Status::Downloading:
        return tr("Downloading %1%").arg(shareOf(entry));
    case DownloadQueue::Status::Failed:
        return tr("Download failed: %1").arg(entry.failure);
    case DownloadQueue::Status::None:
        break;
    }
    return tr("Not on this device");
}

int RowStateIcon::shareOf(const DownloadQueue::Entry& entry) {
    // Whole percent, rounded down: 999 of 1000 stored is 99, so 100 appears only once the expected
    // length is reached. More stored than expected stays at 100, and the test for a positive
    // length avoids a division by zero.
    return entry.expected > 0 ? int(std::clamp<std::int64_t>(entry.stored * 100 / entry.expected, 0, 100))
                              : 0;
}

QIcon RowStateIcon::of(const DownloadQueue::Entry& entry, const QIcon& remote) {
    switch (entry.status) {
    case DownloadQueue::Status::Queued:
        return UIManager::icon(UIManager::QUEUED_ICON24);
    case DownloadQueue::Status::Downloading:
        return downloading(shareOf(entry));
    case DownloadQueue::Status::Failed:
        return UIManager::icon(UIManager::FAILED_ICON24);
    case DownloadQueue::Status::None:
        break;
    }
    return remote.isNull() ? UIManager::icon(UIManager::DOWNLOAD_ICON24) : remote;
}

// The caller's own icons replace just the stored and not stored ones; queued, downloading and
// failed look the same in every list. Without an item or a queue there is no entry to look up, so
// the row counts as not stored.
QIcon RowStateIcon::of(const EmpThree* item, const DownloadQueue* queue, const Own& own) {
    if (item && item->hasFile())
        return own.stored.isNull() ? UIManager::icon(UIManager::PLAY_ICON24) : own.stored;
    if (!item || !queue)
        return own.remote.isNull() ? UIManager::icon(UIManager::DOWNLOAD_ICON24) : own.remote;
    return of(queue->entry(item->uid()), own.remote);
}

} // namespace varelta
