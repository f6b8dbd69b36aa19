#include "views/SermonsView.h"

#include "components/BusyBox.h"
#include "dataobj/ADM.h"
#include "platform/FileSystem.h"
#include "platform/Runtime.h"
#include "platform/TitleBar.h"
#include "platform/ViewNavigator.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenu.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/MenuList.h"
#include "ui/utils/UIManager.h"
#include "views/PlaySermonView.h"
#include "views/Varelta.h"
#include "views/VareltaHomeView.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace varelta;
using data::Value;

namespace {

// The shipped catalogue, copied into a data folder of its own.
struct ShippedCatalogue {
    // Deleted after the destructor's body has run, so the catalogue is released before its folder
    // goes.
    QTemporaryDir dir;
    ShippedCatalogue() {
        ADM::releaseInstance();
        ADM::Setup setup;
        setup.workingFile = dir.filePath("com.orbekin.vr/com.orbekin.vr.db");
        // EXPECT and not ASSERT, because a constructor can't use the return that ASSERT makes on
        // failure.
        EXPECT_TRUE(ADM::instance(setup).startupError().isEmpty());
    }
    ~ShippedCatalogue() { ADM::releaseInstance(); }

    // The first item of the type whose recording is (or is not) stored.
    static std::shared_ptr<EmpThree> firstWith(const char* type, bool hasFile) {
        // Filled by the callback during execute() and read straight after it. It stays null when
        // the result is no list or an empty one, so callers check for null.
        std::shared_ptr<EmpThree> found;
        data::Responder r;
        r.result = [&](const Value& list, const Value&) {
            if (list.is(Value::Kind::List) && !list.asList().empty())
                found = std::dynamic_pointer_cast<EmpThree>(list.asList().front().asEntity());
        };
        auto query = ADM::DMan().getCriteriaQuery(EmpThree::entityClass());
        query.setConstraint(std::make_shared<data::AndConstraint>(
            std::make_shared<data::EqConstraint>("type", Value(type)),
            std::make_shared<data::EqConstraint>("hasFile", Value(hasFile))));
        // Makes "first" mean the lowest number: compared as text, 10 would come before 2.
        query.addSortField({.name = "seq", .numeric = true});
        query.execute(&r);
        return found;
    }
};

// Stands in for the play screen: records its arrivals and returns what the play screen returns.
struct Plays {
    // Counts the arrivals, so a second, unwanted play screen shows up; data and context keep only
    // the latest one.
    int count = 0;
    Value data;
    Value context;
};

class PlayStandIn : public View {
public:
    // The return value is set at once, so it is in place however soon the screen is popped.
    explicit PlayStandIn(Plays* log) : _log(log) { setReturnedValue(Value("BACK-FROM-PLAYING")); }

protected:
    // Data and context are read here because the factory builds the screen without them; pushView
    // is given them separately.
    void onCreationComplete() override {
        ++_log->count;
        _log->data = data();
        _log->context = context();
    }

private:
    // Not owned. It points into the fixture, which has to outlive the screen.
    Plays* _log;
};

// Does the window's part for a bare navigator: each new screen gets a parent, a size and is shown.
// Without that, rows would have no usable positions to click.
struct Stage {
    ViewNavigator nav;
    QWidget frame;
    std::vector<Transition> shown;
    Stage() {
        // A fixed size, as the rows in view and the length of the scroll range depend on it.
        frame.resize(480, 800);
        QObject::connect(&nav, &ViewNavigator::viewCreated, &frame, [this](View* v) {
            v->setParent(&frame);
            v->setGeometry(frame.rect());
            v->show();
        });
        // Keeps the transitions in the order they happened, so a test can clear the list before an
        // action and then see just what that action caused.
        QObject::connect(&nav, &ViewNavigator::activeViewChanged, &frame,
                         [this](View*, Transition t, ViewNavigator::Direction) { shown.push_back(t); });
        frame.show();
    }
};

class SermonsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::setIdentity(QStringLiteral("LNX 6.4.2"), QStringLiteral("Linux 6.1"));
        // The factory is static and captures this fixture, so TearDown has to take it back;
        // otherwise a later tap would call into a destroyed object.
        SermonsView::setPlayScreen([this] { return new PlayStandIn(&plays); });
        // A plain screen at the bottom, so that the list can be popped with something left below
        // it.
        stage.nav.pushView([] { return new View; });
    }
    void TearDown() override {
        SermonsView::setPlayScreen({});
        Runtime::resetIdentity();
    }
    SermonsView* open(const Value& dataObject, const Value& context, Transition t = Transition::None) {
        stage.nav.pushView([] { return new SermonsView; }, dataObject, context, t);
        QCoreApplication::processEvents();
        return view();
    }
    SermonsView* view() const {
        // Searches from the top down, so it gives the newest list even when another screen covers
        // it.
        for (int i = stage.nav.length() - 1; i >= 0; --i)
            if (auto* v = qobject_cast<SermonsView*>(stage.nav.viewAt(i)))
                return v;
        return nullptr;
    }
    static std::shared_ptr<EmpThree> at(const SermonsView& v, std::size_t i) {
        return std::dynamic_pointer_cast<EmpThree>(v.items().at(i).asEntity());
    }
    // Results are read right after the click, so the search has to finish within it.
    static void search(SermonsView& v, const QString& text) {
        v.searchTxt()->setText(text);
        v.butSearch()->click();
    }
    // Gives a clickable point only for a row that is scrolled into view.
    static QPoint rowCentre(const SermonsView& v, int row) {
        return v.itemListUI()->visualRect(v.itemListUI()->model()->index(row, 0)).center();
    }

    Plays plays;
    Stage stage;
};

} // namespace

TEST_F(SermonsViewTest, EachKindListsAllItsItemsInNumericOrder) {
    ShippedCatalogue db;
    struct Case {
        const char* type;
        std::size_t count;
        QString title;
    };
    for (const Case& c : {Case{"S", 291, "Sermons"}, Case{"L", 96, "Letters"}, Case{"Y", 420, "Sayings"}}) {
        SCOPED_TRACE(c.type);
        SermonsView* v = open({}, Value(c.type));
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->items().size(), c.count);
        EXPECT_EQ(v->title(), c.title);
        // Opened by type code, the screen leaves the banner empty; opened with an item to resume,
        // it shows the kind there.
        EXPECT_TRUE(v->labBanner()->text().isEmpty());
        int last = 0;
        std::size_t nine = 0, ten = 0;
        for (std::size_t i = 0; i < v->items().size(); ++i) {
            const auto item = at(*v, i);
            ASSERT_EQ(item->type(), c.type);
            // Equal numbers are allowed, since the parts of one sermon share a number.
            ASSERT_GE(item->seq(), last) << "row " << i;
            last = item->seq();
            if (item->seq() == 9)
                nine = i;
            if (item->seq() == 10 && ten == 0)
                ten = i;
        }
        // Compares the last row numbered 9 with the first numbered 10. Sorted as text, "10" would
        // come before "9" and the check would fail.
        EXPECT_GT(ten, nine) << "10 comes after 9";
        stage.nav.pop(Transition::None);
    }
}

TEST_F(SermonsViewTest, PartsOfOneNumberAreListedInOrderWhateverOrderTheyWereStoredIn) {
    ShippedCatalogue db;
    // Sermon 7 has two parts; swapping their numbers puts part 2 first in the table.
    ADM::DMan().executeSQL("UPDATE empThree SET part = 3 - part WHERE type = 'S' AND seq = 7");
    SermonsView* v = open({}, Value("S"));
    ASSERT_NE(v, nullptr);
    // With 3 - part, 1 became 2 and 2 became 1. A sort by seq alone could then give 2, 1; the
    // result 1, 2 shows that part decides among equal numbers.
    std::vector<int> parts;
    for (std::size_t i = 0; i < v->items().size(); ++i)
        if (at(*v, i)->seq() == 7)
            parts.push_back(at(*v, i)->part());
    EXPECT_EQ(parts, (std::vector<int>{1, 2}));
}

TEST_F(SermonsViewTest, SearchForANumberMatchesNumberNameOrTitleWithinTheType) {
    ShippedCatalogue db;
    SermonsView* v = open({}, Value("S"));
    ASSERT_NE(v, nullptr);
    const data::List all = v->items();
    // Works out the expected rows in memory, apart from the query. It matches any piece of the
    // text in either case: "12" finds 112 as well as 12, and "READING 3" finds "Reading 3".
    const auto contains = [](const std::string& text, const std::string& part) {
        return QString::fromStdString(text).contains(QString::fromStdString(part), Qt::CaseInsensitive);
    };
    for (const char* text : {"12", "7", "part 2", "READING 3"}) {
        SCOPED_TRACE(text);
        std::vector<std::string> expected;
        for (const Value& row : all) {
            const auto e = std::dynamic_pointer_cast<EmpThree>(row.asEntity());
            if (contains(std::to_string(e->seq()), text) || contains(e->name(), text) ||
                contains(e->title(), text))
                expected.push_back(e->uid());
        }
        // Without a hit the comparison would set one empty list against another and prove nothing.
        ASSERT_FALSE(expected.empty());
        search(*v, text);
        std::vector<std::string> found;
        for (const Value& row : v->items())
            found.push_back(row.asEntity()->uid());
        // Compares the uids in sequence, so a search must also keep the order of the full list.
        EXPECT_EQ(found, expected);
    }
    search(*v, "");
    EXPECT_EQ(v->items().size(), all.size()) << "an empty search restores the list";
}

TEST_F(SermonsViewTest, OddSearchTextFindsNothingAndBreaksNothing) {
    ShippedCatalogue db;
    SermonsView* v = open({}, Value("Y"));
    ASSERT_NE(v, nullptr);
    // These texts hold characters with a meaning in SQL. They must be taken as plain text: read as
    // a condition, x' OR 'a'='a would match every row instead of none.
    for (const char* text : {"'", "\"", "x' OR 'a'='a", "%'; DROP TABLE empThree; --", "\\"}) {
        SCOPED_TRACE(text);
        search(*v, text);
        EXPECT_TRUE(v->items().empty());
        EXPECT_TRUE(v->labInfo()->isVisible());
        EXPECT_EQ(PopUp::topmost(), nullptr) << "no fault";
    }
    search(*v, "");
    EXPECT_EQ(v->items().size(), 420u) << "the catalogue is intact";
}

TEST_F(SermonsViewTest, TapOpensThePlayScreenAndTheListIsAsItWasOnReturn) {
    ShippedCatalogue db;
    SermonsView* v = open({}, Value("Y"));
    ASSERT_NE(v, nullptr);
    // A filter that still leaves more than 40 rows, so that both search text and scroll position
    // have something to lose.
    search(*v, "1");
    const data::List rows = v->items();
    ASSERT_GT(rows.size(), 40u);
    QScrollBar* bar = v->itemListUI()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    const int row = v->itemListUI()->indexAt(QPoint(50, 100)).row();
    // Also rules out -1, which indexAt gives where there is no row.
    ASSERT_GT(row, 0);
    bool busyWhenPushed = false;
    // Looks at the busy box at the moment of the change, as it is hidden again by the time the
    // list returns.
    QObject::connect(&stage.nav, &ViewNavigator::aboutToChangeView, v,
                     [&] { busyWhenPushed = v->busyBox()->isVisible(); });
    // Drops the transitions from opening the list, so the tap's own is the only one counted.
    stage.shown.clear();

    QTest::mouseClick(v->itemListUI()->viewport(), Qt::LeftButton, {}, rowCentre(*v, row));
    ASSERT_EQ(plays.count, 1);
    EXPECT_EQ(plays.data, rows[static_cast<std::size_t>(row)]);
    EXPECT_TRUE(plays.context.isNone());
    EXPECT_TRUE(busyWhenPushed);
    ASSERT_EQ(stage.shown.size(), 1u);
    EXPECT_EQ(stage.shown[0], Transition::Slide);
    // Cleared as part of the tap, so the row isn't still selected when it is tapped again.
    EXPECT_EQ(v->itemListUI()->selectedIndex(), -1);

    stage.nav.pop(Transition::None);
    // The same pointer as before means the list stayed on the stack under the play screen.
    ASSERT_EQ(view(), v) << "the same screen, not a rebuilt one";
    EXPECT_EQ(stage.nav.activeView(), v);
    EXPECT_EQ(plays.count, 1) << "no second play screen";
    EXPECT_TRUE(v->busyBox()->isHidden());
    EXPECT_EQ(v->searchTxt()->text(), "1");
    EXPECT_EQ(v->items(), rows) << "not queried again";
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(v->itemListUI()->selectedIndex(), -1) << "no row is left highlighted";

    QTest::mouseClick(v->itemListUI()->viewport(), Qt::LeftButton, {}, rowCentre(*v, row));
    EXPECT_EQ(plays.count, 2) << "the same row can be tapped again";
}

TEST_F(SermonsViewTest, ResumeWithStoredRecordingOpensThePlayScreenAtOnceAndOnlyOnce) {
    ShippedCatalogue db;
    const auto stored = ShippedCatalogue::firstWith("S", true);
    ASSERT_NE(stored, nullptr) << "the catalogue ships sample recordings";
    // No type code is given, so the screen has to take the type from the item itself.
    SermonsView* v = open(Value(data::EntityPtr(stored)), {});
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(plays.count, 1);
    EXPECT_EQ(plays.data, Value(data::EntityPtr(stored)));
    // The last transition is the play screen's: it appears without the slide that a tap gives.
    EXPECT_EQ(stage.shown.back(), Transition::None);
    EXPECT_EQ(v->items().size(), 291u) << "the list of the item's type is ready below";
    stage.nav.pop(Transition::None);
    EXPECT_EQ(stage.nav.activeView(), v);
    // The item is still the list's data after the return, yet it must not open the play screen a
    // second time.
    EXPECT_EQ(plays.count, 1);
    EXPECT_EQ(v->labBanner()->text(), "Sermons");
    EXPECT_TRUE(v->busyBox()->isHidden());
}

TEST_F(SermonsViewTest, ResumeWithoutStoredRecordingOnlyListsTheType) {
    ShippedCatalogue db;
    const auto missing = ShippedCatalogue::firstWith("Y", false);
    ASSERT_NE(missing, nullptr);
    // Without a recording the item serves only to choose the list: type Y gives the 420 sayings
    // and no play screen.
    SermonsView* v = open(Value(data::EntityPtr(missing)), {});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(plays.count, 0);
    EXPECT_EQ(stage.nav.activeView(), v);
    EXPECT_EQ(v->items().size(), 420u);
    EXPECT_EQ(v->title(), "Sayings");
}

TEST_F(SermonsViewTest, RowsShowPlayOrDownloadIconAndHoldOffersWhatFitsTheRow) {
    ShippedCatalogue db;
    SermonsView* v = open({}, Value("S"));
    ASSERT_NE(v, nullptr);
    const auto stored = ShippedCatalogue::firstWith("S", true);
    const auto missing = ShippedCatalogue::firstWith("S", false);
    EXPECT_EQ(SermonsView::sermonIcon(Value(data::EntityPtr(stored))).cacheKey(),
              UIManager::icon(UIManager::PLAY_ICON24).cacheKey());
    EXPECT_EQ(SermonsView::sermonIcon(Value(data::EntityPtr(missing))).cacheKey(),
              UIManager::icon(UIManager::DOWNLOAD_ICON24).cacheKey());
    EXPECT_EQ(v->itemListUI()->labFunc(Value(data::EntityPtr(stored))),
              QString::fromStdString(stored->name()));
    EXPECT_EQ(v->itemListUI()->msgFunc(Value(data::EntityPtr(stored))),
              QString::fromStdString(stored->title()));

    // A press held still opens the menu instead of the play screen; it offers what fits the row.
    auto rowOf = [v](const std::shared_ptr<EmpThree>& e) {
        for (std::size_t i = 0; i < v->items().size(); ++i)
            if (at(*v, i)->uid() == e->uid())
                return static_cast<int>(i);
        return -1;
    };
    struct Case {
        const char* what;
        std::shared_ptr<EmpThree> item;
        QStringList offered;
    };
    const Case cases[] = {
        {"stored", stored, {"Remove download", "Add to playlist\u2026"}},
        {"not stored", missing, {"Download", "Add to playlist\u2026"}},
    };
    QWidget* vp = v->itemListUI()->viewport();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int row = rowOf(c.item);
        ASSERT_GE(row, 0);
        v->itemListUI()->scrollTo(v->itemListUI()->model()->index(row, 0));
        QTest::mousePress(vp, Qt::LeftButton, {}, rowCentre(*v, row));
        QTest::qWait(800);
        EXPECT_TRUE(v->itemListUI()->isMenuOpen());
        QTest::mouseRelease(vp, Qt::LeftButton, {}, rowCentre(*v, row));
        EXPECT_EQ(plays.count, 0) << "a long press is no tap";
        QStringList names;
        for (const QVariantMap& entry : v->itemListUI()->menuItems())
            names.append(entry.value("name").toString());
        EXPECT_EQ(names, c.offered);
        if (PopUp::topmost())
            PopUp::topmost()->dismiss();
        QCoreApplication::processEvents();
    }

    // Removing a stored recording asks first, then the item is no longer downloaded.
    const qint64 before = ADM::instance().recordingState(stored->uid()).stored;
    ASSERT_GT(before, 0);
    v->longPressMenuItemSelected({.id = SermonsView::MENU_REMOVE, .selectedItem = Value(data::EntityPtr(stored))});
    auto* box = qobject_cast<AlertBox*>(PopUp::topmost());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith("Remove the recording of " + QString::fromStdString(stored->name())));
    ASSERT_NE(box->button(AlertBox::YES), nullptr);
    box->button(AlertBox::YES)->click();
    EXPECT_FALSE(stored->hasFile());
    EXPECT_EQ(ADM::instance().recordingState(stored->uid()).stored, 0);
    EXPECT_EQ(SermonsView::sermonIcon(Value(data::EntityPtr(stored))).cacheKey(),
              UIManager::icon(UIManager::DOWNLOAD_ICON24).cacheKey());
}

TEST_F(SermonsViewTest, HomeMenuEntriesOpenTheirKind) {
    ShippedCatalogue db;
    SermonsView::setPlayScreen({});
    struct Case {
        const char* id;
        const char* type;
        std::size_t count;
    };
    for (const Case& c : {Case{"SERMONS", "S", 291}, Case{"LETTERS", "L", 96}, Case{"SAYINGS", "Y", 420}}) {
        SCOPED_TRACE(c.id);
        // A stage of its own for each kind. The fixture's view() doesn't search it, so the screens
        // are taken from home.nav.
        Stage home;
        home.nav.push<VareltaHomeView>();
        auto* menu = qobject_cast<VareltaHomeView*>(home.nav.activeView())->menu();
        QCoreApplication::processEvents();
        const int row = menu->rowOf(menu->getMenuItem(c.id).get());
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                          menu->visualRect(menu->model()->index(row, 0)).center());
        auto* v = qobject_cast<SermonsView*>(home.nav.activeView());
        ASSERT_NE(v, nullptr);
        // The menu entry passes the type code as context, just as open() does in the other tests.
        EXPECT_EQ(v->context().toString(), c.type);
        EXPECT_EQ(v->items().size(), c.count);
        // Without a stand-in a tap opens the program's play screen with the tapped item (the first
        // of each kind has its recording, so nothing is downloaded).
        QTest::mouseClick(v->itemListUI()->viewport(), Qt::LeftButton, {}, rowCentre(*v, 0));
        auto* play = qobject_cast<PlaySermonView*>(home.nav.activeView());
        ASSERT_NE(play, nullptr);
        ASSERT_NE(play->empThree(), nullptr);
        EXPECT_EQ(play->empThree()->type(), c.type);
        EXPECT_EQ(play->empThree()->seq(), 1);
        EXPECT_EQ(play->downloader(), nullptr);
    }
}

TEST_F(SermonsViewTest, InTheApplicationWindowTheListKeepsItsPlaceUnderThePlayScreen) {
    QTemporaryDir docs;
    // Set before the window starts, and the old instance released, so that the application opens
    // its catalogue anew under this folder.
    FileSystem::setDocumentsFolder(docs.path());
    ADM::releaseInstance();
    auto window = std::make_unique<Varelta>();
    window->resize(480, 800);
    window->show();
    window->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->navigator()->pushView([] { return new SermonsView; }, {}, Value("Y"));
    // The window may animate a change of screen; the wait lets it settle before positions are read
    // or clicked.
    QTest::qWait(600);
    auto* v = qobject_cast<SermonsView*>(window->navigator()->activeView());
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->items().size(), 420u);
    // In the window the search field sits in the shared title bar, so it has to leave with the
    // list and be put back on return.
    EXPECT_TRUE(window->titleBar()->titleWidgets().contains(v->hgSearch()));
    QScrollBar* bar = v->itemListUI()->verticalScrollBar();
    bar->setValue(bar->maximum() / 3);
    const int scrolled = bar->value();
    // The place must differ from the top, or a list reset to 0 would pass the check after the
    // return.
    ASSERT_GT(scrolled, 0);
    const int row = v->itemListUI()->indexAt(QPoint(50, 120)).row();
    QTest::mouseClick(v->itemListUI()->viewport(), Qt::LeftButton, {}, rowCentre(*v, row));
    QTest::qWait(600);
    ASSERT_EQ(plays.count, 1);
    // Unlike the earlier tests, this return uses the default transition.
    window->navigator()->pop();
    QTest::qWait(600);
    EXPECT_EQ(window->navigator()->activeView(), v);
    EXPECT_TRUE(v->itemListUI()->isVisible());
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(v->itemListUI()->selectedIndex(), -1) << "no row is left highlighted";
    EXPECT_TRUE(window->titleBar()->titleWidgets().contains(v->hgSearch())) << "the search field is back";
    // The order counts: the window goes while its catalogue is open, then the catalogue is
    // released, then the folder setting is reset. The folder itself is deleted last, at the end of
    // the test.
    window.reset();
    ADM::releaseInstance();
    FileSystem::setDocumentsFolder({});
}
