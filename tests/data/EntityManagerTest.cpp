/*
 * Checks the EntityManager's identity map and change tracking without a database, feeding it
 * Records as if they were stored rows. An entity is found under its class name, a colon and its
 * uid, and merging a row into the map yields the one live instance for that key. Once attached, an
 * entity reports property changes to the manager, which keeps old values until a merge, attach,
 * reset or remove clears them. The map holds entities weakly, so tests keep a pointer to whatever
 * must survive.
 */
#include "TestEntities.h"

#include "data/EntityManager.h"
#include "data/FrameworkError.h"

#include <gtest/gtest.h>

using namespace varelta::data;
using namespace varelta::data::testfix;

TEST(EntityManager, BucketFunction) {
    struct Case {
        std::string key;
        std::size_t bucket;
    };
    // The expected buckets agree with a hash that multiplies by 31 over UTF-16 units, taken as an
    // absolute value modulo 64. "a" is 97, and 97 % 64 = 33; "ab" is 97 * 31 + 98 = 3105, which
    // also leaves 33. A negative hash must still land in range, even the most negative one, which
    // has no positive counterpart in 32 bits.
    const Case cases[] = {
        {"a", 33},
        {"", 0},
        {"ab", 33},
        {"testfix.Playlist:ABC", 59}, // negative hash
        {"\xC3\xA9", 41},             // one UTF-16 unit, two UTF-8 bytes
        {"\xF0\x9F\x98\x80", 35},     // a surrogate pair
        {"polygenelubricants", 0},    // the most negative hash
        {"zzzzzzzzzz", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EntityManager::bucketOf(c.key), c.bucket) << c.key;
}

TEST(EntityManager, SameRowMergedTwiceGivesOneInstanceWithTheLatestValues) {
    EntityManager em;
    auto first =
        em.merge(std::make_shared<CatalogueItem>(), Record{{"uid", "R1"}, {"name", "old"}, {"seq", 1}});
    // The object passed in is just a candidate. Since R1 is already known, its values go into the
    // first instance and that one is returned, so callers must go on with the return value.
    auto second =
        em.merge(std::make_shared<CatalogueItem>(), Record{{"uid", "R1"}, {"name", "new"}, {"seq", 2}});
    ASSERT_EQ(first, second);
    auto item = std::static_pointer_cast<CatalogueItem>(first);
    EXPECT_EQ(item->name(), "new");
    EXPECT_EQ(item->seq(), 2);
    EXPECT_FALSE(em.isDirty(*item)) << "stored values are no changes";
    EXPECT_EQ(item->meta().entityManager, &em);

    // Another class with the same uid is another row.
    auto other = em.merge(std::make_shared<Playlist>(), Record{{"uid", "R1"}});
    // The class name is part of the key, so testfix.Playlist:R1 and testfix.CatalogueItem:R1 do
    // not collide.
    EXPECT_NE(other, first);
}

TEST(EntityManager, AttachOfASecondInstanceMakesItTheOneMergedInto) {
    EntityManager em;
    auto a = std::make_shared<Playlist>();
    a->setUid("K");
    em.attach(a);
    auto b = std::make_shared<Playlist>();
    b->setUid("K");
    // Both objects have the key testfix.Playlist:K, and the later attach takes the place of the
    // earlier one even though a is still alive.
    em.attach(b);
    auto merged = em.merge(std::make_shared<Playlist>(), Record{{"uid", "K"}, {"name", "n"}});
    EXPECT_EQ(merged, b);
    EXPECT_EQ(em.find("testfix.Playlist:K"), b);
}

TEST(EntityManager, ChangeTrackingKeepsTheFirstOldValueAndResetRestoresIt) {
    EntityManager em;
    auto item = std::static_pointer_cast<CatalogueItem>(
        em.merge(std::make_shared<CatalogueItem>(), Record{{"uid", "X"}, {"name", "stored"}, {"seq", 3}}));
    item->setName("stored");
    EXPECT_FALSE(em.isDirty(*item)) << "the same value records nothing";

    // Three changes to two properties give two entries. The second setName must not replace the
    // recorded old value, or reset would restore "one" instead of "stored".
    item->setName("one");
    item->setName("two");
    item->setSeq(4);
    EXPECT_TRUE(em.isDirty(*item));
    auto dirty = em.getDirtyProperties(*item);
    ASSERT_EQ(dirty.size(), 2u);
    // Collected by name so that the checks do not depend on the order of the dirty properties.
    std::map<std::string, Value> byName;
    for (const auto& d : dirty)
        byName[d.property] = d.oldValue;
    EXPECT_EQ(byName["name"], Value("stored"));
    EXPECT_EQ(byName["seq"], Value(3));

    // Reset writes the old values back and must not count those assignments as new changes.
    em.reset(item);
    EXPECT_EQ(item->name(), "stored");
    EXPECT_EQ(item->seq(), 3);
    EXPECT_FALSE(em.isDirty(*item));
    EXPECT_TRUE(em.getDirtyProperties(*item).empty());

    // Attaching an entity already tracked takes its present values as the new baseline: the change
    // is forgotten but the value stays.
    item->setName("again");
    em.attach(item);
    EXPECT_FALSE(em.isDirty(*item)) << "attach leaves the entity clean with the values it holds";
    EXPECT_EQ(item->name(), "again");
}

TEST(EntityManager, UidAndVersionOfAnAttachedEntityCannotBeAssigned) {
    EntityManager em;
    auto p = std::static_pointer_cast<Playlist>(em.merge(std::make_shared<Playlist>(), Record{{"uid", "P"}}));
    try {
        // The uid is part of the map key, so changing it on an attached entity would leave it
        // filed under the wrong key. The setter throws instead.
        p->setUid("Q");
        FAIL() << "no error";
    } catch (const FrameworkError& e) {
        EXPECT_STREQ(e.what(), "Attempt to change uid property of Entity");
    }
    try {
        p->setVersion(5);
        FAIL() << "no error";
    } catch (const FrameworkError& e) {
        EXPECT_STREQ(e.what(), "Attempt to change version property of Entity");
    }
    // A refused assignment leaves the old value in place and records no change.
    EXPECT_EQ(p->uid(), "P");
    // The merged record had no version, so this is the entity's starting value.
    EXPECT_EQ(p->version(), 1);
    EXPECT_FALSE(em.isDirty(*p));

    // A merge may set both.
    em.merge(p, Record{{"uid", "P"}, {"version", 6}});
    // Merging the entity into itself with its own uid lifts the guard for the time of the merge.
    EXPECT_EQ(p->version(), 6);
}

TEST(EntityManager, NeverAttachedEntityIsNeverDirty) {
    EntityManager em;
    CatalogueItem item;
    item.setName("changed");
    // Without attach nobody records the changes, so the answer is false even though the name was
    // set.
    EXPECT_FALSE(em.isDirty(item));
    EXPECT_TRUE(em.getDirtyProperties(item).empty());
}

TEST(EntityManager, MergeTurnsReferenceRecordsIntoTheIdentityMapsInstances) {
    EntityManager em;
    auto head = std::static_pointer_cast<Playlist>(
        em.merge(std::make_shared<Playlist>(), Record{{"uid", "H"}, {"name", "Morning"}}));
    // Nested records stand for referenced rows. H is known, so the entry gets the existing head
    // and updates its name; C is not, so a new item is created, filled and put into the map.
    auto entry = std::static_pointer_cast<PlaylistEntry>(
        em.merge(std::make_shared<PlaylistEntry>(),
                 Record{{"uid", "E"},
                        {"playHead", Record::make({{"uid", "H"}, {"name", "Evening"}})},
                        {"empThree", Record::make({{"uid", "C"}, {"name", "Item"}, {"seq", 5}})},
                        {"seq", 1}}));
    EXPECT_EQ(entry->playHead(), head) << "the one instance of the referenced row";
    EXPECT_EQ(head->name(), "Evening") << "and it took the stored values";
    ASSERT_TRUE(entry->empThree());
    EXPECT_EQ(entry->empThree()->seq(), 5);
    EXPECT_EQ(em.find("testfix.CatalogueItem:C"), entry->empThree());
    EXPECT_FALSE(em.isDirty(*head));

    // A reference without uid, or a record under a property that is not entity-typed, changes nothing.
    em.merge(entry, Record{{"uid", "E"}, {"playHead", Record::make({{"name", "x"}})}});
    // Without a uid the record cannot be matched to a row, so the reference already held is kept
    // instead of being cleared.
    EXPECT_EQ(entry->playHead(), head);
    auto note = std::static_pointer_cast<Note>(
        em.merge(std::make_shared<Note>(), Record{{"uid", "N"}, {"extra", 7}}));
    em.merge(note, Record{{"uid", "N"}, {"extra", Record::make({{"uid", "Z"}})}});
    // The type of the property decides: extra is not entity-typed, so the nested record is skipped
    // and 7 stays.
    EXPECT_EQ(note->extra(), Value(7));

    // A none value clears the property.
    em.merge(entry, Record{{"uid", "E"}, {"playHead", Value()}, {"seq", Value()}});
    EXPECT_EQ(entry->playHead(), nullptr);
    // None becomes the empty value of the property's type, which is 0 for this number and a null
    // pointer for the reference above.
    EXPECT_EQ(entry->seq(), 0);
}

TEST(EntityManager, HoldsEntitiesWeakly) {
    EntityManager em;
    {
        auto p = em.merge(std::make_shared<Playlist>(), Record{{"uid", "GONE"}});
        EXPECT_EQ(em.find("testfix.Playlist:GONE"), p);
    }
    // The last outside pointer ended with the block, so the lookup gives null instead of an
    // expired entity.
    EXPECT_EQ(em.find("testfix.Playlist:GONE"), nullptr);

    std::vector<EntityPtr> kept;
    for (int i = 0; i < 5000; ++i) {
        auto p = em.merge(std::make_shared<Playlist>(), Record{{"uid", "K" + std::to_string(i)}});
        // Keeps one in ten, so 500 of the 5000 entities live on. K4990 is then found at kept[499],
        // the last index the loop below reads.
        if (i % 10 == 0)
            kept.push_back(p);
    }
    // Entries whose entity has been released must not be counted.
    EXPECT_EQ(em.liveCount(), kept.size());
    for (int i = 0; i < 5000; i += 10)
        EXPECT_EQ(em.find("testfix.Playlist:K" + std::to_string(i)), kept[i / 10]);
}

TEST(EntityManager, RemoveTakesTheEntityOutAndClearsItsState) {
    EntityManager em;
    auto p = std::static_pointer_cast<Playlist>(em.merge(std::make_shared<Playlist>(), Record{{"uid", "R"}}));
    p->setName("dirty");
    // Removing also discards the recorded change and cuts the tie to the manager, so later
    // assignments go unrecorded.
    em.remove(p);
    EXPECT_EQ(em.find("testfix.Playlist:R"), nullptr);
    EXPECT_FALSE(em.isDirty(*p));
    EXPECT_EQ(p->meta().entityManager, nullptr);
    p->setName("after");
    EXPECT_FALSE(em.isDirty(*p)) << "a removed entity is detached";
}

TEST(EntityManager, AnotherListenerStillHearsWhatAMergeAssigns) {
    EntityManager em;
    auto item = std::static_pointer_cast<CatalogueItem>(
        em.merge(std::make_shared<CatalogueItem>(), Record{{"uid", "L"}, {"name", "first"}, {"seq", 1}}));
    std::vector<std::pair<std::string, Value>> heard;
    // The address of heard is merely the key under which the listener can be removed again.
    item->addChangeListener(
        &heard, [&](Entity&, const std::string& p, const Value& old) { heard.emplace_back(p, old); });

    // The uid and seq are equal to the stored values and raise no event. The name does, with
    // "first" as old value, yet the manager must not take it for an application change.
    em.merge(item, Record{{"uid", "L"}, {"name", "second"}, {"seq", 1}});
    ASSERT_EQ(heard.size(), 1u) << "only the value that really changed";
    EXPECT_EQ(heard[0], (std::pair<std::string, Value>{"name", "first"}));
    EXPECT_FALSE(em.isDirty(*item));

    // Once the manager is its only listener again, application changes are still recorded.
    item->removeChangeListener(&heard);
    // Removing one listener must leave the manager's own in place, otherwise this change would be
    // lost.
    item->setName("third");
    EXPECT_TRUE(em.isDirty(*item));
}

TEST(EntityManager, KeysWithCharactersBeyondAsciiAreFoundByTheirWholeText) {
    EntityManager em;
    // Two-byte letters, a surrogate pair, a ":" inside the uid, and an empty uid (a fresh one is made).
    const char* uids[] = {"\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80-1", "a:b", ""};
    std::vector<EntityPtr> kept;
    for (const char* uid : uids) {
        // The uid also serves as name here. For "a:b" the key is testfix.Playlist:a:b, so the
        // lookup must compare the whole text and not split at a colon.
        auto p = em.merge(std::make_shared<Playlist>(), Record{{"uid", uid}, {"name", uid}});
        kept.push_back(p);
        EXPECT_EQ(em.find(EntityManager::keyOf(*p)), p) << uid;
        // Uses the entity's uid instead of the loop's, because the empty one was replaced by a
        // generated uid.
        EXPECT_EQ(em.merge(std::make_shared<Playlist>(), Record{{"uid", p->uid()}}), p) << uid;
    }
    EXPECT_EQ(em.find("testfix.Playlist"), nullptr);
}

TEST(EntityManager, MergeRowFollowsTheRulesOfMerge) {
    EntityManager em;
    // The layout belongs to the caller and is passed along from row to row. Results must not
    // depend on it, which the differently shaped rows below check.
    EntityManager::MergeLayout layout;
    const EntityClass& cls = PlaylistEntry::entityClass();
    Record row{{"uid", "E1"},
               {"seq", 1},
               {"playHead", Record::make({{"uid", "H"}, {"name", "Morning"}})},
               {"empThree", Record::make({{"uid", "C"}, {"name", "Item"}})}};
    // mergeRow takes the class instead of a candidate object and creates an instance itself when
    // the row is not yet known.
    auto first = std::static_pointer_cast<PlaylistEntry>(em.mergeRow(cls, row, layout));
    EXPECT_EQ(first->uid(), "E1");
    EXPECT_EQ(first->seq(), 1);
    ASSERT_TRUE(first->playHead());
    EXPECT_EQ(first->playHead()->name(), "Morning");
    EXPECT_EQ(em.find("testfix.Playlist:H"), first->playHead());
    EXPECT_EQ(em.find("testfix.PlaylistEntry:E1"), first);

    // Another row of the same shape: the same playlist instance takes the new values.
    Record second{{"uid", "E2"},
                  {"seq", 2},
                  {"playHead", Record::make({{"uid", "H"}, {"name", "Evening"}})},
                  {"empThree", Value()}};
    // The explicit none clears empThree, in contrast to a property absent from the row, which is
    // left alone.
    auto entry = std::static_pointer_cast<PlaylistEntry>(em.mergeRow(cls, second, layout));
    EXPECT_EQ(entry->playHead(), first->playHead());
    EXPECT_EQ(first->playHead()->name(), "Evening");
    EXPECT_EQ(entry->empThree(), nullptr);

    // The same layout with the names in another order, and a row met again.
    Record reordered{{"seq", 9}, {"uid", "E1"}, {"empThree", Record::make({{"name", "no uid"}})}};
    // Fewer columns in another order: a layout remembered by position alone would put 9 into the
    // wrong property.
    EXPECT_EQ(em.mergeRow(cls, reordered, layout), first);
    EXPECT_EQ(first->seq(), 9);
    EXPECT_EQ(first->empThree()->name(), "Item") << "a reference without uid changes nothing";
    EXPECT_FALSE(em.isDirty(*first));

    // A row without uid is a new entity.
    Record anonymous{{"seq", 4}};
    auto fresh = em.mergeRow(cls, anonymous, layout);
    EXPECT_NE(fresh, first);
    // The new entity was given a uid of its own, so it has a key and can be found like others.
    EXPECT_EQ(em.find(EntityManager::keyOf(*fresh)), fresh);
}

TEST(EntityManager, ARowThatReferencesItselfIsMergedWithoutCountingChanges) {
    EntityManager em;
    // The mentor record comes before version and name, so the same row is merged again while its
    // outer merge is still running.
    auto person = std::static_pointer_cast<Person>(em.merge(
        std::make_shared<Person>(),
        Record{
            {"uid", "SELF"}, {"mentor", Record::make({{"uid", "SELF"}})}, {"version", 3}, {"name", "Ann"}}));
    EXPECT_EQ(person->mentor(), person);
    // Assigned after the nested merge. If that one had ended the merging state of the entity,
    // setting the version would throw as it does for an application.
    EXPECT_EQ(person->version(), 3);
    EXPECT_EQ(person->name(), "Ann");
    EXPECT_FALSE(person->meta().isMerging);
    EXPECT_FALSE(em.isDirty(*person));
    person->mentor()->setMentor(nullptr); // no cycle left behind
}

TEST(EntityManager, ARowMergedAgainAfterItsEntityWasReleasedGetsANewOneInItsPlace) {
    EntityManager em;
    std::weak_ptr<Entity> gone =
        em.merge(std::make_shared<Playlist>(), Record{{"uid", "AGAIN"}, {"name", "old"}});
    // No pointer was kept from the merge, so the entity is already gone while its key may still
    // have an entry in the map.
    ASSERT_TRUE(gone.expired());
    EntityManager::MergeLayout layout;
    Record row{{"uid", "AGAIN"}, {"name", "new"}};
    auto back = std::static_pointer_cast<Playlist>(em.mergeRow(Playlist::entityClass(), row, layout));
    EXPECT_EQ(back->name(), "new") << "nothing of the released instance comes back";
    EXPECT_EQ(em.find("testfix.Playlist:AGAIN"), back);
    // The new instance takes over the old entry; a second entry for the same key could hide it or
    // survive the remove below.
    EXPECT_EQ(em.liveCount(), 1u);
    EXPECT_EQ(em.merge(std::make_shared<Playlist>(), Record{{"uid", "AGAIN"}}), back);
    em.remove(back);
    EXPECT_EQ(em.find("testfix.Playlist:AGAIN"), nullptr);
}

TEST(EntityManager, AnEntityThatReferencedItselfIsReleasedAfterTheReferenceChanges) {
    EntityManager em;
    std::weak_ptr<Person> gone;
    {
        auto person = std::make_shared<Person>();
        // The entity now owns itself through its mentor, and only clearing the reference can
        // release it.
        person->setMentor(person);
        em.attach(person);
        // The stored self-reference is replaced: the old value is the entity itself.
        person->setMentor(nullptr);
        ASSERT_TRUE(em.isDirty(*person));
        const auto dirty = em.getDirtyProperties(*person);
        ASSERT_EQ(dirty.size(), 1u);
        // The change state must be able to name the entity as old value without owning it, while
        // the list returned here may hold it until the block ends.
        EXPECT_EQ(dirty[0].oldValue, Value(EntityPtr(person))) << "the old value still reads as itself";
        em.reset(person);
        EXPECT_EQ(person->mentor(), person) << "reset restores the self-reference";
        // Reset brought the cycle back, so it is broken once more. This also leaves the entity
        // dirty with itself as old value, which is the case to be tested when the block ends.
        person->setMentor(nullptr);
        gone = person;
    }
    EXPECT_TRUE(gone.expired()) << "the change state kept the entity alive";
}
