#pragma once

#include "data/Constraints.h"
#include "data/CriteriaNode.h"
#include "data/CustomQuery.h"
#include "data/EntityClass.h"
#include "data/QueryDefinition.h"
#include "data/SortSpec.h"
#include "data/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varelta::data {

// A query for the entities of one class: constraints, sorts, paging and optional projections
// (grouping and aggregates). Executing it hands its definition to the registered query function,
// which reports the result list to the responder before `execute` returns.
class CriteriaQuery : public CustomQuery {
public:
    // Maps a property name used in a constraint or sort to the chain to query instead. Set once by
    // the application; none leaves names as they are.
    using RemapPropertyFunc = std::function<std::string(const CriteriaQuery&, const std::string&)>;
    static RemapPropertyFunc remapPropertyFunc;

    // On a class, or on a class's qualified name.
    explicit CriteriaQuery(const EntityClass& entityClass, Value token = {});
    explicit CriteriaQuery(std::string entity, Value token = {});

    // The qualified class name of the queried entity.
    const std::string& entity() const { return _entity; }
    const Value& token() const { return _token; }

    const ConstraintPtr& constraint() const { return _constraint; }
    CriteriaQuery& setConstraint(ConstraintPtr c);
    // Combines `c` with the current constraint by AND (joining an existing AND group) / by OR.
    CriteriaQuery& andConstraint(ConstraintPtr c);
    CriteriaQuery& orConstraint(ConstraintPtr c);
    // Moves the current constraint into the hidden ones, which stay in force for the query's life.
    void hideConstraint();

    CriteriaQuery& addSortField(SortSpec spec);

    CriteriaQuery& projectGroups(const std::vector<std::string>& chains);
    CriteriaQuery& projectRowCount(std::string alias = "ROW_COUNT");
    CriteriaQuery& projectSum(std::string chain, std::string alias = "SUM");
    CriteriaQuery& projectAvg(std::string chain, std::string alias = "AVG");
    CriteriaQuery& projectMin(std::string chain, std::string alias = "MIN");
    CriteriaQuery& projectMax(std::string chain, std::string alias = "MAX");

    // A fresh definition on every call.
    QueryDefinition getDefinition() const override;

    // `name` after the class-wide remapping.
    std::string remapProperty(const std::string& name) const;

private:
    void addProjection(Projection p);

    std::string _entity;
    Value _token;
    ConstraintPtr _constraint;
    ConstraintList _hidden;
    std::vector<SortSpec> _sorts;
    std::optional<Projections> _projections;
};

} // namespace varelta::data
