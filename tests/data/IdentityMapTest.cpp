#include "TestEntities.h"

#include "data/EntityManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace varelta::data;
using namespace varelta::data::testfix;

namespace {

std::string keyOf(const char* uid) {
    return std::string(CatalogueItem::QUALIFIED_NAME) + ":" + uid;
}

std::shared_ptr<CatalogueItem> item(std::string uid) {
    auto e = std::make_shared<CatalogueItem>();
    e->setUid(std::move(uid));
    return e;
}

} // namespace

// Enough keys that every bucket holds long runs of neighbours: taking some out must leave every
// other one findable, and releasing some must leave the live ones in place when the map sweeps.
TEST(IdentityMap, EveryKeyStaysFindableWhileOthersLeave) {
    struct Case {
        const char* name;
        int keys;
        int removeEvery;  // take out every n-th entity (0: none)
        int releaseEvery; // drop our hold on every n-th entity (0: none)
    };
    const Case cases[] = {
        {"take out every second", 3000, 2, 0},
        {"take out every seventh", 3000, 7, 0},
        {"release every third, then sweep", 6000, 0, 3},
        {"take out and release", 6000, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityManager em;
        std::vector<std::shared_ptr<CatalogueItem>> held;
        for (int i = 0; i < c.keys; ++i)
            held.push_back(std::static_pointer_cast<CatalogueItem>(em.attach(item("K" + std::to_string(i)))));
        std::vector<bool> present(c.keys, true);
        for (int i = 0; i < c.keys; ++i) {
            if (c.removeEvery && i % c.removeEvery == 0) {
                em.remove(held[i]);
                present[i] = false;
            }
            if (c.releaseEvery && i % c.releaseEvery == 1) {
                held[i].reset();
                present[i] = false;
            }
        }
        // More entities after the releases, so that the buckets sweep the released entries.
        for (int i = c.keys; i < 2 * c.keys; ++i) {
            held.push_back(std::static_pointer_cast<CatalogueItem>(em.attach(item("K" + std::to_string(i)))));
            present.push_back(true);
        }
        std::size_t live = 0;
        for (std::size_t i = 0; i < held.size(); ++i) {
            const std::string uid = "K" + std::to_string(i);
            EntityPtr found = em.find(keyOf(uid.c_str()));
            if (present[i]) {
                ++live;
                ASSERT_EQ(found, held[i]) << uid;
            } else {
                ASSERT_EQ(found, nullptr) << uid;
            }
        }
        EXPECT_EQ(em.liveCount(), live);
    }
}
