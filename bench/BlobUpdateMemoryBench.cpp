// Peak resident memory of writing a recording through the framework's update, and of updating
// another column of a row that holds one. Linux only: the peak is the kernel's high-water mark
// (VmHWM), reset before each step through /proc/self/clear_refs.
//
//   BlobUpdateMemoryBench [megabytes]   (default 100)

#include "BenchRun.h"
#include "ProcStatus.h"
#include "data/DataManager.h"
#include "data/EntityClass.h"
#include "data/SQLManager.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

using namespace varelta::data;

namespace {

// An entity with one small column beside one large one, so that either can be changed without
// touching the other. Both setters go through change() with the same property names that
// entityClass() maps to columns.
class Recording : public EntityOf<Recording> {
public:
    static constexpr const char* QUALIFIED_NAME = "bench.Recording";
    static const EntityClass& entityClass();

    double position() const { return _position; }
    void setPosition(double v) { change("position", _position, v); }
    const Blob& file() const { return _file; }
    void setFile(Blob v) { change("file", _file, std::move(v)); }

private:
    double _position = 0;
    Blob _file;
};

const EntityClass& Recording::entityClass() {
    // Built on the first call and kept until the program ends, so the pointer to it given to the
    // SQLManager stays valid.
    static const EntityClass cls =
        EntityClassBuilder<Recording>(QUALIFIED_NAME, "recording")
            .column(
                {.property = "position", .fieldName = "position", .dataType = "NUMERIC", .defaultValue = "0"},
                &Recording::position, &Recording::setPosition)
            .column({.property = "file", .fieldName = "file", .dataType = "BLOB"}, &Recording::file,
                    &Recording::setFile)
            .build();
    return cls;
}

using varelta::bench::resetPeak;
using varelta::bench::statusMB;

// Runs one step and prints the resident memory before it and its peak above that.
template <class Fn> void measure(const char* what, Fn step) {
    // The reset comes before the first reading, so memory peaks of earlier steps, or of filling
    // the test bytes, do not show up in this step's peak.
    resetPeak();
    const double before = statusMB("VmRSS:");
    step();
    const double peak = statusMB("VmHWM:");
    std::printf("%-44s resident before %7.1f MB, peak %7.1f MB (+%.1f MB)\n", what, before, peak, peak - before);
}

} // namespace

int main(int argc, char** argv) {
    varelta::bench::printLineByLine();
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 100;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("varelta-blob-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    {
        DataManager dm(std::make_unique<SQLManager>("unused", (folder / "b.db").string(), false,
                                                    std::vector<const EntityClass*>{&Recording::entityClass()}));
        dm.SQLMan().createTable(Recording::entityClass());
        auto rec = std::make_shared<Recording>();
        dm.insert(rec);

        std::string bytes(megabytes << 20, '\0');
        std::mt19937 gen(7);
        for (auto& c : bytes)
            c = static_cast<char>(gen());
        Blob blob(std::move(bytes));
        std::printf("recording: %zu MB\n", megabytes);

        measure("update writing the recording", [&] {
            rec->setFile(blob);
            dm.update(rec);
        });
        measure("update of the position beside it", [&] {
            rec->setPosition(42000);
            dm.update(rec);
        });
        measure("refresh (reads the recording)", [&] { dm.refresh(rec); });
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
