#include "CatalogueBuilder.h"

#include "data/EntityManager.h"
#include "data/SQLManager.h"
#include "dataobj/entities/CatalogueClasses.h"
#include "dataobj/entities/EmpDetail.h"
#include "dataobj/entities/EmpThree.h"
#include "dataobj/entities/RecordingSources.h"
#include "dataobj/entities/RecordingStore.h"

#include <memory>
#include <stdexcept>

namespace varelta::catalogue {

namespace {

namespace fs = std::filesystem;

// Returns the first column of the first row as text, or an empty string when there is none. The
// checks below compare with an expected value, so a missing result counts as a failure.
std::string firstCell(data::SQLManager& sql, const std::string& text) {
    auto statement = sql.createStatement(text);
    auto result = sql.executeStatement(statement);
    if (result.rows.empty() || result.rows.front()->fields().empty())
        return {};
    return result.rows.front()->fields().front().second.toString();
}

void execute(data::SQLManager& sql, const std::string& text) {
    auto statement = sql.createStatement(text);
    sql.executeStatement(statement);
}

void writeDatabase(const std::vector<CatalogueItem>& items, const std::map<std::string, std::string>& samples,
                   const fs::path& file) {
    data::EntityManager entities;
    data::SQLManager sql("catalogue", file.string(), false, catalogueClasses());
    sql.setEntityManager(&entities);
    if (!sql.isOpen())
        throw std::runtime_error(file.string() + ": cannot be opened for writing");
    if (!sql.wasNew())
        throw std::runtime_error(file.string() + ": was not a new file");

    // The program's own tables and schema stamp.
    createCatalogueTables(sql);

    // One transaction: without it every insert would wait for the disk.
    execute(sql, "BEGIN IMMEDIATE");
    for (const auto& item : items) {
        auto sample = samples.find(item.key());
        auto three = std::make_shared<EmpThree>();
        three->setType(item.type);
        three->setSeq(item.seq);
        three->setPart(item.part);
        three->setName(item.name);
        three->setTitle(item.title);
        three->setDownload(item.download);
        three->setHasFile(sample != samples.end());
        if (!sql.insert(three))
            throw std::runtime_error("line " + std::to_string(item.line) + ": the item was not stored");

        if (item.length > 0)
            RecordingSources::set(sql, three->uid(), {item.length, item.sha256});

        auto detail = std::make_shared<EmpDetail>();
        detail->setEtId(three->uid());
        if (!sql.insert(detail))
            throw std::runtime_error("line " + std::to_string(item.line) + ": the detail row was not stored");
        if (sample != samples.end()) {
            // The program scans it on the first play and stores what it finds.
            RecordingStore store(sql);
            const std::string& bytes = sample->second;
            store.restart(three->uid(), static_cast<std::int64_t>(bytes.size()), "");
            for (std::size_t at = 0; at < bytes.size(); at += RecordingStore::PIECE_BYTES)
                store.append(three->uid(), data::Blob(bytes.substr(at, RecordingStore::PIECE_BYTES)));
            store.complete(three->uid(), {});
        }
    }
    // No detail row holds a recording: they have rows of their own.
    execute(sql, "UPDATE empDetail SET file = NULL");
    execute(sql, "COMMIT");

    // Check what was written before it may ship.
    const std::string integrity = firstCell(sql, "PRAGMA integrity_check");
    if (integrity != "ok")
        throw std::runtime_error("integrity check failed: " + integrity);
    const std::string incomplete = firstCell(sql, "SELECT COUNT(*) FROM empThree t WHERE hasFile = 'TRUE' AND NOT EXISTS "
                                                  "(SELECT 1 FROM recording r WHERE r.et_id = t.uid AND r.complete = 1)");
    if (incomplete != "0")
        throw std::runtime_error(incomplete + " items are marked downloaded without a stored recording");
    const std::string unmatched = firstCell(sql, "SELECT COUNT(*) FROM empThree t WHERE (SELECT COUNT(*) "
                                                 "FROM empDetail d WHERE d.et_id = t.uid) <> 1");
    if (unmatched != "0")
        throw std::runtime_error(unmatched + " items do not have exactly one detail row");
    execute(sql, "VACUUM");
}

} // namespace

BuildSummary buildCatalogue(const std::vector<CatalogueItem>& items,
                            const std::map<std::string, std::string>& samples, const fs::path& output) {
    // Appends to the whole name, so "a.db" becomes "a.db.part" in the same folder, and the final
    // rename does not have to cross file systems.
    const fs::path partial = fs::path(output).concat(".part");
    std::error_code ec;
    // The error code overload is used because the file is normally not there.
    fs::remove(partial, ec);
    if (!output.parent_path().empty())
        fs::create_directories(output.parent_path());
    try {
        // The manager closes the file when it goes out of scope, before the file is moved.
        writeDatabase(items, samples, partial);
    } catch (...) {
        fs::remove(partial, ec);
        throw;
    }
    fs::rename(partial, output);
    // Counts what was passed in, so the sample count matches what was stored only if each sample
    // key belongs to an item, as readSamples makes sure.
    return {items.size(), samples.size()};
}

} // namespace varelta::catalogue
