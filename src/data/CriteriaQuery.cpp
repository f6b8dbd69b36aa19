/*
 * Collects the parts of a query through chained calls and builds a definition from them on
 * request. Constraint and sort names are stored as given and remapped only in getDefinition, so a
 * remapping function set in between still applies; projection chains go out unmapped.
 */
#include "data/CriteriaQuery.h"

namespace varelta::data {

CriteriaQuery::RemapPropertyFunc CriteriaQuery::remapPropertyFunc;

CriteriaQuery::CriteriaQuery(const EntityClass& entityClass, Value token)
    : CriteriaQuery(entityClass.qualifiedName, std::move(token)) {}

CriteriaQuery::CriteriaQuery(std::string entity, Value token)
    : _entity(std::move(entity)), _token(std::move(token)) {}

CriteriaQuery& CriteriaQuery::setConstraint(ConstraintPtr c) {
    _constraint = std::move(c);
    return *this;
}

// An AND group already in place is extended itself, so other holders of that pointer see the new
// member too.
CriteriaQuery& CriteriaQuery::andConstraint(ConstraintPtr c) {
    if (!_constraint)
        _constraint = std::move(c);
    else if (auto group = std::dynamic_pointer_cast<AndConstraint>(_constraint))
        group->add(std::move(c));
    else
        _constraint = std::make_shared<AndConstraint>(_constraint, std::move(c));
    return *this;
}

// Wraps all that was there before: a AND b, then orConstraint(c), gives (a AND b) OR c.
CriteriaQuery& CriteriaQuery::orConstraint(ConstraintPtr c) {
    if (!_constraint)
        _constraint = std::move(c);
    else if (auto group = std::dynamic_pointer_cast<OrConstraint>(_constraint))
        group->add(std::move(c));
    else
        _constraint = std::make_shared<OrConstraint>(_constraint, std::move(c));
    return *this;
}

// Later calls start from no constraint, so an orConstraint after this cannot widen the hidden
// part.
void CriteriaQuery::hideConstraint() {
    if (_constraint)
        _hidden.push_back(std::move(_constraint));
    _constraint = nullptr;
}

CriteriaQuery& CriteriaQuery::addSortField(SortSpec spec) {
    _sorts.push_back(std::move(spec));
    return *this;
}

// The list is made with the first entry, so a query that projects nothing, or groups by an empty
// list, leaves the projections unset.
void CriteriaQuery::addProjection(Projection p) {
    if (!_projections)
        _projections.emplace();
    _projections->list.push_back(std::move(p));
}

CriteriaQuery& CriteriaQuery::projectGroups(const std::vector<std::string>& chains) {
    for (const auto& chain : chains)
        addProjection({"GROUP", chain, std::nullopt});
    return *this;
}

CriteriaQuery& CriteriaQuery::projectRowCount(std::string alias) {
    addProjection({"COUNT", std::nullopt, std::move(alias)});
    return *this;
}

CriteriaQuery& CriteriaQuery::projectSum(std::string chain, std::string alias) {
    addProjection({"SUM", std::move(chain), std::move(alias)});
    return *this;
}

CriteriaQuery& CriteriaQuery::projectAvg(std::string chain, std::string alias) {
    addProjection({"AVG", std::move(chain), std::move(alias)});
    return *this;
}

CriteriaQuery& CriteriaQuery::projectMin(std::string chain, std::string alias) {
    addProjection({"MIN", std::move(chain), std::move(alias)});
    return *this;
}

CriteriaQuery& CriteriaQuery::projectMax(std::string chain, std::string alias) {
    addProjection({"MAX", std::move(chain), std::move(alias)});
    return *this;
}

std::string CriteriaQuery::remapProperty(const std::string& name) const {
    return remapPropertyFunc ? remapPropertyFunc(*this, name) : name;
}

QueryDefinition CriteriaQuery::getDefinition() const {
    QueryDefinition def = CustomQuery::getDefinition();
    def.entity = _entity;
    if (!_sorts.empty()) {
        def.sortOrder.emplace();
        for (const auto& s : _sorts)
            def.sortOrder->push_back({remapProperty(s.name), !s.descending, s.caseInsensitive, s.numeric});
    }
    // A new group on each call leaves the query's own constraints unchanged. It skips a missing
    // current constraint, a single one still becomes an AND with one member, and with nothing to
    // join the criteria stay unset.
    AndConstraint all(_hidden);
    all.add(_constraint);
    def.criteria = all.toObject(*this);
    def.projections = _projections;
    return def;
}

} // namespace varelta::data
