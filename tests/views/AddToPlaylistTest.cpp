#include "views/AddToPlaylist.h"

#include "support/TempCatalogue.h"
#include "ui/alert/AlertBox.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/lookup/BrowseLookup.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace varelta;
using namespace varelta::testing;

namespace {

// Two playlists, one of which holds the item already, and one that ends at entry 3.
class AddToPlaylistTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.resize(480, 800);
        frame.show();
        item = TempCatalogue::item("S", 1, "S 1.1", "Morning");
        other = TempCatalogue::item("S", 2, "S 2.1", "Evening");
        holding = TempCatalogue::playlist("Holding", "has it");
        longer = TempCatalogue::playlist("Longer", "three entries");
        TempCatalogue::entry(holding, item, 1);
        TempCatalogue::entry(longer, other, 3);
    }
    static std::vector<std::string> offered(const BrowseLookup& lookup) {
        std::vector<std::string> names;
        for (const data::Value& v : lookup.dataProvider())
            names.push_back(v.asRecord()->get("name").toString());
        return names;
    }

    TempCatalogue db;
    QWidget frame;
    std::shared_ptr<EmpThree> item;
    std::shared_ptr<EmpThree> other;
    std::shared_ptr<PlayHead> holding;
    std::shared_ptr<PlayHead> longer;
};

TEST_F(AddToPlaylistTest, OffersThePlaylistsWithoutTheItemAndAddsItAsTheLastEntry) {
    AddToPlaylist* run = AddToPlaylist::start(&frame, item);
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &AddToPlaylist::finished);
    ASSERT_NE(run->lookup(), nullptr);
    EXPECT_EQ(offered(*run->lookup()), std::vector<std::string>{"Longer"}) << "Holding has it already";
    EXPECT_EQ(run->lookup()->title(), "Choose a playlist for S 1.1") << "it lists playlists";

    run->lookup()->list()->setSelectedIndex(0);
    QTest::mouseClick(run->lookup()->closeButton(BrowseLookup::SELECT), Qt::LeftButton);
    EXPECT_EQ(TempCatalogue::rows("SELECT seq FROM playItem WHERE playHead_uid = '" + longer->uid() +
                                  "' AND empThree_uid = '" + item->uid() + "'"),
              std::vector<std::string>{"seq=4"});
    ASSERT_NE(run->box(), nullptr);
    EXPECT_EQ(run->box()->text(), "S 1.1 was added to the playlist Longer.");
    run->box()->button(AlertBox::OK)->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
}

TEST_F(AddToPlaylistTest, CancelAddsNothing) {
    AddToPlaylist* run = AddToPlaylist::start(&frame, item);
    QSignalSpy finished(run, &AddToPlaylist::finished);
    ASSERT_NE(run->lookup(), nullptr);
    run->lookup()->list()->setSelectedIndex(0);
    QTest::mouseClick(run->lookup()->closeButton(BrowseLookup::CANCEL), Qt::LeftButton);
    EXPECT_EQ(TempCatalogue::rows("SELECT COUNT(*) AS n FROM playItem"), std::vector<std::string>{"n=2"});
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().first().toBool());
}

TEST_F(AddToPlaylistTest, WithNothingToChooseABoxSaysWhy) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* text;
    };
    const Case cases[] = {
        {"in every playlist", [&] { TempCatalogue::entry(longer, item, 4); },
         "S 1.1 is in every playlist already."},
        {"no playlist at all",
         [] {
             ADM::DMan().executeSQL("DELETE FROM playItem");
             ADM::DMan().executeSQL("DELETE FROM playHead");
         },
         "There is no playlist yet. Make one under Playlists on the first screen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        AddToPlaylist* run = AddToPlaylist::start(&frame, item);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->lookup(), nullptr);
        ASSERT_NE(run->box(), nullptr);
        EXPECT_EQ(run->box()->text().toStdString(), c.text);
        run->box()->button(AlertBox::OK)->click();
    }
}

} // namespace
