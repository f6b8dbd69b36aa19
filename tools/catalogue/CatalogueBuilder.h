#pragma once

#include "CatalogueSource.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace varelta::catalogue {

// What a build wrote, for the tool's summary line.
struct BuildSummary {
    std::size_t items = 0;
    std::size_t samples = 0;
};

// Writes the shipped catalogue database at `output`: the five tables created by the persistence
// framework from the entity declarations (so the schema is exactly the program's own), one EmpThree
// row per item and exactly one EmpDetail row for each, the sample recording (keyed as
// CatalogueItem::key) stored in its item's detail row with hasFile true, and the length and SHA-256 of
// each recording the source knows (RecordingSources). The file is written under a
// temporary name and moved into place only when complete and checked; an existing `output` is
// replaced. Throws std::exception with a message on any failure, leaving `output` as it was.
BuildSummary buildCatalogue(const std::vector<CatalogueItem>& items,
                            const std::map<std::string, std::string>& samples,
                            const std::filesystem::path& output);

} // namespace varelta::catalogue
