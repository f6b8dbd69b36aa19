// varelta_catalogue CATALOGUE.csv SAMPLES-FOLDER OUTPUT.db
// Builds the catalogue database that ships inside the application; run by the build.
#include "CatalogueBuilder.h"
#include "CatalogueSource.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " CATALOGUE.csv SAMPLES-FOLDER OUTPUT.db\n";
        return 2;
    }
    try {
        using namespace varelta::catalogue;
        const auto items = readCatalogueFile(argv[1]);
        const auto samples = readSamples(argv[2], items);
        const auto summary = buildCatalogue(items, samples, argv[3]);
        std::cout << argv[3] << ": " << summary.items << " items, " << summary.samples
                  << " with a sample recording\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
}
