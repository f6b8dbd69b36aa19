// varelta_catalogue_sources CATALOGUE.csv OUTPUT.cpp
// Writes RecordingSources::known() from the catalogue source: the length and SHA-256 of every item's
// recording that the source knows, so a library made by an older release gets them when it is
// brought up to date. Run by the build.
#include "CatalogueSource.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " CATALOGUE.csv OUTPUT.cpp\n";
        return 2;
    }
    try {
        const auto items = varelta::catalogue::readCatalogueFile(argv[1]);
        const std::filesystem::path output = argv[2];
        const std::filesystem::path partial = std::filesystem::path(output).concat(".part");
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out << "// Made by varelta_catalogue_sources from the catalogue source; not to be edited.\n"
                   "#include \"dataobj/entities/RecordingSources.h\"\n\n"
                   "namespace varelta {\n\n"
                   "const std::vector<RecordingSources::Known>& RecordingSources::known() {\n"
                   "    static const std::vector<Known> all{\n";
            // Type, seq and part need no escaping: the source reader allows only S, L, Y and numbers.
            for (const auto& item : items)
                if (item.length > 0)
                    out << "        {\"" << item.type << "\", " << item.seq << ", " << item.part << ", "
                        << item.length << ", \"" << item.sha256 << "\"},\n";
            out << "    };\n    return all;\n}\n\n} // namespace varelta\n";
            if (!out.flush())
                throw std::runtime_error(partial.string() + ": cannot be written");
        }
        std::filesystem::rename(partial, output);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
}
