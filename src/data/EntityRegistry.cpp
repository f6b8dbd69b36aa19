/*
 * Turns the declarations of entity classes into lookup tables, SQL texts and join trees, then
 * answers questions about columns from them. Construction runs in three passes over the classes:
 * register, link references, build joins, where a later pass reads what the earlier ones stored
 * for other classes. The join trees hold plain pointers into objects owned by the registry through
 * unique_ptr, so the addresses stay valid while its vectors grow. Chain lookups walk properties
 * first, then the join tree of the root, and end in a qualifier and a column name.
 */
#include "data/EntityRegistry.h"

#include "data/FrameworkError.h"
#include "data/PropertyType.h"
#include "data/SQLConversions.h"

#include <algorithm>

namespace varelta::data {

namespace {

bool isByteBlock(const PropertyInfo& p) {
    return p.propertyTypeName == PropertyType<Blob>::name();
}

// Gives the field name, the expression to read and the result name. An ordinary column "name"
// under the qualifier "emp_1_2" becomes "emp_1_2.name" read as "emp_1_2_name". For a byte block
// the table comes from p.entity, which must therefore be set before this call.
SelectField selectField(const std::string& qualifier, const PropertyInfo& p) {
    if (isByteBlock(p))
        return {p.fieldName, SQLStatement::byteBlockExpression(qualifier, p.fieldName),
                SQLStatement::byteBlockName(qualifier + "_" + p.fieldName, p.entity->tableName, p.fieldName)};
    return {p.fieldName, qualifier + "." + p.fieldName, qualifier + "_" + p.fieldName};
}

// The value a statement writes into the column of `p`.
std::string parameterOf(const PropertyInfo& p) {
    // The parameter carries the column name, so a column "seq" is bound as ":seq" in both insert
    // and update.
    return isByteBlock(p) ? SQLStatement::byteBlockParameter(":" + p.fieldName) : ":" + p.fieldName;
}

// The select item that reads the column of `p` of a one-table query under its own name.
std::string selectItemOf(const EntityInfo& info, const PropertyInfo& p) {
    return isByteBlock(p) ? SQLStatement::byteBlockColumn(info.tableName, info.tableName, p.fieldName, p.fieldName)
                          : p.fieldName;
}

std::vector<std::string> columnsOf(const EntityInfo& info) {
    std::vector<std::string> out;
    for (const auto& p : info.propertyList)
        out.push_back(p->fieldName);
    return out;
}

std::string join(const std::vector<std::string>& parts, const std::string& sep,
                 const std::string& prefix = {}) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += sep;
        out += prefix + parts[i];
    }
    return out;
}

// Cuts at every dot and keeps empty pieces: "a.b" gives "a" and "b", "a..b" gives "a", "" and "b",
// and "a." ends with "". The pieces are views into the chain's text, so that text must outlive
// them.
std::vector<std::string_view> splitChain(std::string_view chain) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = chain.find('.', start);
        out.push_back(
            chain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            return out;
        start = dot + 1;
    }
}

// The context of one root's join tree: one alias counter and the stack of joins being expanded.
struct JoinContext {
    // The last number given out, shared by all levels of the tree.
    int aliasIdx = 0;
    // The joins from the root down to the level being filled; empty while the root's own level is
    // filled.
    std::vector<const JoinInfo*> stack;
};

// Fills one level with a join per reference of the entity, then descends into those joins. If a
// root refers to dept and then emp, its level gets dept_1_1 and emp_1_2; a dept reference below
// emp_1_2 then becomes dept_2_3, provided dept_1_1 added no joins of its own. The first number is
// the depth, the second the running count.
void expand(const EntityInfo& entity, JoinLevel& level, JoinContext& ctx) {
    const JoinInfo* current = ctx.stack.empty() ? nullptr : ctx.stack.back();
    for (const auto& [prop, target] : entity.parents.inOrder) {
        ++ctx.aliasIdx;
        auto join = std::make_unique<JoinInfo>();
        join->childEntity = &entity;
        join->entity = target;
        join->toAlias = target->tableName + "_" + std::to_string(ctx.stack.size() + 1) + "_" +
                        std::to_string(ctx.aliasIdx);
        // The root is addressed by its bare table name, a deeper level by the alias of the join
        // that led to it.
        join->fromAlias = current ? current->toAlias : entity.tableName;
        join->fromProperty = prop->property;
        join->fromFieldName = prop->fieldName;
        for (const auto& p : target->propertyList)
            join->selectFields.push_back(selectField(join->toAlias, *p));
        join->superJoin = current;
        // Both maps take the raw pointer before the unique_ptr is moved into the list below; after
        // the move, join is null.
        level.joinsByProperty[join->fromProperty] = join.get();
        level.joinsByField[join->fromFieldName] = join.get();
        level.joins.push_back(std::move(join));
    }
    // All joins of one level are numbered before any join below them.
    for (auto& join : level.joins) {
        // A join leading back to an entity that a join above started from stays in the tree but
        // gets no level below it, which ends cycles. With a self-reference "boss" on emp, the
        // first join finds an empty stack and is expanded; the second finds emp above it and is
        // cut. So "boss.boss.name" resolves, while "boss.boss.boss.name" does not.
        bool cut = false;
        for (const JoinInfo* above : ctx.stack)
            cut = cut || above->childEntity == join->entity;
        if (cut)
            continue;
        // The join must be on the stack during the recursion: the level below takes its depth,
        // fromAlias and superJoin from it.
        ctx.stack.push_back(join.get());
        join->next.emplace();
        expand(*join->entity, *join->next, ctx);
        ctx.stack.pop_back();
    }
}

} // namespace

const PropertyInfo* EntityInfo::property(const std::string& name) const {
    auto it = properties.find(name);
    return it == properties.end() ? nullptr : it->second;
}

const PropertyInfo* EntityInfo::field(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? nullptr : it->second;
}

EntityRegistry::EntityRegistry(const std::vector<const EntityClass*>& classes,
                               const std::shared_ptr<Connection>& connection) {
    // Null entries in the list are skipped.
    for (const EntityClass* cls : classes)
        if (cls)
            addClass(*cls, connection);
    // Linking waits until all classes are registered, so a class may refer to one that comes later
    // in the list.
    for (auto& info : _infos)
        linkReferences(*info);
    // A tree follows the references of other classes too, so all of them must be linked first.
    for (auto& info : _infos)
        buildJoins(*info);
}

void EntityRegistry::addClass(const EntityClass& cls, const std::shared_ptr<Connection>& connection) {
    auto info = std::make_unique<EntityInfo>();
    info->tableName = cls.TABLE_NAME;
    info->entityClass = &cls;
    info->className = cls.qualifiedName;

    auto add = [&](std::unique_ptr<PropertyInfo> p) {
        // Set first, as selectField reads the table name through it for a byte block.
        p->entity = info.get();
        p->readAs = readConversionOf(*p);
        info->properties[p->property] = p.get();
        info->fields[p->fieldName] = p.get();
        info->selectFields.push_back(selectField(info->tableName, *p));
        if (isByteBlock(*p))
            info->byteBlocks.push_back(p.get());
        // Ownership moves last; the maps and byteBlocks above keep raw pointers to the same
        // object.
        info->propertyList.push_back(std::move(p));
    };
    // uid and version are added ahead of the declared fields, so they lead every column list and
    // no class has an empty one.
    add(std::make_unique<PropertyInfo>(
        PropertyInfo{nullptr, "uid", "TEXT", "uid", "String", nullptr, true, nullptr}));
    add(std::make_unique<PropertyInfo>(
        PropertyInfo{nullptr, "version", "INTEGER", "version", "int", nullptr, true, nullptr}));
    for (const FieldInfo& f : cls.FIELD_INFO) {
        const PropertyDef* def = cls.property(f.property);
        if (!def)
            throw FrameworkError("Property " + f.property + " for field " + f.fieldName + " on table " +
                                 cls.TABLE_NAME + " does not exist on class " + cls.qualifiedName);
        add(std::make_unique<PropertyInfo>(PropertyInfo{nullptr, f.fieldName, f.dataType, f.property,
                                                        def->typeName, def->entityType(), f.notNull,
                                                        f.references}));
    }
    // The texts are built from propertyList and byteBlocks, so all properties must have been added
    // by now.
    info->statements.insert = SQLStatement(connection, insertSQL(*info));
    info->statements.update = SQLStatement(connection, updateSQL(*info));
    info->statements.remove = SQLStatement(connection, removeSQL(*info));
    info->statements.select = SQLStatement(connection, selectSQL(*info));
    info->statements.selectAfterUpdate = SQLStatement(connection, selectAfterUpdateSQL(*info));

    // A second class with the same table or class name replaces the earlier one in the lookup,
    // though both stay in _infos.
    _byTable[info->tableName] = info.get();
    _byClassName[info->className] = info.get();
    _infos.push_back(std::move(info));
}

void EntityRegistry::linkReferences(EntityInfo& info) {
    for (const auto& p : info.propertyList) {
        // The property's type name decides whether this is a reference, not the references member
        // of the declaration. Types that are no registered class, such as "String", are passed
        // over.
        const EntityInfo* target = getEntityInfo(p->propertyTypeName);
        if (!target)
            continue;
        info.parents.byProperty[p->property] = target;
        info.parents.byFieldName[p->fieldName] = target;
        // This order is the order in which expand numbers the joins.
        info.parents.inOrder.emplace_back(p.get(), target);
    }
}

void EntityRegistry::buildJoins(EntityInfo& root) {
    // A fresh context per root restarts the alias numbers at 1, so aliases are unique within one
    // root's tree, not across roots.
    JoinContext ctx;
    expand(root, root.joinLevel, ctx);
}

const EntityInfo* EntityRegistry::getEntityInfo(std::string_view qualifiedName) const {
    auto it = _byClassName.find(qualifiedName);
    return it == _byClassName.end() ? nullptr : it->second;
}

const EntityInfo* EntityRegistry::getEntityInfoForTable(std::string_view tableName) const {
    auto it = _byTable.find(tableName);
    return it == _byTable.end() ? nullptr : it->second;
}

const EntityClass* EntityRegistry::getEntityClassForTable(std::string_view tableName) const {
    const EntityInfo* info = getEntityInfoForTable(tableName);
    return info ? info->entityClass : nullptr;
}

std::optional<std::map<std::string, EntityFieldInfo>>
EntityRegistry::getEntityFieldInfo(const EntityClass& cls) const {
    const EntityInfo* info = getEntityInfo(cls);
    if (!info)
        return std::nullopt;
    // The map sorts by field name, so the declaration order is lost here.
    std::map<std::string, EntityFieldInfo> out;
    for (const auto& p : info->propertyList)
        out[p->fieldName] = {p->property, p->propertyTypeName, p->propertyTypeClass};
    return out;
}

std::optional<std::vector<const PropertyInfo*>>
EntityRegistry::getPropertyChainInfo(const EntityInfo& root, std::string_view chain) const {
    if (chain.empty())
        return std::nullopt;
    std::vector<const PropertyInfo*> out;
    const EntityInfo* current = &root;
    for (std::string_view name : splitChain(chain)) {
        // Null means the previous name was no reference. That is fine for the last name of a
        // chain, so it is tested only when another name follows.
        if (!current)
            return std::nullopt;
        auto it = current->properties.find(std::string(name));
        if (it == current->properties.end())
            return std::nullopt;
        out.push_back(it->second);
        current = getEntityInfo(it->second->propertyTypeName);
    }
    return out;
}

std::optional<std::vector<ChainStep>> EntityRegistry::getChainInfo(const EntityInfo& root,
                                                                   std::string_view chain) const {
    auto props = getPropertyChainInfo(root, chain);
    if (!props)
        return std::nullopt;
    std::vector<ChainStep> steps;
    // Null once the walk has passed a cut join, which makes any further join fail.
    const JoinLevel* level = &root.joinLevel;
    for (std::size_t i = 0; i < props->size(); ++i) {
        ChainStep step{(*props)[i], nullptr};
        // The last property is read from the table already reached and needs no join, even when it
        // is itself a reference: "empThree" alone reads the root's own column. Its joinInfo stays
        // null.
        if (i + 1 < props->size()) {
            if (!level)
                return std::nullopt;
            auto it = level->joinsByProperty.find(step.propInfo->property);
            if (it == level->joinsByProperty.end())
                return std::nullopt;
            step.joinInfo = it->second;
            level = it->second->next ? &*it->second->next : nullptr;
        }
        steps.push_back(step);
    }
    return steps;
}

std::optional<std::pair<std::string, std::string>> EntityRegistry::chainColumn(const EntityInfo& root,
                                                                               std::string_view chain) const {
    auto steps = getChainInfo(root, chain);
    if (!steps || steps->empty())
        return std::nullopt;
    // The last step has no join, so the alias comes from the step before it. For "empThree.name"
    // that is the join of empThree, perhaps emp_1_1; a chain of one name uses the root's table.
    const std::string& qualifier =
        steps->size() == 1 ? root.tableName : (*steps)[steps->size() - 2].joinInfo->toAlias;
    return std::pair{qualifier, steps->back().propInfo->fieldName};
}

std::optional<std::string> EntityRegistry::getChainColumnFQN(const EntityInfo& root,
                                                             std::string_view chain) const {
    auto col = chainColumn(root, chain);
    return col ? std::optional(col->first + "." + col->second) : std::nullopt;
}

std::optional<std::string> EntityRegistry::getChainColumnAlias(const EntityInfo& root,
                                                               std::string_view chain) const {
    auto col = chainColumn(root, chain);
    // Joined with "_", this equals the result name selectField gives an ordinary column, such as
    // "emp_1_1_name".
    return col ? std::optional(col->first + "_" + col->second) : std::nullopt;
}

// Columns and values both follow propertyList, so their positions match.
std::string EntityRegistry::insertSQL(const EntityInfo& info) {
    std::vector<std::string> values;
    for (const auto& p : info.propertyList)
        values.push_back(parameterOf(*p));
    return "INSERT INTO " + info.tableName + "\n(" + join(columnsOf(info), ",") + ")\nVALUES (" +
           join(values, ",") + ")";
}

std::string EntityRegistry::updateSQL(const EntityInfo& info) {
    // The database counts the version up itself, so no version is bound. As this assignment always
    // comes first, each further one can start with a comma: a field "seq" adds ",\nseq = :seq".
    std::string sql = "UPDATE " + info.tableName + "\nSET version = (version + 1)";
    for (const auto& p : info.propertyList)
        if (p->fieldName != "uid" && p->fieldName != "version")
            sql += ",\n" + p->fieldName + " = " + parameterOf(*p);
    return sql + "\nWHERE uid = :uid";
}

std::string EntityRegistry::removeSQL(const EntityInfo& info) {
    return "DELETE FROM " + info.tableName + "\nWHERE uid = :uid";
}

std::string EntityRegistry::selectListSQL(const EntityInfo& info) {
    std::vector<std::string> items;
    for (const auto& p : info.propertyList)
        items.push_back(selectItemOf(info, *p));
    return join(items, ",\n");
}

std::string EntityRegistry::selectSQL(const EntityInfo& info) {
    return "SELECT " + selectListSQL(info) + "\nFROM " + info.tableName + "\nWHERE uid = :uid";
}

std::string EntityRegistry::selectAfterUpdateSQL(const EntityInfo& info) {
    std::vector<std::string> columns;
    // Compares addresses, which works because byteBlocks points to the very objects propertyList
    // owns.
    for (const auto& p : info.propertyList)
        if (std::find(info.byteBlocks.begin(), info.byteBlocks.end(), p.get()) == info.byteBlocks.end())
            columns.push_back(p->fieldName);
    return "SELECT " + join(columns, ",\n") + "\nFROM " + info.tableName + "\nWHERE uid = :uid";
}

} // namespace varelta::data
