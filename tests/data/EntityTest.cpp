/*
 * Checks entities in memory: identity, change notification, class descriptions and access to
 * properties by name. The first tests use typed setters on one object, which report to listeners
 * registered under an owner address. The later ones go through EntityClass, whose tables give both
 * the property listing and the named get and set. The listener tests depend on the order of their
 * steps, since each builds on the registrations and values left before it.
 */
#include "TestEntities.h"

#include "data/EntityManager.h"
#include "data/FrameworkError.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

using namespace varelta::data;
using namespace varelta::data::testfix;

TEST(Entity, UidIsMadeOnFirstReadInTheUpperCaseFormAndKept) {
    CatalogueItem item;
    const std::string first = item.uid();
    EXPECT_TRUE(
        std::regex_match(first, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << first;
    EXPECT_EQ(item.uid(), first);
    item.setUid("GIVEN");
    EXPECT_EQ(item.uid(), "GIVEN");

    // A set drops duplicates, so its size reaches 2000 only if every generated uid differs from
    // the others.
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i)
        seen.insert(Entity::newUid());
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(Entity, NewEntityHasVersionOneAndEmptyMeta) {
    Playlist p;
    EXPECT_EQ(p.version(), 1);
    EXPECT_EQ(p.meta().entityManager, nullptr);
    EXPECT_FALSE(p.meta().isMerging);
    EXPECT_FALSE(p.meta().oldState);
}

TEST(Entity, ListenersHearOnlyRealChangesWithNameAndOldValue) {
    CatalogueItem item;
    item.setName("first");
    std::vector<std::pair<std::string, Value>> heard;
    item.addChangeListener(
        &heard, [&](Entity&, const std::string& p, const Value& old) { heard.emplace_back(p, old); });

    item.setName("first");
    // Neither seq nor hasFile has been set yet, so these calls also pin their starting values, 0
    // and false.
    item.setSeq(0);
    item.setHasFile(false);
    EXPECT_TRUE(heard.empty()) << "assigning the value already held notifies nobody";

    item.setName("second");
    item.setSeq(7);
    item.setUid("U1");
    item.setVersion(2);
    // Asserted rather than expected, because the indexing below would read past the end of a
    // shorter vector.
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0], (std::pair<std::string, Value>{"name", "first"}));
    EXPECT_EQ(heard[1], (std::pair<std::string, Value>{"seq", 0}));
    EXPECT_EQ(heard[2].first, "uid");
    EXPECT_EQ(heard[3], (std::pair<std::string, Value>{"version", 1}));

    // A second registration under the same owner replaces the first.
    int calls = 0;
    item.addChangeListener(&heard, [&](Entity&, const std::string&, const Value&) { ++calls; });
    item.setName("third");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(heard.size(), 4u);
    item.removeChangeListener(&heard);
    item.setName("fourth");
    EXPECT_EQ(calls, 1);
}

TEST(Entity, ListenersAreToldInTheOrderTheyCameAcrossRemovalsAndReplacements) {
    CatalogueItem item;
    std::string heard;
    const char owners[] = {'a', 'b', 'c'};
    // The address of the argument is the registration key and the callback reads the character
    // later, so the parameter must be a reference into owners; a copy would leave both pointing at
    // a dead local.
    auto listen = [&](const char& owner) {
        item.addChangeListener(
            &owner, [&heard, &owner](Entity&, const std::string&, const Value&) { heard += owner; });
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* order;
    };
    // The steps act on one item and cannot be reordered. From "bca", registering b again drops its
    // old place and appends it, giving "cab"; removing a then leaves "cb".
    const Step steps[] = {
        {"three owners", [&] { listen(owners[0]), listen(owners[1]), listen(owners[2]); }, "abc"},
        {"the first removed", [&] { item.removeChangeListener(&owners[0]); }, "bc"},
        {"it comes back last", [&] { listen(owners[0]); }, "bca"},
        {"a replaced one goes last", [&] { listen(owners[1]); }, "cab"},
        {"a middle one removed", [&] { item.removeChangeListener(&owners[0]); }, "cb"},
        {"all removed", [&] { item.removeChangeListener(&owners[2]), item.removeChangeListener(&owners[1]); },
         ""},
        {"one again", [&] { listen(owners[2]); }, "c"},
    };
    int n = 0;
    for (const Step& step : steps) {
        step.act();
        heard.clear();
        // The value goes 1, 2, 3 and so on, because a repeated one would notify nobody and leave
        // heard empty.
        item.setSeq(++n);
        EXPECT_EQ(heard, step.order) << step.what;
    }
}

TEST(Entity, AssignmentRefusedByAListenerIsUndone) {
    Detail d;
    // Set before the listener exists, so 5 is accepted; the later attempt at 9 throws out of the
    // setter and must leave 5 in place.
    d.setPosition(5);
    d.addChangeListener(nullptr,
                        [](Entity&, const std::string&, const Value&) { throw FrameworkError("no"); });
    EXPECT_THROW(d.setPosition(9), FrameworkError);
    EXPECT_EQ(d.position(), 5);
    // Reading the uid first makes it exist, which gives the refused assignment a definite value to
    // return to.
    const std::string uid = d.uid();
    EXPECT_THROW(d.setUid("OTHER"), FrameworkError);
    EXPECT_EQ(d.uid(), uid);
}

TEST(Entity, PropertyTableNamesEveryPropertyWithItsType) {
    struct Case {
        const EntityClass& cls;
        const char* property;
        const char* type;
    };
    const Case cases[] = {
        {CatalogueItem::entityClass(), "uid", "String"},
        {CatalogueItem::entityClass(), "version", "Number"},
        {CatalogueItem::entityClass(), "meta", "Object"},
        {CatalogueItem::entityClass(), "type", "String"},
        {CatalogueItem::entityClass(), "seq", "int"},
        {CatalogueItem::entityClass(), "hasFile", "Boolean"},
        {Note::entityClass(), "when", "Date"},
        {Note::entityClass(), "tags", "Array"},
        {Note::entityClass(), "score", "Number"},
        {Note::entityClass(), "text", "String"},
        {Note::entityClass(), "extra", "Object"},
        {Detail::entityClass(), "file", "ByteArray"},
        {PlaylistEntry::entityClass(), "playHead", "testfix.Playlist"},
        {Person::entityClass(), "mentor", "testfix.Person"},
    };
    for (const auto& c : cases) {
        auto types = EntityManager::getProperties(c.cls);
        // Stops at an absent name, so that it is not reported as a wrong type by the lookup that
        // follows.
        ASSERT_TRUE(types.count(c.property)) << c.cls.qualifiedName << "." << c.property;
        EXPECT_EQ(types[c.property], c.type) << c.cls.qualifiedName << "." << c.property;
    }
    // An exact count catches surplus entries, which the lookups by name above would let through.
    EXPECT_EQ(EntityManager::getProperties(Playlist::entityClass()).size(), 5u);
}

TEST(Entity, ClassDeclarationAndAccessByName) {
    const EntityClass& cls = PlaylistEntry::entityClass();
    EXPECT_EQ(cls.TABLE_NAME, "playItem");
    EXPECT_EQ(cls.TABLE_DESC, "Sermon");
    EXPECT_EQ(cls.TABLE_DESC_PLURAL, "Sermon");
    ASSERT_EQ(cls.FIELD_INFO.size(), 3u);
    EXPECT_EQ(cls.FIELD_INFO[0].fieldName, "playHead_uid");
    // Comparing addresses works only because entityClass gives the same object on every call.
    EXPECT_EQ(&cls.FIELD_INFO[0].references(), &Playlist::entityClass());
    EXPECT_TRUE(cls.FIELD_INFO[0].parentKey);
    EXPECT_FALSE(Note::entityClass().TABLE_DESC);

    EntityPtr made = cls.create();
    ASSERT_TRUE(std::dynamic_pointer_cast<PlaylistEntry>(made));
    auto head = std::make_shared<Playlist>();
    made->set("playHead", EntityPtr(head));
    made->set("seq", 4.9);
    EXPECT_EQ(made->get("playHead"), Value(EntityPtr(head)));
    EXPECT_EQ(made->get("seq"), Value(4)) << "an int property truncates";
    EXPECT_THROW(made->set("nothing", 1), FrameworkError);
    EXPECT_THROW(made->set("meta", 1), FrameworkError) << "meta is read only";
    EXPECT_THROW(made->set("playHead", EntityPtr(std::make_shared<CatalogueItem>())), FrameworkError)
        << "an entity of another class";
}
