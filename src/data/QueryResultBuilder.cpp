#include "data/QueryResultBuilder.h"

#include "data/EntityManager.h"
#include "data/SQLConversions.h"

namespace varelta::data {

namespace {

using Joins = std::vector<std::unique_ptr<JoinInfo>>;

std::optional<std::size_t> indexOf(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return i;
    return std::nullopt;
}

// Where each property of an entity, and of the entities joined below it, sits in a row. Rows of
// one statement all have the same columns, so names are looked up once and rows read by position.
struct JoinPlan;
struct RowPlan {
    std::vector<std::pair<const PropertyInfo*, std::size_t>> columns;
    // A struct of its own: a std::pair holding the enclosing RowPlan is an incomplete type to clang.
    std::vector<JoinPlan> joins;

    // A plan without any column of the row matches nothing.
    bool empty() const;
};

struct JoinPlan {
    const JoinInfo* join;
    RowPlan sub;
};

bool RowPlan::empty() const {
    for (const auto& [join, sub] : joins)
        if (!sub.empty())
            return false;
    return columns.empty();
}

// The column of a property is prefix + "_" + field. A reference column whose join is in the row is
// left out: the joined values (or none) take its place in any case.
RowPlan planRow(const EntityInfo& info, const std::string& prefix, const Joins* joins,
                const std::vector<std::string>& names) {
    RowPlan plan;
    if (joins)
        for (const auto& join : *joins) {
            RowPlan sub =
                planRow(*join->entity, join->toAlias, join->next ? &join->next->joins : nullptr, names);
            if (!sub.empty())
                plan.joins.push_back({join.get(), std::move(sub)});
        }
    for (const auto& prop : info.propertyList) {
        bool joined = false;
        for (const auto& [join, sub] : plan.joins)
            joined = joined || join->fromProperty == prop->property;
        if (auto index = indexOf(names, prefix + "_" + prop->fieldName); index && !joined)
            plan.columns.emplace_back(prop.get(), *index);
    }
    return plan;
}

// The column's value in `slot`, after its property's read conversion.
void readValue(const SQLStatement::Row& row, std::size_t index, const PropertyInfo& prop, Value& slot) {
    row.read(index, slot);
    if (prop.readAs != PropertyInfo::ReadAs::Unchanged)
        slot = convertSQLValue(std::move(slot), prop);
}

bool hasUid(const Record& record) {
    const Value* uid = record.find("uid");
    return uid && uid->is(Value::Kind::Text) && !uid->asText().empty();
}

RecordPtr rowToObject(const RowPlan& plan, const SQLStatement::Row& row);

// What a reference property holds in a row: the joined entity's values as a record, or none when
// the reference is empty or dangling.
Value joinedValue(const RowPlan& sub, const SQLStatement::Row& row) {
    RecordPtr joined = rowToObject(sub, row);
    return hasUid(*joined) ? Value(std::move(joined)) : Value();
}

// The values of one entity in a row, keyed by property name (only its columns are read), with
// its joined entities under their reference properties. Null when the row holds no column of
// the entity.
RecordPtr rowToObject(const RowPlan& plan, const SQLStatement::Row& row) {
    if (plan.empty())
        return nullptr;
    auto record = std::make_shared<Record>();
    record->reserve(plan.columns.size() + plan.joins.size());
    for (const auto& [prop, index] : plan.columns) {
        Value value;
        readValue(row, index, *prop, value);
        record->append(prop->property, std::move(value));
    }
    for (const auto& [join, sub] : plan.joins)
        record->append(join->fromProperty, joinedValue(sub, row));
    return record;
}

// A new instance of the class that already carries the row's uid, so that none is generated for it.
EntityPtr newInstance(const EntityInfo& info, const Record& values) {
    EntityPtr entity = info.entityClass->create();
    if (const Value* uid = values.find("uid"); uid && uid->is(Value::Kind::Text))
        entity->setUid(uid->asText());
    return entity;
}

} // namespace

class QueryResultBuilder::Impl {
public:
    Impl(const QueryDefinition& def, const EntityInfo& info, EntityManager& entityManager)
        : _def(def), _info(info), _em(entityManager) {}

    void add(const SQLStatement::Row& row) {
        if (!_plan)
            plan(row.names());
        if (_def.projections)
            _list.emplace_back(projectionRecord(row));
        else
            _list.emplace_back(entity(row));
    }

    List take() { return std::move(_list); }

private:
    // The entity last merged for a first-level join. Rows that come back to the same joined row
    // (the playlist of every entry) carry the same values, so its instance is handed on as it is.
    struct Memo {
        std::optional<std::size_t> uidIndex;
        std::string uid;
        EntityPtr entity;
        bool fresh = false;
        RecordPtr scratch;                     // the joined values, reused once the merge has let go of them
        const PropertyDef* property = nullptr; // the reference property that holds the entity
    };

    // The joined entity's values of a row in `scratch`, reusing its names when nothing else holds
    // it any more.
    static RecordPtr& joinedRecord(const RowPlan& plan, const SQLStatement::Row& row, RecordPtr& scratch) {
        const std::size_t size = plan.columns.size() + plan.joins.size();
        if (!scratch || scratch.use_count() > 1 || scratch->size() != size) {
            scratch = rowToObject(plan, row);
            return scratch;
        }
        std::size_t slot = 0;
        for (const auto& [prop, index] : plan.columns)
            readValue(row, index, *prop, scratch->valueAt(slot++));
        for (const auto& [join, sub] : plan.joins)
            scratch->valueAt(slot++) = joinedValue(sub, row);
        return scratch;
    }

    void plan(const std::vector<std::string>& names) {
        _plan = planRow(_info, _info.tableName, &_info.joins(), names);
        _memos.assign(_plan->joins.size(), Memo{});
        for (std::size_t k = 0; k < _plan->joins.size(); ++k) {
            _memos[k].property = _info.entityClass->property(_plan->joins[k].join->fromProperty);
            for (const auto& [prop, index] : _plan->joins[k].sub.columns)
                if (prop->property == "uid")
                    _memos[k].uidIndex = index;
        }
        if (_def.projections)
            for (const auto& p : _def.projections->list)
                if (p.projection != "GROUP") {
                    const std::string alias = p.alias.value_or("");
                    _aggregates.emplace_back(alias, indexOf(names, "PROJ_" + alias));
                }
    }

    EntityPtr entity(const SQLStatement::Row& row) {
        // The record has the same names in the same places for every row: only values change.
        if (_values.empty()) {
            for (const auto& [prop, index] : _plan->columns)
                _values.append(prop->property, Value());
            for (const auto& [join, sub] : _plan->joins)
                _values.append(join->fromProperty, Value());
        }
        std::size_t slot = 0;
        for (const auto& [prop, index] : _plan->columns)
            readValue(row, index, *prop, _values.valueAt(slot++));
        for (std::size_t k = 0; k < _plan->joins.size(); ++k, ++slot) {
            Memo& memo = _memos[k];
            memo.fresh = false;
            if (memo.uidIndex && memo.entity) {
                if (auto uid = row.text(*memo.uidIndex); uid && *uid == memo.uid) {
                    _values.valueAt(slot) = memo.entity;
                    continue;
                }
            }
            _values.valueAt(slot) = Value();
            RecordPtr& joined = joinedRecord(_plan->joins[k].sub, row, memo.scratch);
            if (hasUid(*joined)) {
                // A joined row that comes back on the next row (the playlist of every entry) is
                // kept from its second row on; one that changes on every row (each entry's item)
                // is not worth keeping.
                const std::string& uid = joined->find("uid")->asText();
                memo.fresh = uid == memo.uid;
                if (!memo.fresh) {
                    memo.uid = uid;
                    memo.entity.reset();
                }
                _values.valueAt(slot) = joined;
            }
        }
        // The values are moved out of the record; the next row puts new ones in their places.
        EntityPtr entity = _em.mergeRow(*_info.entityClass, _values, _layout);
        for (std::size_t k = 0; k < _memos.size(); ++k)
            if (_memos[k].fresh) {
                Value merged = _memos[k].property ? _memos[k].property->get(*entity) : Value();
                _memos[k].entity = merged.is(Value::Kind::Entity) ? merged.asEntity() : nullptr;
            }
        return entity;
    }

    RecordPtr projectionRecord(const SQLStatement::Row& row) {
        RecordPtr record = rowToObject(*_plan, row);
        if (!record)
            record = std::make_shared<Record>();
        for (const auto& [alias, index] : _aggregates)
            record->set(alias, index ? row.value(*index) : Value());
        for (const auto& join : _info.joins())
            if (const Value* held = record->find(join->fromProperty); held && held->is(Value::Kind::Record)) {
                RecordPtr stored = held->asRecord();
                record->set(join->fromProperty, _em.merge(newInstance(*join->entity, *stored), *stored));
            }
        return record;
    }

    const QueryDefinition& _def;
    const EntityInfo& _info;
    EntityManager& _em;
    std::optional<RowPlan> _plan;
    std::vector<Memo> _memos;
    std::vector<std::pair<std::string, std::optional<std::size_t>>> _aggregates;
    Record _values; // the merge record, reused for every row
    EntityManager::MergeLayout _layout;
    List _list;
};

QueryResultBuilder::QueryResultBuilder(const QueryDefinition& def, const EntityInfo& info,
                                       EntityManager& entityManager)
    : _impl(std::make_unique<Impl>(def, info, entityManager)) {}

QueryResultBuilder::~QueryResultBuilder() = default;

void QueryResultBuilder::add(const SQLStatement::Row& row) {
    _impl->add(row);
}

List QueryResultBuilder::take() {
    return _impl->take();
}

} // namespace varelta::data
