#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace varelta {

// The listening session's sleep timer: off, a number of minutes of listening, or the end of the recording.
// Minutes count down only while the recording sounds (run() / hold()), so a pause does not use them
// up. The last FADE_MS fade the sound out; expired() then tells the session to pause.
class SleepTimer : public QObject {
    Q_OBJECT
public:
    enum class Mode { Off, Minutes, EndOfRecording };
    static constexpr int FADE_MS = 10000;
    // How often the countdown and the fade are brought up to date while running.
    static constexpr int TICK_MS = 200;
    // The choices in the order a tap steps through them; 0 minutes stands for the end of the recording.
    static const std::vector<int>& choices();

    explicit SleepTimer(QObject* parent = nullptr);

    Mode mode() const { return _mode; }
    bool isOn() const { return _mode != Mode::Off; }
    // The next choice after the current one (after the last: off).
    void cycle();
    void setOff();
    void setMinutes(int minutes);
    void setEndOfRecording();
    // Milliseconds of listening left in Minutes mode.
    qint64 remainingMs() const { return _remainingMs; }
    // The share of the volume to sound at with `remainingMs` left: 1 until the last FADE_MS, then
    // falling evenly to 0.
    static double fadeAt(qint64 remainingMs);
    // What the button shows: "Sleep off", "Sleep 14:59", "Sleep at end".
    QString text() const;
    // The state in words for a screen reader, which names the button by it: it changes once a
    // minute at most, not with every second shown.
    QString spokenText() const;
    // Every text the button may show, the time at its widest, so a screen can give it one width.
    static QStringList sampleTexts();

    // The recording sounds, or no longer does: the countdown runs only in between.
    void run();
    void hold();
    bool isRunning() const { return _ticker.isActive(); }
    // Lets `ms` of listening pass (the ticker's own measure; tests call it directly).
    void elapse(qint64 ms);

signals:
    void changed();
    // Minutes mode: the share of the volume now (see fadeAt).
    void fadeChanged(double fade);
    // Minutes mode: the time is up. The timer is off again.
    void expired();
    // Each tick while running, so an owner can follow the end of the recording.
    void ticked();

private:
    // Every choice starts afresh at full volume; only a number of minutes counts down.
    void setMode(Mode mode, int minutes);
    void tick();

    Mode _mode = Mode::Off;
    int _minutes = 0;
    qint64 _remainingMs = 0;
    QTimer _ticker;
    QElapsedTimer _since;
};

} // namespace varelta
