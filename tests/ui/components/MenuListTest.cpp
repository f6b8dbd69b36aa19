#include "ui/components/MenuList.h"

#include "ui/components/ButtonEx.h"
#include "ui/components/MenuListRowRenderer.h"
#include "ui/utils/UIManager.h"

#include <QAccessible>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using varelta::MenuItem;
using varelta::MenuItemPtr;
using varelta::MenuList;
using varelta::MenuListRowRenderer;
using varelta::UIManager;

namespace {

// Goes through the entries in row order, so an id used twice appears twice; a lookup by id would
// hide that.
QStringList ids(const MenuList& list) {
    QStringList out;
    for (const auto& item : list.menuItems())
        out << item->id();
    return out;
}

// The list has no parent: it is its own window and belongs to the fixture.
class MenuListTest : public ::testing::Test {
protected:
    // One test calls this again for each of its cases. The assignment then destroys the old list,
    // and the five entries start afresh.
    void SetUp() override {
        list = std::make_unique<MenuList>();
        list->resize(360, 600);
        for (const char* id : {"INTRODUCTION", "SERMONS", "LETTERS", "SAYINGS", "PLAYLISTS"})
            list->addMenuItem(id, QString(id).toLower(), "about " + QString(id));
    }
    // Not part of SetUp, so that tests of the data alone need no window.
    void showList() {
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    }
    // In viewport coordinates, to go with events sent to the viewport.
    QPoint rowCentre(int row) { return list->visualRect(list->model()->index(row, 0)).center(); }
    void tap(int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(row));
        // Handles whatever the click has queued, so that the checks after a tap see its final
        // state.
        QCoreApplication::processEvents();
    }
    // Samples 4 pixels in from the row's top left corner, where the row's background shows and not
    // its text.
    QColor pixelInRow(const QImage& img, int row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        return img.pixelColor(r.left() + 4, r.top() + 4);
    }

    std::unique_ptr<MenuList> list;
};

} // namespace

// Valid positions run from 0 to the number of entries. With five entries, 5 appends, -1 appends
// too, and 6 is refused with a null result and no change.
TEST_F(MenuListTest, AddingAtAnIndexInsertsBeforeTheEntryThere) {
    struct Case {
        int index;
        QStringList expected;
        bool added;
    };
    const QStringList five = {"INTRODUCTION", "SERMONS", "LETTERS", "SAYINGS", "PLAYLISTS"};
    const Case cases[] = {
        {4, {"INTRODUCTION", "SERMONS", "LETTERS", "SAYINGS", "NEW", "PLAYLISTS"}, true},
        {0, {"NEW", "INTRODUCTION", "SERMONS", "LETTERS", "SAYINGS", "PLAYLISTS"}, true},
        {5, five + QStringList{"NEW"}, true},
        {-1, five + QStringList{"NEW"}, true},
        {6, five, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        // Without a fresh list the entry added by one case would shift the positions of the next.
        SetUp();
        const MenuItemPtr item = list->addMenuItemAt(c.index, "NEW", "Resume", "a name", QVariant(42));
        EXPECT_EQ(ids(*list), c.expected);
        EXPECT_EQ(list->count(), c.expected.size());
        EXPECT_EQ(item != nullptr, c.added);
        if (c.added) {
            EXPECT_EQ(list->getMenuItem("NEW"), item);
            EXPECT_EQ(item->name(), "Resume");
            EXPECT_EQ(item->description(), "a name");
            EXPECT_EQ(item->action(), QVariant(42));
            // Made with exactly the four fields; the renderer adds the rest when it shows the row.
            EXPECT_EQ(item->fields().keys(), (QStringList{"action", "description", "id", "name"}));
        } else {
            // A refused entry must not remain findable by its id either.
            EXPECT_EQ(list->getMenuItem("NEW"), nullptr);
        }
    }
}

// Ids need not be unique. Rows keep both entries, while the lookup by id gives the one added last.
TEST_F(MenuListTest, TwoEntriesUnderOneIdBothShowAndTheLaterIsFound) {
    const MenuItemPtr first = list->addMenuItem("DUP", "First");
    const MenuItemPtr second = list->addMenuItem("DUP", "Second");
    // Five from the fixture and the two added here.
    EXPECT_EQ(list->count(), 7);
    EXPECT_EQ(list->itemAt(5), first);
    EXPECT_EQ(list->itemAt(6), second);
    EXPECT_EQ(list->getMenuItem("DUP"), second);
    EXPECT_EQ(list->getMenuItem("NOPE"), nullptr);
    showList();
    EXPECT_TRUE(list->visualRect(list->model()->index(5, 0)).isValid());
    EXPECT_TRUE(list->visualRect(list->model()->index(6, 0)).isValid());
}

TEST_F(MenuListTest, TapSelectsAnEnabledEntryAndAnnouncesIt) {
    showList();
    QSignalSpy change(list.get(), &MenuList::change);
    tap(2);
    EXPECT_EQ(change.count(), 1);
    // An ASSERT, since the next line would dereference a null item.
    ASSERT_NE(list->selectedItem(), nullptr);
    EXPECT_EQ(list->selectedItem()->id(), "LETTERS");
    EXPECT_EQ(list->selectedIndex(), 2);
}

TEST_F(MenuListTest, DisabledEntryIsRefusedAndThePreviousSelectionStays) {
    showList();
    tap(1);
    ASSERT_EQ(list->selectedIndex(), 1);
    list->disableMenuItem("SAYINGS");
    QSignalSpy change(list.get(), &MenuList::change);

    // The tap lands on the disabled row 3 and must leave row 1 selected, not clear the selection.
    tap(3);
    EXPECT_EQ(change.count(), 0);
    EXPECT_EQ(list->selectedIndex(), 1);
    // Programmatic selection is refused the same way.
    list->setSelectedIndex(3);
    EXPECT_EQ(list->selectedIndex(), 1);
    // Keys step over it.
    list->setSelectedIndex(2);
    QTest::keyClick(list.get(), Qt::Key_Down);
    // Down from row 2 passes the disabled row 3 and ends on row 4. It is the current row that
    // moves here, not the selection.
    EXPECT_EQ(list->currentIndex().row(), 4);

    list->enableMenuItem("SAYINGS");
    tap(3);
    EXPECT_EQ(list->selectedIndex(), 3);
    // The spy has been listening since before the refused tap, so the refusal, the selection by
    // code and the arrow key have added nothing to the count.
    EXPECT_EQ(change.count(), 1);
}

TEST_F(MenuListTest, ArrowKeysMoveAndEnterChooses) {
    showList();
    list->setFocus();
    list->disableMenuItem("LETTERS");
    // Starts with no current row, which is why the first Down lands on row 0 and not on row 1.
    list->clearMenuSelection();
    EXPECT_FALSE(list->showsKeyboardCursor());
    QSignalSpy change(list.get(), &MenuList::change);
    QTest::keyClick(list.get(), Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_TRUE(list->showsKeyboardCursor());
    QTest::keyClick(list.get(), Qt::Key_Down);
    QTest::keyClick(list.get(), Qt::Key_Down);
    // Two more presses: from 0 to 1, then from 1 over the disabled row 2 to 3.
    EXPECT_EQ(list->currentIndex().row(), 3) << "the disabled entry is stepped over";
    EXPECT_EQ(change.count(), 0) << "moving is not choosing";
    EXPECT_EQ(list->selectedItem(), nullptr);

    // Return turns the current row into the selected one, and only that counts as a choice.
    QTest::keyClick(list.get(), Qt::Key_Return);
    EXPECT_EQ(change.count(), 1);
    ASSERT_NE(list->selectedItem(), nullptr);
    EXPECT_EQ(list->selectedItem()->id(), "SAYINGS");
    tap(0);
    EXPECT_FALSE(list->showsKeyboardCursor()) << "a tap hides the keyboard's cursor";
}

TEST_F(MenuListTest, OnlyKeysThatMoveTheCursorShowIt) {
    showList();
    struct Case {
        Qt::Key key;
        bool shows;
    };
    // Direction and paging keys show the cursor even when they have nowhere to move, such as Left
    // and Right in a single column. Closing keys, letters and bare modifiers do not.
    const Case cases[] = {
        {Qt::Key_Up, true},      {Qt::Key_Down, true},  {Qt::Key_Left, true},   {Qt::Key_Right, true},
        {Qt::Key_Home, true},    {Qt::Key_End, true},   {Qt::Key_PageUp, true}, {Qt::Key_PageDown, true},
        {Qt::Key_Escape, false}, {Qt::Key_Back, false}, {Qt::Key_A, false},     {Qt::Key_Shift, false},
        {Qt::Key_F1, false},
    };
    for (const Case& c : cases) {
        list->setFocus();
        // Hides the cursor again; otherwise the result of one key would carry over to the next.
        list->clearMenuSelection();
        ASSERT_FALSE(list->showsKeyboardCursor());
        QTest::keyClick(list.get(), c.key);
        EXPECT_EQ(list->showsKeyboardCursor(), c.shows) << QKeySequence(c.key).toString().toStdString();
    }
}

TEST_F(MenuListTest, HomeAndEndReachTheOutermostEnabledEntries) {
    showList();
    list->setFocus();
    list->disableMenuItem("INTRODUCTION");
    list->disableMenuItem("PLAYLISTS");
    list->setSelectedIndex(2);
    QTest::keyClick(list.get(), Qt::Key_Home);
    // Both outermost rows are disabled, so Home stops at 1 and End, below, at 3 instead of 0 and
    // 4.
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list.get(), Qt::Key_End);
    EXPECT_EQ(list->currentIndex().row(), 3);
}

// Covers setting and clearing alike, so an owner can restore a selection without setting off its
// own change handler.
TEST_F(MenuListTest, ProgrammaticSelectionAnnouncesNothing) {
    QSignalSpy change(list.get(), &MenuList::change);
    list->setSelectedIndex(0);
    EXPECT_EQ(list->selectedIndex(), 0);
    list->clearMenuSelection();
    EXPECT_EQ(list->selectedItem(), nullptr);
    EXPECT_EQ(change.count(), 0);
}

TEST_F(MenuListTest, DisablingAShownEntrySwitchesItsArrowAndStylesWithoutARebuild) {
    showList();
    // Painting is what gives the entry its arrow icon. Before the first grab there would be
    // nothing to compare.
    list->grab();
    const MenuItemPtr item = list->getMenuItem("LETTERS");
    // QIcon has no equality operator; equal cache keys mean the same icon data.
    EXPECT_EQ(item->icon().cacheKey(), list->renderer()->goArrow().cacheKey());
    QSignalSpy reset(list->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);

    list->disableMenuItem("LETTERS");
    EXPECT_GE(changed.count(), 1);
    // Only the row concerned is reported, here row 2 for "LETTERS".
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 2);
    list->grab();
    // A reset would make the view drop its selection and scroll position.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(item->icon().cacheKey(), list->renderer()->disabledGoArrow().cacheKey());
    // The renderer answers with style names for the row and its message, so the look can be
    // checked without reading pixels.
    const auto styles = list->renderer()->show(item.get());
    EXPECT_EQ(styles.row, "menuItemDisabledStyle");
    EXPECT_EQ(styles.message, "menuDescDisabledStyle");

    list->disableMenuItem("NOT-THERE"); // ignored
    list->enableMenuItem("LETTERS");
    list->grab();
    EXPECT_EQ(item->icon().cacheKey(), list->renderer()->goArrow().cacheKey());
    EXPECT_EQ(list->renderer()->show(item.get()).row, "menuItemStyle");
    EXPECT_EQ(list->renderer()->show(item.get()).message, "menuDescStyle");
}

TEST_F(MenuListTest, AChangedFieldShowsInItsRowAtOnce) {
    showList();
    const QRect r = list->visualRect(list->model()->index(1, 0));
    // Cropped to the one row, so a change elsewhere in the widget cannot satisfy the comparison.
    const QImage before = list->grab().toImage().copy(r);
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
    // Setting a field on the item is enough: the list learns of it and reports the row without
    // being told to refresh.
    list->getMenuItem("SERMONS")->setField("description", "Sermons of another reader");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 1);
    EXPECT_NE(list->grab().toImage().copy(r), before);
    list->getMenuItem("SERMONS")->setField("description", "Sermons of another reader");
    EXPECT_EQ(changed.count(), 1) << "setting the same value announces nothing";
}

TEST_F(MenuListTest, RecordsHandedOverKeepTheirFieldsAndGainEnabledWhenShown) {
    // Replaces all five entries of the fixture. "M_ABOUT" occurs twice on purpose, and "M_OFF"
    // brings its own enabled value.
    list->setMenuItemsArray({
        {{"id", "M_ABOUT"}, {"name", "About"}, {"extra", 7}},
        {{"id", "M_OFF"}, {"name", "Off"}, {"enabled", false}},
        {{"id", "M_ABOUT"}, {"name", "About again"}},
    });
    EXPECT_EQ(ids(*list), (QStringList{"M_ABOUT", "M_OFF", "M_ABOUT"}));
    EXPECT_EQ(list->getMenuItem("M_ABOUT")->name(), "About again");
    EXPECT_EQ(list->getMenuItem("SERMONS"), nullptr) << "the old entries are gone";
    // Taken by row, because the lookup by id would give the later "About again".
    const MenuItemPtr about = list->itemAt(0);
    // The field is missing until the row is drawn, so code that reads it earlier has to cope with
    // its absence.
    EXPECT_FALSE(about->has("enabled"));

    showList();
    list->grab();
    // Drawing has added the default. The false that "M_OFF" brought along is kept, as a check
    // below shows.
    EXPECT_EQ(about->field("enabled"), QVariant(true));
    EXPECT_EQ(about->field("extra"), QVariant(7));
    EXPECT_EQ(list->itemAt(1)->field("enabled"), QVariant(false));
    QSignalSpy change(list.get(), &MenuList::change);
    tap(0);
    EXPECT_EQ(change.count(), 1);
    // The tapped row decides: the first of the two entries is selected although the lookup by id
    // finds the second.
    EXPECT_EQ(list->selectedItem(), about);
}

TEST_F(MenuListTest, RendererShowsAnEmptyRowWithoutARecord) {
    const auto styles = list->renderer()->show(nullptr);
    EXPECT_EQ(styles.row, "menuItemStyle");
    EXPECT_EQ(styles.message, "menuDescStyle");
    // A row out of range gives a null item, which show accepts as it does here.
    EXPECT_EQ(list->itemAt(99), nullptr);
}

TEST_F(MenuListTest, ColoursDefaultToTheThemeAndHighlightOnlyEnabledRows) {
    // QColor built from a QRgb is opaque whatever the top byte holds, so six digits are enough.
    EXPECT_EQ(list->backgroundColor(), QColor(QRgb(0x000000)));
    EXPECT_EQ(list->rowColor(), QColor(QRgb(0x000000)));
    EXPECT_EQ(list->selectionColor(), QColor(QRgb(0x8CCE34)));
    EXPECT_EQ(list->pressedColor(), list->selectionColor());
    list->setBackgroundColor(QColor(QRgb(0x102030)));
    EXPECT_EQ(list->backgroundColor(), QColor(QRgb(0x102030)));
    // The row colour was not set itself; it follows the background.
    EXPECT_EQ(list->rowColor(), QColor(QRgb(0x102030)));

    showList();
    list->disableMenuItem("SAYINGS");
    list->setSelectedIndex(0);
    // Hold a finger on the disabled row and on an enabled one.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, rowCentre(3));
    // Grabbed while the finger is still down, since the pressed look ends with the release.
    QImage img = list->grab().toImage();
    EXPECT_EQ(pixelInRow(img, 0), QColor(QRgb(0x8CCE34))) << "selected";
    EXPECT_EQ(pixelInRow(img, 1), QColor(QRgb(0x102030)));
    EXPECT_EQ(pixelInRow(img, 3), QColor(QRgb(0x102030))) << "a held disabled row shows no highlight";
    // The press on a disabled row has not disturbed the selection of row 0.
    EXPECT_EQ(list->selectedIndex(), 0);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, rowCentre(3));

    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, rowCentre(1));
    EXPECT_EQ(list->pressedRow(), 1);
    img = list->grab().toImage();
    EXPECT_EQ(pixelInRow(img, 1), QColor(QRgb(0x8CCE34))) << "a held row shows the pressed colour";
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, rowCentre(1));
    // -1 stands for no row being held.
    EXPECT_EQ(list->pressedRow(), -1);
}

TEST_F(MenuListTest, IconsComeFromTheIconFunction) {
    const MenuItemPtr item = list->getMenuItem("PLAYLISTS");
    // Without an icon function the result is a null icon, not an error.
    EXPECT_TRUE(list->deduceIcon(*item).isNull());
    const QIcon fav = UIManager::icon(UIManager::FAVOURITE_ICON24);
    // The function refers to the local `fav`, and the list outlives this test body, so it has to
    // be replaced before the test ends, as happens below.
    list->setIconFunc([&](const MenuItem& m) { return m.id() == "PLAYLISTS" ? fav : QIcon(); });
    EXPECT_EQ(list->deduceIcon(*item).cacheKey(), fav.cacheKey());
    EXPECT_TRUE(list->deduceIcon(*list->getMenuItem("SERMONS")).isNull());

    // The icon is drawn only while showIcons is on: without it the row looks as it does for an
    // entry that has no icon.
    showList();
    const QRect r = list->visualRect(list->model()->index(4, 0));
    // Grabs anew at each call, so each image reflects the settings of that moment.
    auto row = [&] { return list->grab().toImage().copy(r); };
    const QImage withIcon = row();
    list->setShowIcons(false);
    const QImage hidden = row();
    list->setShowIcons(true);
    list->setIconFunc([](const MenuItem&) { return QIcon(); });
    const QImage noIcon = row();
    EXPECT_NE(withIcon, hidden);
    // Switching icons off must look the same as having none, which includes leaving no trace of
    // the icon in the row.
    EXPECT_EQ(hidden, noIcon);
}

TEST_F(MenuListTest, RowsAreFingerSized) {
    // The renderer's figure is checked first, then the height the view really gives the row.
    EXPECT_GE(list->renderer()->rowHeight(), 48);
    showList();
    EXPECT_GE(list->visualRect(list->model()->index(0, 0)).height(), 48);
    // Five entries of at least 48 pixels each ask for 240 or more.
    EXPECT_GE(list->sizeHint().height(), 5 * 48);
}

TEST_F(MenuListTest, DraggingScrollsTheListWithoutChoosingARow) {
    // With the fixture's five this makes 35 rows, at least 1680 pixels in a view 300 high, so
    // there is plenty to scroll.
    for (int i = 0; i < 30; ++i)
        list->addMenuItem(QString("ROW%1").arg(i), QString("Row %1").arg(i));
    list->resize(360, 300);
    showList();
    QSignalSpy change(list.get(), &MenuList::change);
    QWidget* vp = list->viewport();
    QPoint at(100, 250);
    QTest::mousePress(vp, Qt::LeftButton, {}, at);
    // Twenty moves of 10 pixels take the finger from y = 250 to y = 50.
    for (int i = 0; i < 20; ++i) {
        at.ry() -= 10;
        QTest::mouseMove(vp, at);
        QTest::qWait(16); // the scroller applies the drag on its frame ticks
    }
    // The finger has moved 200 pixels; asking for half leaves room for the distance a scroller
    // needs before it recognises a drag.
    EXPECT_GE(list->verticalScrollBar()->value(), 100) << "the list follows the finger";
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->verticalScrollBar()->value() > 0; }, 1000));
    // Gives a late selection the time to appear before the checks that there was none.
    QTest::qWait(50);
    EXPECT_EQ(change.count(), 0);
    EXPECT_EQ(list->selectedItem(), nullptr);
    EXPECT_EQ(list->pressedRow(), -1);
}

TEST_F(MenuListTest, FingersTapAndDragLikeTheMouse) {
    // Static, so the touch device is created once for the process and not again if the test is
    // repeated.
    static QPointingDevice* screen = QTest::createTouchDevice();
    for (int i = 0; i < 30; ++i)
        list->addMenuItem(QString("ROW%1").arg(i), QString("Row %1").arg(i));
    list->resize(360, 300);
    showList();
    QSignalSpy change(list.get(), &MenuList::change);
    QWidget* vp = list->viewport();

    // A tap chooses the row under the finger.
    const QPoint row2 = rowCentre(2);
    // The touch sequence sends its event when the temporary is destroyed at the end of the
    // statement, so press and release need separate statements.
    QTest::touchEvent(vp, screen).press(0, row2, vp);
    QTest::touchEvent(vp, screen).release(0, row2, vp);
    // Waits for the announcement, as a touch may reach the list as a tap only after the event loop
    // has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return change.count() == 1; }, 1000));
    ASSERT_NE(list->selectedItem(), nullptr);
    EXPECT_EQ(list->selectedItem()->id(), "LETTERS");

    // A drag scrolls and chooses nothing.
    QPoint at(100, 250);
    // Starts with a row already selected, so the drag is also shown to leave an existing selection
    // alone.
    QTest::touchEvent(vp, screen).press(0, at, vp);
    for (int i = 0; i < 20; ++i) {
        at.ry() -= 10;
        QTest::touchEvent(vp, screen).move(0, at, vp);
        QTest::qWait(16);
    }
    QTest::touchEvent(vp, screen).release(0, at, vp);
    EXPECT_GE(list->verticalScrollBar()->value(), 100);
    QTest::qWait(300);
    // Still the one change from the tap; the wait before it would have let a delayed second one
    // arrive.
    EXPECT_EQ(change.count(), 1);
    EXPECT_EQ(list->selectedItem()->id(), "LETTERS");
}

TEST_F(MenuListTest, AScreenReaderChoosesEnabledEntriesAndSeesNoneOfAHiddenMenu) {
    showList();
    list->disableMenuItem("LETTERS");
    QSignalSpy change(list.get(), &MenuList::change);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
    ASSERT_EQ(iface->childCount(), 5);
    QAccessibleInterface* sermons = iface->child(1);
    EXPECT_EQ(sermons->text(QAccessible::Name), "sermons");
    EXPECT_EQ(sermons->text(QAccessible::Description), "about SERMONS");
    EXPECT_FALSE(sermons->state().invisible);
    EXPECT_FALSE(sermons->state().offscreen);

    sermons->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(change.count(), 1);
    ASSERT_NE(list->selectedItem(), nullptr);
    EXPECT_EQ(list->selectedItem()->id(), "SERMONS");
    EXPECT_TRUE(sermons->state().selected);
    EXPECT_TRUE(iface->tableInterface()->selectRow(3));
    EXPECT_EQ(list->selectedItem()->id(), "SAYINGS");
    EXPECT_EQ(change.count(), 2);

    QAccessibleInterface* letters = iface->child(2);
    EXPECT_TRUE(letters->state().disabled);
    EXPECT_TRUE(letters->actionInterface()->actionNames().isEmpty()) << "a disabled entry offers nothing";
    EXPECT_FALSE(iface->tableInterface()->selectRow(2));
    letters->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(change.count(), 2);

    iface->child(4)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentIndex().row(), 4);
    EXPECT_EQ(change.count(), 2) << "taking the focus chooses nothing";

    // A closed menu or a covered screen's menu is no longer on show.
    list->hide();
    for (int row = 0; row < iface->childCount(); ++row) {
        EXPECT_TRUE(iface->child(row)->state().invisible) << row;
        EXPECT_TRUE(iface->child(row)->state().offscreen) << row;
    }
}
