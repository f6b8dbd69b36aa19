#pragma once

// For a kill test whose runs go on from what the killed one left (a download, a queue): the
// schedule's moments are those of one whole run, and a run that starts further on has passed some
// of them. They are drawn a few at a time and handed out in the order of the whole run, so the runs
// of one pass go forward through it, each killed further on than the one before; the test starts a
// new pass (from nothing) when the next moment lies behind what is stored.

#include "KillSchedule.h"

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace varelta::testing {

class ForwardMoments {
public:
    // `reference` is the run `schedule` was built from; `batch` moments are sorted at a time.
    ForwardMoments(KillSchedule& schedule, const std::vector<ProgressLine>& reference, size_t batch)
        : _schedule(schedule), _batch(std::max<size_t>(1, batch)) {
        for (size_t i = 0; i < reference.size(); ++i)
            _position.emplace(std::pair{reference[i].phase, reference[i].ordinal}, i);
    }

    KillSchedule::Moment next() {
        if (_pending.empty()) {
            for (size_t i = 0; i < _batch; ++i)
                _pending.push_back(_schedule.next());
            std::stable_sort(_pending.begin(), _pending.end(),
                             [&](const KillSchedule::Moment& a, const KillSchedule::Moment& b) {
                                 return position(a) < position(b);
                             });
        }
        const KillSchedule::Moment moment = _pending.front();
        _pending.pop_front();
        return moment;
    }

    // `moment` as a run that has passed `passed` marks of its phase counts it: its own ordinals
    // start from 1. An ordinal below 1 means the moment lies behind that run's start.
    static KillSchedule::Moment from(const KillSchedule::Moment& moment, long long passed) {
        KillSchedule::Moment own = moment;
        own.ordinal -= passed;
        return own;
    }

private:
    size_t position(const KillSchedule::Moment& moment) const {
        const auto it = _position.find({moment.phase, moment.ordinal});
        return it == _position.end() ? _position.size() : it->second;
    }

    KillSchedule& _schedule;
    size_t _batch;
    std::map<std::pair<std::string, long long>, size_t> _position;
    std::deque<KillSchedule::Moment> _pending;
};

} // namespace varelta::testing
