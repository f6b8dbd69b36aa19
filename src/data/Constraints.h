#pragma once

#include "data/CriteriaNode.h"
#include "data/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace varelta::data {

class CriteriaQuery;

// A restriction of a criteria query; it turns itself into a criteria node for the query it is used
// in (which remaps its property names), or into nothing.
class IConstraint {
public:
    virtual ~IConstraint() = default;
    virtual std::optional<CriteriaNode> toObject(const CriteriaQuery& query) const = 0;
};

using ConstraintPtr = std::shared_ptr<IConstraint>;
using ConstraintList = std::vector<ConstraintPtr>;

// A restriction on one property chain alone: "IS_NULL", "IS_NOT_NULL".
class SimpleConstraint : public IConstraint {
public:
    SimpleConstraint(std::string restriction, std::string chain)
        : _restriction(std::move(restriction)), _chain(std::move(chain)) {}
    std::optional<CriteriaNode> toObject(const CriteriaQuery& query) const override;

    const std::string& restriction() const { return _restriction; }
    const std::string& chain() const { return _chain; }

private:
    std::string _restriction;
    std::string _chain;
};

// Whether a comparison's value is a literal or the name of a second property.
enum class CompareWith { Value, Property };

// "EQ", "NE", "GE", "GT", "LE", "LT" of a chain against a value, or against a second property.
class ComparisonConstraint : public SimpleConstraint {
public:
    ComparisonConstraint(std::string restriction, std::string chain, Value value,
                         CompareWith with = CompareWith::Value)
        : SimpleConstraint(std::move(restriction), std::move(chain)), _value(std::move(value)), _with(with) {}
    std::optional<CriteriaNode> toObject(const CriteriaQuery& query) const override;

    const Value& value() const { return _value; }
    bool useProperty() const { return _with == CompareWith::Property; }

private:
    Value _value;
    CompareWith _with;
};

class EqConstraint : public ComparisonConstraint {
public:
    EqConstraint(std::string chain, Value value)
        : ComparisonConstraint("EQ", std::move(chain), std::move(value)) {}
};

// A LIKE match; the mode decides where the value may sit in the column's text.
class LikeConstraint : public ComparisonConstraint {
public:
    static constexpr const char* ANYWHERE = "ANYWHERE";
    static constexpr const char* START = "START";
    static constexpr const char* END = "END";
    static constexpr const char* EXACT = "EXACT";

    LikeConstraint(std::string chain, Value value, std::string matchMode = ANYWHERE,
                   bool caseSensitive = false)
        : ComparisonConstraint("LIKE", std::move(chain), std::move(value)), _matchMode(std::move(matchMode)),
          _caseSensitive(caseSensitive) {}
    std::optional<CriteriaNode> toObject(const CriteriaQuery& query) const override;

    const std::string& matchMode() const { return _matchMode; }
    bool caseSensitive() const { return _caseSensitive; }

private:
    std::string _matchMode;
    bool _caseSensitive;
};

// A constructor argument of a group: one constraint, or a list whose empty members are skipped.
struct ConstraintArg {
    ConstraintArg() = default;
    ConstraintArg(std::nullptr_t) {}
    template <class C, class = std::enable_if_t<std::is_base_of_v<IConstraint, C>>>
    ConstraintArg(std::shared_ptr<C> c) : items{std::move(c)} {}
    ConstraintArg(ConstraintList list) : items(std::move(list)) {}
    ConstraintList items;
};

// The common part of AND and OR groups.
class ConstraintGroup : public IConstraint {
public:
    // Appends `c`; none is ignored.
    ConstraintGroup& add(ConstraintPtr c);
    // Appends the list's constraints in order, skipping empty members.
    ConstraintGroup& addAll(const ConstraintList& list);
    std::size_t length() const { return _constraints.size(); }
    const ConstraintList& constraints() const { return _constraints; }

    // Members that give no node (empty groups) leave no place in `list`, so that the translator never
    // meets an empty place; a group left without any node gives none itself.
    std::optional<CriteriaNode> toObject(const CriteriaQuery& query) const override;

protected:
    ConstraintGroup(std::string restriction, ConstraintArg a, ConstraintArg b);

private:
    std::string _restriction;
    ConstraintList _constraints;
};

class AndConstraint : public ConstraintGroup {
public:
    AndConstraint(ConstraintArg a = {}, ConstraintArg b = {})
        : ConstraintGroup("AND", std::move(a), std::move(b)) {}
    AndConstraint& add(ConstraintPtr c) {
        return static_cast<AndConstraint&>(ConstraintGroup::add(std::move(c)));
    }
    AndConstraint& addAll(const ConstraintList& l) {
        return static_cast<AndConstraint&>(ConstraintGroup::addAll(l));
    }
};

class OrConstraint : public ConstraintGroup {
public:
    OrConstraint(ConstraintArg a = {}, ConstraintArg b = {})
        : ConstraintGroup("OR", std::move(a), std::move(b)) {}
    OrConstraint& add(ConstraintPtr c) {
        return static_cast<OrConstraint&>(ConstraintGroup::add(std::move(c)));
    }
    OrConstraint& addAll(const ConstraintList& l) {
        return static_cast<OrConstraint&>(ConstraintGroup::addAll(l));
    }
};

} // namespace varelta::data
