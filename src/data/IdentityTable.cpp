#include "data/IdentityTable.h"

#include "data/EntityClass.h"

#include <bit>

namespace varelta::data {

bool sameEntityKey(std::string_view name, std::string_view uid, std::string_view otherName,
                   std::string_view otherUid) {
    if (name.size() == otherName.size())
        return uid == otherUid && (name.data() == otherName.data() || name == otherName);
    // A key split elsewhere (a class name holding ":"): the texts as a whole decide.
    return name.size() + uid.size() == otherName.size() + otherUid.size() &&
           std::string(name) + ":" + std::string(uid) == std::string(otherName) + ":" + std::string(otherUid);
}

void IdentityTable::Entry::setUid(std::string_view uid) {
    uidSize = static_cast<std::uint32_t>(uid.size());
    char* to = inlineUid;
    if (uid.size() > INLINE_UID) {
        longUid = std::make_unique<char[]>(uid.size());
        to = longUid.get();
    }
    uid.copy(to, uid.size());
}

std::size_t IdentityTable::home(std::uint32_t hash) const {
    // The low bits of the hash are alike within one bucket: the multiply spreads them over the top.
    return static_cast<std::size_t>((std::uint64_t{hash} * 0x9E3779B97F4A7C15ull) >> _shift);
}

IdentityTable::Entry* IdentityTable::find(std::string_view className, std::string_view uid,
                                          std::uint32_t hash) {
    if (_slots.empty())
        return nullptr;
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t i = home(hash);; i = (i + 1) & mask) {
        Entry& e = _slots[i];
        if (!e.cls)
            return nullptr;
        if (e.hash == hash && sameEntityKey(e.cls->qualifiedName, e.uid(), className, uid))
            return &e;
    }
}

void IdentityTable::place(Entry entry) {
    const std::size_t mask = _slots.size() - 1;
    std::size_t i = home(entry.hash);
    while (_slots[i].cls)
        i = (i + 1) & mask;
    _slots[i] = std::move(entry);
    ++_count;
}

void IdentityTable::rebuild(std::size_t capacity) {
    std::vector<Entry> old = std::exchange(_slots, std::vector<Entry>(capacity));
    _shift = 64 - std::countr_zero(capacity);
    _count = 0;
    for (Entry& e : old)
        if (e.cls)
            place(std::move(e));
}

void IdentityTable::insert(const EntityClass& cls, std::string_view uid, std::uint32_t hash,
                           std::weak_ptr<Entity> entity) {
    // At most half full: a lookup then mostly reads the one slot it lands on.
    if (2 * (_count + 1) > _slots.size())
        rebuild(std::max<std::size_t>(16, 2 * _slots.size()));
    Entry entry;
    entry.hash = hash;
    entry.cls = &cls;
    entry.entity = std::move(entity);
    entry.setUid(uid);
    place(std::move(entry));
}

void IdentityTable::erase(Entry& entry) {
    const std::size_t mask = _slots.size() - 1;
    std::size_t i = static_cast<std::size_t>(&entry - _slots.data());
    _slots[i] = Entry{};
    --_count;
    // The entries after it in the same run may have probed past it: each goes to its first free slot.
    for (i = (i + 1) & mask; _slots[i].cls; i = (i + 1) & mask) {
        Entry moved = std::move(_slots[i]);
        _slots[i] = Entry{};
        --_count;
        place(std::move(moved));
    }
}

void IdentityTable::eraseExpired() {
    std::size_t live = 0;
    for (Entry& e : _slots)
        if (e.cls && e.entity.expired())
            e.cls = nullptr;
        else if (e.cls)
            ++live;
    if (live == _count)
        return;
    std::size_t capacity = 16;
    while (2 * live > capacity)
        capacity *= 2;
    // Rebuilt, as freed slots may sit inside the runs of live entries.
    rebuild(capacity);
}

} // namespace varelta::data
