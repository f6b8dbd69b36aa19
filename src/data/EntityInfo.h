#pragma once

#include "data/EntityClass.h"
#include "data/SQLStatement.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varelta::data {

struct EntityInfo;
struct JoinInfo;

// One persisted property of a registered class and its column.
struct PropertyInfo {
    const EntityInfo* entity = nullptr; // the owning class
    std::string fieldName;
    std::string fieldType; // the declared column type
    std::string property;
    std::string propertyTypeName;
    const EntityClass* propertyTypeClass = nullptr; // the entity class a reference property holds
    bool notNull = false;
    EntityClassRef references = nullptr; // the declaration's `references`
    // The read conversion of the property's type, worked out once at registration (Unknown: from
    // the type name on every use).
    enum class ReadAs { Unknown, Unchanged, Date, Boolean, Array, Reference } readAs = ReadAs::Unknown;
};

// One selected column: "qualifier.field AS qualifier_field".
struct SelectField {
    std::string fieldName;
    std::string fqn;
    std::string alias;
};

// A class's references keyed by property name and by field name, plus their declaration order.
struct Parents {
    std::map<std::string, const EntityInfo*> byProperty;
    std::map<std::string, const EntityInfo*> byFieldName;
    // (property info of the referencing column, referenced class), in declaration order.
    std::vector<std::pair<const PropertyInfo*, const EntityInfo*>> inOrder;
};

// One level of a join tree, as a list and keyed by the referencing property and column.
struct JoinLevel {
    std::vector<std::unique_ptr<JoinInfo>> joins;
    std::map<std::string, const JoinInfo*> joinsByProperty;
    std::map<std::string, const JoinInfo*> joinsByField;
};

// One node of a join tree: the referenced table joined under `toAlias`.
struct JoinInfo {
    const EntityInfo* childEntity = nullptr; // the referencing class
    const EntityInfo* entity = nullptr;      // the referenced class
    std::string toAlias;
    std::string fromAlias;
    std::string fromProperty;
    std::string fromFieldName;
    std::string toFieldName = "uid";
    std::string toProperty = "uid";
    std::vector<SelectField> selectFields;
    const JoinInfo* superJoin = nullptr;
    // The next level; none where the tree is cut because the referenced class already occurs above.
    std::optional<JoinLevel> next;
};

// The statements of a class, prepared once on first use and reused.
struct EntityStatements {
    SQLStatement insert;
    SQLStatement update;
    SQLStatement remove;
    SQLStatement select;
    // The re-read after an update: every column but the byte blocks, whose stored bytes are the
    // ones the update just wrote (reading a recording back would hold it twice more).
    SQLStatement selectAfterUpdate;
};

// Everything the framework knows about one registered entity class.
struct EntityInfo {
    std::string tableName;
    const EntityClass* entityClass = nullptr;
    std::string className;
    // uid, version, then the declared fields in declaration order.
    std::vector<std::unique_ptr<PropertyInfo>> propertyList;
    std::map<std::string, const PropertyInfo*> properties; // by property name
    std::map<std::string, const PropertyInfo*> fields;     // by field name
    std::vector<SelectField> selectFields;
    // The byte-block ("ByteArray") properties, which an update does not read back.
    std::vector<const PropertyInfo*> byteBlocks;
    Parents parents;
    JoinLevel joinLevel; // the first level of the join tree
    mutable EntityStatements statements;

    const std::vector<std::unique_ptr<JoinInfo>>& joins() const { return joinLevel.joins; }
    const PropertyInfo* property(const std::string& name) const;
    const PropertyInfo* field(const std::string& name) const;
};

// One step of a resolved property chain; every step but the last carries the join it follows.
struct ChainStep {
    const PropertyInfo* propInfo = nullptr;
    const JoinInfo* joinInfo = nullptr;
};

} // namespace varelta::data
