#include "ui/callout/CalloutSpinnerButton.h"

#include "data/Record.h"
#include "ui/callout/CalloutNumericButton.h"
#include "ui/components/ButtonEx.h"
#include "ui/components/PopUp.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using varelta::ButtonEx;
using varelta::CalloutNumericButton;
using varelta::CalloutSpinnerButton;
using varelta::data::List;
using varelta::data::Record;
using varelta::data::Value;

namespace {

Value row(std::string name, std::string title, int seq = 0) {
    return Value(Record::make({{"name", std::move(name)}, {"title", std::move(title)}, {"seq", seq}}));
}

// Comparing choices as text checks the number format too: 0.5 must read "0.5" and a whole 1 must
// read "1", with no trailing zeros.
std::vector<std::string> labelsOf(const List& items) {
    std::vector<std::string> out;
    for (const Value& v : items)
        out.push_back(v.toString());
    return out;
}

class SpinnerTest : public ::testing::Test {
protected:
    // The window stays hidden here. place() shows it once the button is inside, so a test can set
    // fields and choices before the button first appears.
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(480, 640);
        column = new QVBoxLayout(window.get());
    }
    // Adds the button to the window and shows it, as a form does.
    template <class B> B* place(B* button) {
        // Adding the button to the layout makes the window its parent and owner, so tests never
        // delete it.
        column->addWidget(button);
        window->show();
        // ASSERT macros work only in functions that return void, and this one returns the button.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return button;
    }
    // Moves the current row only; the value changes later, on OK or Enter. The list belongs to the
    // pop-up, so open that first.
    static void turnTo(CalloutSpinnerButton* b, int row) {
        ASSERT_NE(b->spinList(), nullptr);
        b->spinList()->setCurrentRow(row);
    }
    static void tap(QAbstractButton* b) {
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    QVBoxLayout* column = nullptr;
};

} // namespace

TEST(SpinnerLabelRule, FieldListsAppliedToItems) {
    struct Case {
        const char* name;
        Value item;
        QString fields;
        QString expected;
    };
    // The space between fields depends on the text already in the label, not on the field being
    // added. With an empty title, "name,title" gives "Alpha", then a space, then nothing, so
    // "Alpha " keeps its trailing space. "title,name" is still empty when the name arrives, so the
    // result is plain "Alpha".
    const std::vector<Case> cases = {
        {"no item", Value(), "name", "Lookup..."},
        {"number without fields", Value(2), "", "2"},
        {"text without fields", Value("abc"), "", "abc"},
        {"empty second field keeps the space", row("Alpha", ""), "name,title", "Alpha "},
        {"empty first field adds no space", row("Alpha", ""), "title,name", "Alpha"},
        {"names are trimmed", row("Alpha", "One", 3), " seq , name ", "3 Alpha"},
        {"missing property contributes nothing", row("Alpha", "One"), "nope,name", "Alpha"},
        {"a plain value has no properties", Value(7), "name", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalloutSpinnerButton::labelOf(c.item, c.fields), c.expected) << c.name;
}

TEST_F(SpinnerTest, ScreenValueUsesLabelFieldsElseBrowseFields) {
    auto* b = place(new CalloutSpinnerButton);
    b->setBrowseFields("seq,name");
    b->setValue(row("Alpha", "One", 3));
    EXPECT_EQ(b->screenValue(), "3 Alpha");
    EXPECT_EQ(b->text(), "3 Alpha");
    // A non-empty label list takes precedence over the browse fields, and clearing it brings them
    // back. The text follows at once, without setting the value again.
    b->setLabelFields("title");
    EXPECT_EQ(b->text(), "One");
    b->setLabelFields("");
    EXPECT_EQ(b->text(), "3 Alpha");
}

TEST_F(SpinnerTest, SpinnerTakesItsFirstChoiceWhenPlacedButTheNumericButtonDoesNot) {
    auto* spinner = new CalloutSpinnerButton;
    spinner->setBrowseFields("name");
    spinner->setDataProvider({row("Alpha", ""), row("Beta", "")});
    auto* numeric = new CalloutNumericButton;
    numeric->setMinimum(0);
    numeric->setMaximum(3);
    // Both buttons have choices before they are shown, so the difference below comes from the
    // button type and not from a missing list.
    place(spinner);
    place(numeric);
    EXPECT_EQ(spinner->text(), "Alpha");
    EXPECT_TRUE(numeric->value().isNone());
    EXPECT_EQ(numeric->text(), "Lookup...");
}

TEST_F(SpinnerTest, OkTakesTheTurnedChoiceAndAnnouncesIt) {
    auto* b = place(new CalloutNumericButton);
    b->setMinimum(0);
    b->setMaximum(3);
    b->setValue(1);
    std::vector<Value> events;
    QObject::connect(b, &CalloutSpinnerButton::itemSelected, b, [&](const Value& v) { events.push_back(v); });
    EXPECT_EQ(b->result(), "NONE");

    tap(b);
    ASSERT_NE(b->popUp(), nullptr);
    EXPECT_TRUE(b->popUp()->isOpen());
    QListWidget* spin = b->spinList();
    // The range 0 to 3 includes both ends, giving four rows. As it starts at 0 with step 1, each
    // row number equals its value, so row 2 stands for Value(2).
    ASSERT_EQ(spin->count(), 4);
    EXPECT_EQ(spin->item(0)->text(), "0");
    EXPECT_EQ(spin->item(3)->text(), "3");
    EXPECT_EQ(spin->currentRow(), 1) << "the spinner opens on the current value";

    turnTo(b, 2);
    // Taken before OK, because popUp() returns null after closing and could no longer lead to the
    // object whose deletion is checked.
    QPointer<varelta::PopUp> popup = b->popUp();
    tap(b->okButton());
    EXPECT_EQ(b->result(), "OK");
    EXPECT_EQ(b->value(), Value(2));
    EXPECT_EQ(b->text(), "2");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], Value(2));
    EXPECT_EQ(b->popUp(), nullptr);
    // Pending deferred deletes are flushed by hand, so the check does not depend on an event loop
    // having run them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull()) << "the pop-up is discarded when it closes";
}

TEST_F(SpinnerTest, CancelAfterTurningKeepsTheValueAndSendsNothing) {
    auto* b = new CalloutSpinnerButton;
    b->setBrowseFields("name");
    b->setDataProvider({row("Alpha", ""), row("Beta", ""), row("Gamma", "")});
    place(b);
    int events = 0;
    QObject::connect(b, &CalloutSpinnerButton::itemSelected, b, [&] { ++events; });
    tap(b);
    // Placing the button took the first choice, Alpha at row 0. Turning to Gamma at row 2
    // therefore leaves something for Cancel to discard.
    turnTo(b, 2);
    tap(b->butCancel());
    EXPECT_EQ(b->result(), "CANCEL");
    EXPECT_EQ(b->text(), "Alpha");
    EXPECT_EQ(b->value().asRecord()->get("name").toString(), "Alpha");
    EXPECT_EQ(events, 0);
    EXPECT_EQ(b->popUp(), nullptr);

    // The next opening is a new pop-up that starts on the kept value.
    tap(b);
    ASSERT_NE(b->spinList(), nullptr);
    EXPECT_EQ(b->spinList()->currentRow(), 0);
    tap(b->butCancel());
}

TEST_F(SpinnerTest, PressColourShowsUntilReleaseOrTheReleaseTimer) {
    auto* b = place(new CalloutSpinnerButton);
    b->setBrowseFields("name");
    b->setDataProvider({row("Alpha", "")});
    const QColor resting = b->chromeColor();
    // If both colours were equal, the checks below would pass without the button changing at all.
    ASSERT_NE(resting, b->pressedColor());

    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_EQ(b->chromeColor(), b->pressedColor());
    EXPECT_TRUE(b->releaseTimer()->isActive());
    EXPECT_EQ(b->releaseTimer()->interval(), 2000);
    QTest::mouseRelease(b, Qt::LeftButton);
    EXPECT_EQ(b->chromeColor(), resting);
    EXPECT_FALSE(b->releaseTimer()->isActive());
    if (b->popUp())
        tap(b->butCancel());

    // A release that never comes: the timer puts the colour back by itself.
    QTest::mousePress(b, Qt::LeftButton);
    ASSERT_EQ(b->chromeColor(), b->pressedColor());
    QElapsedTimer held;
    // The clock starts just after the press, so it may read slightly less than the timer's 2000
    // ms; the limit of 1990 allows for that. The 5000 ms above it only bounds the wait.
    held.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->chromeColor() == resting; }, 5000));
    EXPECT_GE(held.elapsed(), 1990) << "not before the release timer's 2000 ms";
    EXPECT_FALSE(b->releaseTimer()->isActive());
    QTest::mouseRelease(b, Qt::LeftButton);
    EXPECT_EQ(b->chromeColor(), resting) << "a late release changes nothing more";
    if (b->popUp())
        tap(b->butCancel());
}

TEST_F(SpinnerTest, EnterOnAChoiceTakesItLikeOk) {
    auto* b = place(new CalloutNumericButton);
    b->setMinimum(0);
    b->setMaximum(3);
    b->setValue(0);
    tap(b);
    turnTo(b, 3);
    QTest::keyClick(b->spinList(), Qt::Key_Return);
    EXPECT_EQ(b->result(), "OK");
    EXPECT_EQ(b->value(), Value(3));
    EXPECT_EQ(b->popUp(), nullptr);
}

TEST(NumericChoices, RunFromMinimumToMaximumInSteps) {
    struct Case {
        const char* name;
        // An empty optional means that the setter is not called, which leaves that limit unset on
        // the button.
        std::optional<double> min, max;
        double step;
        std::vector<std::string> expected;
    };
    // Choices are the minimum plus whole steps, up to and including the maximum: 0 to 5 in steps
    // of 2 gives 0, 2 and 4, because 6 is past the end. A missing maximum, a zero step or a
    // maximum below the minimum gives an empty list.
    const std::vector<Case> cases = {
        {"whole numbers", 0, 3, 1, {"0", "1", "2", "3"}},
        {"a step that misses the end stops before it", 0, 5, 2, {"0", "2", "4"}},
        {"fractions", 0, 1, 0.25, {"0", "0.25", "0.5", "0.75", "1"}},
        {"one number", 2, 2, 1, {"2"}},
        {"maximum below minimum", 3, 0, 1, {}},
        {"no step", 0, 3, 0, {}},
        {"no maximum", 0, std::nullopt, 1, {}},
    };
    for (const Case& c : cases) {
        // A new button for each case, so no limit carries over from the case before.
        CalloutNumericButton b;
        if (c.min)
            b.setMinimum(*c.min);
        if (c.max)
            b.setMaximum(*c.max);
        b.setStepSize(c.step);
        EXPECT_EQ(labelsOf(b.ndp()), c.expected) << c.name;
        EXPECT_EQ(labelsOf(b.dataProvider()), c.expected) << c.name << ": the choices follow the fields";
    }
}

TEST_F(SpinnerTest, PopUpOpensUnderItsButtonOrAboveItAndLeavesTheButtonAndItsCaptionInSight) {
    struct Case {
        const char* name;
        Qt::Alignment where;
        bool mustBeBelow; // the case the pop-up once covered at the top left
    };
    const std::vector<Case> cases = {
        {"in the middle", Qt::AlignVCenter | Qt::AlignHCenter, false},
        {"at the top left", Qt::AlignTop | Qt::AlignLeft, true},
        {"at the bottom right", Qt::AlignBottom | Qt::AlignRight, false},
    };
    for (const Case& c : cases) {
        window = std::make_unique<QWidget>();
        window->resize(480, 640);
        column = new QVBoxLayout(window.get());
        auto* caption = new QLabel("Decimals:");
        column->addWidget(caption, 0, c.where);
        auto* b = new CalloutNumericButton;
        b->setMinimum(0);
        b->setMaximum(3);
        b->setFixedWidth(200);
        place(b);
        column->setAlignment(b, c.where);
        if (c.where & Qt::AlignVCenter)
            column->insertStretch(0, 1), column->addStretch(1);
        else if (c.where & Qt::AlignTop)
            column->addStretch(1);
        else
            column->insertStretch(0, 1);
        column->activate();
        QCoreApplication::processEvents();
        b->openPopUp();
        QCoreApplication::processEvents();
        ASSERT_NE(b->popUp(), nullptr) << c.name;
        const QRect panel = b->popUp()->panel()->geometry();
        const QRect button(b->mapTo(window.get(), QPoint()), b->size());
        const QRect label(caption->mapTo(window.get(), QPoint()), caption->size());
        EXPECT_TRUE(window->rect().contains(panel)) << c.name << ": the pop-up leaves the window";
        EXPECT_FALSE(panel.intersects(button)) << c.name << ": the button stays in sight";
        const bool roomBelow = window->height() - (button.bottom() + 1) >= panel.height();
        if (roomBelow) {
            EXPECT_EQ(panel.top(), button.bottom() + 1) << c.name << ": right under the button";
            EXPECT_FALSE(panel.intersects(label)) << c.name << ": its caption stays in sight";
        } else {
            EXPECT_EQ(panel.bottom() + 1, button.top()) << c.name << ": right above the button";
        }
        if (c.mustBeBelow)
            EXPECT_TRUE(roomBelow) << c.name;
        const int roomX = std::min(button.center().x(), window->width() - button.center().x());
        if (roomX * 2 >= panel.width())
            EXPECT_LE(std::abs(panel.center().x() - button.center().x()), 1)
                << c.name << ": lined up with it";
        b->butCancel()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
