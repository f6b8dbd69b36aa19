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
struct ColumnPlan {
    const PropertyInfo* prop;
    std::size_t index;
    // The writable property the column's value goes to in a merge; null for uid, which the row's
    // instance already has, and for a property without a setter.
    const PropertyDef* def;
};

struct JoinPlan;
struct RowPlan {
    std::vector<ColumnPlan> columns;
    // A struct of its own: a std::pair holding the enclosing RowPlan is an incomplete type to clang.
    std::vector<JoinPlan> joins;
    std::optional<std::size_t> uidIndex;

    // A plan without any column of the row matches nothing.
    bool empty() const;
};

struct JoinPlan {
    const JoinInfo* join;
    RowPlan sub;
    // The writable reference property that holds the joined entity; null when there is none.
    const PropertyDef* def = nullptr;
};

bool RowPlan::empty() const {
    for (const auto& [join, sub, def] : joins)
        if (!sub.empty())
            return false;
    return columns.empty();
}

const PropertyDef* writable(const EntityClass* cls, const std::string& property) {
    const PropertyDef* def = cls && property != "uid" ? cls->property(property) : nullptr;
    return def && def->set ? def : nullptr;
}

// The column of a property is prefix + "_" + field. A reference column whose join is in the row is
// left out: the joined values (or none) take its place in any case. A merge writes the columns
// into instances of `cls`: the class itself, or for a join the class its reference property holds.
RowPlan planRow(const EntityInfo& info, const EntityClass* cls, const std::string& prefix, const Joins* joins,
                const std::vector<std::string>& names) {
    RowPlan plan;
    if (joins)
        for (const auto& join : *joins) {
            const PropertyDef* def = writable(cls, join->fromProperty);
            const EntityClass* joinedClass = def ? def->entityType() : join->entity->entityClass;
            RowPlan sub = planRow(*join->entity, joinedClass, join->toAlias,
                                  join->next ? &join->next->joins : nullptr, names);
            if (!sub.empty())
                plan.joins.push_back({join.get(), std::move(sub), def});
        }
    for (const auto& prop : info.propertyList) {
        bool joined = false;
        for (const auto& [join, sub, def] : plan.joins)
            joined = joined || join->fromProperty == prop->property;
        if (auto index = indexOf(names, prefix + "_" + prop->fieldName); index && !joined) {
            plan.columns.push_back({prop.get(), *index, writable(cls, prop->property)});
            if (prop->property == "uid" && !plan.uidIndex)
                plan.uidIndex = *index;
        }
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
    for (const auto& [prop, index, def] : plan.columns) {
        Value value;
        readValue(row, index, *prop, value);
        record->append(prop->property, std::move(value));
    }
    for (const auto& [join, sub, def] : plan.joins)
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

// The column's value as a property of its type takes it without a Value: the engine's plain
// value, after the property's read conversion where it has one that such a value passes through
// (a boolean's); Other where it must go through a Value.
ColumnValue plainColumn(const SQLStatement::Row& row, const ColumnPlan& column) {
    switch (column.prop->readAs) {
    case PropertyInfo::ReadAs::Unchanged:
        return row.column(column.index);
    case PropertyInfo::ReadAs::Boolean: {
        ColumnValue c = row.column(column.index);
        if (c.kind != ColumnValue::Kind::Text && c.kind != ColumnValue::Kind::None)
            return {};
        ColumnValue b;
        b.kind = ColumnValue::Kind::Bool;
        b.boolean = c.kind == ColumnValue::Kind::Text && isBooleanTrueText(c.text);
        return b;
    }
    default:
        return {};
    }
}

// The uid of a joined entity in a row; none when the reference is empty or dangling.
std::optional<std::string_view> joinedUid(const RowPlan& sub, const SQLStatement::Row& row) {
    if (!sub.uidIndex)
        return std::nullopt;
    auto uid = row.text(*sub.uidIndex);
    return uid && !uid->empty() ? uid : std::nullopt;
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
        std::string uid;
        EntityPtr entity;
    };

    void plan(const std::vector<std::string>& names) {
        _plan = planRow(_info, _info.entityClass, _info.tableName, &_info.joins(), names);
        _memos.assign(_plan->joins.size(), Memo{});
        if (_def.projections)
            for (const auto& p : _def.projections->list)
                if (p.projection != "GROUP") {
                    const std::string alias = p.alias.value_or("");
                    _aggregates.emplace_back(alias, indexOf(names, "PROJ_" + alias));
                }
    }

    // The row's instance of the queried class with the row's values: each column goes straight
    // into its property, and each joined entity is merged in turn into the identity map's
    // instance for its row.
    EntityPtr entity(const SQLStatement::Row& row) {
        std::optional<std::string_view> uid;
        if (_plan->uidIndex)
            uid = row.text(*_plan->uidIndex);
        EntityPtr entity = _em.rowEntity(*_info.entityClass, uid);
        assign(*entity, *_plan, row, &_memos);
        return entity;
    }

    // Merges the row's values of one entity, and of the entities joined below it, into `entity`.
    // `memos` are those of the first-level joins, for the first level only.
    void assign(Entity& entity, const RowPlan& plan, const SQLStatement::Row& row, std::vector<Memo>* memos) {
        _em.mergeInto(entity, [&] {
            for (const ColumnPlan& column : plan.columns) {
                if (!column.def)
                    continue;
                if (column.def->setColumn) {
                    const ColumnValue plain = plainColumn(row, column);
                    if (plain.kind != ColumnValue::Kind::Other && column.def->setColumn(entity, plain))
                        continue;
                }
                Value value;
                readValue(row, column.index, *column.prop, value);
                _em.mergeValue(entity, *column.def, std::move(value));
            }
            for (std::size_t k = 0; k < plan.joins.size(); ++k) {
                const JoinPlan& join = plan.joins[k];
                if (!join.def)
                    continue;
                Memo* memo = memos ? &(*memos)[k] : nullptr;
                const std::optional<std::string_view> uid = joinedUid(join.sub, row);
                if (!uid) {
                    join.def->set(entity, Value());
                    continue;
                }
                if (memo && memo->entity && *uid == memo->uid && _em.holds(memo->entity)) {
                    join.def->set(entity, Value(memo->entity));
                    continue;
                }
                const EntityClass* joinedClass = join.def->entityType();
                if (!joinedClass)
                    continue;
                EntityPtr joined = _em.rowEntity(*joinedClass, uid);
                assign(*joined, join.sub, row, nullptr);
                // A joined row that comes back on the next row (the playlist of every entry) is
                // kept from its second row on; one that changes on every row (each entry's item)
                // is not worth keeping.
                if (memo) {
                    if (*uid == memo->uid) {
                        memo->entity = joined;
                    } else {
                        memo->uid.assign(*uid);
                        memo->entity.reset();
                    }
                }
                join.def->set(entity, Value(std::move(joined)));
            }
        });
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
