#pragma once

#include "platform/network/NetworkInterfaces.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace varelta {

class AlertBox;
class BusyBox;
class CalloutMenuButton;
class DownloadQueue;
class EmpThree;
class SizeProbe;

// "Download all" of a list: puts every listed item whose recording is not stored into the download
// queue, after the questions the play screen asks for one item, asked once for the whole batch:
// too little room refuses, low room asks, then one question gives the count and the total size as
// the host announces it (asked with a bounded size probe), and a mobile network asks again. Items
// stored, already queued or without a download are not counted; a failed one is tried again. It
// lives over its owner's screen and deletes itself once done.
class DownloadAll : public QObject {
    Q_OBJECT
public:
    // The size probe's bounds: requests open at once, and the time the question waits for sizes.
    static constexpr int PROBE_AT_ONCE = 4;
    static constexpr int PROBE_DEADLINE_MS = 4000;

    static inline const QString MENU_ID = QStringLiteral("M_DOWNLOAD_ALL");
    // The title-bar menu of a list that offers "Download all" (`description` says what it takes);
    // `run` is called when it is chosen. The button belongs to `owner`.
    static CalloutMenuButton* menuButton(QWidget* owner, const QString& description,
                                         std::function<void()> run);
    // A row's item takes the queue's news that `uid` is stored: the queue works on an object of
    // its own.
    static void takeStored(EmpThree* item, const QString& uid);

    using InterfaceSource = std::function<QList<NetworkInterfaceInfo>()>;
    // Lets tests say which network the device is on; an empty source restores the system's.
    static void setInterfaceSource(InterfaceSource source);

    // Starts the questions over `owner`. Null when there is nothing to ask (no queue or owner).
    static DownloadAll* start(QWidget* owner, DownloadQueue* queue,
                              const std::vector<std::shared_ptr<EmpThree>>& items);

    // What would be queued: the listed items neither stored, queued nor without a download.
    const std::vector<std::shared_ptr<EmpThree>>& batch() const { return _batch; }
    // The open question or message, while there is one.
    AlertBox* alert() const;
    SizeProbe* probe() const { return _probe; }
    BusyBox* busyBox() const;

signals:
    // The questions are over; `queued` items went into the queue (0 when refused or declined).
    void finished(int queued);

private:
    DownloadAll(QWidget* owner, DownloadQueue* queue, const std::vector<std::shared_ptr<EmpThree>>& items);
    void begin();
    void askSize();
    void onSizes();
    void checkConnection();
    void enqueue();
    void done(int queued);
    // Opens the question; on Yes `next` runs, on anything else the batch ends.
    void ask(const QString& text, const QString& title, void (DownloadAll::*next)());
    void tell(const QString& text);

    QPointer<QWidget> _owner;
    QPointer<DownloadQueue> _queue;
    std::vector<std::shared_ptr<EmpThree>> _batch;
    int _stored = 0;
    int _queued = 0;
    int _unavailable = 0;
    SizeProbe* _probe = nullptr;
    QPointer<BusyBox> _busy;
    QPointer<AlertBox> _alert;
    bool _done = false;
};

} // namespace varelta
