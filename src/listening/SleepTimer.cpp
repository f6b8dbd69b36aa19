#include "listening/SleepTimer.h"

#include <algorithm>

namespace varelta {

const std::vector<int>& SleepTimer::choices() {
    static const std::vector<int> minutes{15, 30, 45, 60, 0};
    return minutes;
}

SleepTimer::SleepTimer(QObject* parent) : QObject(parent) {
    _ticker.setInterval(TICK_MS);
    connect(&_ticker, &QTimer::timeout, this, &SleepTimer::tick);
}

void SleepTimer::cycle() {
    const std::vector<int>& all = choices();
    if (_mode == Mode::Off) {
        setMinutes(all.front());
        return;
    }
    const int current = _mode == Mode::EndOfRecording ? 0 : _minutes;
    const auto it = std::find(all.begin(), all.end(), current);
    // A number given to setMinutes() need not be a choice: from 20 the search finds nothing and
    // the timer goes off, as it does after the last choice.
    if (it == all.end() || it + 1 == all.end()) {
        setOff();
        return;
    }
    if (*(it + 1) == 0)
        setEndOfRecording();
    else
        setMinutes(*(it + 1));
}

void SleepTimer::setOff() {
    setMode(Mode::Off, 0);
}

void SleepTimer::setMinutes(int minutes) {
    setMode(Mode::Minutes, minutes);
}

void SleepTimer::setEndOfRecording() {
    setMode(Mode::EndOfRecording, 0);
}

void SleepTimer::setMode(Mode mode, int minutes) {
    _mode = mode;
    _minutes = minutes;
    _remainingMs = qint64(minutes) * 60000;
    emit fadeChanged(1);
    emit changed();
}

double SleepTimer::fadeAt(qint64 remainingMs) {
    if (remainingMs >= FADE_MS)
        return 1;
    // With 2500 ms left the share is 0.25; the clamp turns a negative time into silence.
    return std::clamp(static_cast<double>(remainingMs) / FADE_MS, 0.0, 1.0);
}

QString SleepTimer::text() const {
    switch (_mode) {
    case Mode::Off:
        return tr("Sleep off");
    case Mode::EndOfRecording:
        return tr("Sleep at end");
    case Mode::Minutes:
        break;
    }
    // Rounded up: "00:00" only at the very end.
    const qint64 seconds = (_remainingMs + 999) / 1000;
    return tr("Sleep %1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString SleepTimer::spokenText() const {
    switch (_mode) {
    case Mode::Off:
        return tr("Sleep timer off");
    case Mode::EndOfRecording:
        return tr("Sleep timer: at the end of the recording");
    case Mode::Minutes:
        break;
    }
    const int minutes = int((_remainingMs + 59999) / 60000);
    return minutes == 1 ? tr("Sleep timer: 1 minute left") : tr("Sleep timer: %1 minutes left").arg(minutes);
}

QStringList SleepTimer::sampleTexts() {
    return {tr("Sleep off"), tr("Sleep at end"), tr("Sleep %1:%2").arg(QStringLiteral("00"), QStringLiteral("00"))};
}

void SleepTimer::run() {
    if (_ticker.isActive())
        return;
    _since.start();
    _ticker.start();
}

void SleepTimer::hold() {
    if (!_ticker.isActive())
        return;
    _ticker.stop();
    // The time since the last tick counts too, else frequent pauses would stretch the timer.
    elapse(_since.elapsed());
}

void SleepTimer::tick() {
    // The clock is read rather than adding TICK_MS, because a timeout can come late.
    const qint64 ms = _since.restart();
    elapse(ms);
    emit ticked();
}

void SleepTimer::elapse(qint64 ms) {
    if (_mode != Mode::Minutes || ms <= 0)
        return;
    const QString before = text();
    _remainingMs = std::max<qint64>(_remainingMs - ms, 0);
    emit fadeChanged(fadeAt(_remainingMs));
    if (_remainingMs == 0) {
        // Stopped and switched off before the signals go out, so their receivers already find the
        // timer off.
        _ticker.stop();
        _mode = Mode::Off;
        _minutes = 0;
        emit changed();
        emit expired();
        return;
    }
    // Several ticks fall within one displayed second, so only a change of the text is announced.
    if (text() != before)
        emit changed();
}

} // namespace varelta
