#include "data/CaseFoldLike.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <memory>

namespace varelta::data {

namespace {

std::string_view textOf(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

// The code point of a text that is exactly one UTF-8 character; 0 for anything else.
unsigned int singleCharacter(std::string_view text) {
    if (text.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || text.size() != length)
        return 0;
    unsigned int code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return code;
}

// like(pattern, text) and like(pattern, text, escape): what the engine calls for the LIKE operator.
void foldedLike(sqlite3_context* context, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    unsigned int escape = 0;
    if (argc == 3) {
        escape = singleCharacter(textOf(argv[2]));
        if (escape == 0) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    const CaseFold& fold = **static_cast<const std::shared_ptr<CaseFold>*>(sqlite3_user_data(context));
    try {
        const std::string pattern = fold(textOf(argv[0]));
        const std::string text = fold(textOf(argv[1]));
        // Both sides folded, the engine's own matcher does the rest (its case rule then only
        // repeats what the fold did for plain English letters).
        sqlite3_result_int(context, sqlite3_strlike(pattern.c_str(), text.c_str(), escape) == 0);
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}

void install(sqlite3* handle, int args, const std::shared_ptr<CaseFold>& fold) {
    // Each registration holds its own reference; the engine drops it when the function is replaced
    // or the connection closes (and when the registration fails).
    auto* held = new std::shared_ptr<CaseFold>(fold);
    const int rc = sqlite3_create_function_v2(
        handle, "like", args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, held, &foldedLike, nullptr, nullptr,
        [](void* p) { delete static_cast<std::shared_ptr<CaseFold>*>(p); });
    if (rc != SQLITE_OK)
        throw SQLite::Exception(handle, rc);
}

} // namespace

void installCaseFoldLike(SQLite::Database& db, CaseFold fold) {
    auto shared = std::make_shared<CaseFold>(std::move(fold));
    install(db.getHandle(), 2, shared);
    install(db.getHandle(), 3, shared);
}

} // namespace varelta::data
