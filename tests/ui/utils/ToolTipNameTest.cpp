/*
 * Checks that a button's accessible name follows its tooltip until it is given a name of its own.
 */
#include "ui/callout/CalloutMenuButton.h"
#include "ui/components/MenuList.h"
#include "ui/components/PopUp.h"
#include "ui/components/ButtonEx.h"
#include "ui/utils/ToolTipName.h"

#include <gtest/gtest.h>

using namespace varelta;

namespace {

TEST(ToolTipNameTest, AnIconButtonIsNamedByItsTooltipAndFollowsIt) {
    ButtonEx icon{QIcon(), QString()};
    icon.setToolTip("Save");
    EXPECT_EQ(icon.accessibleName(), "Save");
    icon.setToolTip("Save changes");
    EXPECT_EQ(icon.accessibleName(), "Save changes");

    // The initial "Menu" does not count as a name of its own, so a new tooltip replaces it.
    CalloutMenuButton menu;
    EXPECT_EQ(menu.accessibleName(), "Menu");
    menu.setToolTip("Options");
    EXPECT_EQ(menu.accessibleName(), "Options");
}

TEST(ToolTipNameTest, ANameOfItsOwnIsKept) {
    ButtonEx up{"+"};
    up.setAccessibleName("Volume up");
    up.setToolTip("Louder");
    EXPECT_EQ(up.accessibleName(), "Volume up");

    ButtonEx named{QIcon(), QString()};
    named.setToolTip("Back");
    // Once the name differs from the tooltip, later tooltips leave it alone.
    named.setAccessibleName("Back to the list");
    named.setToolTip("Go back");
    EXPECT_EQ(named.accessibleName(), "Back to the list");
}

TEST(ToolTipNameTest, ApplyingTwiceInstallsOneFollower) {
    ButtonEx button{QIcon(), QString()};
    // ButtonEx already follows its tooltip without this call, so this is the second application
    // and must not add another child.
    ToolTipName::apply(&button);
    EXPECT_EQ(button.findChildren<ToolTipName*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

} // namespace
