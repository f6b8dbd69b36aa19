#pragma once

#include "data/EntityInfo.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varelta::data {

class Connection;

// Field name -> property, type name and type class: what getEntityFieldInfo gives.
struct EntityFieldInfo {
    std::string property;
    std::string propertyTypeName;
    const EntityClass* propertyTypeClass = nullptr;
};

// The metadata of the registered entity classes, built once from their declarations: per class
// its table, persisted properties, references and join tree, plus the resolution of dotted
// property chains ("empThree.name") into columns. Read only after construction.
class EntityRegistry {
public:
    EntityRegistry() = default;
    // Registers the classes in order. Throws FrameworkError "Property <p> for field <f> on table
    // <t> does not exist on class <c>" for a declaration naming a missing property.
    EntityRegistry(const std::vector<const EntityClass*>& classes,
                   const std::shared_ptr<Connection>& connection);
    EntityRegistry(EntityRegistry&&) = default;
    EntityRegistry& operator=(EntityRegistry&&) = default;

    // Null when the class, the instance's class or the qualified name is not registered.
    const EntityInfo* getEntityInfo(const EntityClass& cls) const { return getEntityInfo(cls.qualifiedName); }
    const EntityInfo* getEntityInfo(const Entity& entity) const { return getEntityInfo(entity.getClass()); }
    const EntityInfo* getEntityInfo(std::string_view qualifiedName) const;
    const EntityInfo* getEntityInfoForTable(std::string_view tableName) const;
    const EntityClass* getEntityClassForTable(std::string_view tableName) const;
    // uid, version and the declared fields, keyed by field name; none when not registered.
    std::optional<std::map<std::string, EntityFieldInfo>> getEntityFieldInfo(const EntityClass& cls) const;

    const std::map<std::string, const EntityInfo*, std::less<>>& byTable() const { return _byTable; }
    const std::map<std::string, const EntityInfo*, std::less<>>& byClassName() const { return _byClassName; }

    // The properties along a chain, or none when a name is missing or follows a non-reference.
    std::optional<std::vector<const PropertyInfo*>> getPropertyChainInfo(const EntityInfo& root,
                                                                         std::string_view chain) const;
    // The chain's steps with the joins they follow, or none when a join is missing or cut.
    std::optional<std::vector<ChainStep>> getChainInfo(const EntityInfo& root, std::string_view chain) const;
    // "qualifier.field" / "qualifier_field" of the chain's last property, or none.
    std::optional<std::string> getChainColumnFQN(const EntityInfo& root, std::string_view chain) const;
    std::optional<std::string> getChainColumnAlias(const EntityInfo& root, std::string_view chain) const;

    // The statement texts of a registered class.
    static std::string insertSQL(const EntityInfo& info);
    static std::string updateSQL(const EntityInfo& info);
    static std::string removeSQL(const EntityInfo& info);
    // Every column of the class under its own name, byte blocks read so that a large one is held once.
    static std::string selectListSQL(const EntityInfo& info);
    static std::string selectSQL(const EntityInfo& info);
    // selectSQL without the byte-block columns.
    static std::string selectAfterUpdateSQL(const EntityInfo& info);

private:
    void addClass(const EntityClass& cls, const std::shared_ptr<Connection>& connection);
    void linkReferences(EntityInfo& info);
    void buildJoins(EntityInfo& root);
    std::optional<std::pair<std::string, std::string>> chainColumn(const EntityInfo& root,
                                                                   std::string_view chain) const;

    std::vector<std::unique_ptr<EntityInfo>> _infos;
    std::map<std::string, const EntityInfo*, std::less<>> _byTable;
    std::map<std::string, const EntityInfo*, std::less<>> _byClassName;
};

} // namespace varelta::data
