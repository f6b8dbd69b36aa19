#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varelta::data {

class Entity;
class EntityClass;

// The entries of one identity map bucket: key "<class name>:<uid>" with its hash -> entity, held
// weakly. Open addressing in one array, with the uid inside the entry, so that a lookup reads one
// slot where a node-based map reads its bucket, the node before, the node and the key's text.
class IdentityTable {
public:
    struct Entry {
        // Room for a generated uid (36 characters); longer ones are held apart.
        static constexpr std::size_t INLINE_UID = 40;

        Entry() = default;
        // A move copies only the bytes of the uid, not the whole buffer: growing a table moves every
        // entry.
        Entry(Entry&& other) noexcept { *this = std::move(other); }
        Entry& operator=(Entry&& other) noexcept {
            hash = other.hash;
            uidSize = other.uidSize;
            cls = other.cls;
            entity = std::move(other.entity);
            longUid = std::move(other.longUid);
            if (!longUid)
                std::memcpy(inlineUid, other.inlineUid, uidSize);
            return *this;
        }

        std::uint32_t hash = 0;
        std::uint32_t uidSize = 0;
        const EntityClass* cls = nullptr; // null in a free slot; class descriptors outlive the table
        std::weak_ptr<Entity> entity;
        char inlineUid[INLINE_UID] = {};
        std::unique_ptr<char[]> longUid;

        std::string_view uid() const { return {longUid ? longUid.get() : inlineUid, uidSize}; }
        void setUid(std::string_view uid);
    };

    // The entry of the key, or null; valid until the table changes.
    Entry* find(std::string_view className, std::string_view uid, std::uint32_t hash);
    // Adds an entry for a key the table does not hold.
    void insert(const EntityClass& cls, std::string_view uid, std::uint32_t hash,
                std::weak_ptr<Entity> entity);
    void erase(Entry& entry);
    // Drops the entries of released entities.
    void eraseExpired();

    std::size_t size() const { return _count; }
    template <class F> void forEach(F&& f) const {
        for (const Entry& e : _slots)
            if (e.cls)
                f(e);
    }

private:
    std::size_t home(std::uint32_t hash) const;
    // Puts an entry into its first free slot; there is one.
    void place(Entry entry);
    void rebuild(std::size_t capacity);

    std::vector<Entry> _slots; // a power of two in size, or empty
    std::size_t _count = 0;
    int _shift = 64;
};

// Whether the keys name + ":" + uid of the two are the same text.
bool sameEntityKey(std::string_view name, std::string_view uid, std::string_view otherName,
                   std::string_view otherUid);

} // namespace varelta::data
