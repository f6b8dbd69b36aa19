#include "support/KillSchedule.h"
#include "support/StoredRecordings.h"
#include "support/TempCatalogue.h"

#include "data/ProgressMark.h"
#include "dataobj/ADM.h"
#include "dataobj/entities/RecordingStore.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace varelta;

namespace {

constexpr int KILLS = 20;

// The removal's moments: before its transaction, after its commit, then each step of the vacuum (a
// piece deleted, or a group of free pages given back), each a commit of its own.
const std::vector<std::string> PHASES{"recordings-removing", "recordings-removed", "vacuum-step"};

QByteArray pattern(qsizetype size, unsigned seed) {
    QByteArray bytes(size, '\0');
    std::mt19937 random(seed);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(random());
    return bytes;
}

struct Found {
    bool hasFile = false;
    bool head = false;
    QByteArray bytes;          // the item's pieces, in order
    bool piecesInPlace = true; // each piece holds the recording's bytes at its offset
};

Found find(SQLite::Database& db, const std::string& uid, const QByteArray& recording = {}) {
    Found found;
    SQLite::Statement flag(db, "SELECT hasFile FROM empThree WHERE uid = ?");
    flag.bind(1, uid);
    found.hasFile = flag.executeStep() && flag.getColumn(0).getString() == "TRUE";
    SQLite::Statement head(db, "SELECT complete FROM recording WHERE et_id = ?");
    head.bind(1, uid);
    found.head = head.executeStep();
    SQLite::Statement pieces(db, "SELECT offset, bytes FROM recordingPiece WHERE et_id = ? ORDER BY offset");
    pieces.bind(1, uid);
    while (pieces.executeStep()) {
        const QByteArray piece(static_cast<const char*>(pieces.getColumn(1).getBlob()),
                               pieces.getColumn(1).getBytes());
        found.piecesInPlace =
            found.piecesInPlace && recording.mid(pieces.getColumn(0).getInt64(), piece.size()) == piece;
        found.bytes += piece;
    }
    return found;
}

int integer(SQLite::Database& db, const char* sql) {
    return db.execAndGet(sql).getInt();
}

// The child: a start of the program on the library, which removes the recording when asked, and
// ends once the vacuum has given the room back.
[[noreturn]] void startAndExit(const QString& path, const std::string& remove) {
    ADM& adm =
        ADM::instance({.shippedFile = QStringLiteral("/nonexistent/catalogue.db"), .workingFile = path});
    if (!adm.startupError().isEmpty())
        _exit(3);
    if (!remove.empty() && !adm.removeRecordings({remove}))
        _exit(4);
    _exit(adm.vacuum().wait(60000) ? 0 : 5);
}

pid_t spawn(const QString& path, const std::string& remove, int reportFd = -1,
            const varelta::testing::KillSchedule::Moment* hold = nullptr) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (reportFd >= 0) {
            const bool held = hold && hold->held;
            data::ProgressMark::reportTo(reportFd, held ? hold->phase : std::string(),
                                         held ? hold->ordinal : 0);
        }
        startAndExit(path, remove);
    }
    return child;
}

} // namespace

// Killed at moments chosen from its own progress while it removes a recording and gives its room
// back: the library stays whole, the other recording keeps every byte, the removed one is either
// all there and marked or gone and unmarked, each step reported is committed, and the next start
// gives back the rest of the room.
TEST(RemovalKillTest, KilledWhileGivingTheRoomBackTheRecordingIsWholeOrGoneAndTheNextStartFreesTheRest) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pristine = dir.filePath("pristine.db");
    const QString path = dir.filePath("work/com.orbekin.vr.db");
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Several pieces and several vacuum steps each.
    const QByteArray removed = pattern(6 * qsizetype(RecordingStore::PIECE_BYTES) + 4321, 1);
    const QByteArray kept = pattern(qsizetype(RecordingStore::PIECE_BYTES) + 777, 2);
    std::string gone, stays;
    {
        varelta::testing::TempCatalogue catalogue;
        const auto a = varelta::testing::TempCatalogue::item("S", 1, "S-1-1");
        const auto b = varelta::testing::TempCatalogue::item("S", 2, "S-2-1");
        // The one that stays is stored last, after the removed one in the file: giving the room
        // back moves its pages.
        varelta::testing::storeRecording(a, removed);
        varelta::testing::storeRecording(b, kept);
        gone = a->uid();
        stays = b->uid();
        const QString made = catalogue.databasePath();
        ADM::releaseInstance();
        ASSERT_TRUE(QFile::copy(made, pristine));
    }
    const int removedPieces =
        int((removed.size() + RecordingStore::PIECE_BYTES - 1) / RecordingStore::PIECE_BYTES);
    auto reset = [&] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        ASSERT_TRUE(QFile::copy(pristine, path));
    };
    auto waitFor = [](pid_t child) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    };

    // A whole removal, whose reported marks the kills are chosen from.
    reset();
    std::vector<varelta::testing::ProgressLine> reference;
    {
        varelta::testing::ProgressPipe pipe;
        const pid_t whole = spawn(path, gone, pipe.write);
        ASSERT_GT(whole, 0);
        pipe.closeWrite();
        const auto marks = varelta::testing::readAllMarks(pipe.read, 120000);
        const int status = waitFor(whole);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::copy_if(marks.begin(), marks.end(), std::back_inserter(reference), [](const auto& mark) {
            return std::count(PHASES.begin(), PHASES.end(), mark.phase) > 0;
        });
    }
    varelta::testing::KillSchedule schedule(reference, 20270103, 0.4, {"recordings-removing", "vacuum-step"});
    ASSERT_EQ(schedule.marksOf("recordings-removing"), 1);
    ASSERT_EQ(schedule.marksOf("recordings-removed"), 1);
    ASSERT_GT(schedule.marksOf("vacuum-step"), removedPieces) << "the pieces' deletes and the pages' steps";

    int sawWhole = 0, sawGone = 0;
    for (int attempt = 0; schedule.landed() < KILLS && attempt < 2 * KILLS; ++attempt) {
        const auto moment = schedule.next();
        SCOPED_TRACE("attempt " + std::to_string(attempt) + (moment.held ? ", held at " : ", timed after ") +
                     moment.phase + " " + std::to_string(moment.ordinal));
        reset();
        varelta::testing::ProgressPipe pipe;
        const pid_t child = spawn(path, gone, pipe.write, &moment);
        ASSERT_GT(child, 0);
        pipe.closeWrite();
        schedule.awaitMoment(pipe.read, child, moment);
        const int status = waitFor(child);
        schedule.record(moment, WIFSIGNALED(status));
        if (!WIFSIGNALED(status)) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "the removal failed on its own: " << status;
        }

        {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            ASSERT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
            const Found other = find(db, stays);
            EXPECT_TRUE(other.hasFile && other.head);
            EXPECT_TRUE(other.bytes == kept) << "the other recording lost bytes";
            const Found f = find(db, gone, removed);
            if (f.hasFile || f.head) {
                EXPECT_TRUE(f.hasFile && f.head) << "the mark and the head row are one commit";
                EXPECT_TRUE(f.bytes == removed) << "marked without its whole recording";
                ++sawWhole;
            } else {
                EXPECT_TRUE(f.piecesInPlace) << "what is left of it is its own bytes, in place";
                ++sawGone;
            }
            if (moment.held && moment.phase == "recordings-removing") {
                EXPECT_TRUE(f.hasFile && f.bytes == removed)
                    << "a kill before the removal's commit finds it whole";
            } else if (moment.held) {
                EXPECT_FALSE(f.hasFile || f.head) << "a kill after the removal's commit finds it removed";
                // The deletes come first, one piece a step: each step reported is on the disk, and
                // no later one.
                if (moment.phase == "vacuum-step") {
                    const qsizetype deleted = std::min<qsizetype>(removedPieces, moment.ordinal);
                    const qsizetype left =
                        deleted == removedPieces
                            ? 0
                            : removed.size() - deleted * qsizetype(RecordingStore::PIECE_BYTES);
                    EXPECT_EQ(f.bytes.size(), left) << "pieces left after the step";
                }
            }
        }

        // The next start gives back what the killed one left.
        const int next = waitFor(spawn(path, {}));
        ASSERT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << next;
        SQLite::Database db(path.toStdString());
        EXPECT_EQ(integer(db, "SELECT COUNT(*) FROM recordingPiece p WHERE NOT EXISTS "
                              "(SELECT 1 FROM recording r WHERE r.et_id = p.et_id)"),
                  0)
            << "pieces of the removed recording stayed";
        EXPECT_EQ(integer(db, "PRAGMA freelist_count"), 0) << "free pages stayed in the file";
        EXPECT_TRUE(find(db, stays).bytes == kept);
        if (::testing::Test::HasFailure())
            break;
    }
    std::cout << schedule.report() << "; whole " << sawWhole << ", removed " << sawGone << std::endl;
    EXPECT_GE(schedule.landed(), KILLS);
    for (const std::string& phase : schedule.phases())
        EXPECT_GT(schedule.landedIn(phase), 0) << phase;
    EXPECT_GT(schedule.timedIn("vacuum-step"), 0);
    EXPECT_GT(sawWhole, 0);
    EXPECT_GT(sawGone, 0);
}
