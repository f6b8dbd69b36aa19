// Searching a list screen: the typed text is found as it is written ("%" and "_" are no wildcards),
// and letters of every script match across case and accents; names sort in the language's order.
#include "support/TempCatalogue.h"
#include "views/PlayHeadView.h"
#include "views/SermonsView.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace varelta;
using data::Value;
using varelta::testing::Stage;
using varelta::testing::TempCatalogue;

TEST(ListSearchTest, TypedTextIsLiteralAndMatchesAcrossCaseInFrenchGermanAndGreek) {
    TempCatalogue db;
    TempCatalogue::item("S", 1, "Été indien", "Sur la patience");
    TempCatalogue::item("S", 2, "Über die Geduld", "Straßen");
    TempCatalogue::item("S", 3, "Λόγος", "Σοφία");
    TempCatalogue::item("S", 4, "Ninety", "100% sure");
    TempCatalogue::item("S", 10, "Tenth", "x");
    TempCatalogue::item("S", 12, "Twelfth", "y");
    Stage stage;
    stage.nav.push<SermonsView>({}, Value("S"), Transition::None);
    auto* view = stage.active<SermonsView>();
    ASSERT_NE(view, nullptr);
    struct Case {
        QString search;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {QString::fromUtf8("été"), {"Été indien"}},
        {QString::fromUtf8("ÉTÉ INDIEN"), {"Été indien"}},
        {QString::fromUtf8("ÜBER"), {"Über die Geduld"}},
        {QString::fromUtf8("straßen"), {"Über die Geduld"}},
        // Typed without accents, or with "ss" for "ß", the names are found too.
        {"ete", {"Été indien"}},
        {"ETE INDIEN", {"Été indien"}},
        {"uber", {"Über die Geduld"}},
        {"strasse", {"Über die Geduld"}},
        {QString::fromUtf8("STRAẞE"), {"Über die Geduld"}},
        {QString::fromUtf8("λογος"), {"Λόγος"}},
        {QString::fromUtf8("ΛΌΓΟΣ"), {"Λόγος"}},
        {QString::fromUtf8("σοφία"), {"Λόγος"}},
        {"%", {"Ninety"}},
        {"1_", {}},
    };
    for (const Case& c : cases) {
        view->searchTxt()->setText(c.search);
        view->getList();
        std::vector<std::string> names;
        for (const Value& v : view->items())
            names.push_back(v.asEntity()->get("name").toString());
        EXPECT_EQ(names, c.names) << "searching " << c.search.toStdString();
    }
}

TEST(ListSearchTest, PlaylistsSortInTheLanguagesOrderNotByCharacterCodes) {
    TempCatalogue db;
    for (const char* name : {"Zeit", "Straße", "été", "Été indien", "apple", "Ögonblick", "Banana"})
        TempCatalogue::playlist(name);
    Stage stage;
    stage.nav.push<PlayHeadView>({}, {}, Transition::None);
    auto* view = stage.active<PlayHeadView>();
    ASSERT_NE(view, nullptr);
    view->getList();
    std::vector<std::string> names;
    for (const Value& v : view->items())
        names.push_back(v.asEntity()->get("name").toString());
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana", "été", "Été indien", "Ögonblick", "Straße",
                                               "Zeit"}));
}
