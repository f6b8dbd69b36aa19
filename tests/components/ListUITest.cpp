/*
 * Drives the list screen against a real database and a real navigator. A test opens its own Db,
 * fills it with rows, and pushes a configured ListUI through the fixture's open(); it then
 * searches, taps, deletes or pages and reads the result from the list's items, labels and message
 * boxes. The database is reached through the shared ADM instance, so Db must exist before a list
 * is opened. Message boxes and the platform identity are shared as well, and the fixture puts them
 * back after each test.
 */
#include "components/ListUI.h"

#include "data/QueryTranslator.h"
#include "data/Record.h"
#include "dataobj/ADM.h"
#include "platform/BusyPointer.h"
#include "platform/Runtime.h"
#include "platform/TextFit.h"
#include "platform/ViewNavigator.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutTitled.h"
#include "ui/components/ButtonEx.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace varelta;
using data::Value;

namespace {

// Runs one data manager operation, passed as a member pointer, and expects the result callback
// before the call returns: the responder and the flag are locals. A failed ASSERT leaves only this
// helper, so the test itself goes on.
void write(void (data::DataManager::*op)(const data::EntityPtr&, const data::Responder*),
           const data::EntityPtr& e) {
    bool ok = false;
    data::Responder r;
    r.result = [&](const Value&, const Value&) { ok = true; };
    (ADM::DMan().*op)(e, &r);
    ASSERT_TRUE(ok) << "fixture row not written";
}

// A new database of its own with a few catalogue items and two playlists.
struct Db {
    QTemporaryDir dir;
    std::vector<std::shared_ptr<EmpThree>> items;
    std::shared_ptr<PlayHead> morning, evening;

    Db() {
        // Drops an instance left from before, so that the next call to instance() is made with
        // this setup.
        ADM::releaseInstance();
        ADM::Setup setup;
        // Nothing creates this file in the fresh folder, so the tests start without shipped rows
        // and can count their own.
        setup.shippedFile = dir.filePath("none.db");
        setup.workingFile = dir.filePath("com.orbekin.vr/com.orbekin.vr.db");
        EXPECT_TRUE(ADM::instance(setup).startupError().isEmpty());
    }
    // The destructor body runs before the members are destroyed, so the database is released
    // before its folder is deleted.
    ~Db() { ADM::releaseInstance(); }

    // Inserts a catalogue row and keeps it in items too. The part is fixed at 1; the tests vary
    // only type, seq, name and title.
    std::shared_ptr<EmpThree> item(const char* type, int seq, const char* name, const char* title) {
        auto e = std::make_shared<EmpThree>();
        e->setType(type);
        e->setSeq(seq);
        e->setPart(1);
        e->setName(name);
        e->setTitle(title);
        write(&data::DataManager::insert, e);
        items.push_back(e);
        return e;
    }
    std::shared_ptr<PlayHead> playlist(const char* name) {
        auto p = std::make_shared<PlayHead>();
        p->setName(name);
        write(&data::DataManager::insert, p);
        return p;
    }
    // Links a catalogue item into a playlist. Both must have been inserted already, since the
    // entry refers to their rows.
    std::shared_ptr<PlayItem> entry(const std::shared_ptr<PlayHead>& list,
                                    const std::shared_ptr<EmpThree>& what, int seq) {
        auto e = std::make_shared<PlayItem>();
        e->setPlayHead(list);
        e->setEmpThree(what);
        e->setSeq(seq);
        write(&data::DataManager::insert, e);
        return e;
    }
};

// A screen pushed by a list; it records what it was pushed with.
struct Arrival {
    Value data;
    Value context;
    int count = 0;
};

// Stands in for the editor or detail screen. It writes to a log it does not own, so the log must
// still exist when the navigator creates the view.
class Target : public View {
public:
    explicit Target(Arrival* log) : _log(log) {}

protected:
    void onCreationComplete() override {
        // Data and context are read on creation, not in the constructor, because the navigator's
        // factory builds the view without them.
        _log->data = data();
        _log->context = context();
        ++_log->count;
    }

private:
    Arrival* _log;
};

// The navigator in a phone-sized window, so rows can be tapped and message boxes open.
struct Stage {
    // Declared before frame and so destroyed after it: the frame deletes the views that are its
    // children while the navigator still exists.
    ViewNavigator nav;
    QWidget frame;
    Stage() {
        frame.resize(480, 800);
        QObject::connect(&nav, &ViewNavigator::viewCreated, &frame, [this](View* v) {
            v->setParent(&frame);
            // The size is given once, at creation. A test that resizes the frame later has to set
            // the view's geometry itself.
            v->setGeometry(frame.rect());
            v->show();
        });
        frame.show();
    }
};

using Configure = std::function<void(ListUI&)>;

// Configures a list of catalogue items. Because seq is among the search fields, a search for
// digits matches the number as well as the texts.
void catalogue(ListUI& l) {
    l.setClassObj(EmpThree::entityClass());
    l.setNameField("name");
    l.setDescField("title");
    l.setSortFields("seq");
    l.setNumericSortFields("seq");
    l.setSearchFields("seq,name,title");
}

// Configures a list of playlist entries. The dotted names follow the entry to its catalogue item,
// so the labels come from another table than the seq used for sorting.
void playlistItems(ListUI& l) {
    l.setClassObj(PlayItem::entityClass());
    l.setNameField("empThree.name");
    l.setDescField("empThree.title");
    l.setSortFields("seq");
    l.setNumericSortFields("seq");
}

// Gives null both when nothing is open and when the topmost popup is of another kind, such as a
// callout.
AlertBox* openBox() {
    return qobject_cast<AlertBox*>(PopUp::topmost());
}

// Polls while events keep running, so timers can fire. The condition is asked once more after the
// loop, so one that comes true during the last wait still counts; it must bear being called
// repeatedly.
template <class F> bool waitFor(F done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(20);
    return done();
}

class ListUITest : public ::testing::Test {
protected:
    // Fixes the platform as Linux, so the outcome does not depend on the machine running the
    // tests. The paging test switches to Windows on its own.
    void SetUp() override { Runtime::setIdentity(QStringLiteral("LNX 6.4.2"), QStringLiteral("Linux 6.1")); }
    void TearDown() override {
        // Boxes left by a failed test would be topmost in the next one. The loop ends only because
        // closing a box takes it off the popup stack.
        while (AlertBox* box = openBox())
            box->closeWindow();
        Runtime::resetIdentity();
    }

    // Pushes a configured list and returns it once pending events have run. The navigator owns the
    // view; the pointer is good until that view is popped or replaced. Null means the active view
    // is no ListUI, so callers check it before use.
    ListUI* open(const Configure& configure, const Value& dataObject = {}, const Value& context = {}) {
        stage.nav.pushView(
            [configure] {
                // The factory holds its own copy of configure, so it does not depend on the
                // caller's argument. Whatever configure itself captured by reference must still
                // live when a view is built.
                auto* l = new ListUI;
                configure(*l);
                return l;
            },
            dataObject, context, Transition::None);
        QCoreApplication::processEvents();
        return qobject_cast<ListUI*>(stage.nav.activeView());
    }
    // Takes the texts from the list's own label function, in the order of items(), so a comparison
    // covers the sorting and the name field together.
    static std::vector<std::string> labels(const ListUI& l) {
        std::vector<std::string> out;
        for (const Value& item : l.items())
            out.push_back(l.itemListUI()->labFunc(item).toStdString());
        return out;
    }
    // Presses the search button instead of waiting for the typing pause, so the result can be read
    // straight afterwards.
    static void search(ListUI& l, const QString& text) {
        l.searchTxt()->setText(text);
        l.butSearch()->click();
    }
    // The point is in viewport coordinates, so clicks must be sent to the viewport and not to the
    // list widget.
    static QPoint rowCentre(const ListUI& l, int row) {
        return l.itemListUI()->visualRect(l.itemListUI()->model()->index(row, 0)).center();
    }

    Stage stage;
};

} // namespace

TEST_F(ListUITest, ListsEveryRowSortedAsNumbersOrAsText) {
    Db db;
    // Inserted out of order, so neither expected order can come from the order of insertion.
    for (int seq : {10, 2, 1, 9})
        db.item("S", seq, ("Sermon " + std::to_string(seq)).c_str(), "");
    struct Case {
        const char* numeric;
        std::vector<std::string> order;
    };
    // As text the seq values compare character by character: 10 comes before 2 because 1 is less
    // than 2. As numbers, 10 comes last.
    const Case cases[] = {{"seq", {"Sermon 1", "Sermon 2", "Sermon 9", "Sermon 10"}},
                          {"", {"Sermon 1", "Sermon 10", "Sermon 2", "Sermon 9"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("numeric sort \"") + c.numeric + "\"");
        ListUI* l = open([&](ListUI& v) {
            catalogue(v);
            v.setNumericSortFields(c.numeric);
        });
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(labels(*l), c.order);
        EXPECT_EQ(l->itemListUI()->count(), 4);
        EXPECT_TRUE(l->itemListUI()->isVisible());
        EXPECT_FALSE(l->labInfo()->isVisible());
        // Takes the list off again, so the next case starts from an empty navigator.
        stage.nav.pop(Transition::None);
    }
}

TEST_F(ListUITest, SearchMatchesAnySearchFieldAnywhereIgnoringCase) {
    Db db;
    db.item("S", 1, "On patience", "The first sermon");
    db.item("S", 12, "On the world", "Twelve ways");
    db.item("S", 21, "On trust", "Of friends 12 times");
    db.item("S", 3, "About 100% sure_ness", "O'Brien said \"so\"");
    ListUI* l = open(catalogue);
    ASSERT_NE(l, nullptr);
    struct Case {
        const char* text;
        std::vector<std::string> found;
    };
    // Ordered by seq, 1, 3, 12, 21, which differs from the order of insertion.
    const std::vector<std::string> all = {"On patience", "About 100% sure_ness", "On the world", "On trust"};
    // Searching 12 finds seq 12 and the title "Of friends 12 times". Searching 1 finds all four:
    // seq 1, 12 and 21 contain the digit, and seq 3 has it in "100%". Blanks alone count as no
    // search. Quotes and SQL fragments are looked for as ordinary text.
    const Case cases[] = {
        {"", all},
        {"   ", all},
        {"12", {"On the world", "On trust"}},
        {"PATIENCE", {"On patience"}},
        {"sermon", {"On patience"}},
        {"1", {"On patience", "About 100% sure_ness", "On the world", "On trust"}},
        {"'", {"About 100% sure_ness"}},
        {"\"so\"", {"About 100% sure_ness"}},
        {"x' OR '1'='1", {}},
        {"); DROP TABLE empThree; --", {}},
        {"nothing like it", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("search \"") + c.text + "\"");
        // The same list is searched again and again, so each case also shows that the previous
        // filter is gone.
        search(*l, c.text);
        EXPECT_EQ(labels(*l), c.found);
        EXPECT_EQ(l->labInfo()->isVisible(), c.found.empty());
        EXPECT_EQ(l->itemListUI()->isVisible(), !c.found.empty());
        EXPECT_EQ(openBox(), nullptr) << "no fault";
    }
    search(*l, "");
    EXPECT_EQ(labels(*l), all) << "an empty search restores the whole list";
}

TEST_F(ListUITest, SearchTextIsBoundAndNeverPartOfTheStatement) {
    Db db;
    ListUI* l = open(catalogue);
    ASSERT_NE(l, nullptr);
    const QString text = QStringLiteral("%_'\" OR 1=1 --");
    l->searchTxt()->setText(text);
    // Only builds and translates the query without running it, so the statement and its parameters
    // can be looked at apart.
    const data::QueryDefinition def = l->buildQuery().getDefinition();
    const data::TranslatedQuery translated = data::QueryTranslator(ADM::SMan()).buildQuerySQL(def);
    EXPECT_EQ(translated.sql.find("OR 1=1"), std::string::npos) << translated.sql;
    // Bound as the text itself: its wildcards escaped, so they match only themselves.
    const std::string literal = "%\\%\\_'\" OR 1=1 --%";
    // The outer percent signs make it a match anywhere; the typed % and _ carry a backslash.
    // Parameter names do not matter, so one parameter with this value is enough.
    bool bound = false;
    for (const auto& [name, value] : translated.parameters)
        bound = bound || value.toString() == literal;
    EXPECT_TRUE(bound);
    // SQLite's LIKE has no escape character by default. Without this clause the backslashes would
    // be matched as text and % and _ would remain wildcards.
    EXPECT_NE(translated.sql.find("ESCAPE '\\'"), std::string::npos) << translated.sql;
}

TEST_F(ListUITest, TypingSearchesOnceTheTypingPausesAndClearingRestores) {
    Db db;
    db.item("Y", 1, "Patience", "");
    db.item("Y", 2, "Trust", "");
    db.item("Y", 3, "Truth", "");
    ListUI* l = open(catalogue);
    ASSERT_NE(l, nullptr);
    // The lower-case "tru" fits Trust and Truth but not Patience, so the row count must drop from
    // three to two.
    QTest::keyClicks(l->searchTxt(), "tru");
    EXPECT_EQ(l->items().size(), 3u) << "nothing is queried while the user types";
    EXPECT_TRUE(l->searchTimer()->isActive());
    ASSERT_TRUE(waitFor([&] { return l->items().size() == 2; }, 2000));
    EXPECT_EQ(labels(*l), (std::vector<std::string>{"Trust", "Truth"}));
    // Clearing the field is enough to bring the rows back; no button is pressed.
    l->searchTxt()->clear();
    ASSERT_TRUE(waitFor([&] { return l->items().size() == 3; }, 2000));
}

TEST_F(ListUITest, EmptyResultShowsTheNoticeAndRowsBringTheListBack) {
    Db db;
    ListUI* l = open(catalogue);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->items().empty());
    EXPECT_FALSE(l->itemListUI()->isVisible());
    EXPECT_TRUE(l->labInfo()->isVisible());
    EXPECT_FALSE(l->labInfo()->text().isEmpty());
    db.item("S", 1, "On patience", "");
    // A row written directly to the database does not appear by itself; the list has to read the
    // table again.
    l->getList();
    EXPECT_TRUE(l->itemListUI()->isVisible());
    EXPECT_FALSE(l->labInfo()->isVisible());
}

TEST_F(ListUITest, NoticeForALongSearchTextStaysInsideTheScreen) {
    Db db;
    db.item("S", 1, "On patience", "");
    ListUI* l = open(catalogue);
    ASSERT_NE(l, nullptr);
    // 400 characters without a space, so word wrapping alone cannot make it fit.
    const QString unbroken = QStringLiteral("abcdefghij").repeated(40);
    struct Case {
        const char* what;
        QString text;
        int width;
    };
    const Case cases[] = {
        {"one long word", unbroken, 480},
        {"one long word, narrow window", unbroken, 320},
        {"words around a long one", QStringLiteral("on ") + unbroken + QStringLiteral(" patience"), 480},
        {"right to left", QStringLiteral("\u062e\u0637\u0628\u0629").repeated(60), 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stage.frame.resize(c.width, 800);
        // Resizing the frame does not resize the view, whose geometry was set only at creation.
        // Without this line the narrow cases would be measured at the old width.
        l->setGeometry(stage.frame.rect());
        search(*l, c.text);
        QCoreApplication::processEvents();
        ASSERT_TRUE(l->labInfo()->isVisible());
        const QLabel* notice = l->labInfo();
        // Measures with the notice's own font; another font would give widths that say nothing
        // about the label.
        const QFontMetrics metrics(notice->font());
        // Wrapping breaks only between words: each word must fit the label by itself.
        for (const QString& word : notice->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            EXPECT_LE(metrics.horizontalAdvance(word), notice->contentsRect().width()) << word.toStdString();
        // For the mixed case the first eight characters are "on abcde", so the beginning of the
        // long word must survive the shortening too.
        EXPECT_TRUE(notice->text().contains(c.text.left(8))) << "the notice still shows how the text begins";
    }
    // A wider window shows more of the same text again.
    search(*l, unbroken);
    // The last case left the window 360 wide, so this length belongs to that width.
    const qsizetype narrow = l->labInfo()->text().size();
    stage.frame.resize(480, 800);
    l->setGeometry(stage.frame.rect());
    QCoreApplication::processEvents();
    // Nothing is searched in between: the notice must be fitted again from the full search text,
    // not from its shortened form.
    EXPECT_GT(l->labInfo()->text().size(), narrow);
}

TEST_F(ListUITest, ParentKeyLimitsTheRowsOnlyWhenPushedWithAContext) {
    Db db;
    auto a = db.item("S", 1, "One", "");
    auto b = db.item("S", 2, "Two", "");
    db.morning = db.playlist("Morning");
    db.evening = db.playlist("Evening");
    // Entries of both playlists are mixed, and seq 1 occurs in each, so a missing filter shows up
    // as an additional "Two".
    db.entry(db.morning, a, 1);
    db.entry(db.evening, b, 1);
    db.entry(db.morning, b, 2);
    struct Case {
        const char* name;
        Value context;
        std::vector<std::string> rows;
    };
    // The same playlist is pushed both times; only the context differs. With one, Morning's two
    // entries remain. Without one, all three entries are listed.
    const Case cases[] = {{"with a context", Value("any"), {"One", "Two"}},
                          {"without a context", Value(), {"One", "Two", "Two"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListUI* l = open(playlistItems, Value(data::EntityPtr(db.morning)), c.context);
        ASSERT_NE(l, nullptr);
        std::vector<std::string> rows = labels(*l);
        // Two entries share seq 1, so their order in the unfiltered list is not fixed. Sorting the
        // labels keeps the comparison independent of it.
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows);
        stage.nav.pop(Transition::None);
    }
}

TEST_F(ListUITest, QueryFaultIsShownAndLeavesTheRows) {
    Db db;
    db.item("S", 1, "One", "");
    ListUI* l = open(catalogue);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->items().size(), 1u);
    // The name is no field of the entity, so the query fails although the table is in order.
    l->setSortFields("noSuchField");
    l->getList();
    AlertBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), "getList");
    EXPECT_TRUE(box->text().contains("noSuchField")) << box->text().toStdString();
    EXPECT_EQ(l->items().size(), 1u);
    // Closed first, so the box found after the next getList() is a new one.
    box->closeWindow();
    // Puts the valid sort field back, so the second fault can only come from the dropped table.
    l->setSortFields("seq");
    ASSERT_FALSE(ADM::DMan().executeSQL("DROP TABLE empThree").hadError);
    l->getList();
    box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("no such table")) << box->text().toStdString();
    // The row read before is still shown although its table is gone: a failed query leaves the
    // items as they were.
    EXPECT_EQ(l->items().size(), 1u);
}

TEST_F(ListUITest, DeleteAsksWithTheDescriptionAndRemovesOnYes) {
    Db db;
    db.item("S", 1, "One", "The first");
    db.item("S", 2, "Two", "The second");
    ListUI* l = open(catalogue);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->items().size(), 2u);
    // The menu choice is built by hand in place of a long press: action, item, row index, and
    // whether it is the first and the last row.
    LongPressMenuEvent del{ItemList::DELETE, l->items()[0], 0, true, false};

    l->longPressMenuItemSelected(del);
    AlertBox* box = openBox();
    ASSERT_NE(box, nullptr);
    // The quoted text is the description field, title, and "Sermon" is the entity's own singular
    // name.
    EXPECT_EQ(box->text(), "Are you sure you want to Delete Sermon 'The first'?");
    EXPECT_EQ(box->title(), "Delete Sermon");
    EXPECT_EQ(box->includeButtons(), "YesNo");
    box->button(AlertBox::NO)->click();
    // Lets the answer and the closing of the box be dealt with before the list is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(l->items().size(), 2u) << "No keeps the row";

    // The event from the refused question is used again; the first row is still the same item.
    l->longPressMenuItemSelected(del);
    openBox()->button(AlertBox::YES)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(labels(*l), std::vector<std::string>{"Two"});

    // Deleting the last row leaves the notice.
    l->longPressMenuItemSelected({ItemList::DELETE, l->items()[0], 0, true, true});
    openBox()->button(AlertBox::YES)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(l->items().empty());
    EXPECT_TRUE(l->labInfo()->isVisible());
    // This state is static and TearDown does not reset it, so it would otherwise reach the next
    // test.
    BusyPointer::remove();
}

TEST_F(ListUITest, DeleteQuestionNamesARowWithoutADescriptionByItsName) {
    Db db;
    db.item("S", 1, "One", "");
    // A title of blanks only counts as no description, just like the empty one above.
    db.item("S", 2, "Two", "  ");
    db.item("S", 3, "Three", "The third");
    ListUI* l = open(catalogue);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->items().size(), 3u);
    const char* asked[] = {"Are you sure you want to Delete Sermon 'One'?",
                           "Are you sure you want to Delete Sermon 'Two'?",
                           "Are you sure you want to Delete Sermon 'The third'?"};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        l->longPressMenuItemSelected({ItemList::DELETE, l->items()[row], row, row == 0, row == 2});
        AlertBox* box = openBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().toStdString(), asked[row]);
        // Answering No keeps the three rows in place, so the row index still fits in the next
        // turn.
        box->button(AlertBox::NO)->click();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(l->items().size(), 3u);
    BusyPointer::remove();
}

TEST_F(ListUITest, RefusedDeleteIsShownAndKeepsTheRow) {
    Db db;
    db.item("S", 1, "One", "The first");
    ListUI* l = open(catalogue);
    ASSERT_NE(l, nullptr);
    // The trigger aborts a delete on this table, so the failure comes from SQLite and its message
    // can be recognised in the box.
    ASSERT_FALSE(ADM::DMan()
                     .executeSQL("CREATE TRIGGER keep BEFORE DELETE ON empThree BEGIN "
                                 "SELECT RAISE(ABORT, 'rows are kept'); END")
                     .hadError);
    l->longPressMenuItemSelected({ItemList::DELETE, l->items()[0], 0, true, true});
    openBox()->button(AlertBox::YES)->click();
    QCoreApplication::processEvents();
    // The question closed when it was answered, so the topmost box is now the one reporting the
    // fault.
    AlertBox* fault = openBox();
    ASSERT_NE(fault, nullptr);
    EXPECT_EQ(fault->title(), "delete");
    EXPECT_TRUE(fault->text().contains("rows are kept")) << fault->text().toStdString();
    // The row stays in the list as well as in the table; it would be wrong to drop it before the
    // delete has succeeded.
    EXPECT_EQ(l->items().size(), 1u);
    BusyPointer::remove();
}

TEST_F(ListUITest, ActionsPushTheEditorOrDetailScreen) {
    Db db;
    auto one = db.item("S", 1, "One", "");
    db.morning = db.playlist("Morning");
    db.entry(db.morning, one, 1);
    Arrival admin, detail;
    // withDetail is copied because it is a parameter of the outer lambda and gone once that
    // returns. The logs are taken by reference and outlive the lists, which are used only within
    // this test.
    const auto withScreens = [&](bool withDetail) {
        return [&, withDetail](ListUI& v) {
            playlistItems(v);
            v.setCanAdd(true);
            v.setAdminView([&] { return new Target(&admin); });
            if (withDetail)
                v.setDetailView([&] { return new Target(&detail); });
        };
    };
    const Value parent(data::EntityPtr(db.morning));

    ListUI* l = open(withScreens(false), parent, Value("ctx"));
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->actionContent().contains(l->butAdd()));
    l->butAdd()->click();
    ASSERT_EQ(admin.count, 1);
    EXPECT_EQ(admin.context.toString(), "ADD");
    // Adding pushes a new entity of the list's class, not null, with the parent already filled in.
    auto added = std::dynamic_pointer_cast<PlayItem>(admin.data.asEntity());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->playHead(), db.morning) << "a new child belongs to the parent";
    stage.nav.pop(Transition::None);

    // Fetched again from the navigator, since the list on top after a pop need not be the object
    // that was there before.
    l = qobject_cast<ListUI*>(stage.nav.activeView());
    ASSERT_NE(l, nullptr);
    l->longPressMenuItemSelected({ItemList::EDIT, l->items()[0], 0, true, true});
    ASSERT_EQ(admin.count, 2);
    EXPECT_EQ(admin.context.toString(), "UPDATE");
    // Editing passes the chosen item itself, whereas adding passes a fresh one.
    EXPECT_EQ(admin.data, l->items()[0]);
    stage.nav.pop(Transition::None);

    // Neither choice may push a screen or open a box; the stack stays at the one list.
    for (const char* id : {"CANCEL", "PLAY"}) {
        l = qobject_cast<ListUI*>(stage.nav.activeView());
        l->longPressMenuItemSelected({id, l->items()[0], 0, true, true});
        EXPECT_EQ(stage.nav.length(), 1) << id;
        EXPECT_EQ(openBox(), nullptr) << id;
    }

    QTest::mouseClick(l->itemListUI()->viewport(), Qt::LeftButton, {}, rowCentre(*l, 0));
    // The count adds up over the test: one for the add button, one for the menu's edit, one for
    // this tap.
    ASSERT_EQ(admin.count, 3) << "a chosen row opens the editor without a detail screen";
    EXPECT_EQ(admin.context.toString(), "UPDATE");
    stage.nav.pop(Transition::None);

    // A second list goes on top of the first, this time with a detail screen, which then takes the
    // tap.
    l = open(withScreens(true), parent, Value("ctx"));
    QTest::mouseClick(l->itemListUI()->viewport(), Qt::LeftButton, {}, rowCentre(*l, 0));
    ASSERT_EQ(detail.count, 1);
    EXPECT_EQ(detail.context.toString(), "VIEW");
    // Still three: with a detail screen present the tap no longer reaches the editor.
    EXPECT_EQ(admin.count, 3);
}

TEST_F(ListUITest, TapRaisesRowSelectedWithTheItem) {
    Db db;
    db.item("S", 1, "One", "");
    db.item("S", 2, "Two", "");
    ListUI* l = open(catalogue);
    ASSERT_NE(l, nullptr);
    std::vector<Value> selected;
    QObject::connect(l, &ListUI::rowSelected, l, [&](const Value& item) { selected.push_back(item); });
    QTest::mouseClick(l->itemListUI()->viewport(), Qt::LeftButton, {}, rowCentre(*l, 1));
    ASSERT_EQ(selected.size(), 1u);
    // The second row is tapped, so a signal that merely sent the first item would be noticed.
    EXPECT_EQ(selected[0], l->items()[1]);
    EXPECT_EQ(stage.nav.length(), 1) << "no screens configured: nothing is pushed";
    EXPECT_FALSE(l->actionContent().contains(l->butAdd())) << "no add button without canAdd";
    EXPECT_TRUE(l->actionContent().contains(l->butSearch()));
}

TEST_F(ListUITest, BackButtonAndBackKeyPop) {
    Db db;
    // A plain view lies underneath, so a pop leaves length 1 and has a screen to return to.
    stage.nav.pushView([] { return new View; });
    // The first turn uses the button, the second the back key; each opens a new list because the
    // previous one was popped.
    for (int way = 0; way < 2; ++way) {
        ListUI* l = open(catalogue);
        ASSERT_EQ(stage.nav.length(), 2);
        if (way == 0)
            l->butHome()->click();
        else
            EXPECT_TRUE(stage.nav.handleBackKey());
        EXPECT_EQ(stage.nav.length(), 1) << way;
    }
}

TEST_F(ListUITest, BannerFollowsTheContext) {
    Db db;
    // The record supplies the words and names the parent's field to show: "Items", "Playlist" and
    // the pushed playlist's name give "Items of Playlist: Morning".
    auto playlist = db.playlist("Morning");
    auto childContext =
        data::Record::make({{"label", "Items"}, {"parentLabel", "Playlist"}, {"parentDescField", "name"}});
    struct Case {
        const char* name;
        Value context;
        QString banner;
        std::string expected;
    };
    // The text set on the screen counts only with a context that is no such record. Without a
    // context the plural name is shown, and a plain context without a text leaves the banner empty
    // and hidden.
    const Case cases[] = {
        {"no context", Value(), "ignored", "Sermons"},
        {"child list", Value(childContext), "ignored", "Items of Playlist: Morning"},
        {"other context", Value("S"), "", ""},
        {"other context with a text", Value("S"), "Chosen", "Chosen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListUI* l = open(
            [&](ListUI& v) {
                catalogue(v);
                if (!c.banner.isEmpty())
                    v.setBannerTitle(c.banner);
            },
            Value(data::EntityPtr(playlist)), c.context);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->bannerTitle().toStdString(), c.expected);
        EXPECT_EQ(l->labBanner()->text().toStdString(), c.expected);
        EXPECT_EQ(l->labBanner()->isVisible(), !c.expected.empty());
        stage.nav.pop(Transition::None);
    }
}

TEST_F(ListUITest, LongBannerIsFittedToTheScreenWithAnEllipsis) {
    Db db;
    // 170 characters, more than fits on one line of a 480 wide window.
    const QString longName = QStringLiteral("Readings for the long evenings of winter ").repeated(4) +
                             QStringLiteral("(late)");
    ListUI* l = open([&](ListUI& v) {
        catalogue(v);
        v.setBannerTitle(longName);
    }, Value(), Value("S"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->labBanner()->text(), longName) << "the label keeps the whole text";
    // The minimum width matters because a label that demanded its full text width would push the
    // whole screen wider.
    EXPECT_LE(l->labBanner()->minimumSizeHint().width(), stage.frame.width()) << "it never widens the screen";
    // The record of cut texts is shared, so it is emptied first; what it holds afterwards comes
    // from this drawing.
    TextFit::forgetCuts();
    // Renders the view at once, so the cut is recorded before the next line asks for it.
    l->grab();
    EXPECT_TRUE(TextFit::cutTexts().contains(longName)) << "drawn cut with an ellipsis, not clipped";
    TextFit::forgetCuts();
}

TEST_F(ListUITest, PageButtonsOnlyOnWindowsAndPagingStaysInRange) {
    Db db;
    db.item("S", 1, "One", "");
    ListUI* l = open(catalogue);
    EXPECT_EQ(l->pageGroup(), nullptr) << "not on Linux";
    // Paging must also be harmless where there are no buttons and nothing to scroll.
    l->pageDown();
    EXPECT_EQ(l->itemListUI()->verticalScrollBar()->value(), 0);
    stage.nav.pop(Transition::None);

    // Set before the list is opened, so the new view is built under this identity. TearDown
    // restores the real one.
    Runtime::setIdentity(QStringLiteral("WIN 6.4.2"), QStringLiteral("Windows 10"));
    l = open(catalogue);
    ASSERT_NE(l->pageGroup(), nullptr);
    ASSERT_TRUE(l->pageGroup()->isVisible());
    l->pageDown();
    EXPECT_EQ(l->itemListUI()->verticalScrollBar()->value(), 0) << "a short list does not move";
    EXPECT_FALSE(l->butPgDown()->isEnabled());
    EXPECT_FALSE(l->butPgUp()->isEnabled());
    // Makes 60 rows in total, enough for several pages.
    for (int seq = 2; seq <= 60; ++seq)
        db.item("S", seq, "More", "");
    l->getList();
    QCoreApplication::processEvents();
    QScrollBar* bar = l->itemListUI()->verticalScrollBar();
    // Scrolling is counted in pixels here, so one page is the height of the viewport.
    const int page = l->itemListUI()->viewport()->height();
    // With less than a page left, the next step would stop at the end, and its exact length and
    // the enabled down button could not be checked.
    ASSERT_GT(bar->maximum(), page);
    l->pageDown();
    EXPECT_EQ(bar->value(), page);
    EXPECT_TRUE(l->butPgUp()->isEnabled());
    EXPECT_TRUE(l->butPgDown()->isEnabled());
    // Far more steps than there are pages, so the value must stop at the maximum instead of
    // running past it.
    for (int i = 0; i < 100; ++i)
        l->pageDown();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(l->butPgDown()->isEnabled());
    l->pageUp();
    // Counted back from the end, so this is in general no multiple of the page height.
    EXPECT_EQ(bar->value(), bar->maximum() - page);
    for (int i = 0; i < 100; ++i)
        l->pageUp();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(l->butPgUp()->isEnabled());
}

TEST_F(ListUITest, AddHintShowsAfterASecondForOneRowAndClosesFiveSecondsLater) {
    Db db;
    db.item("S", 1, "One", "");
    ListUI* l = open([](ListUI& v) {
        catalogue(v);
        v.setCanAdd(true);
        v.setAddHelp(true);
    });
    ASSERT_NE(l, nullptr);
    // One row is enough to start the timer on opening; the callout itself waits for it to fire.
    EXPECT_TRUE(l->hintTimer()->isActive());
    EXPECT_FALSE(l->callout()->isOpen());
    ASSERT_TRUE(waitFor([&] { return l->callout()->isOpen(); }, 3000));
    EXPECT_EQ(l->callout()->title(), "Add Sermons");
    // The text is broken with \r, not \n, so a comparison has to use the same character.
    EXPECT_EQ(l->callout()->text(), "Press this\rbutton to add\rmore Sermons.");
    EXPECT_EQ(l->callout()->owner(), l->butAdd());
    EXPECT_EQ(l->callout()->panel()->width(), 2 * l->butAdd()->width());
    // Waits with events running, so a callout that closed too early would be caught.
    QTest::qWait(3000);
    EXPECT_TRUE(l->callout()->isOpen()) << "still shown three seconds later";
    // Seven seconds in all from its opening, which leaves room for a slow machine after the five
    // it stays open.
    ASSERT_TRUE(waitFor([&] { return !l->callout()->isOpen(); }, 4000));
    EXPECT_FALSE(l->hintTimer()->isActive());
}

TEST_F(ListUITest, AddHintNeedsExactlyOneRowAndClosesOnBack) {
    Db db;
    db.item("S", 1, "One", "");
    db.item("S", 2, "Two", "");
    const Configure helped = [](ListUI& v) {
        catalogue(v);
        v.setCanAdd(true);
        v.setAddHelp(true);
    };
    ListUI* l = open(helped);
    EXPECT_FALSE(l->hintTimer()->isActive()) << "two rows";
    // Narrowing the list to one row by a search starts the hint too, so the count is taken from
    // the rows shown and not from the table.
    search(*l, "Two");
    ASSERT_TRUE(l->hintTimer()->isActive()) << "one row";
    ASSERT_TRUE(waitFor([&] { return l->callout()->isOpen(); }, 3000));
    // The list is the only view on the stack, so its pointer is still used below to see that the
    // key closed the hint and stopped the timer.
    stage.nav.handleBackKey();
    EXPECT_FALSE(l->callout()->isOpen()) << "back closes the hint";
    EXPECT_FALSE(l->hintTimer()->isActive());
}

TEST_F(ListUITest, TitleAreaHoldsTheSearchFieldOrTheTitle) {
    Db db;
    ListUI* l = open(catalogue);
    // The search row takes the title's place, so no title label is created at all; callers must
    // expect null from labTitle().
    EXPECT_EQ(l->titleContent(), QList<QWidget*>{l->hgSearch()});
    EXPECT_EQ(l->labTitle(), nullptr);
    stage.nav.pop(Transition::None);
    l = open([](ListUI& v) {
        catalogue(v);
        v.setCanSearch(false);
    });
    ASSERT_NE(l->labTitle(), nullptr);
    EXPECT_EQ(l->titleContent(), QList<QWidget*>{l->labTitle()});
    EXPECT_EQ(l->labTitle()->text(), "Sermons") << "the plural name when the screen sets no title";
    // Setting a title after the view has been built must reach the existing label.
    l->setTitle("Chosen");
    EXPECT_EQ(l->labTitle()->text(), "Chosen");
}
