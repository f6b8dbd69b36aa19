/*
 * Checks that a database survives having its writer killed. A forked child writes through ADM and
 * reports each finished write as a line on a pipe; the parent kills it at a random moment, opens
 * the file directly with SQLite and compares it with the reports. The same file and the same Acks
 * are carried through the rounds, so a write lost later on is noticed too. The parent holds no ADM
 * instance while forking, which lets each child open a connection of its own.
 */
#include "ADMTestSupport.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <csignal>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace varelta;
using varelta::testing::ADMTest;

namespace {

// Setting that carries the child's counter from one kill to the next, so the numbers keep rising
// across rounds.
constexpr const char* COUNTER = "CRASH_COUNTER";
// Divisible by 4, because a download is appended in four equal pieces of 12288 bytes.
constexpr std::size_t RECORDING_BYTES = 48 * 1024;
constexpr int KILLS = 60;

// The items that have no recording in the shipped catalogue, which the writer "downloads".
std::vector<std::string> itemsToDownload(SQLite::Database& db, int limit) {
    std::vector<std::string> uids;
    SQLite::Statement q(db,
                        "SELECT uid FROM empThree WHERE hasFile <> 'TRUE' ORDER BY type, seq, part LIMIT ?");
    q.bind(1, limit);
    while (q.executeStep())
        uids.push_back(q.getColumn(0).getString());
    return uids;
}

// Loops because write() may take part of the text. A failure ends the child with its own exit
// code, which the parent sees as an end without a signal.
void say(int fd, const std::string& line) {
    const std::string text = line + "\n";
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            _exit(3);
        done += static_cast<std::size_t>(n);
    }
}

// The child: writes settings, resume positions and finished downloads as the program does, and
// reports each write once the call that made it has returned. Runs until it is killed.
[[noreturn]] void writeUntilKilled(int fd, const std::vector<std::string>& items) {
    // The child leaves through _exit on each path, so the copied test program does not run its own
    // exit handlers or go on with the parent's tests.
    try {
        ADM& adm = ADM::instance();
        if (!adm.startupError().isEmpty())
            _exit(4);
        // Continues after the last stored number; the first child finds no setting and starts from
        // 0.
        long i = std::stol(adm.getParamValue(COUNTER).value_or("0"));
        for (;;) {
            ++i;
            adm.setParamValue(COUNTER, std::to_string(i));
            say(fd, "S " + std::to_string(i));

            // With 12 items, i = 12 picks index 0 and i = 13 picks index 1.
            const std::string& uid = items[static_cast<std::size_t>(i) % items.size()];
            auto detail = adm.getEmpDetail(uid);
            if (!detail)
                _exit(5);
            // The position is the counter itself, so a later write to an item stores a larger
            // value and the parent can compare with "at least".
            detail->setPosition(double(i));
            ADM::DMan().update(detail);
            say(fd, "P " + uid + " " + std::to_string(i));

            // With 12 items the multiples of 4 pick the indexes 4, 8 and 0 in turn. The same three
            // items are downloaded over and over, so a finished download is often restarted.
            if (i % 4 == 0) {
                // A download: its pieces as they arrive, then the recording completed with its flag.
                auto item = adm.getEmpThree(uid);
                if (!adm.restartRecording(uid, std::int64_t(RECORDING_BYTES), "v"))
                    _exit(7);
                for (std::size_t at = 0; at < RECORDING_BYTES; at += RECORDING_BYTES / 4)
                    if (!adm.appendRecording(uid, data::Blob(std::string(RECORDING_BYTES / 4, char('a' + i % 26)))))
                        _exit(8);
                if (!adm.completeRecording(item, {}))
                    _exit(9);
                say(fd, "D " + uid);
            }
        }
    } catch (...) {
        _exit(6);
    }
}

// What the database owes: the highest reported counter, the last reported position of an item and
// the items whose download was reported complete.
struct Acks {
    long counter = 0;
    std::map<std::string, long> positions;
    std::set<std::string> downloads;
    int count = 0;

    void take(const std::string& line) {
        std::istringstream in(line);
        std::string kind, uid;
        in >> kind;
        ++count;
        // "S 17" sets the counter, "P <uid> 17" replaces that item's position, "D <uid>" adds a
        // download. Replacing is enough because the numbers rise from round to round.
        if (kind == "S") {
            in >> counter;
        } else if (kind == "P") {
            long at = 0;
            in >> uid >> at;
            positions[uid] = at;
        } else if (kind == "D") {
            in >> uid;
            downloads.insert(uid);
        }
    }
};

} // namespace

TEST_F(ADMTest, KilledWhileWritingTheDatabaseStaysWholeAndKeepsEveryWriteThatReturned) {
    startShipped();
    ASSERT_TRUE(ADM::instance().startupError().isEmpty());
    // An SQLite connection must not be carried across a fork, so the parent closes its own first.
    ADM::releaseInstance();
    std::vector<std::string> items;
    {
        SQLite::Database db(workingFile().toStdString(), SQLite::OPEN_READONLY);
        items = itemsToDownload(db, 12);
    }
    ASSERT_EQ(items.size(), 12u);

    // A fixed seed repeats the same waits; where exactly the kill lands still depends on the
    // scheduling.
    std::mt19937 random(20261224);
    Acks acks;
    for (int kill = 0; kill < KILLS; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        // Both sides close the end they do not use. If the parent kept the writing end open, its
        // last read loop would not see the end of the pipe after the child's death.
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            writeUntilKilled(pipeFds[1], items);
        }
        ::close(pipeFds[1]);

        // Let it get some writes done, then kill it in the middle of whatever it does.
        const int waitFor = std::uniform_int_distribution<int>(1, 30)(random);
        std::string pending;
        int seen = 0;
        char buffer[4096];
        // One read may bring several lines or part of one, so line ends are counted while the
        // bytes are kept for later. A child that ended by itself closes the pipe and ends the loop
        // early.
        while (seen < waitFor) {
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t k = 0; k < n; ++k)
                seen += buffer[k] == '\n';
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        ::usleep(std::uniform_int_distribution<unsigned>(0, 3000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that gave up with _exit is not signalled. Its code sits in the high byte of the
        // status: code 4 is shown as 1024.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;
        // Every report written before the kill is still in the pipe.
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            pending.append(buffer, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
        std::istringstream lines(pending);
        for (std::string line; std::getline(lines, line);)
            acks.take(line);

        // A new connection recovers the file as the next start would.
        SQLite::Database db(workingFile().toStdString(), SQLite::OPEN_READWRITE);
        // The connection is opened for writing because rolling back a leftover journal changes the
        // file.
        ASSERT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
        SQLite::Statement counter(db, "SELECT paramvalue FROM sysParam WHERE id = ?");
        counter.bind(1, COUNTER);
        // At least one report has been read by now and a child's first report is for this setting,
        // so its row has to exist.
        ASSERT_TRUE(counter.executeStep()) << "the setting that returned is gone";
        // The kill can fall after a write is stored but before it is reported: with 41 reported,
        // 42 in the database is right and 40 would be a lost write.
        EXPECT_GE(std::stol(counter.getColumn(0).getString()), acks.counter);
        for (const auto& [uid, at] : acks.positions) {
            SQLite::Statement position(db, "SELECT position FROM empDetail WHERE et_id = ?");
            position.bind(1, uid);
            ASSERT_TRUE(position.executeStep());
            EXPECT_GE(position.getColumn(0).getInt64(), at) << uid;
        }
        // A download that returned may have been started again since (it was the killed write).
        for (const auto& uid : acks.downloads) {
            SQLite::Statement stored(db, "SELECT t.hasFile FROM empThree t WHERE t.uid = ?");
            stored.bind(1, uid);
            ASSERT_TRUE(stored.executeStep());
            SQLite::Statement restarted(db, "SELECT complete FROM recording WHERE et_id = ?");
            restarted.bind(1, uid);
            // complete = 0 marks a download begun again after the reported one, so its flag proves
            // nothing. Without a recording row the check below still applies.
            if (restarted.executeStep() && restarted.getColumn(0).getInt() == 0)
                continue;
            EXPECT_EQ(stored.getColumn(0).getString(), "TRUE") << uid;
        }
        // Counts items flagged TRUE without a complete recording whose pieces add up to the
        // expected size. With no pieces SUM gives NULL, which equals nothing, so such an item is
        // counted too.
        EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM empThree t WHERE t.hasFile = 'TRUE' AND NOT EXISTS "
                                "(SELECT 1 FROM recording r WHERE r.et_id = t.uid AND r.complete = 1 AND r.expected = "
                                "(SELECT SUM(length(bytes)) FROM recordingPiece p WHERE p.et_id = t.uid))")
                      .getInt(),
                  0)
            << "an item says it has its recording without holding it whole";
        // EXPECT failures do not end the loop; stopping here leaves the file as the failing round
        // found it.
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(acks.count, KILLS) << "the writer got hardly any writes done";
    // Without a reported download the loop over them would have passed without checking anything.
    EXPECT_FALSE(acks.downloads.empty());
}
