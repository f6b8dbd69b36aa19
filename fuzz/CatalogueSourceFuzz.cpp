// The catalogue source reader over any text: a fault is a SourceError, never a crash, and what it
// accepts meets the rules it promises.
#include "CatalogueSource.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

using namespace varelta::catalogue;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const auto items = readCatalogue(in, "fuzz.csv");
        std::set<std::string> keys, ids;
        for (const auto& item : items) {
            const bool ok = (item.type == "S" || item.type == "L" || item.type == "Y") && item.seq >= 1 &&
                            item.part >= 1 && !item.name.empty() && keys.insert(item.key()).second &&
                            (item.download.empty() || ids.insert(item.download).second) &&
                            item.name.find('\0') == std::string::npos;
            if (!ok || items.empty())
                std::abort();
        }
    } catch (const SourceError&) {
    }
    return 0;
}
