// A file offered for restore, whatever its bytes (a damaged page, a schema with code of its own):
// the check ends in a verdict without a crash, and the offered file is only read.
#include "dataobj/entities/LibraryBackup.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

using namespace varelta;

namespace {

const std::string& candidate() {
    static const std::string path = [] {
        char folder[] = "/tmp/LibraryFileFuzz-XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        return std::string(folder) + "/candidate.db";
    }();
    return path;
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = candidate();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const char* beside : {"-journal", "-wal", "-shm"})
        std::remove((path + beside).c_str());
    const LibraryBackup::Check check = LibraryBackup::check(path);
    if (check.verdict == LibraryBackup::Verdict::Strange && check.strangers.empty())
        std::abort(); // a refusal names what it refuses
    if (bytesOf(path) != std::string(reinterpret_cast<const char*>(data), size))
        std::abort(); // the check wrote to the offered file
    return 0;
}
