#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QByteArray>

#include <gtest/gtest.h>

#include <string>

namespace varelta::testing {

// What a file holds of an item after a kill, read past the program: its pieces in order, which must
// follow each other without a gap, and whether the item is marked downloaded.
struct StoredItem {
    QByteArray bytes;
    bool hasFile = false;
};

inline StoredItem readStoredItem(SQLite::Database& db, const std::string& uid) {
    StoredItem stored;
    SQLite::Statement pieces(db, "SELECT offset, bytes FROM recordingPiece WHERE et_id = ? ORDER BY offset");
    pieces.bind(1, uid);
    while (pieces.executeStep()) {
        EXPECT_EQ(pieces.getColumn(0).getInt64(), stored.bytes.size()) << "pieces follow each other";
        stored.bytes.append(static_cast<const char*>(pieces.getColumn(1).getBlob()), pieces.getColumn(1).getBytes());
    }
    SQLite::Statement flag(db, "SELECT hasFile FROM empThree WHERE uid = ?");
    flag.bind(1, uid);
    EXPECT_TRUE(flag.executeStep());
    stored.hasFile = flag.getColumn(0).getString() == "TRUE";
    return stored;
}

} // namespace varelta::testing
