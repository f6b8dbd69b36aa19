#pragma once

#include "data/Blob.h"
#include "platform/audio/Mp3Sound.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace varelta {

// The decoder's full scan of a recording that is being downloaded, made while its pieces are
// committed instead of by reading the whole back at the end: a thread of its own scans as far as
// the committed bytes go and waits there for the next piece. The pieces come from the piece
// writer as it commits them and are kept only until the scan has passed them; bytes it no longer
// holds (those stored before a download went on from them) it reads from the store, on a
// connection of its own. Its result is exactly what a scan of the stored whole finds; there is
// none when the bytes did not follow each other up to the announced whole, and the closing check
// then scans the stored whole itself.
class FollowingScan {
public:
    // The recording of `uid`, announced as `total` bytes (> 0), in the database at `path`, whose
    // first `stored` bytes are stored already.
    FollowingScan(std::string path, std::string uid, std::int64_t total, std::int64_t stored);
    const std::string& uid() const { return _uid; }
    // Stops the scan and waits for its thread.
    ~FollowingScan();
    FollowingScan(const FollowingScan&) = delete;
    FollowingScan& operator=(const FollowingScan&) = delete;

    // A piece committed at `offset`, where the committed bytes end: called on the writer's thread,
    // in the order of the commits. One elsewhere ends the scan without a result.
    void take(std::int64_t offset, const data::Blob& piece);
    // No piece follows: the scan ends at what is stored and then gives its result. Waits for the
    // scan's end (it follows closely, so only for the last pieces' share).
    std::optional<Mp3Sound::Scan> finish(std::int64_t stored);

    // Pieces the scan is held ahead of itself at most; past them it reads from the store.
    static constexpr std::size_t MOST_HELD_BYTES = std::size_t{16} << 20;

private:
    class Reader;
    void run();
    // Copies the bytes at `offset` into `out` once they are committed; fewer at the end or when
    // the scan is stopped.
    std::size_t read(std::uint64_t offset, std::byte* out, std::size_t count);
    std::size_t readStored(std::uint64_t offset, std::byte* out, std::size_t count);

    const std::string _path;
    const std::string _uid;
    const std::int64_t _total;

    std::mutex _mutex;
    std::condition_variable _changed;
    struct Held {
        std::int64_t offset;
        data::Blob bytes;
    };
    std::deque<Held> _held;
    std::vector<Held> _reading; // of read(), on the scan's thread
    std::size_t _heldBytes = 0;
    std::int64_t _committed = 0; // the end of the committed bytes
    bool _broken = false;        // a piece did not follow the one before
    std::int64_t _end = -1;      // set by finish()
    bool _stop = false;
    bool _done = false;
    std::optional<Mp3Sound::Scan> _result;

    // The scan thread's own.
    struct Store;
    std::unique_ptr<Store> _store;
    std::thread _thread;
};

} // namespace varelta
