/*
 * Gives entities their identifier, their change listeners and access to properties by name, and
 * keeps the property table of an entity class. An identifier is made when first asked for, and
 * replacing it notifies the listeners. Reads and writes by name look up a PropertyDef in the
 * entity's class and call its accessor.
 */
#include "data/Entity.h"

#include "data/EntityClass.h"
#include "data/FrameworkError.h"

#include <algorithm>
#include <cctype>
#include <random>

namespace varelta::data {

// Only the case of `text` is folded, so the accepted words must be lower case. "YES" matches,
// while " yes" fails on its length.
bool isBooleanTrueText(std::string_view text) {
    static constexpr std::string_view accepted[] = {"true", "yes", "1", "on", "t", "y"};
    for (auto word : accepted)
        if (word.size() == text.size() &&
            std::equal(word.begin(), word.end(), text.begin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
            return true;
    return false;
}

std::string Entity::newUid() {
    // Each thread seeds a generator of its own once, so no lock is needed.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    static constexpr char digits[] = "0123456789ABCDEF";
    std::uint64_t high = generator(), low = generator();
    // Version 4 (random) and the RFC 4122 variant, so the identifier is a well-formed UUID.
    high = (high & ~std::uint64_t{0xF000}) | 0x4000;
    // Clears the top two bits and sets them to 10, so the first digit of this half is 8, 9, A or
    // B: F (1111) becomes B (1011).
    low = (low & ~(std::uint64_t{0xC} << 60)) | (std::uint64_t{0x8} << 60);
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            out += '-';
        std::uint64_t word = i < 16 ? high : low;
        // Takes the highest four bits first: i = 0 shifts by 60, i = 15 by 0, and i = 16 starts
        // again at 60 in the low half.
        out += digits[(word >> (4 * (15 - i % 16))) & 0xF];
    }
    return out;
}

// The first call on an entity without an identifier stores a new one, although the method is
// const, and tells no listener.
const std::string& Entity::uid() const {
    if (_uid.empty())
        _uid = newUid();
    return _uid;
}

void Entity::setUid(std::string uid) {
    if (uid == _uid)
        return;
    if (!mustNotify()) {
        _uid = std::move(uid);
        return;
    }
    // An identifier not made yet is reported as an empty Value; calling uid() here would create
    // one.
    Value old = _uid.empty() ? Value() : Value(_uid);
    std::string previous = std::exchange(_uid, std::move(uid));
    try {
        notifyChange("uid", old);
    } catch (...) {
        // A listener that throws cancels the change. Listeners that ran before it are not told of
        // the return to the old identifier.
        _uid = std::move(previous);
        throw;
    }
}

void Entity::setVersion(double version) {
    change("version", _version, version);
}

Value Entity::metaValue() const {
    auto r = Record::make({{"isMerging", _meta.isMerging}});
    // The result gets its own copy of the old state instead of sharing the entity's record.
    if (_meta.oldState)
        r->set("oldState", std::make_shared<Record>(*_meta.oldState));
    return r;
}

// An owner has at most one listener: adding again drops the old one and puts the new one last. The
// vector is used only from the second listener on, so it is empty whenever there is no first
// listener.
void Entity::addChangeListener(const void* owner, ChangeListener listener) {
    removeChangeListener(owner);
    if (!_hasFirstListener) {
        _firstListener = {owner, std::move(listener)};
        _hasFirstListener = true;
    } else {
        _moreListeners.emplace_back(owner, std::move(listener));
    }
}

void Entity::removeChangeListener(const void* owner) {
    std::erase_if(_moreListeners, [owner](const auto& entry) { return entry.first == owner; });
    if (!_hasFirstListener || _firstListener.first != owner)
        return;
    if (_moreListeners.empty()) {
        _firstListener = {};
        _hasFirstListener = false;
        return;
    }
    // The oldest remaining listener moves up, which keeps the calling order and leaves no gap in
    // the first slot.
    _firstListener = std::move(_moreListeners.front());
    _moreListeners.erase(_moreListeners.begin());
}

// Call this only while a first listener is registered, as its slot is used without a check. A
// listener removed during the round is still called; one added waits for the next change.
void Entity::notifyChange(const std::string& property, const Value& oldValue) {
    // A copy: a listener may register or remove listeners.
    std::vector<Listener> listeners;
    listeners.reserve(1 + _moreListeners.size());
    listeners.push_back(_firstListener);
    listeners.insert(listeners.end(), _moreListeners.begin(), _moreListeners.end());
    for (auto& [owner, listener] : listeners)
        listener(*this, property, oldValue);
}

Value Entity::get(std::string_view property) const {
    const PropertyDef* def = getClass().property(property);
    if (!def)
        throw FrameworkError("Property " + std::string(property) + " does not exist on class " +
                             getClass().qualifiedName);
    return def->get(*this);
}

void Entity::set(std::string_view property, const Value& value) {
    const PropertyDef* def = getClass().property(property);
    // A property without a setter is read-only and gives the same error as an unknown one.
    if (!def || !def->set)
        throw FrameworkError("Property " + std::string(property) + " cannot be written on class " +
                             getClass().qualifiedName);
    def->set(*this, Value(value));
}

const PropertyDef* EntityClass::property(std::string_view name) const {
    auto it = _index.find(name);
    return it == _index.end() ? nullptr : &_properties[it->second];
}

std::map<std::string, std::string> EntityClass::propertyTypes() const {
    std::map<std::string, std::string> out;
    for (const auto& p : _properties)
        out.emplace(p.name, p.typeName);
    return out;
}

// A known name replaces the earlier definition in place: adding a, b and then a again leaves a at
// 0 and b at 1.
void EntityClass::addProperty(PropertyDef def) {
    if (auto it = _index.find(def.name); it != _index.end()) {
        _properties[it->second] = std::move(def);
        return;
    }
    // The size before the push is the new position, and the name must be read before `def` is
    // moved away.
    _index.emplace(def.name, _properties.size());
    _properties.push_back(std::move(def));
}

} // namespace varelta::data
