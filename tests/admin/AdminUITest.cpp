#include "admin/AdminUI.h"

#include "admin/LabelUI.h"
#include "admin/PlaylistAdmin.h"
#include "admin/VGroupUI.h"
#include "data/EntityClass.h"
#include "data/Record.h"
#include "support/TempCatalogue.h"
#include "ui/alert/AlertBox.h"
#include "ui/callout/CalloutMenuButton.h"
#include "ui/callout/CalloutNumericButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/MenuList.h"
#include "ui/lookup/TextInputEx.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace varelta;
using data::Value;
using varelta::testing::Stage;
using varelta::testing::TempCatalogue;

namespace {

// A class the program does not register: a required text, the one integer that gets a spinner,
// another integer and a reference. Writing it fails, which is what a refused write looks like.
class Gauge : public data::EntityOf<Gauge> {
public:
    static constexpr const char* QUALIFIED_NAME = "test.Gauge";
    static const data::EntityClass& entityClass() {
        // Built on the first call and shared by later ones. The order of the columns matters to
        // the tests, because the form's captions are expected in the same order.
        static const data::EntityClass cls =
            data::EntityClassBuilder<Gauge>(QUALIFIED_NAME, "gauge")
                .describedAs("Gauge", "Gauges")
                .column({.property = "label", .fieldName = "label", .dataType = "TEXT", .notNull = true},
                        &Gauge::label, &Gauge::setLabel)
                .column({.property = "decimals", .fieldName = "decimals", .dataType = "INTEGER"},
                        &Gauge::decimals, &Gauge::setDecimals)
                .column({.property = "count", .fieldName = "count", .dataType = "INTEGER"}, &Gauge::count,
                        &Gauge::setCount)
                .column({.property = "owner",
                         .fieldName = "owner_uid",
                         .dataType = "TEXT",
                         .references = &PlayHead::entityClass},
                        &Gauge::owner, &Gauge::setOwner)
                .build();
        return cls;
    }
    const std::string& label() const { return _label; }
    // The setters go through change with the property's name, which has to match the name given to
    // the column above.
    void setLabel(std::string v) { change("label", _label, std::move(v)); }
    int decimals() const { return _decimals; }
    void setDecimals(int v) { change("decimals", _decimals, v); }
    int count() const { return _count; }
    void setCount(int v) { change("count", _count, v); }
    const std::shared_ptr<PlayHead>& owner() const { return _owner; }
    void setOwner(std::shared_ptr<PlayHead> v) { change("owner", _owner, std::move(v)); }

private:
    std::string _label;
    int _decimals = 0;
    int _count = 0;
    std::shared_ptr<PlayHead> _owner;
};

// Something for the form to return to: with it underneath, the length is 2 while the form is open
// and 1 once it has been popped.
class Below : public View {};

class AdminUITest : public ::testing::Test {
protected:
    // The form over a plain screen, as a list screen pushes it.
    template <class Form = PlaylistAdmin> Form* open(const data::EntityPtr& entity, const char* context) {
        // The entity travels as the view's data and the context as "ADD" or "UPDATE". The result
        // is null if the active view is not of the requested form type, so callers can check it
        // before use.
        stage->nav.push<Below>();
        stage->nav.push<Form>(Value(entity), Value(context));
        return stage->active<Form>();
    }
    // Gives null when the property has no editor or one of another kind, such as the numeric
    // button.
    static TextInputEx* input(AdminUI* form, const std::string& property) {
        return qobject_cast<TextInputEx*>(form->editorFor(property));
    }
    // Picks a menu entry the way a user does, by opening the drop-down and clicking the entry's
    // row. A missing id fails the test, but the assertion leaves only this helper, and the calling
    // test goes on.
    static void choose(AdminUI* form, const QString& id) {
        form->cMenu()->openDropDown();
        MenuList* menu = form->cMenu()->menu();
        const MenuItemPtr item = menu->getMenuItem(id);
        ASSERT_NE(item, nullptr) << id.toStdString();
        // The click has to land on the viewport, in its coordinates, since that is the widget in
        // which an item view receives mouse events. The row is looked up from the item, so a
        // changed menu order does no harm.
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {},
                          menu->visualRect(menu->model()->index(menu->rowOf(item.get()), 0)).center());
        // Lets work that was queued by the click run before the caller looks at the result.
        QCoreApplication::processEvents();
    }
    // Clicks one button of the form's alert. The box and the button are checked first, so that a
    // missing question shows up as a failure and not as a crash.
    static void answer(AdminUI* form, int result) {
        AlertBox* box = form->alert();
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->button(result), nullptr);
        box->button(result)->click();
        QCoreApplication::processEvents();
    }
    // The returned record of the form that was popped last, as "action" and entity.
    Value returned() const { return stage->nav.poppedViewReturnedValue(); }

    // Declared before the stage and therefore destroyed after it, so the views go while the
    // catalogue still exists.
    TempCatalogue db;
    std::unique_ptr<Stage> stage = std::make_unique<Stage>();
};

// Reads the table itself and not the form's entity, so the checks see what was really written. A
// row comes back as "name=Morning|description=Daily", and the sorting makes the expected order
// independent of the order of inserts.
std::vector<std::string> playlistRows() {
    return TempCatalogue::rows("SELECT name, description FROM playHead ORDER BY name");
}

} // namespace

TEST_F(AdminUITest, PlaylistFormHasNameAndDescriptionWithTheNameFocused) {
    for (const char* context : {"ADD", "UPDATE"}) {
        SCOPED_TRACE(context);
        auto list = std::make_shared<PlayHead>();
        // An edit needs a stored playlist with values to show; a new one starts empty, and both
        // fields are then expected to be empty.
        if (std::string(context) == "UPDATE") {
            list->setName("Morning");
            list->setDescription("Daily");
            TempCatalogue::insert(list);
        }
        // The focus check further down needs an active window, so the test waits for that before
        // the form opens.
        QApplication::setActiveWindow(&stage->frame);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&stage->frame));
        PlaylistAdmin* form = open(list, context);
        ASSERT_NE(form, nullptr);
        std::vector<QString> captions;
        // Collects the captions in child order and passes over widgets that are not labels.
        for (QWidget* w : form->vg()->childWidgets())
            if (auto* l = qobject_cast<LabelUI*>(w))
                captions.push_back(l->text());
        EXPECT_EQ(captions, (std::vector<QString>{"Name:", "Description:"}));
        ASSERT_EQ(form->editors().size(), 2u);
        EXPECT_TRUE(form->editors()[0].notNull);
        EXPECT_FALSE(form->editors()[1].notNull);
        EXPECT_EQ(input(form, "name")->text(), QString::fromStdString(list->name()));
        EXPECT_EQ(input(form, "description")->text(), QString::fromStdString(list->description()));
        EXPECT_TRUE(input(form, "name")->hasFocus());
        const bool adding = std::string(context) == "ADD";
        EXPECT_EQ(form->title(), adding ? "New Playlist" : "Edit Playlist");
        // A playlist that has not been saved yet cannot be deleted, so the entry is greyed out
        // when adding.
        EXPECT_EQ(form->cMenu()->menu()->getMenuItem("DELETE")->isEnabled(), !adding);
        EXPECT_TRUE(form->childButtons().isEmpty());
        // A new stage discards the open form, so the second context starts without leftovers from
        // the first.
        stage = std::make_unique<Stage>();
    }
}

TEST_F(AdminUITest, SavingWritesOrRefusesInTheUsersWords) {
    struct Case {
        const char* name;
        const char* context;
        std::string newName;
        std::string newDescription;
        bool closes;
        QString title;
        QString text;
        std::vector<std::string> stored;
    };
    const std::vector<std::string> before = {"name=Evening|description=Late",
                                             "name=Morning|description=Daily"};
    const std::vector<Case> cases = {
        {"new without a name", "ADD", "", "Quiet", false, "Missing entry", "Enter a value for Name", before},
        {"new with a used name", "ADD", "Morning", "Again", false, "Failed to Create",
         "name has already been used.", before},
        {"new", "ADD", "Noon", "Lunch", true, "", "", {before[0], before[1], "name=Noon|description=Lunch"}},
        {"edit to a used name", "UPDATE", "Morning", "Late", false, "Update Failed",
         "name has already been used.", before},
        {"edit without changes", "UPDATE", "Evening", "Late", true, "", "", before},
        {"edit",
         "UPDATE",
         "Night",
         "Later",
         true,
         "",
         "",
         {"name=Morning|description=Daily", "name=Night|description=Later"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempCatalogue fresh;
        TempCatalogue::playlist("Morning", "Daily");
        auto evening = TempCatalogue::playlist("Evening", "Late");
        const bool adding = std::string(c.context) == "ADD";
        auto target = adding ? std::make_shared<PlayHead>() : evening;
        PlaylistAdmin* form = open(target, c.context);
        ASSERT_NE(form, nullptr);
        input(form, "name")->setText(QString::fromStdString(c.newName));
        input(form, "description")->setText(QString::fromStdString(c.newDescription));
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QCoreApplication::processEvents();

        EXPECT_EQ(playlistRows(), c.stored);
        if (c.closes) {
            EXPECT_EQ(stage->nav.length(), 1) << "the form was popped";
            const Value r = returned();
            ASSERT_TRUE(r.is(Value::Kind::Record));
            EXPECT_EQ(r.asRecord()->get("action"), Value("SAVE"));
            ASSERT_TRUE(r.asRecord()->get("entity").is(Value::Kind::Entity));
            EXPECT_EQ(r.asRecord()->get("entity").asEntity()->get("name"), Value(c.newName));
            EXPECT_FALSE(r.asRecord()->get("entity").asEntity()->uid().empty());
        } else {
            EXPECT_EQ(stage->active<PlaylistAdmin>(), form) << "the form stays open";
            ASSERT_NE(form->alert(), nullptr);
            EXPECT_EQ(form->alert()->title(), c.title);
            EXPECT_EQ(form->alert()->text(), c.text);
            EXPECT_EQ(input(form, "name")->text().toStdString(), c.newName) << "the input is kept";
            form->alert()->button(AlertBox::OK)->click();
        }
        stage = std::make_unique<Stage>();
    }
}

// Trimming applies to what is checked and stored, not to what the field shows. "  Noon  " is
// stored as "Noon", a name of three spaces counts as missing, and "Morning " collides with the
// stored "Morning".
TEST_F(AdminUITest, SpacesAroundATypedValueAreNotStored) {
    struct Case {
        const char* name;
        std::string newName;
        std::string newDescription;
        std::string stored; // empty: refused with the message
        QString text;
    };
    const std::vector<Case> cases = {
        {"a space after each word", "Noon ", "Lunch ", "name=Noon|description=Lunch", ""},
        {"spaces on both sides", "  Noon  ", "  ", "name=Noon|description=", ""},
        {"only spaces for a name", "   ", "Quiet", "", "Enter a value for Name"},
        {"a used name with a space after it", "Morning ", "Again", "", "name has already been used."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempCatalogue fresh;
        TempCatalogue::playlist("Morning", "Daily");
        PlaylistAdmin* form = open(std::make_shared<PlayHead>(), "ADD");
        ASSERT_NE(form, nullptr);
        input(form, "name")->setText(QString::fromStdString(c.newName));
        input(form, "description")->setText(QString::fromStdString(c.newDescription));
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        if (!c.stored.empty()) {
            // Morning sorts before Noon, so the new row is expected second.
            EXPECT_EQ(playlistRows(), (std::vector<std::string>{"name=Morning|description=Daily", c.stored}));
            EXPECT_EQ(stage->nav.length(), 1) << "the form was popped";
        } else {
            EXPECT_EQ(playlistRows(), std::vector<std::string>{"name=Morning|description=Daily"});
            ASSERT_NE(form->alert(), nullptr);
            EXPECT_EQ(form->alert()->text(), c.text);
            // The untrimmed text must still be in the field, so a refusal does not change what the
            // user typed.
            EXPECT_EQ(input(form, "name")->text().toStdString(), c.newName) << "the input is kept as typed";
            form->alert()->button(AlertBox::OK)->click();
        }
        stage = std::make_unique<Stage>();
    }
}

// Asks twice on the same form: No has to leave the form, its unsaved text and the row alone, and
// Yes has to remove the row and pop the form. The unsaved description shows that No does not
// reload the entity into the editors.
TEST_F(AdminUITest, DeleteAsksAndNoKeepsTheFormWithItsInput) {
    auto list = TempCatalogue::playlist("Morning", "Daily");
    PlaylistAdmin* form = open(list, "UPDATE");
    input(form, "description")->setText("Edited, not saved");
    choose(form, "DELETE");
    ASSERT_NE(form->alert(), nullptr);
    EXPECT_EQ(form->alert()->title(), "Delete Playlist");
    EXPECT_EQ(form->alert()->text(), "Are you sure you want to Delete?");
    // The action is already noted while the question is open, before the user has answered.
    EXPECT_EQ(form->lastAction(), "DELETE");
    answer(form, AlertBox::NO);
    EXPECT_EQ(stage->active<PlaylistAdmin>(), form);
    EXPECT_EQ(input(form, "description")->text(), "Edited, not saved");
    EXPECT_EQ(playlistRows(), (std::vector<std::string>{"name=Morning|description=Daily"}));

    // The first answer must not use up the question: choosing Delete again has to ask again.
    choose(form, "DELETE");
    answer(form, AlertBox::YES);
    EXPECT_TRUE(playlistRows().empty());
    EXPECT_EQ(stage->nav.length(), 1);
    ASSERT_TRUE(returned().is(Value::Kind::Record));
    // The returned action tells the screen below that the entity is gone and was not saved.
    EXPECT_EQ(returned().asRecord()->get("action"), Value("DELETE"));
}

// Checks that an edit reaches the catalogue through Save alone. The name "Changed" is typed first,
// so a write on closing the menu or the form would show in the rows.
TEST_F(AdminUITest, OtherMenuEntriesCloseWithoutWritingAndSaveEntrySaves) {
    auto list = TempCatalogue::playlist("Morning", "Daily");
    PlaylistAdmin* form = open(list, "UPDATE");
    input(form, "name")->setText("Changed");
    // Opened and closed with nothing chosen, which must not count as an action.
    form->cMenu()->openDropDown();
    form->cMenu()->closeDropDown();
    EXPECT_EQ(stage->active<PlaylistAdmin>(), form) << "closing the menu without a choice does nothing";
    choose(form, "CLOSE");
    EXPECT_EQ(stage->nav.length(), 1);
    EXPECT_EQ(returned().asRecord()->get("action"), Value("CLOSE"));
    EXPECT_EQ(playlistRows(), (std::vector<std::string>{"name=Morning|description=Daily"}));

    // The old form goes away with the old stage, so the pointer is assigned again from the new one
    // before it is used.
    stage = std::make_unique<Stage>();
    form = open(std::make_shared<PlayHead>(), "ADD");
    input(form, "name")->setText("Noon");
    choose(form, "SAVE");
    EXPECT_EQ(stage->nav.length(), 1);
    // Two rows: Morning, still unchanged from the first half, and the new Noon.
    EXPECT_EQ(playlistRows().size(), 2u);
}

// Uses the plain form on the unregistered class, so the editors follow from the column types
// alone. Of the four columns, the text and the decimals get an editor, the count gets a caption
// without one, and the reference gets neither.
TEST_F(AdminUITest, FieldsGetEditorsByTypeAndRefusedWritesShowTheError) {
    auto gauge = std::make_shared<Gauge>();
    gauge->setLabel("Depth");
    gauge->setDecimals(2);
    gauge->setCount(7);
    AdminUI* form = open<AdminUI>(gauge, "ADD");
    ASSERT_NE(form, nullptr);
    std::vector<QString> captions;
    for (QWidget* w : form->vg()->childWidgets())
        if (auto* l = qobject_cast<LabelUI*>(w))
            captions.push_back(l->text());
    EXPECT_EQ(captions, (std::vector<QString>{"Label:", "Decimals:", "Count:"}))
        << "no caption for a reference";
    // The label and the decimals. The count has a caption but no editor, which is why there are
    // three captions and two editors.
    EXPECT_EQ(form->editors().size(), 2u);
    EXPECT_EQ(form->editorFor("count"), nullptr);
    auto* decimals = qobject_cast<CalloutNumericButton*>(form->editorFor("decimals"));
    ASSERT_NE(decimals, nullptr);
    EXPECT_EQ(decimals->text(), "2");
    EXPECT_EQ(decimals->dataProvider().size(), 4u);
    // The button takes half of the container's width less 16 pixels: a container 480 wide gives
    // (480 - 16) / 2 = 232. One pixel either way is allowed for rounding.
    EXPECT_NEAR(decimals->width(), (form->vg()->width() - 2 * 8) / 2, 1);
    EXPECT_EQ(form->title(), "New Gauge");

    // The editors are copied into the entity before the insert is tried, so the new value 3 is in
    // the gauge even though the insert then fails.
    decimals->setValue(3);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_EQ(gauge->decimals(), 3);
    EXPECT_EQ(gauge->count(), 7) << "a field without an editor keeps its value";
    ASSERT_NE(form->alert(), nullptr) << "the class is not stored, so the insert fails";
    EXPECT_EQ(form->alert()->title(), "Failed to Create");
    EXPECT_FALSE(form->alert()->text().isEmpty());
    EXPECT_EQ(stage->active<AdminUI>(), form);
}

// A child button has to open its list with two things: the parent entity as data, and a banner
// record as context from which the list can describe its parent.
TEST_F(AdminUITest, ChildButtonsPushTheirListWithTheBannerRecord) {
    struct Seen {
        Value data, context;
    } seen;
    // Stands in for a child list and copies out what it was opened with. It does so in
    // onCreationComplete, when the navigator has already set data and context.
    class Child : public View {
    public:
        explicit Child(Seen* s) : _s(s) {}
        void onCreationComplete() override { *_s = {data(), context()}; }
        Seen* _s;
    };
    struct WithChildren : public AdminUI {};
    auto list = TempCatalogue::playlist("Morning", "Daily");
    stage->nav.push<Below>();
    // Pushed through a factory, because the description field and the child views have to be set
    // on the form before the navigator shows it.
    stage->nav.pushView(
        [&seen] {
            auto* form = new AdminUI;
            form->setEntityDescField("description");
            form->setChildViews({{"Entries", [&seen] { return new Child(&seen); }}});
            return form;
        },
        Value(std::static_pointer_cast<data::Entity>(list)), Value("UPDATE"));
    AdminUI* form = stage->active<AdminUI>();
    ASSERT_EQ(form->childButtons().size(), 1);
    EXPECT_EQ(form->childButtons()[0]->text(), "View Entries");
    form->childButtons()[0]->click();
    ASSERT_TRUE(seen.context.is(Value::Kind::Record));
    const data::Record& banner = *seen.context.asRecord();
    EXPECT_EQ(banner.get("label"), Value("Entries"));
    EXPECT_EQ(banner.get("parentLabel"), Value("Playlist"));
    // The banner carries the name of the property, not its text: "description" and not "Daily".
    // The list reads the value from the parent it receives as data.
    EXPECT_EQ(banner.get("parentDescField"), Value("description"));
    // Compares pointers, so the list must receive the very object the form was editing and not a
    // copy.
    EXPECT_EQ(seen.data.asEntity(), list);
}

// Saves the same entity twice. The refused insert must not leave it marked as stored, or the
// second save would be taken for an update and no Noon row would appear.
TEST_F(AdminUITest, ARefusedNewPlaylistIsSavedOnceTheNameIsFree) {
    TempCatalogue::playlist("Morning", "Daily");
    PlaylistAdmin* form = open(std::make_shared<PlayHead>(), "ADD");
    input(form, "name")->setText("Morning");
    input(form, "description")->setText("Second");
    form->save();
    ASSERT_NE(form->alert(), nullptr);
    EXPECT_EQ(form->alert()->title(), "Failed to Create");
    form->alert()->button(AlertBox::OK)->click();
    input(form, "name")->setText("Noon");
    form->save();
    EXPECT_EQ(stage->nav.length(), 1);
    EXPECT_EQ(playlistRows(),
              (std::vector<std::string>{"name=Morning|description=Daily", "name=Noon|description=Second"}));
}

// Return is pressed in the description while the text is in the name, so the key must save the
// whole form and not just the field that has the focus.
TEST_F(AdminUITest, EnterInAFieldSaves) {
    PlaylistAdmin* form = open(std::make_shared<PlayHead>(), "ADD");
    input(form, "name")->setText("Noon");
    QTest::keyClick(input(form, "description"), Qt::Key_Return);
    EXPECT_EQ(stage->nav.length(), 1);
    EXPECT_EQ(playlistRows(), (std::vector<std::string>{"name=Noon|description="}));
}

TEST_F(AdminUITest, BackOnAChangedFormAsksBeforeThrowingTheInputAway) {
    auto list = std::make_shared<PlayHead>();
    list->setName("Morning");
    list->setDescription("Daily");
    TempCatalogue::insert(list);
    struct Case {
        const char* what;
        const char* typed;         // none: left as it was
        std::optional<int> answer; // none: no question expected
        bool leaves;
    };
    const Case cases[] = {
        {"unchanged", nullptr, std::nullopt, true},
        {"only a space more: no change", "Morning ", std::nullopt, true},
        {"changed, No", "Evening", AlertBox::NO, false},
        {"changed, Yes", "Evening", AlertBox::YES, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaylistAdmin* form = open(list, "UPDATE");
        ASSERT_NE(form, nullptr);
        const int depth = stage->nav.length();
        if (c.typed)
            input(form, "name")->setText(c.typed);
        stage->nav.handleBackKey();
        if (c.answer) {
            EXPECT_EQ(stage->nav.length(), depth) << "nothing is thrown away before the answer";
            ASSERT_NE(form->alert(), nullptr);
            EXPECT_EQ(form->alert()->text(), "Leave without saving your changes?");
            answer(form, *c.answer);
        }
        EXPECT_EQ(stage->nav.length(), c.leaves ? depth - 1 : depth);
        if (!c.leaves) {
            EXPECT_EQ(input(form, "name")->text(), c.typed) << "the input is still there";
            QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
        }
        EXPECT_EQ(playlistRows(), std::vector<std::string>{"name=Morning|description=Daily"})
            << "nothing saved";
        stage->nav.popToFirstView(Transition::None);
    }
}

TEST_F(AdminUITest, CancelStandsAtTheStartAndSaveAtTheEndAsInSettings) {
    auto list = std::make_shared<PlayHead>();
    PlaylistAdmin* form = open(list, "ADD");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->navigationContent(), QList<QWidget*>{form->cancelButton()});
    ASSERT_FALSE(form->actionContent().isEmpty());
    EXPECT_EQ(form->actionContent().first(), form->saveButton());
}
