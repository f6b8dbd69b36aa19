#pragma once

// Kill tests choose their moments from what the child reports of its own progress (the lines of
// data/ProgressMark), never from a clock: a loaded machine slows the child and the parent alike.
//
// One attempt: the parent makes a pipe, starts the child with progressEnvironment(...) (or, for a
// forked child, ProgressMark::reportTo), closes its write end, and calls awaitMoment() with the
// child's pid. A held moment stops the child for good at its mark, so that kill always lands there;
// a timed moment kills a random time after a mark of the busiest phase, within the time that last
// followed that mark, so it falls between two of its reported points (inside one long step too).
//
// Header only, without Qt, so the framework's tests use it too.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

namespace varelta::testing {

struct ProgressLine {
    std::string phase;
    long long ordinal = 0;
    long long count = 0;
    bool held = false;
    double atMs = 0; // when the parent read it, from the start of its reading
};

inline std::optional<ProgressLine> parseProgress(const std::string& line) {
    std::istringstream in(line);
    std::string tag;
    ProgressLine mark;
    if (!(in >> tag) || tag != "@progress" || !(in >> mark.phase >> mark.ordinal >> mark.count))
        return std::nullopt;
    std::string rest;
    mark.held = (in >> rest) && rest == "hold";
    return mark;
}

// A pipe whose write end a child inherits (not close-on-exec) and whose read end it does not.
struct ProgressPipe {
    int read = -1;
    int write = -1;
    ProgressPipe() {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("no pipe");
        read = fds[0];
        write = fds[1];
        ::fcntl(read, F_SETFD, FD_CLOEXEC);
    }
    ~ProgressPipe() {
        closeWrite();
        if (read >= 0)
            ::close(read);
    }
    ProgressPipe(const ProgressPipe&) = delete;
    ProgressPipe& operator=(const ProgressPipe&) = delete;
    // Once the child has started: then the end of the child is the end of the pipe.
    void closeWrite() {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
};

// Reads lines from a file descriptor, each within a deadline.
class LineReader {
public:
    // `pump`, when given, runs between short waits: a parent whose event loop serves the child (a
    // loopback server on its thread) keeps serving while it reads.
    explicit LineReader(int fd, std::function<void()> pump = {}) : _fd(fd), _pump(std::move(pump)) {}
    // The next line without its newline; nullopt at the end or when `timeoutMs` passed first.
    std::optional<std::string> next(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (const auto newline = _buffer.find('\n'); newline != std::string::npos) {
                std::string line = _buffer.substr(0, newline);
                _buffer.erase(0, newline + 1);
                return line;
            }
            if (_ended)
                return std::nullopt;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                _timedOut = true;
                return std::nullopt;
            }
            pollfd p{_fd, POLLIN, 0};
            const int wait = _pump ? std::min<int>(5, static_cast<int>(left.count())) : static_cast<int>(left.count());
            const int ready = ::poll(&p, 1, wait);
            if (_pump)
                _pump();
            if (ready <= 0)
                continue;
            char chunk[4096];
            const ssize_t got = ::read(_fd, chunk, sizeof chunk);
            if (got <= 0)
                _ended = true;
            else
                _buffer.append(chunk, static_cast<size_t>(got));
        }
    }
    bool timedOut() const { return _timedOut; }

private:
    int _fd;
    std::function<void()> _pump;
    std::string _buffer;
    bool _ended = false;
    bool _timedOut = false;
};

// Reads a whole run's marks, to the end of the child, each with the time it arrived.
inline std::vector<ProgressLine> readAllMarks(int fd, int timeoutMs = 300000, std::function<void()> pump = {}) {
    LineReader reader(fd, std::move(pump));
    std::vector<ProgressLine> marks;
    const auto start = std::chrono::steady_clock::now();
    while (const auto line = reader.next(timeoutMs))
        if (auto mark = parseProgress(*line)) {
            mark->atMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            marks.push_back(*mark);
        }
    return marks;
}

class KillSchedule {
public:
    struct Moment {
        std::string phase;
        long long ordinal = 0;
        bool held = true;
        double fraction = 0; // timed: how far into the gap after the mark the kill falls
    };

    // `reference` is what one whole run reported. A share of the moments (`timedShare`) are timed
    // kills inside the busiest phase (the one whose marks are followed by the most time), spread
    // evenly over its time; the rest hold at a random mark of each phase in turn, so a phase of one
    // mark (a commit) gets as many kills as one of a thousand. `timedPhases`, when given, are the
    // phases the timed kills go round instead: each long step that no mark divides (a commit, a
    // rebuild) has its own.
    KillSchedule(const std::vector<ProgressLine>& reference, unsigned seed, double timedShare = 0.25,
                 std::vector<std::string> timedPhases = {})
        : _random(seed), _timedShare(timedShare), _timedPhases(std::move(timedPhases)) {
        for (const ProgressLine& mark : reference)
            _marks[mark.phase] = std::max(_marks[mark.phase], mark.ordinal);
        learn(reference);
        std::map<std::string, double> time;
        for (const auto& [at, gap] : _gapAfter)
            time[at.first] += gap;
        for (const auto& [phase, count] : _marks) {
            _phases.push_back(phase);
            if (_busiest.empty() || time[phase] > time[_busiest])
                _busiest = phase;
        }
        if (_phases.empty())
            throw std::runtime_error("the reference run reported no progress");
        for (const std::string& phase : _timedPhases)
            if (!_marks.count(phase))
                throw std::runtime_error("the reference run reported no " + phase);
        if (_timedPhases.empty())
            _timedPhases.push_back(_busiest);
    }

    const std::vector<std::string>& phases() const { return _phases; }
    const std::string& busiestPhase() const { return _busiest; }
    long long marksOf(const std::string& phase) const { return _marks.at(phase); }

    Moment next() {
        Moment moment;
        // The timed kills go round their phases in order, skipping one with no time after its marks.
        std::string timedPhase;
        std::vector<double> weights;
        for (size_t turn = 0; turn < _timedPhases.size() && timedPhase.empty(); ++turn) {
            const std::string& phase = _timedPhases[(_timedTurn + turn) % _timedPhases.size()];
            weights.clear();
            for (long long ordinal = 1; ordinal <= _marks[phase]; ++ordinal)
                weights.push_back(gapAfter(phase, ordinal));
            if (std::any_of(weights.begin(), weights.end(), [](double w) { return w > 0; }))
                timedPhase = phase;
        }
        // Every so many moments one is timed; the holds go round the phases in a shuffled order, so
        // each phase gets its share of kills in every run, not just on average.
        const bool timed = !timedPhase.empty() && _timedShare > 0 && ++_sinceTimed >= 1.0 / _timedShare;
        if (timed) {
            _timedTurn = static_cast<size_t>(std::find(_timedPhases.begin(), _timedPhases.end(), timedPhase) - _timedPhases.begin()) + 1;
            moment.phase = timedPhase;
            moment.ordinal = 1 + static_cast<long long>(std::discrete_distribution<size_t>(weights.begin(), weights.end())(_random));
            moment.held = false;
            moment.fraction = std::uniform_real_distribution<double>(0, 1)(_random);
            _sinceTimed = 0;
        } else {
            if (_round.empty()) {
                _round = _phases;
                std::shuffle(_round.begin(), _round.end(), _random);
            }
            moment.phase = _round.back();
            _round.pop_back();
            moment.ordinal = std::uniform_int_distribution<long long>(1, _marks[moment.phase])(_random);
        }
        return moment;
    }

    // VARELTA_PROGRESS_HOLD's value for a held moment; empty for a timed one.
    static std::string holdValue(const Moment& moment) {
        return moment.held ? moment.phase + ":" + std::to_string(moment.ordinal) : std::string();
    }

    // Waits for the moment in the child's marks on `fd` and kills `pid` there; a timed moment waits
    // its fraction of the time that last followed that mark (learnt from the latest run that saw it,
    // so it follows the machine's load). False when the child ended first (its run reported fewer
    // marks of that phase this time) or stopped reporting for `silenceMs`; `seen` gets the marks read.
    bool awaitMoment(int fd, pid_t pid, const Moment& moment, std::vector<ProgressLine>* seen = nullptr,
                     int silenceMs = 120000, std::function<void()> pump = {}) {
        LineReader reader(fd, pump);
        std::vector<ProgressLine> marks;
        const auto start = std::chrono::steady_clock::now();
        bool reached = false;
        while (const auto line = reader.next(silenceMs)) {
            auto mark = parseProgress(*line);
            if (!mark)
                continue;
            mark->atMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            marks.push_back(*mark);
            if (mark->phase != moment.phase || mark->ordinal != moment.ordinal)
                continue;
            if (!moment.held) {
                const auto until = std::chrono::steady_clock::now()
                                   + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double, std::milli>(
                                       gapAfter(moment.phase, moment.ordinal) * moment.fraction));
                while (pump && std::chrono::steady_clock::now() < until)
                    pump();
                std::this_thread::sleep_until(until);
            }
            ::kill(pid, SIGKILL);
            reached = true;
            break;
        }
        if (!reached && reader.timedOut())
            ::kill(pid, SIGKILL); // silent for too long: never leave it running (an ended one may be reaped)
        learn(marks);
        if (seen)
            *seen = std::move(marks);
        return reached;
    }

    // What the harness counts: a kill that landed (the child died of it), by the phase it fell in.
    void record(const Moment& moment, bool landed) {
        if (!landed)
            return;
        ++_landed;
        ++(moment.held ? _held : _timed)[moment.phase];
    }
    int landed() const { return _landed; }
    int landedIn(const std::string& phase) const {
        const auto held = _held.find(phase);
        const auto timed = _timed.find(phase);
        return (held == _held.end() ? 0 : held->second) + (timed == _timed.end() ? 0 : timed->second);
    }
    int timedIn(const std::string& phase) const {
        const auto timed = _timed.find(phase);
        return timed == _timed.end() ? 0 : timed->second;
    }
    // "kills landed: 24 - copy 7 (2 timed), check 5, ..." for the test's output.
    std::string report() const {
        std::ostringstream out;
        out << "kills landed: " << _landed << " -";
        for (const std::string& phase : _phases) {
            out << ' ' << phase << ' ' << landedIn(phase);
            if (const auto timed = _timed.find(phase); timed != _timed.end())
                out << " (" << timed->second << " timed)";
            out << (phase == _phases.back() ? "" : ",");
        }
        return out.str();
    }

private:
    double gapAfter(const std::string& phase, long long ordinal) const {
        const auto it = _gapAfter.find({phase, ordinal});
        return it == _gapAfter.end() ? 0 : it->second;
    }
    void learn(const std::vector<ProgressLine>& marks) {
        for (size_t i = 0; i + 1 < marks.size(); ++i)
            _gapAfter[{marks[i].phase, marks[i].ordinal}] = marks[i + 1].atMs - marks[i].atMs;
    }

    std::mt19937 _random;
    double _timedShare;
    std::vector<std::string> _timedPhases;
    size_t _timedTurn = 0;
    std::map<std::string, long long> _marks;
    std::map<std::pair<std::string, long long>, double> _gapAfter;
    std::vector<std::string> _phases;
    std::vector<std::string> _round; // the phases still to hold at in this round
    int _sinceTimed = 0;
    std::string _busiest;
    std::map<std::string, int> _held, _timed;
    int _landed = 0;
};

} // namespace varelta::testing
