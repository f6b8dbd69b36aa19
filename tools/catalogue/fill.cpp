// varelta_catalogue_fill CATALOGUE.csv SAMPLES-FOLDER
// Writes into the catalogue source each item's recording length and SHA-256 as the recording server
// serves it from the samples (its body made from the item's sample), so these columns are never
// typed by hand. Run after a change of the catalogue or the samples; the source is replaced whole.
#include "CatalogueSource.h"
#include "RecordingLibrary.h"

#include <QCryptographicHash>
#include <QString>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

using namespace varelta;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " CATALOGUE.csv SAMPLES-FOLDER\n";
        return 2;
    }
    try {
        const std::filesystem::path source = argv[1];
        std::ifstream in(source, std::ios::binary);
        const std::string original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto items = catalogue::readCatalogueFile(source);
        const auto library = recordings::RecordingLibrary::fromCatalogue(
            QString::fromStdString(source.string()), QString::fromLocal8Bit(argv[2]));
        int filled = 0;
        for (auto& item : items) {
            const recordings::Recording* recording = library.find(QString::fromStdString(item.download));
            if (!recording) {
                item.length = 0;
                item.sha256.clear();
                continue;
            }
            QCryptographicHash hash(QCryptographicHash::Sha256);
            for (qint64 at = 0; at < recording->length;) {
                qint64 count = 0;
                const char* bytes = recording->at(at, &count);
                hash.addData(QByteArrayView(bytes, count));
                at += count;
            }
            item.length = recording->length;
            item.sha256 = hash.result().toHex().toStdString();
            ++filled;
        }
        const std::string text = catalogue::catalogueText(original, items);
        // The new text is read back as a source before it replaces the old one.
        std::istringstream check(text);
        catalogue::readCatalogue(check, source.string() + " (new)");
        const std::filesystem::path partial = std::filesystem::path(source).concat(".part");
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out.flush())
                throw std::runtime_error(partial.string() + ": cannot be written");
        }
        std::filesystem::rename(partial, source);
        std::cout << source.string() << ": " << filled << " recordings with their length and SHA-256\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
}
