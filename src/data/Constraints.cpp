/*
 * Turns a tree of constraints into criteria nodes. Each comparison class extends the node that its
 * base class built, property names pass through the query's remapping on the way, and a group
 * gathers the nodes of its children.
 */
#include "data/Constraints.h"

#include "data/CriteriaQuery.h"

namespace varelta::data {

std::optional<CriteriaNode> SimpleConstraint::toObject(const CriteriaQuery& query) const {
    CriteriaNode node;
    node.restriction = _restriction;
    node.chain = query.remapProperty(_chain);
    return node;
}

std::optional<CriteriaNode> ComparisonConstraint::toObject(const CriteriaQuery& query) const {
    auto node = SimpleConstraint::toObject(query);
    // A second property's name is remapped just like the chain; a literal goes in as it is, and
    // even a none value leaves `value` set.
    if (useProperty())
        node->property = query.remapProperty(_value.toString());
    else
        node->value = _value;
    return node;
}

std::optional<CriteriaNode> LikeConstraint::toObject(const CriteriaQuery& query) const {
    auto node = ComparisonConstraint::toObject(query);
    node->matchMode = _matchMode;
    node->caseSensitive = _caseSensitive;
    return node;
}

ConstraintGroup::ConstraintGroup(std::string restriction, ConstraintArg a, ConstraintArg b)
    : _restriction(std::move(restriction)) {
    addAll(a.items);
    addAll(b.items);
}

ConstraintGroup& ConstraintGroup::add(ConstraintPtr c) {
    if (c)
        _constraints.push_back(std::move(c));
    return *this;
}

ConstraintGroup& ConstraintGroup::addAll(const ConstraintList& list) {
    for (const auto& c : list)
        add(c);
    return *this;
}

std::optional<CriteriaNode> ConstraintGroup::toObject(const CriteriaQuery& query) const {
    CriteriaNode node;
    node.restriction = _restriction;
    node.list.emplace();
    for (const auto& c : _constraints)
        if (auto child = c->toObject(query))
            node.list->push_back(std::move(*child));
    // Emptiness climbs the tree: an OR whose one member is an empty AND gets no child here, so it
    // gives no node either.
    if (node.list->empty())
        return std::nullopt;
    return node;
}

} // namespace varelta::data
