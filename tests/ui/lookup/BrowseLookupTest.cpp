#include "ui/lookup/BrowseLookup.h"

#include "data/Record.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/ItemList.h"
#include "ui/lookup/LookupFilter.h"
#include "ui/lookup/TextInputEx.h"

#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <string>
#include <vector>

using varelta::BrowseLookup;
using varelta::ItemList;
using varelta::LookupFilter;
using varelta::data::List;
using varelta::data::Record;
using varelta::data::Value;

namespace {

Value row(const std::string& name, const std::string& title) {
    return Value(Record::make({{"uid", name + "-uid"}, {"name", name}, {"title", title}}));
}

// Reads the rows the list currently shows, which a search narrows, and not the lookup's full data
// provider.
std::vector<std::string> namesShown(const BrowseLookup& lookup) {
    std::vector<std::string> out;
    for (const Value& v : lookup.list()->items())
        out.push_back(v.asRecord()->get("name").toString());
    return out;
}

class BrowseLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(480, 800);
        owner = new QWidget(window.get());
        owner->setGeometry(0, 56, 480, 744);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    BrowseLookup* open(const List& items, const QString& fields = "name,title") {
        BrowseLookup* lookup = BrowseLookup::Show(owner, items, fields, {}, "Add Sermon to Playlist");
        // The selection is read inside the handler, while the lookup still exists. With the lookup
        // as context object, the connection ends when it is destroyed.
        QObject::connect(lookup, &BrowseLookup::closed, lookup, [this, lookup] {
            ++closings;
            chosen = lookup->selectedItem();
        });
        return lookup;
    }
    static void searchFor(BrowseLookup* lookup, const QString& text) {
        lookup->tiSearchText()->setText(text);
        QTest::mouseClick(lookup->searchButton(), Qt::LeftButton);
    }

    std::unique_ptr<QWidget> window;
    QWidget* owner = nullptr;
    int closings = 0;
    // Starts as a text, so an empty choice seen later must have come from a closing and not from
    // the initial value.
    Value chosen = Value("not closed");
};

} // namespace

TEST(LookupFilterTest, PatternsMatchAnywhereIgnoringCaseAndBadPatternsAsPlainText) {
    struct Case {
        QString search;
        QString text;
        bool matches;
        bool literal;
    };
    // A search that is not a valid regular expression, such as "(" or "*", is taken as plain text
    // and reported as literal. In a valid one the dot needs a character, so "a.c" finds "abc" but
    // not "ac", and "^let" matches only at the start. Spaces inside the search still count.
    const std::vector<Case> cases = {
        {"", "anything", true, false},
        {"ser", "Sermons", true, false},
        {"SER", "the service", true, false},
        {"a.c", "abc", true, false},
        {"a.c", "ac", false, false},
        {"^let", "Letters", true, false},
        {"^let", "Two letters", false, false},
        {"(", "Part (2)", true, true},
        {"(", "Part 2", false, true},
        {"a[", "xa[y", true, true},
        {"a[", "ab", false, true},
        {"*", "5 * 3", true, true},
        // A phone keyboard leaves a space after the last word: spaces at either end are no part of it.
        {"sermon 2 ", "Sermon 2", true, false},
        {"  ser", "Sermons", true, false},
        {"   ", "anything", true, false},
        {"a c", "a c", true, false},
        {"a c", "ac", false, false},
    };
    for (const Case& c : cases) {
        const LookupFilter f(c.search);
        EXPECT_EQ(f.matches(c.text), c.matches) << c.search.toStdString() << " on " << c.text.toStdString();
        EXPECT_EQ(f.isLiteral(), c.literal) << c.search.toStdString();
    }
}

TEST_F(BrowseLookupTest, SearchKeepsNameOrDescriptionMatches) {
    const List items = {row("Sermons", "First"), row("Letters", "On SERvice"), row("abc", ""),
                        row("Part (2)", "Two"), row("Sayings", "Short")};
    struct Case {
        const char* search;
        std::vector<std::string> shown;
    };
    // "ser" finds Sermons by its name and Letters by its title "On SERvice". The empty search
    // comes right after one with no match, so it brings all rows back only if each search starts
    // from the full list and not from the last result.
    const std::vector<Case> cases = {
        {"ser", {"Sermons", "Letters"}},
        {"a.c", {"abc"}},
        {"(", {"Part (2)"}},
        {"nothing like it", {}},
        {"", {"Sermons", "Letters", "abc", "Part (2)", "Sayings"}},
    };
    BrowseLookup* lookup = open(items);
    EXPECT_EQ(lookup->nameField(), "name");
    EXPECT_EQ(lookup->descField(), "title");
    EXPECT_EQ(namesShown(*lookup).size(), items.size()) << "everything before the first search";
    for (const Case& c : cases) {
        searchFor(lookup, c.search);
        EXPECT_EQ(namesShown(*lookup), c.shown) << c.search;
    }
    EXPECT_EQ(lookup->dataProvider().size(), items.size()) << "the items themselves stay";
}

TEST_F(BrowseLookupTest, TypingSearchesAsTheListsDoWithoutEnterOrTheButton) {
    const List items = {row("Sermons", "First"), row("Letters", "On SERvice"), row("Sayings", "Short")};
    BrowseLookup* lookup = open(items);
    struct Step {
        const char* typed;
        std::vector<std::string> shown;
    };
    const Step steps[] = {{"s", {"Sermons", "Letters", "Sayings"}},
                          {"se", {"Sermons", "Letters"}},
                          {"ser", {"Sermons", "Letters"}},
                          {"serm", {"Sermons"}}};
    lookup->tiSearchText()->setFocus();
    for (const Step& s : steps) {
        QTest::keyClick(lookup->tiSearchText(), s.typed[std::strlen(s.typed) - 1]);
        ASSERT_EQ(lookup->tiSearchText()->text().toStdString(), s.typed);
        EXPECT_EQ(namesShown(*lookup), s.shown) << s.typed;
    }
    QTest::keyClick(lookup->tiSearchText(), Qt::Key_Backspace);
    EXPECT_EQ(namesShown(*lookup), (std::vector<std::string>{"Sermons", "Letters"})) << "back to \"ser\"";
}

TEST_F(BrowseLookupTest, OneLabelFieldSearchesThatFieldAlone) {
    // Letters has "SER" in its title only, so it must drop out when the title is not among the
    // label fields.
    BrowseLookup* lookup = open({row("Sermons", "First"), row("Letters", "On SERvice")}, "name");
    EXPECT_TRUE(lookup->descField().isEmpty());
    searchFor(lookup, "ser");
    EXPECT_EQ(namesShown(*lookup), (std::vector<std::string>{"Sermons"}));
}

TEST_F(BrowseLookupTest, ClosingButtonsGiveTheSelectedRowOrNone) {
    const List items = {row("Sermons", "First"), row("Letters", "Second")};
    struct Case {
        const char* name;
        int selectRow;
        int button; // -1: Escape
        std::string chosenName;
    };
    // Only SELECT hands over a row. Cancel and Escape give none even with row 0 selected, and so
    // does SELECT when nothing was picked.
    const std::vector<Case> cases = {
        {"select a row", 1, BrowseLookup::SELECT, "Letters"},
        {"select without a row", -1, BrowseLookup::SELECT, ""},
        {"cancel after selecting", 0, BrowseLookup::CANCEL, ""},
        {"escape after selecting", 0, -1, ""},
    };
    for (const Case& c : cases) {
        closings = 0;
        // QPointer turns null when the lookup is destroyed, which lets the end of the loop check
        // that it is gone without touching freed memory.
        QPointer<BrowseLookup> lookup = open(items);
        if (c.selectRow >= 0)
            lookup->list()->setSelectedIndex(c.selectRow);
        // Escape is sent to the search field, so the lookup has to react to it even while the user
        // is typing there.
        if (c.button < 0)
            QTest::keyClick(lookup->tiSearchText(), Qt::Key_Escape);
        else
            QTest::mouseClick(lookup->closeButton(c.button), Qt::LeftButton);
        EXPECT_EQ(closings, 1) << c.name;
        if (c.chosenName.empty())
            EXPECT_TRUE(chosen.isNone()) << c.name;
        else
            EXPECT_EQ(chosen.asRecord()->get("name").toString(), c.chosenName) << c.name;
        // deleteLater only posts an event, and no event loop runs here to handle it, so the
        // pending deletions are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(lookup.isNull()) << c.name << ": a closed lookup goes";
    }
}

TEST_F(BrowseLookupTest, CoversItsOwnerInTheGivenColours) {
    BrowseLookup::Appearance look;
    look.foreColorItem = QColor(QRgb(0xB5E99D));
    look.foreColorDesc = QColor(QRgb(0xFFFFFF));
    look.backgroundColor = QColor(QRgb(0x000000));
    BrowseLookup* lookup =
        BrowseLookup::Show(owner, {row("Sermons", "First")}, "name,title", look, "Pick one");
    EXPECT_EQ(lookup->title(), "Pick one");
    EXPECT_EQ(lookup->list()->foreColorItem(), *look.foreColorItem);
    EXPECT_EQ(lookup->list()->foreColorDesc(), *look.foreColorDesc);
    EXPECT_EQ(lookup->list()->backgroundColor(), *look.backgroundColor);
    // The owner's corner is mapped to the window because the panel's geometry is in window
    // coordinates: here (0, 56) with a size of 480x744.
    EXPECT_EQ(lookup->panel()->geometry(), QRect(owner->mapTo(window.get(), QPoint()), owner->size()));
    // Each closing button takes at least a third of the owner's width, 160 of 480 pixels.
    EXPECT_EQ(lookup->closeButton(BrowseLookup::CANCEL)->minimumWidth(), owner->width() / 3);
    EXPECT_EQ(lookup->closeButton(BrowseLookup::SELECT)->minimumWidth(), owner->width() / 3);
    // Waits until the layout timer has stopped, so the click below meets buttons that are in their
    // final place.
    EXPECT_TRUE(QTest::qWaitFor([lookup] { return !lookup->layoutTimer()->isActive(); }, 1000));
    QTest::mouseClick(lookup->closeButton(BrowseLookup::CANCEL), Qt::LeftButton);
}

TEST_F(BrowseLookupTest, ListEndsAboveTheClosingButtonsAtEverySize) {
    List items;
    for (int i = 1; i <= 40; ++i)
        items.push_back(row("Sermon " + std::to_string(i), "Reading " + std::to_string(i)));
    for (const QSize size : {QSize(480, 800), QSize(360, 640), QSize(800, 480)}) {
        window->resize(size);
        // The owner keeps a strip of 56 pixels free at the top and fills the rest. It is resized
        // before the lookup opens, so each size gets a lookup laid out for it.
        owner->setGeometry(0, 56, size.width(), size.height() - 56);
        QPointer<BrowseLookup> lookup = open(items);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !lookup->layoutTimer()->isActive(); }, 1000));
        QCoreApplication::processEvents();
        ItemList* list = lookup->list();
        // Brings the last row to its lowest position, the one most likely to run into the buttons.
        list->scrollToBottom();
        const QRect lastRow = list->visualRect(list->model()->index(list->count() - 1, 0));
        // Row and buttons live in different widgets, so both are mapped to window coordinates
        // before they are compared.
        const int listBottom = list->viewport()->mapTo(window.get(), lastRow.bottomLeft()).y();
        for (int which : {BrowseLookup::CANCEL, BrowseLookup::SELECT}) {
            const QWidget* button = lookup->closeButton(which);
            const int buttonTop = button->mapTo(window.get(), QPoint()).y();
            EXPECT_LT(listBottom, buttonTop) << size.width() << "x" << size.height()
                                             << ": the last row runs under button " << which;
            // The mapped point is one pixel below the button's last row, so a button flush with
            // the window's bottom edge still passes.
            EXPECT_LE(button->mapTo(window.get(), QPoint(0, button->height())).y(), size.height())
                << size.width() << "x" << size.height() << ": button " << which << " leaves the window";
        }
        // Beside the buttons lies the bar's ground, not the list's: the rows visibly end above them.
        const QImage shot = window->grab().toImage();
        const QWidget* cancel = lookup->closeButton(BrowseLookup::CANCEL);
        // Halfway between the left edge of the button's parent and the button, at mid-height. With
        // the button at x 40 the offset is -21, which lands at x 19 of the parent.
        const QPoint beside = cancel->mapTo(window.get(), QPoint(-cancel->x() / 2 - 1, cancel->height() / 2));
        EXPECT_NE(shot.pixelColor(beside), list->backgroundColor())
            << size.width() << "x" << size.height() << ": the list's ground reaches the buttons' row";
        // Closes and destroys this lookup before the window changes size, so the next round starts
        // with none open.
        QTest::mouseClick(lookup->closeButton(BrowseLookup::CANCEL), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
