#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace varelta {

// Backups of the library (the working database: playlists, settings, positions, recordings) and
// their restore. A restore is staged beside the working file and applied at the next start, before
// anything opens the file: while the program runs, its own connection, the download's writer, the
// background vacuum and the player's readers all hold the old file open, and its screens hold rows
// of the old library that they would write back into the new one.
//
// The files beside the working file W: W.restore (a checked library waiting for the next start),
// W.restore.partial (being copied and checked), W.before-restore (the library a restore replaced,
// kept until the start after it). Renames only, so a kill at any moment leaves the old library or
// the new one whole, and the next start finishes what was begun.
class LibraryBackup {
public:
    // Why a candidate cannot be restored; Fits when it can.
    enum class Verdict { Fits, Missing, NotADatabase, Damaged, Newer, Foreign, Strange, Unreadable };
    struct Check {
        Verdict verdict = Verdict::Unreadable;
        int version = 0;                  // the candidate's schema stamp
        std::set<std::string> lacking;    // Foreign: "table" or "table.column"
        std::vector<std::string> strangers; // Strange: what the program does not make, "trigger wipe"
        std::string details;              // the engine's words, for the rest
    };

    static std::string pendingPath(const std::string& working) { return working + ".restore"; }
    static std::string keptPath(const std::string& working) { return working + ".before-restore"; }

    // Writes a consistent copy of the working library to `target` (see DatabaseCopy::snapshot).
    // Throws DbError.
    static void backUp(const std::string& working, const std::string& target);

    // What `candidate` is, read-only: a library of this program's schema (version 0 up to
    // CATALOGUE_SCHEMA_VERSION, with the tables and columns of its version, and nothing else: no
    // trigger, view or object the program does not make) or why not. Never throws.
    static Check check(const std::string& candidate);

    // Copies `candidate` to W.restore.partial and checks the copy, so what is checked is what is
    // restored. The partial copy stays only when it fits; then commitStaged() or dropStaged().
    // Never throws: a copy that fails is Unreadable.
    static Check stage(const std::string& candidate, const std::string& working);
    // The checked copy becomes W.restore, applied at the next start; false when it could not.
    static bool commitStaged(const std::string& working);
    static void dropStaged(const std::string& working);
    static bool isPending(const std::string& working);

    // At start, before the working file is opened. A pending restore replaces W, the old file
    // becoming W.before-restore (a hot journal of it is rolled back first, so it cannot land on the
    // new file); otherwise a W.before-restore of an earlier restore is removed. Never throws; what
    // fails stays as it is and is tried again at the next start.
    enum class Applied { Nothing, Restored, OldRemoved };
    static Applied applyPending(const std::string& working);

    // The tables and columns a file of the current schema has: those a new catalogue gets.
    static const std::map<std::string, std::set<std::string>>& currentLayout();
    // The statements that make a new catalogue's tables and indexes, as the engine keeps them.
    static const std::vector<std::string>& currentSchema();
    // What the library file at `path` holds that the program does not make (see
    // data::SchemaGuard::strangers); empty when nothing, or when the file cannot be read.
    static std::vector<std::string> strangersIn(const std::string& path);
};

} // namespace varelta
