#include "dataobj/entities/RecordingSources.h"

#include "data/ProgressMark.h"
#include "data/SQLManager.h"
#include "data/SQLStatement.h"

namespace varelta {

using data::Value;

void RecordingSources::createTable(data::SQLManager& sql) {
    sql.createStatement("CREATE TABLE IF NOT EXISTS recordingSource (et_id TEXT PRIMARY KEY NOT NULL, "
                        "length INTEGER NOT NULL CHECK (length > 0), sha256 TEXT NOT NULL)")
        .execute();
}

void RecordingSources::addToSchemaFour(data::SQLManager& sql) {
    createTable(sql);
    data::SQLStatement fill = sql.createStatement("INSERT OR REPLACE INTO recordingSource (et_id, length, "
                                                  "sha256) SELECT uid, :length, :sha256 FROM empThree "
                                                  "WHERE type = :type AND seq = :seq AND part = :part");
    // A new file's table (also that of an in-memory copy made to compare with) has nothing to lose.
    const bool reported = !sql.wasNew();
    long long done = 0;
    for (const Known& item : known()) {
        fill.setParameter(":length", Value(item.length));
        fill.setParameter(":sha256", Value(std::string(item.sha256)));
        fill.setParameter(":type", Value(std::string(item.type)));
        fill.setParameter(":seq", Value(item.seq));
        fill.setParameter(":part", Value(item.part));
        fill.execute();
        // Inside the transaction: a kill here must leave the old form whole.
        if (++done % 100 == 0 && reported)
            data::ProgressMark::mark("sources-filled", done);
    }
}

std::optional<RecordingSources::Source> RecordingSources::of(data::SQLManager& sql, const std::string& uid) {
    data::SQLStatement query =
        sql.createStatement("SELECT length, sha256 FROM recordingSource WHERE et_id = :uid");
    query.setParameter(":uid", Value(uid));
    const auto result = query.execute();
    if (result.rows.empty())
        return std::nullopt;
    const auto& row = *result.rows.front();
    return Source{row.get("length").toInteger().value_or(0), row.get("sha256").toString()};
}

void RecordingSources::set(data::SQLManager& sql, const std::string& uid, const Source& source) {
    data::SQLStatement write = sql.createStatement(
        "INSERT OR REPLACE INTO recordingSource (et_id, length, sha256) VALUES (:uid, :length, :sha256)");
    write.setParameter(":uid", Value(uid));
    write.setParameter(":length", Value(source.length));
    write.setParameter(":sha256", Value(source.sha256));
    write.execute();
}

} // namespace varelta
