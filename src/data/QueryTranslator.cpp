#include "data/QueryTranslator.h"

#include "data/DbError.h"
#include "data/FrameworkError.h"
#include "data/QueryResultBuilder.h"
#include "data/Responder.h"
#include "data/SQLConversions.h"
#include "data/SQLManager.h"

#include <cctype>
#include <exception>

namespace varelta::data {

namespace {

using Joins = std::vector<std::unique_ptr<JoinInfo>>;

// Points into the registry's select fields or the statement's own aggregate texts.
struct SelectItem {
    const std::string* fqnText;
    const std::string* aliasText;
    const std::string& fqn() const { return *fqnText; }
    const std::string& alias() const { return *aliasText; }
};

// Each join, then the joins below it.
template <class F> void forEachJoin(const Joins& joins, const F& visit) {
    for (const auto& join : joins) {
        // The parent goes before its children because the FROM clause is written in this order,
        // and an ON condition can only name tables already joined to its left.
        visit(*join);
        if (join->next)
            forEachJoin(join->next->joins, visit);
    }
}

void addFields(const std::vector<SelectField>& fields, std::vector<SelectItem>& items) {
    for (const auto& f : fields)
        items.push_back({&f.fqn, &f.alias});
}

// A join's own columns followed by those of the joins below it.
void addJoinFields(const JoinInfo& join, std::vector<SelectItem>& items) {
    addFields(join.selectFields, items);
    if (join.next)
        forEachJoin(join.next->joins, [&](const JoinInfo& j) { addFields(j.selectFields, items); });
}

const char* const ALIAS_ERROR = "Invalid projection alias: ";

// Names that go into the statement text as they are must be plain (dotted) identifiers, so that
// no text can change what the statement does.
const std::string& sqlName(const std::string& name, const char* error) {
    // "a.b1" passes; "1a", "a..b", "a." and an empty name throw. `atStart` is true at the
    // beginning of each dotted part, so ending with it set means the last part is empty.
    bool valid = !name.empty();
    bool atStart = true;
    for (char c : name) {
        // The cast matters: isalpha and isdigit are undefined for the negative values a plain char
        // can hold.
        const bool letter = std::isalpha(static_cast<unsigned char>(c)) || c == '_';
        if (c == '.' && !atStart) {
            atStart = true;
            continue;
        }
        valid = valid && (letter || (!atStart && std::isdigit(static_cast<unsigned char>(c))));
        atStart = false;
    }
    if (!valid || atStart)
        throw FrameworkError(error + name);
    return name;
}

// Marks a "%", "_" or itself in a LIKE value as the character it is.
constexpr char LIKE_ESCAPE = '\\';

// Null for any other restriction, which addQueryCriteria uses as its test for a comparison. The
// operators bring their own spaces because comparison() appends them directly to the column.
const char* comparisonOperator(const std::string& restriction) {
    static const std::pair<const char*, const char*> ops[] = {{"EQ", " = "}, {"NE", " <> "}, {"GE", " >= "},
                                                              {"GT", " > "}, {"LE", " <= "}, {"LT", " < "}};
    for (const auto& [name, op] : ops)
        if (restriction == name)
            return op;
    return nullptr;
}

} // namespace

// Names count up from the current size: the first value becomes ":p1", the second ":p2". Equal
// values are not shared; each gets its own parameter, converted to its stored form.
std::string QueryContext::addParameter(const Value& value) {
    std::string name = ":p" + std::to_string(_parameters.size() + 1);
    _parameters.emplace_back(name, toStoredValue(value));
    return name;
}

std::string QueryTranslator::column(const EntityInfo& entity, const std::string& chain) const {
    // A chain that does not resolve matches nothing in comparisons and everything in IS NULL.
    return _sql.registry().getChainColumnFQN(entity, chain).value_or("null");
}

// Restriction names are matched exactly, including case. AND, OR, NOT and EXISTS come back here
// for their inner nodes with the same context, so parameter names stay unique across the whole
// tree.
std::string QueryTranslator::addQueryCriteria(const CriteriaNode& node, const EntityInfo& entity,
                                              QueryContext& context) const {
    const std::string& r = node.restriction;
    if (r == "AND")
        return junction(node, "\nAND ", entity, context);
    if (r == "OR")
        return junction(node, "\nOR ", entity, context);
    if (const char* op = comparisonOperator(r))
        return comparison(node, op, entity, context);
    if (r == "LIKE")
        return like(node, entity, context);
    if (r == "NOT")
        return negation(node, entity, context);
    if (r == "IS_NULL")
        return nullTest(node, " IS NULL", entity);
    if (r == "IS_NOT_NULL")
        return nullTest(node, " IS NOT NULL", entity);
    if (r == "EXISTS")
        return exists(node, entity, context);
    throw FrameworkError("Unsupported constraint/restriction: " + r);
}

std::string QueryTranslator::junction(const CriteriaNode& node, const char* glue, const EntityInfo& entity,
                                      QueryContext& context) const {
    std::string text;
    // A missing or empty list gives empty text; at the root of the criteria buildQuerySQL then
    // leaves out the WHERE clause.
    if (!node.list)
        return text;
    bool first = true;
    for (const auto& child : *node.list) {
        if (!first)
            text += glue;
        // Each child gets its own parentheses, so an OR nested in an AND keeps its grouping
        // whatever the operators' precedence.
        text += " ( " + addQueryCriteria(child, entity, context) + " ) ";
        first = false;
    }
    return text;
}

std::string QueryTranslator::comparison(const CriteriaNode& node, const char* op, const EntityInfo& entity,
                                        QueryContext& context) const {
    if (!node.chain)
        return {};
    // A value wins over a property when both are set. The value is bound as a parameter, but a
    // property becomes part of the statement text and therefore has to pass sqlName.
    if (node.value)
        return column(entity, *node.chain) + op + context.addParameter(*node.value);
    if (node.property)
        return column(entity, *node.chain) + op + sqlName(*node.property, "Invalid property name: ");
    return column(entity, *node.chain) + op;
}

std::string QueryTranslator::like(const CriteriaNode& node, const EntityInfo& entity,
                                  QueryContext& context) const {
    if (!node.chain || !node.value)
        return {};
    // The value is text to find, not a pattern: its own "%" and "_" are escaped, and only then is
    // the ESCAPE clause added, so a plain text gives the plain statement.
    const std::string text = node.value->toString();
    std::string pattern;
    bool escaped = false;
    for (char c : text) {
        // The escape character is escaped too, or a backslash in the text would act on the
        // character after it.
        if (c == '%' || c == '_' || c == LIKE_ESCAPE) {
            pattern += LIKE_ESCAPE;
            escaped = true;
        }
        pattern += c;
    }
    // The wildcards are added after escaping, so they alone stay active: "5%" with ANYWHERE
    // becomes "%5\%%". Any other mode, or none, adds no wildcard, and the value must match as a
    // whole.
    const std::string mode = node.matchMode.value_or("");
    if (mode == "ANYWHERE")
        pattern = "%" + pattern + "%";
    else if (mode == "START")
        pattern += "%";
    else if (mode == "END")
        pattern = "%" + pattern;
    std::string sql = column(entity, *node.chain) + " LIKE " + context.addParameter(pattern);
    if (escaped)
        sql += std::string(" ESCAPE '") + LIKE_ESCAPE + "'";
    return sql;
}

std::string QueryTranslator::negation(const CriteriaNode& node, const EntityInfo& entity,
                                      QueryContext& context) const {
    if (!node.target)
        return {};
    // The parentheses make NOT apply to the whole target, even when that is a junction of several
    // conditions.
    return " NOT ( " + addQueryCriteria(*node.target, entity, context) + " ) ";
}

std::string QueryTranslator::nullTest(const CriteriaNode& node, const char* test,
                                      const EntityInfo& entity) const {
    if (!node.chain)
        return {};
    return column(entity, *node.chain) + test;
}

std::string QueryTranslator::exists(const CriteriaNode& node, const EntityInfo& entity,
                                    QueryContext& context) const {
    if (!node.entity)
        return {};
    const EntityInfo* sub = _sql.getEntityInfo(*node.entity);
    if (!sub)
        throw FrameworkError("Unknown entity specified for Exists constraint");
    // The subquery is tied to the outer row through a reference from the sub entity to the outer
    // entity's class. If several references have that class, the last one in order is used; if
    // none has, only the inner constraint filters.
    std::string link;
    for (const auto& [prop, referenced] : sub->parents.inOrder)
        if (referenced->className == entity.className)
            link = sub->tableName + "." + prop->fieldName + " = " + referenced->tableName + ".uid";
    // Chains in the constraint are resolved against the sub entity, while its values go on with
    // the outer query's parameter numbering.
    std::string inner = node.constraint ? addQueryCriteria(*node.constraint, *sub, context) : std::string();
    std::string condition;
    // Without the parentheses around `inner`, an OR in it would let rows through that do not meet
    // the link.
    if (!link.empty() && !inner.empty())
        condition = " ( " + link + " ) AND ( " + inner + " ) ";
    else
        condition = link.empty() ? inner : link;
    std::string text = "EXISTS ( SELECT 1 FROM " + sub->tableName;
    if (!condition.empty())
        text += " WHERE " + condition;
    return text + " )";
}

std::string QueryTranslator::addQuerySort(const SortOrder& sort, const EntityInfo& entity) const {
    std::optional<std::string> col = _sql.registry().getChainColumnFQN(entity, sort.chain);
    if (!col)
        if (const PropertyInfo* byField = entity.field(sort.chain))
            col = _sql.registry().getChainColumnFQN(entity, byField->property);
    if (!col)
        throw FrameworkError("Specified sort field '" + sort.chain + "' is not valid");
    std::string term;
    if (sort.numeric.value_or(false))
        term = "CAST (" + *col + " AS NUMERIC)";
    else if (sort.caseInsensitive && _sql.hasNameCollation())
        // As text, as upper() made it: a collation leaves numbers in their numeric order.
        term = "CAST (" + *col + " AS TEXT) COLLATE " + NAME_COLLATION;
    else if (sort.caseInsensitive)
        term = "upper(" + *col + ")";
    else
        term = *col;
    if (!sort.ascending)
        term += " DESC";
    return term;
}

TranslatedQuery QueryTranslator::buildQuerySQL(const QueryDefinition& def) const {
    const std::string entityName = def.entity.value_or("");
    const EntityInfo* info = _sql.getEntityInfo(entityName);
    if (!info)
        throw FrameworkError("Unknown Entity type: " + entityName);
    const EntityInfo& e = *info;

    // `groups` holds only the grouped columns and is kept apart from `items`, the full select
    // list, because it also supplies the GROUP BY clause and decides whether paging applies.
    std::vector<SelectItem> groups, items;
    // Aggregate select texts are built here; they must outlive `items`.
    std::vector<std::pair<std::string, std::string>> aggregates;
    if (!def.projections) {
        addFields(e.selectFields, items);
        for (const auto& join : e.joins())
            addJoinFields(*join, items);
    } else {
        aggregates.reserve(def.projections->list.size());
        for (const auto& p : def.projections->list) {
            if (p.projection == "GROUP") {
                const std::string chain = p.chain.value_or("");
                auto steps = _sql.registry().getChainInfo(e, chain);
                // A group chain must be exactly one step, a property of the queried entity itself;
                // longer chains throw.
                if (!steps || steps->size() != 1)
                    throw FrameworkError("Invalid projection group chain: " + chain);
                const PropertyInfo& prop = *steps->front().propInfo;
                // Grouping by a reference selects and groups by every column of the joined entity
                // and of the joins below it, so that the result builder can make the entity from
                // the row.
                auto join = e.joinLevel.joinsByProperty.find(prop.property);
                if (join != e.joinLevel.joinsByProperty.end()) {
                    addJoinFields(*join->second, groups);
                } else {
                    for (const auto& f : e.selectFields)
                        if (f.fieldName == prop.fieldName)
                            groups.push_back({&f.fqn, &f.alias});
                }
            } else if (p.projection == "COUNT") {
                // The alias ends up in the statement text, hence sqlName; a missing one throws.
                // The builder looks the column up with the same prefix: alias "total" is read from
                // "PROJ_total".
                aggregates.emplace_back("COUNT(*)", "PROJ_" + sqlName(p.alias.value_or(""), ALIAS_ERROR));
            } else if (p.projection == "SUM" || p.projection == "MIN" || p.projection == "MAX" ||
                       p.projection == "AVG") {
                aggregates.emplace_back(p.projection + "(" + column(e, p.chain.value_or("")) + ")",
                                        "PROJ_" + sqlName(p.alias.value_or(""), ALIAS_ERROR));
            } else {
                throw FrameworkError("Unsupported projection: " + p.projection);
            }
        }
        items = groups;
        // Pointers into `aggregates` are taken only now that it is complete, so no later append
        // can move the strings.
        for (const auto& [fqn, alias] : aggregates)
            items.push_back({&fqn, &alias});
    }

    QueryContext context;
    std::string where;
    if (def.criteria)
        where = addQueryCriteria(*def.criteria, e, context);
    std::vector<std::string> sorts;
    if (def.sortOrder)
        for (const auto& s : *def.sortOrder)
            sorts.push_back(addQuerySort(s, e));

    TranslatedQuery out;
    out.entity = info;
    std::string& sql = out.sql;
    // Only a size estimate to save reallocations; longer texts still fit.
    sql.reserve(64 * (items.size() + 4));
    sql = "SELECT\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            sql += ",\n";
        sql += items[i].fqn();
        sql += " AS ";
        sql += items[i].alias();
    }
    sql += "\nFROM " + e.tableName;
    // Outer joins keep rows whose reference is empty or dangling; their joined columns come back
    // as NULL. Every join is written, even when a projection selects none of its columns.
    forEachJoin(e.joins(), [&](const JoinInfo& j) {
        sql += "\nLEFT OUTER JOIN " + j.entity->tableName + " AS " + j.toAlias + " ON " + j.toAlias + "." +
               j.toFieldName + " = " + j.fromAlias + "." + j.fromFieldName;
    });
    if (!where.empty()) {
        sql += "\nWHERE " + where;
        out.parameters = context.parameters();
    }
    if (!groups.empty()) {
        sql += "\nGROUP BY\n";
        for (std::size_t i = 0; i < groups.size(); ++i)
            sql += (i ? ",\n" : "") + groups[i].fqn();
    }
    if (!sorts.empty()) {
        sql += "\nORDER BY\n";
        for (std::size_t i = 0; i < sorts.size(); ++i)
            sql += (i ? ",\n" : "") + sorts[i];
    }
    // Paging is skipped when there are grouped columns, but still applies to aggregates alone. A
    // maximum of 20 with a first result of 40 gives LIMIT 20 and OFFSET 40.
    if (groups.empty()) {
        const int max = def.maxResults.value_or(0), first = def.firstResult.value_or(0);
        if (max > 0) {
            sql += "\nLIMIT " + std::to_string(max);
            if (first > 0)
                sql += "\nOFFSET " + std::to_string(first);
        } else if (first > 0) {
            // The offset is written after a LIMIT, so without a maximum a limit of -1 stands for
            // no limit.
            sql += "\nLIMIT -1 OFFSET " + std::to_string(first);
        }
    }
    return out;
}

void QueryTranslator::execute(const QueryDefinition& def, const Responder* responder) const {
    TranslatedQuery query = buildQuerySQL(def);
    // Only the text is moved out; the parameters and the entity of `query` are still needed below.
    // Errors from here until the rows are read are not caught.
    SQLStatement statement = _sql.createStatement(std::move(query.sql));
    for (const auto& [name, value] : query.parameters)
        statement.setParameter(name, value);
    if (!_sql.entityManager())
        throw FrameworkError("The SQLManager has no EntityManager");
    // The builder keeps references to the definition, the entity and the entity manager, so all
    // three must outlive it.
    QueryResultBuilder builder(def, *query.entity, *_sql.entityManager());
    try {
        // Rows are handed on one by one as they are read, and this happens without a responder
        // too, because building the results also merges entities into the identity map.
        statement.executeEach([&](const SQLStatement::Row& row) { builder.add(row); });
    } catch (const DbError&) {
        if (responder)
            responder->reportFault(Fault::from(std::current_exception()));
        // Leaves before the result is reported, so the rows collected up to the error are dropped
        // and the responder gets the fault alone.
        return;
    }
    if (!responder)
        return;
    // This also covers the responder's own handling: a DbError thrown while it takes the result is
    // reported back to it as a fault.
    try {
        responder->reportResult(builder.take());
    } catch (const DbError&) {
        responder->reportFault(Fault::from(std::current_exception()));
    }
}

} // namespace varelta::data
