#include "ui/components/ItemList.h"

#include "data/Record.h"
#include "ui/callout/CalloutMenu.h"
#include "ui/components/ItemListRowRenderer.h"
#include "ui/components/MenuList.h"
#include "ui/utils/UIManager.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QScroller>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using varelta::ItemList;
using varelta::LongPressMenuEvent;
using varelta::MenuList;
using varelta::UIManager;
using varelta::data::List;
using varelta::data::Record;
using varelta::data::Value;

namespace {

// The result is a Value and not a bare record, so it can serve as a list item or as a field inside
// another record.
Value rec(std::initializer_list<Record::Field> fields) {
    return Value(Record::make(fields));
}

// Names count from 1 while rows count from 0: row 0 is "Item 1" and row 799 of an 800-row list is
// "Item 800". With n = 0 the list stays empty.
List rows(int n) {
    List out;
    for (int i = 1; i <= n; ++i)
        out.push_back(rec({{"name", "Item " + std::to_string(i)}, {"title", "Title " + std::to_string(i)}}));
    return out;
}

// Waits until `done` holds or `ms` have passed.
template <class F> bool waitFor(F done, int ms = 3000) {
    // An elapsed timer measures the limit, so slow event handling inside a wait counts towards it
    // too.
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the first wait, so a state already reached costs no time.
    // qWait keeps the event loop running; a plain sleep would stop the timers that the tests are
    // waiting for.
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(10);
    // Asking once more lets a condition that came true during the last wait count even though the
    // time has run out.
    return done();
}

// Keeps one window with one list in it for each test. The helpers read `list` at the time of the
// call, so they keep working after make has replaced it.
class ItemListTest : public ::testing::Test {
protected:
    void SetUp() override { make(rows(3)); }
    // May be called again within a test. Assigning `window` destroys the previous window and its
    // child list, which leaves earlier pointers, indexes and spies without their list. A failed
    // ASSERT in here leaves only this helper, so a calling test body would go on.
    void make(List items) {
        window = std::make_unique<QWidget>();
        window->resize(360, 600);
        // The parent window owns the list, so nothing here deletes it.
        list = new ItemList(window.get());
        list->setGeometry(window->rect());
        list->setNameField("name");
        list->setDescField("title");
        list->setItems(std::move(items));
        // Row rectangles and synthetic clicks are meaningful only once the window is on screen,
        // which is why the fixture waits for exposure before a test starts.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The point is in viewport coordinates, which is what events sent to vp() need. For a row
    // scrolled out of sight it lies outside the viewport.
    QPoint rowCentre(int row) const { return list->visualRect(list->model()->index(row, 0)).center(); }
    QWidget* vp() const { return list->viewport(); }
    bool menuOpen() const { return list->isMenuOpen(); }
    // Chooses a menu entry with a tap, as a finger does.
    void choose(const QString& id) {
        // Needs an open menu. The entry is looked up by id and then turned into a row, so tests do
        // not depend on the order of the entries.
        MenuList* menu = list->cMenu()->menu();
        const int row = menu->rowOf(menu->getMenuItem(id).get());
        // Stops before clicking when the id is not in the menu; a click at the rectangle of an
        // invalid index would hit no entry and the failure would show up somewhere else.
        ASSERT_GE(row, 0) << id.toStdString();
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                          menu->visualRect(menu->model()->index(row, 0)).center());
    }
    // What the platform sends for a click with the secondary button (or the menu key).
    void secondaryClick(int row) {
        // The event carries the same point twice, in viewport and in screen coordinates.
        QContextMenuEvent e(QContextMenuEvent::Mouse, rowCentre(row), vp()->mapToGlobal(rowCentre(row)));
        // sendEvent returns after the event has been handled, so callers can check menuOpen() at
        // once without waiting.
        QApplication::sendEvent(vp(), &e);
    }
    // Presses, waits until the menu is open and only then lifts the finger. A release before that
    // would be an ordinary tap that selects the row and opens nothing.
    void hold(int row) {
        QTest::mousePress(vp(), Qt::LeftButton, {}, rowCentre(row));
        ASSERT_TRUE(waitFor([this] { return menuOpen(); })) << "menu did not open";
        QTest::mouseRelease(vp(), Qt::LeftButton, {}, rowCentre(row));
    }

    // Destroyed with the fixture, and the list goes with it.
    std::unique_ptr<QWidget> window;
    // Not owning; valid until the next call of make.
    ItemList* list = nullptr;
};

} // namespace

// Runs each specification through both the label and the description, since the two must read the
// same grammar.
TEST_F(ItemListTest, FieldSpecificationsMakeTheLines) {
    // The empty title lets "empThree.title" reach a field that exists but has no text, which is a
    // different case from a missing field.
    const Value inner = rec({{"name", "Inner"}, {"title", ""}});
    // One field for each kind of value a line can meet: text, number, empty text, nested record,
    // null and date.
    const Value item = rec({{"name", "Alpha"},
                            {"title", "Of the way"},
                            {"seq", 12},
                            {"nick", ""},
                            {"empThree", inner},
                            {"none", Value()},
                            {"timestamp", varelta::data::DateTime{0}}});
    struct Case {
        const char* spec;
        std::string line;
    };
    // Built with the list's own format and in local time, so the expectation holds in whatever
    // time zone the test runs.
    const std::string stamp = QDateTime::fromMSecsSinceEpoch(0).toString(ItemList::DATE_FORMAT).toStdString();
    // With a comma in the specification each plain or "$" part is followed by the separator, even
    // the last: "name,$of,seq" gives "Alpha of 12 ". Among alternatives an empty field is passed
    // over, so "nick|name" gives "Alpha", but when none has text the separator still comes, hence
    // " Alpha ". A dotted path adds no separator and does not end the search, hence "InnerAlpha 12
    // ". "$\r" adds no separator either.
    const Case cases[] = {
        {"", ""},
        {"name", "Alpha"},
        {"seq", "12"},
        {"missing", ""},
        {"empThree.name", "Inner"},
        {"none.name", ""},
        {"empThree.title", ""},
        {"name,$of,seq", "Alpha of 12 "},
        {"$\r,name", "\rAlpha "},
        {"nick|name,title", "Alpha Of the way "},
        {"missing|nick|seq,$x", "12 x "},
        {"missing|nick,name", " Alpha "},
        {"title,empThree.name", "Of the way Inner"},
        {"empThree.name|name,seq", "InnerAlpha 12 "},
        {"timestamp", stamp},
        {"name,timestamp", "Alpha " + stamp + " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("spec \"") + c.spec + "\"");
        list->setNameField(QString::fromStdString(c.spec));
        list->setDescField(QString::fromStdString(c.spec));
        EXPECT_EQ(list->labFunc(item).toStdString(), c.line);
        EXPECT_EQ(list->msgFunc(item).toStdString(), c.line);
    }
    list->setNameField("name,$of,seq");
    // The separator takes effect on a specification that is already set, and it also follows the
    // last part.
    list->setLabelSeperator(" - ");
    EXPECT_EQ(list->labFunc(item), "Alpha - of - 12 - ");
}

// Alternatives and dotted paths both become a List token, a "$" part becomes Format without its
// "$", and a bare name becomes Field.
TEST_F(ItemListTest, ParsingMakesTheThreeKindsOfToken) {
    using Kind = varelta::FieldSpec::Token::Kind;
    list->setNameField("a|b.c,$fixed,plain,d.e");
    const auto& tokens = list->nameSpec().tokens();
    // An ASSERT, because the lines below index the tokens without checking.
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].kind, Kind::List);
    // Splitting is done at "|" only; the dot stays inside the part.
    EXPECT_EQ(tokens[0].parts, (std::vector<std::string>{"a", "b.c"}));
    EXPECT_EQ(tokens[1].kind, Kind::Format);
    EXPECT_EQ(tokens[1].parts.front(), "fixed");
    EXPECT_EQ(tokens[2].kind, Kind::Field);
    EXPECT_EQ(tokens[3].kind, Kind::List);
    // Also shows that a new specification replaces the four tokens of the old one.
    list->setNameField("name");
    EXPECT_TRUE(list->nameSpec().tokens().empty()) << "a plain field has no tokens";
}

TEST_F(ItemListTest, TapReleasedAt200MsSelectsTheRow) {
    QSignalSpy change(list, &ItemList::change);
    QSignalSpy clicked(list, &ItemList::clicked);
    // Selection belongs to the release, so that a press can still turn into a scroll or a long
    // press.
    QTest::mousePress(vp(), Qt::LeftButton, {}, rowCentre(1));
    EXPECT_EQ(list->selectedIndex(), -1) << "nothing is selected while the finger is down";
    // Short enough that the menu has not opened by the time the finger lifts.
    QTest::qWait(200);
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, rowCentre(1));
    EXPECT_EQ(list->selectedIndex(), 1);
    EXPECT_EQ(change.count(), 1);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(menuOpen());
    // A timer left running after the release could open the menu with no finger on the row.
    EXPECT_FALSE(list->pressTimer()->isActive());
}

// The press timer works in two steps: its first tick makes the row selectable, its second selects
// it and opens the menu.
TEST_F(ItemListTest, HoldingStillOpensTheMenuOnTheRowAndSelectsIt) {
    QSignalSpy change(list, &ItemList::change);
    QSignalSpy clicked(list, &ItemList::clicked);
    QSignalSpy chosen(list, &ItemList::longPressMenuItemSelected);
    QTest::mousePress(vp(), Qt::LeftButton, {}, rowCentre(2));
    // 450 ms lies between the first and the second tick. A change to the timer interval needs this
    // delay adjusted.
    QTest::qWait(450);
    EXPECT_FALSE(menuOpen()) << "one tick is not enough";
    EXPECT_TRUE(list->canSelect()) << "the first tick allows a selection";
    ASSERT_TRUE(waitFor([this] { return menuOpen(); }));
    EXPECT_EQ(list->selectedIndex(), 2);
    // Beside the pressed row, not over it.
    const QRect row = list->visualRect(list->model()->index(2, 0));
    // The row is mapped from the viewport to the window so that it can be compared with the
    // panel's geometry.
    const QRect rowInWindow(vp()->mapTo(window.get(), row.topLeft()), row.size());
    const QRect panel = list->cMenu()->panel()->geometry();
    EXPECT_FALSE(panel.intersects(rowInWindow));
    // The release arrives with the menu already open, and must neither close it nor count as a
    // click on the row.
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, rowCentre(2));
    EXPECT_EQ(change.count(), 0) << "the list's own selection announces nothing";
    EXPECT_EQ(clicked.count(), 0) << "lifting the finger after the menu opened is no tap";
    EXPECT_TRUE(menuOpen());
    // Opening the menu is not a choice; the signal waits for an entry to be taken.
    EXPECT_EQ(chosen.count(), 0);
}

TEST_F(ItemListTest, PressThatMovesAwayOpensNoMenu) {
    struct Case {
        const char* name;
        int count;
    };
    // A long list scrolls under the finger; a short one cannot, and the distance decides.
    for (const Case& c : {Case{"scrolling list", 100}, Case{"list shorter than the screen", 3}}) {
        SCOPED_TRACE(c.name);
        // Builds a new list for each case, so the spy and the start point have to be taken after
        // it.
        make(rows(c.count));
        QSignalSpy change(list, &ItemList::change);
        const QPoint start = rowCentre(2);
        // Six steps of a quarter row make one and a half rows. With a row 48 pixels high a step is
        // 12 and the finger ends 72 pixels from where it went down.
        const int step = list->visualRect(list->model()->index(0, 0)).height() / 4;
        QTest::mousePress(vp(), Qt::LeftButton, {}, start);
        for (int i = 1; i <= 6; ++i) {
            QTest::mouseMove(vp(), start - QPoint(0, i * step));
            // The short waits let the event loop run, so that scrolling can follow the finger
            // between moves.
            QTest::qWait(20);
        }
        // Longer than the two ticks that open a menu on a finger held still.
        QTest::qWait(900);
        EXPECT_FALSE(menuOpen());
        QTest::mouseRelease(vp(), Qt::LeftButton, {}, start - QPoint(0, 6 * step));
        EXPECT_FALSE(menuOpen());
        EXPECT_EQ(change.count(), 0);
        // The release at the far end is no tap either, so nothing has been selected.
        EXPECT_EQ(list->selectedIndex(), -1);
    }
}

TEST_F(ItemListTest, PressThatComesBackWithinTheThresholdStillOpensTheMenu) {
    // A list shorter than the screen does not scroll, so the finger's distance alone decides.
    const QPoint start = rowCentre(1);
    // One row height plus 5 pixels takes the finger clearly off the pressed row.
    const int rowHeight = list->visualRect(list->model()->index(1, 0)).height();
    QTest::mousePress(vp(), Qt::LeftButton, {}, start);
    QTest::mouseMove(vp(), start + QPoint(0, rowHeight + 5));
    // Long enough for the second tick to pass while the finger is away.
    QTest::qWait(700);
    EXPECT_FALSE(menuOpen()) << "away from the row at the second tick";
    // Three pixels from the start counts as back on the spot. There is no new press, so the menu
    // that follows shows that the first press was still being timed.
    QTest::mouseMove(vp(), start + QPoint(0, 3));
    EXPECT_TRUE(waitFor([this] { return menuOpen(); }));
    EXPECT_EQ(list->selectedIndex(), 1);
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, start);
}

// Without a menu there is nothing to wait for: the timer does not start, and a press of any length
// tested here ends as a tap.
TEST_F(ItemListTest, WithoutMenuPressesAreNotTimedAndNeverRefused) {
    list->setHasMenu(false);
    QSignalSpy change(list, &ItemList::change);
    QTest::mousePress(vp(), Qt::LeftButton, {}, rowCentre(0));
    EXPECT_FALSE(list->pressTimer()->isActive());
    // The same delay that spans both ticks when a menu is available.
    QTest::qWait(700);
    EXPECT_FALSE(menuOpen());
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, rowCentre(0));
    EXPECT_EQ(list->selectedIndex(), 0);
    EXPECT_EQ(change.count(), 1);
    secondaryClick(1);
    EXPECT_FALSE(menuOpen()) << "nor does the secondary button open one";
}

// While a press is timed the list turns down selections until the first tick, and it does so even
// for a row other than the one under the finger.
TEST_F(ItemListTest, SelectionIsRefusedWhilePressIsTimedBeforeItsFirstTick) {
    QSignalSpy change(list, &ItemList::change);
    QTest::mousePress(vp(), Qt::LeftButton, {}, rowCentre(0));
    // A selection by the user (keys, a gesture) while the press is young.
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    // Read straight after the attempt: the refusal does not wait for the event loop.
    EXPECT_EQ(list->selectedIndex(), -1);
    EXPECT_EQ(list->pressedItem(), list->itemAt(1)) << "the refused row's item is the pressed item";
    EXPECT_EQ(change.count(), 0);
    // The refused attempt does not spoil the press, which still ends as a tap on row 0.
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, rowCentre(0));
    EXPECT_EQ(list->selectedIndex(), 0);
}

TEST_F(ItemListTest, ChosenEntryIsReportedWithItsRowAndEnds) {
    struct Case {
        int count;
        int row;
        bool first, last;
    };
    // First, middle and last row of three, then a single row that is first and last at once.
    const Case cases[] = {{3, 0, true, false}, {3, 1, false, false}, {3, 2, false, true}, {1, 0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " of " + std::to_string(c.count));
        make(rows(c.count));
        // Created after make, because it has to watch the new list.
        QSignalSpy chosen(list, &ItemList::longPressMenuItemSelected);
        hold(c.row);
        choose(ItemList::DELETE);
        EXPECT_FALSE(menuOpen());
        ASSERT_EQ(chosen.count(), 1);
        // The first argument of the first emission, unpacked from the QVariant in which the spy
        // stores it.
        const auto event = chosen.at(0).at(0).value<LongPressMenuEvent>();
        EXPECT_EQ(event.id, ItemList::DELETE);
        EXPECT_EQ(event.selectedItem, list->itemAt(c.row));
        EXPECT_EQ(event.selectedIndex, c.row);
        EXPECT_EQ(event.first, c.first);
        EXPECT_EQ(event.last, c.last);
    }
}

// Cancel is an entry like the others and is reported, while a press outside or Escape closes the
// menu silently. An owner therefore cannot count on a signal for each menu that opens.
TEST_F(ItemListTest, CancelIsReportedAndClosingWithoutChoiceIsNot) {
    QSignalSpy chosen(list, &ItemList::longPressMenuItemSelected);
    hold(1);
    // A press outside the menu closes it with nothing chosen.
    QTest::mouseClick(list->cMenu(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(menuOpen());
    EXPECT_EQ(chosen.count(), 0);
    // Holding the same row again also shows that a dismissed menu can be reopened.
    hold(1);
    QTest::keyClick(list->cMenu()->menu(), Qt::Key_Escape);
    EXPECT_FALSE(menuOpen());
    EXPECT_EQ(chosen.count(), 0);
    hold(1);
    choose(ItemList::CANCEL);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<LongPressMenuEvent>().id, ItemList::CANCEL);
}

TEST_F(ItemListTest, OwnerEntriesAndSecondaryButtonOpenTheMenu) {
    // The owner's entries replace the built-in ones, which is why the menu counts exactly 2
    // further down.
    list->setMenuItems({{{"id", "PLAY"}, {"name", "Play"}}, {{"id", "UP"}, {"name", "Move up"}}});
    QSignalSpy chosen(list, &ItemList::longPressMenuItemSelected);
    // A secondary click needs no timing; the menu is open when the call returns.
    secondaryClick(2);
    ASSERT_TRUE(menuOpen());
    EXPECT_EQ(list->selectedIndex(), 2);
    EXPECT_EQ(list->cMenu()->menu()->count(), 2);
    choose("UP");
    ASSERT_EQ(chosen.count(), 1);
    const auto event = chosen.at(0).at(0).value<LongPressMenuEvent>();
    EXPECT_EQ(event.id, "UP");
    EXPECT_EQ(event.selectedItem, list->itemAt(2));
}

TEST_F(ItemListTest, TheOwnerMayFitTheMenuToTheRowItOpensOn) {
    // Row 1 offers one entry more than the others.
    QObject::connect(list, &ItemList::menuAboutToOpen, list, [this](int row) {
        // The entries are built anew for each opening, so an extra entry for one row does not stay
        // for the next.
        QList<QVariantMap> entries{{{"id", "PLAY"}, {"name", "Play"}}};
        if (row == 1)
            entries.append({{"id", "RETRY"}, {"name", "Try again"}});
        // The signal comes early enough for entries set inside its handler to appear in the menu
        // that is just opening.
        list->setMenuItems(entries);
    });
    QSignalSpy chosen(list, &ItemList::longPressMenuItemSelected);
    secondaryClick(0);
    ASSERT_TRUE(menuOpen());
    EXPECT_EQ(list->cMenu()->menu()->count(), 1);
    choose("PLAY");
    // The menu must be gone before the second click, or that click would not test a fresh opening.
    ASSERT_FALSE(menuOpen());
    secondaryClick(1);
    ASSERT_TRUE(menuOpen());
    EXPECT_EQ(list->cMenu()->menu()->count(), 2);
    choose("RETRY");
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(1).at(0).value<LongPressMenuEvent>().id, "RETRY");
    EXPECT_EQ(chosen.at(1).at(0).value<LongPressMenuEvent>().selectedIndex, 1);
}

TEST_F(ItemListTest, WhatTheIconTellsIsPartOfTheRowsDescriptionForAScreenReader) {
    // Reads the description through the model's accessibility role, the way Qt's accessibility
    // layer gets it.
    const auto description = [this](int row) {
        return list->model()->index(row, 0).data(Qt::AccessibleDescriptionRole).toString();
    };
    EXPECT_EQ(description(0), "Title 1");
    // An empty result means that the icon has nothing to tell, and only row 1, "Item 2", gets a
    // text.
    list->setStateTextFunc([](const ItemList::Item& item) {
        return item.asRecord()->get("name").toString() == "Item 2" ? QStringLiteral("Waiting to download") : QString();
    });
    // With no state text the description stays bare, without a trailing full stop.
    EXPECT_EQ(description(0), "Title 1");
    EXPECT_EQ(description(1), "Title 2. Waiting to download");
    // With the description field cleared, the state text stands alone and has no leading ". ".
    list->setDescField("");
    EXPECT_EQ(description(1), "Waiting to download");
}

TEST_F(ItemListTest, MenuKeyOpensTheMenuOnTheCurrentRow) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool hasMenu;
        bool opens;
    };
    // Modifiers must match exactly: F10 opens the menu with Shift alone, neither without it nor
    // with Control added.
    const Case cases[] = {
        {Qt::Key_Menu, Qt::NoModifier, true, true},
        {Qt::Key_F10, Qt::ShiftModifier, true, true},
        {Qt::Key_F10, Qt::NoModifier, true, false},
        {Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier, true, false},
        {Qt::Key_Menu, Qt::NoModifier, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key) + " modifiers " + std::to_string(c.modifiers.toInt()) +
                     (c.hasMenu ? " with menu" : " without menu"));
        // A fresh list puts the current row and the menu back to their initial state for each key.
        make(rows(3));
        list->setHasMenu(c.hasMenu);
        list->setFocus();
        QSignalSpy chosen(list, &ItemList::longPressMenuItemSelected);
        // The focus makes the first row current; the arrow moves on to the second.
        QTest::keyClick(list, Qt::Key_Down);
        // The key opens the menu on the current row, so the case is meaningful only if the arrow
        // has really moved there.
        ASSERT_EQ(list->currentIndex().row(), 1);
        QTest::keyClick(list, c.key, c.modifiers);
        ASSERT_EQ(menuOpen(), c.opens);
        if (!c.opens)
            continue;
        EXPECT_EQ(list->selectedIndex(), 1);
        // The menu has the keys, its first entry current: the arrows move to the last (Delete), Return
        // takes it.
        ASSERT_EQ(QApplication::focusWidget(), list->cMenu()->menu());
        QTest::keyClick(list->cMenu()->menu(), Qt::Key_Down);
        QTest::keyClick(list->cMenu()->menu(), Qt::Key_Down);
        QTest::keyClick(list->cMenu()->menu(), Qt::Key_Return);
        EXPECT_FALSE(menuOpen());
        ASSERT_EQ(chosen.count(), 1);
        const auto event = chosen.at(0).at(0).value<LongPressMenuEvent>();
        EXPECT_EQ(event.id, ItemList::DELETE);
        EXPECT_EQ(event.selectedItem, list->itemAt(1));
        EXPECT_EQ(event.selectedIndex, 1);
    }
}

TEST_F(ItemListTest, PressOutsideEveryRowStartsNothing) {
    // Three rows do not fill the window, so a point 5 pixels above the lower edge lies under the
    // last one. The next line makes sure of that.
    const QPoint below(20, list->viewport()->height() - 5);
    ASSERT_FALSE(list->indexAt(below).isValid());
    QTest::mousePress(vp(), Qt::LeftButton, {}, below);
    EXPECT_FALSE(list->pressTimer()->isActive());
    // Long enough for a menu to open if the press had been timed.
    QTest::qWait(700);
    EXPECT_FALSE(menuOpen());
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, below);
    make({});
    QTest::mousePress(vp(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(list->pressTimer()->isActive()) << "an empty list times nothing";
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, QPoint(20, 20));
}

TEST_F(ItemListTest, ForeColourOfOneListRecoloursEveryList) {
    // A local object with a parent: it is destroyed at the end of the test, before the window, and
    // takes itself out of the window's children, so it is not deleted twice.
    ItemList other(window.get());
    other.setGeometry(0, 300, 360, 300);
    other.setNameField("name");
    other.setItems(rows(2));
    other.show();
    const QColor red(0xC0, 0x10, 0x10);
    list->setForeColorItem(red);
    // Item colours live in a style shared through UIManager, which is how setting them on one list
    // reaches another.
    EXPECT_EQ(UIManager::style(ItemList::ITEM_STYLE).color, red);
    const QImage img = other.viewport()->grab().toImage();
    const QRect r = other.visualRect(other.model()->index(0, 0));
    // Glyph edges are blended with the background, so the search accepts one pixel of the pure
    // colour anywhere in the row instead of testing a fixed point.
    bool found = false;
    for (int y = r.top(); y <= r.bottom() && !found; ++y)
        for (int x = r.left(); x <= r.right() && !found; ++x)
            found = img.pixelColor(x, y) == red;
    EXPECT_TRUE(found) << "the other list's labels are drawn in the new colour";
    list->setForeColorDesc(Qt::blue);
    EXPECT_EQ(UIManager::style(ItemList::DESC_STYLE).color, QColor(Qt::blue));
    // Shown again, a list puts its own colours back.
    other.hide();
    // Each list remembers its own colours and writes them to the shared style when shown, so the
    // list shown last decides.
    other.show();
    EXPECT_EQ(UIManager::style(ItemList::ITEM_STYLE).color, other.foreColorItem());
}

TEST_F(ItemListTest, LongListIsPaintedByADelegateAndScrollsUnderAFinger) {
    make(rows(800));
    // Equal heights let the view measure one row instead of 800.
    EXPECT_TRUE(list->uniformItemSizes());
    // The limit leaves room for the viewport and scroll bars but is far below one widget per row.
    EXPECT_LT(list->findChildren<QWidget*>().size(), 20) << "no widget per row";
    EXPECT_EQ(list->labFunc(list->itemAt(799)), "Item 800");
    QSignalSpy change(list, &ItemList::change);
    const QPoint start(100, 500);
    QTest::mousePress(vp(), Qt::LeftButton, {}, start);
    // Ten moves of 40 pixels carry the finger from y = 500 to y = 100.
    for (int i = 1; i <= 10; ++i) {
        QTest::mouseMove(vp(), start - QPoint(0, i * 40));
        QTest::qWait(10);
    }
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, start - QPoint(0, 400));
    // Polled and not read at once, since the scroller can go on moving the content after the
    // release.
    EXPECT_TRUE(waitFor([this] { return list->verticalScrollBar()->value() > 200; }));
    EXPECT_EQ(change.count(), 0) << "a flick selects nothing";
    EXPECT_FALSE(menuOpen());
}

TEST_F(ItemListTest, RowMenuLiesBesideItsRowInsideTheListAndEndsWithDelete) {
    // The list below a title bar of 56 pixels, as on a screen.
    struct Case {
        const char* name;
        QSize window;
        int row;
    };
    const std::vector<Case> cases = {
        {"first row", {360, 640}, 0}, {"middle row", {480, 800}, 5}, {"last row shown", {480, 800}, 10},
        {"first row, landscape", {800, 480}, 0}, {"last row, landscape", {800, 480}, 5},
    };
    for (const Case& c : cases) {
        make(rows(40));
        window->resize(c.window);
        // The list starts 56 pixels down and is shorter by the same amount: in a window 640 high
        // it gets 584.
        list->setGeometry(0, 56, c.window.width(), c.window.height() - 56);
        // Lets pending resize and layout work finish before row positions are used.
        QCoreApplication::processEvents();
        const QModelIndex index = list->model()->index(c.row, 0);
        // The row is brought into view first, then made current, because the menu key acts on the
        // current row.
        list->scrollTo(index);
        list->setCurrentIndex(index);
        QTest::keyClick(list, Qt::Key_Menu);
        ASSERT_TRUE(menuOpen()) << c.name;
        const QRect row = list->visualRect(index);
        const QRect rowInWindow(vp()->mapTo(window.get(), row.topLeft()), row.size());
        const QRect listInWindow(list->mapTo(window.get(), QPoint()), list->size());
        const QRect panel = list->cMenu()->panel()->geometry();
        EXPECT_TRUE(listInWindow.contains(panel)) << c.name << ": the menu leaves the list (over the title bar)";
        // Keeping clear of the row is demanded only if the list is tall enough for row and menu
        // together. With a list 424 high and a row of 56, that means a menu of at most 368.
        if (listInWindow.height() - row.height() >= panel.height()) {
            EXPECT_FALSE(panel.intersects(rowInWindow)) << c.name << ": the menu covers its row";
        }
        const QList<QVariantMap> entries = list->cMenu()->menuItems();
        EXPECT_EQ(entries.last().value("id").toString(), ItemList::DELETE) << c.name;
        QTest::keyClick(list->cMenu()->menu(), Qt::Key_Escape);
        EXPECT_FALSE(menuOpen()) << c.name;
    }
}

TEST_F(ItemListTest, ScreenReaderOpensRowsThroughTheirActionsAndTheSelection) {
    QSignalSpy change(list, &ItemList::change);
    QSignalSpy clicked(list, &ItemList::clicked);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
    ASSERT_EQ(iface->childCount(), 3);
    QAccessibleInterface* row = iface->child(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), "Item 2");
    EXPECT_EQ(row->text(QAccessible::Description), "Title 2");
    EXPECT_EQ(iface->indexOfChild(row), 1);
    EXPECT_FALSE(row->state().invisible);
    ASSERT_NE(row->actionInterface(), nullptr);
    const QStringList actions = row->actionInterface()->actionNames();
    for (const QString& wanted :
         {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction(),
          QAccessibleActionInterface::setFocusAction()})
        EXPECT_TRUE(actions.contains(wanted)) << wanted.toStdString();

    // Taking the focus chooses nothing.
    row->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_TRUE(row->state().focused);
    EXPECT_EQ(change.count(), 0);

    // Press chooses the row as a tap does, though a list with a menu refuses a plain selection.
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(change.count(), 1);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(list->selectedIndex(), 1);
    EXPECT_TRUE(row->state().selected);
    ASSERT_NE(iface->tableInterface(), nullptr);
    EXPECT_TRUE(iface->tableInterface()->isRowSelected(1));
    EXPECT_EQ(iface->tableInterface()->selectedRows(), QList<int>{1});
    // Pressing it again chooses it again, as a second tap does.
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(change.count(), 2);

    // The selection interface chooses too.
    EXPECT_TRUE(iface->tableInterface()->selectRow(2));
    EXPECT_EQ(change.count(), 3);
    EXPECT_EQ(list->selectedIndex(), 2);
    EXPECT_FALSE(iface->tableInterface()->selectRow(3));

    iface->child(0)->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(menuOpen());
    list->cMenu()->dismiss();

    // A hidden list shows no rows.
    window->hide();
    EXPECT_TRUE(iface->child(0)->state().invisible);
}

TEST_F(ItemListTest, TheKeyboardsRowHasARingATapDoesNot) {
    const auto ringAt = [this](int row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        const QImage shot = vp()->grab().toImage();
        return QColor(shot.pixel(r.left() + 1, r.center().y())) ==
               QColor(varelta::ItemListRowRenderer::FOCUS_RING_COLOR);
    };
    struct Case {
        const char* how;
        std::function<void()> act;
        int row;
        bool ring;
    };
    const Case cases[] = {
        {"Tab into the list", [this] { list->setFocus(Qt::TabFocusReason); }, 0, true},
        {"an arrow key",
         [this] {
             list->setFocus(Qt::MouseFocusReason);
             QTest::keyClick(list, Qt::Key_Down);
         },
         1, true},
        {"a tap after the arrow",
         [this] {
             list->setFocus(Qt::TabFocusReason);
             QTest::keyClick(list, Qt::Key_Down);
             QTest::mouseClick(vp(), Qt::LeftButton, {}, rowCentre(2));
         },
         2, false},
        {"the focus given by a tap", [this] { QTest::mouseClick(vp(), Qt::LeftButton, {}, rowCentre(0)); }, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        make(rows(3));
        QApplication::setActiveWindow(window.get());
        list->clearFocus();
        c.act();
        ASSERT_EQ(list->currentIndex().row(), c.row);
        EXPECT_EQ(list->showsKeyboardCursor(), c.ring);
        EXPECT_EQ(ringAt(c.row), c.ring);
    }
}

TEST_F(ItemListTest, AFailuresIconKeepsItsRedWhereOtherIconsAreTintedGreen) {
    list->setIconFunc([this](const ItemList::Item& item) {
        return UIManager::icon(item == list->itemAt(0) ? UIManager::FAILED_ICON24 : UIManager::PLAY_ICON24);
    });
    list->clearFocus();
    const QImage shot = vp()->grab().toImage();
    const auto inkIn = [&](int row, QRgb ink) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        const int side = UIManager::dp(24), left = r.left() + UIManager::dp(12);
        int n = 0;
        for (int y = r.center().y() - side / 2; y < r.center().y() + side / 2; ++y)
            for (int x = left; x < left + side; ++x)
                n += QColor(shot.pixel(x, y)) == QColor(ink) ? 1 : 0;
        return n;
    };
    EXPECT_GT(inkIn(0, UIManager::FAILURE_INK_COLOR), 0) << "the failure is red";
    EXPECT_EQ(inkIn(0, 0x4E8A1E), 0) << "and not green";
    EXPECT_GT(inkIn(1, 0x4E8A1E), 0) << "a stored one is green";
    EXPECT_EQ(inkIn(1, UIManager::FAILURE_INK_COLOR), 0);
}
