#include "ui/alert/AlertBox.h"

#include "platform/BusyPointer.h"
#include "ui/components/ButtonEx.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using varelta::AlertBox;
using varelta::ButtonEx;

namespace {

class AlertBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        owner = new QWidget(window.get());
        // The owner's centre is (399, 249) and the window's (399, 299), so a box centred on the
        // wrong one of the two is 50 pixels off vertically.
        owner->setGeometry(100, 50, 600, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Lets the 1 ms centring timer fire.
    void settle(AlertBox* box) {
        // A failed ASSERT returns from this helper alone: the test is marked as failed but goes on
        // after the call.
        ASSERT_TRUE(QTest::qWaitFor([box] { return !box->centreTimer()->isActive(); }, 1000));
    }

    std::unique_ptr<QWidget> window;
    QWidget* owner = nullptr;
};

// One kind of box: row lists the expected buttons from left to right, and divisor gives their
// least width as a share of the owner's. With an owner 600 wide, 3 means 200 and 4 means 150.
struct ButtonCase {
    const char* name;
    bool question;
    bool withCancel;
    QList<int> row;
    int divisor;
};

const ButtonCase BUTTON_CASES[] = {
    {"Show", false, false, {AlertBox::OK}, 3},
    {"Question", true, false, {AlertBox::YES, AlertBox::NO}, 3},
    {"QuestionWithCancel", true, true, {AlertBox::YES, AlertBox::NO, AlertBox::CANCEL}, 4},
};

// withCancel counts for questions only; Show() is not given it.
AlertBox* openCase(const ButtonCase& c, QWidget* owner) {
    return c.question ? AlertBox::Question(owner, "Sure?", "Varelta", c.withCancel)
                      : AlertBox::Show(owner, "Done", "Varelta");
}

} // namespace

TEST_F(AlertBoxTest, EachButtonClosesWithItsResult) {
    for (const ButtonCase& c : BUTTON_CASES) {
        for (int expected : c.row) {
            SCOPED_TRACE(std::string(c.name) + " result " + std::to_string(expected));
            AlertBox* box = openCase(c, owner);
            // The guard turns null when the box is deleted, which is how the end of the loop can
            // check this without touching a dead pointer.
            QPointer<AlertBox> guard(box);
            ASSERT_TRUE(box->isVisible());
            QSignalSpy closed(box, &varelta::PopUp::closed);
            // NO has the value 0, so a start value of 0 would let a closed signal that never came
            // pass as an answer of No. -99 is none of the results expected here.
            int seen = -99;
            // Reading Result() inside the handler also proves that the result is set before the
            // signal goes out.
            QObject::connect(box, &varelta::PopUp::closed, [&] { seen = box->Result(); });
            settle(box);

            // Exactly the row's buttons are there, in order.
            const QList<int> all = {AlertBox::YES, AlertBox::NO, AlertBox::CANCEL, AlertBox::OK};
            for (int r : all)
                EXPECT_EQ(box->button(r) != nullptr, c.row.contains(r)) << "button " << r;
            // Comparing each neighbouring pair is enough to prove the order of the whole row.
            for (int i = 1; i < c.row.size(); ++i)
                EXPECT_LT(box->button(c.row[i - 1])->x(), box->button(c.row[i])->x());

            QTest::mouseClick(box->button(expected), Qt::LeftButton);
            EXPECT_EQ(closed.count(), 1);
            EXPECT_EQ(seen, expected);
            EXPECT_FALSE(box->isVisible());
            // A closed box is not reused: it goes away with the next turn of the event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(guard.isNull());
        }
    }
}

// Dismissing a question gives the same value as No, so a caller that acts only on YES treats
// Escape and the close control as a refusal.
TEST_F(AlertBoxTest, WindowCloseControlLeavesResultAtZero) {
    for (bool viaKey : {false, true}) {
        SCOPED_TRACE(viaKey ? "Escape" : "close control");
        AlertBox* box = AlertBox::Question(owner, "Exit?", "Varelta");
        int seen = -99;
        QObject::connect(box, &varelta::PopUp::closed, [&] { seen = box->Result(); });
        settle(box);
        if (viaKey)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QTest::mouseClick(box->closeControl(), Qt::LeftButton);
        EXPECT_EQ(seen, 0);
        EXPECT_EQ(seen, AlertBox::NO);
        EXPECT_NE(seen, AlertBox::YES);
        // Deletion is posted for the event loop, which does not run between rounds; sending the
        // event here removes this box before the next one opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AlertBoxTest, ButtonsAreAtLeastAThirdOrAQuarterOfTheOwnerWide) {
    for (const ButtonCase& c : BUTTON_CASES) {
        SCOPED_TRACE(c.name);
        AlertBox* box = openCase(c, owner);
        settle(box);
        EXPECT_EQ(box->minimumButtonWidth(), owner->width() / c.divisor);
        // The share is a minimum, so a button may be wider but not narrower.
        for (int r : c.row)
            EXPECT_GE(box->button(r)->width(), owner->width() / c.divisor) << "button " << r;
        // The row fits inside the box.
        EXPECT_LE(box->button(c.row.last())->geometry().right(), box->tWin()->width());
        box->closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AlertBoxTest, BoxIsCentredOnTheOwnerAndSizedToTheWindow) {
    AlertBox* box = AlertBox::Show(owner,
                                   "A longer message that has to wrap over more than one line, "
                                   "because it is far wider than the box could ever be on this window.\r"
                                   "And a second line.",
                                   "Varelta");
    settle(box);
    EXPECT_EQ(box->geometry(), window->rect()) << "the modal layer covers the window";
    const QRect win = box->tWin()->geometry();
    // For a window 800 wide the box must be between 560 and 720; the long message pushes it beyond
    // what a short text would need, and it still has to leave a margin.
    EXPECT_GE(win.width(), window->width() * 7 / 10);
    EXPECT_LE(win.width(), window->width() * 9 / 10);
    const QPoint ownerCentre = owner->geometry().center();
    // QRect::center() rounds to whole pixels, so two centres that agree may differ by one.
    EXPECT_LE(std::abs(win.center().x() - ownerCentre.x()), 1);
    EXPECT_LE(std::abs(win.center().y() - ownerCentre.y()), 1);

    // Centred again when the window changes size.
    window->resize(1000, 700);
    // The owner's centre moves from x = 399 to 499, so a box that kept its old place would be
    // about 100 pixels off.
    owner->setGeometry(0, 0, 1000, 700);
    QCoreApplication::processEvents();
    EXPECT_LE(std::abs(box->tWin()->geometry().center().x() - owner->geometry().center().x()), 1);
    box->closeWindow();
}

TEST_F(AlertBoxTest, TextBreaksAtCarriageReturnsAndShowsMarkupAsItStands) {
    AlertBox* box = AlertBox::Show(owner, "Varelta<b>x</b>\r\rVersion : 1.0.0", "About");
    EXPECT_EQ(box->text(), "Varelta<b>x</b>\r\rVersion : 1.0.0");
    EXPECT_EQ(box->title(), "About");
    bool found = false;
    // The label is found by its converted text: each "\r" has become "\n", so two in a row show as
    // an empty line, while text() still returns what the caller passed.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text() == "Varelta<b>x</b>\n\nVersion : 1.0.0") {
            found = true;
            // With automatic detection Qt could take <b> for rich text and hide the tags.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_TRUE(found);
    box->closeWindow();
}

TEST_F(AlertBoxTest, ALongPathWrapsInsideANarrowBoxAndTheOtherLinesStayWhole) {
    window->resize(360, 640);
    owner->setGeometry(0, 0, 360, 640);
    struct Case {
        const char* name;
        QString path;
    };
    // The paths cover both kinds of separator, and the last case is a word of 120 letters with no
    // separator at all.
    const Case cases[] = {
        {"folders", "/home/someone/very_long_folder_name_for_the_user_documents/another_level_of_folders/com.orbekin.vr"},
        {"windows", "C:\\Users\\someone.with.a.long.name\\Documents\\Recordings_of_the_whole_collection\\com.orbekin.vr"},
        {"one word", QString("x").repeated(120)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = "Varelta Audio Player\r\r" + c.path + "\r\rRecordings are downloaded on request and kept on this device.";
        AlertBox* box = AlertBox::Show(owner, text, "Varelta");
        settle(box);
        EXPECT_EQ(box->text(), text) << "the text itself is kept";
        auto* area = box->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        QLabel* label = nullptr;
        for (QLabel* l : area->findChildren<QLabel*>())
            label = l;
        ASSERT_NE(label, nullptr);
        // The label's right edge is translated into the viewport's coordinates, because the label
        // sits inside the scroll area and its own x says nothing about what is visible.
        EXPECT_LE(label->mapTo(area->viewport(), label->rect().bottomRight()).x(), area->viewport()->width())
            << "the text is no wider than its box, so no line is cut at the right";
        // The single long word has no folder names to keep whole, so for it only the label's width
        // is checked.
        if (QString(c.name) != "one word") {
            // Every piece between two break opportunities fits the line.
            const QFontMetrics metrics(label->font());
            // Besides white space this splits at U+200B, the zero-width space, which allows a line
            // break without showing. A piece wider than the label would have to be cut or broken
            // inside a name.
            static const QRegularExpression breaks(QStringLiteral("[\\s\\x{200B}]+"));
            for (const QString& piece : label->text().split(breaks, Qt::SkipEmptyParts))
                EXPECT_LE(metrics.horizontalAdvance(piece), label->contentsRect().width()) << piece.toStdString();
        }
        box->closeWindow();
        QCoreApplication::processEvents();
    }
}

TEST_F(AlertBoxTest, BusyPointerIsRemovedOnceTheBoxIsPlaced) {
    varelta::BusyPointer::show();
    ASSERT_TRUE(varelta::BusyPointer::isShown());
    AlertBox* box = AlertBox::Question(owner, "Exit?", "Varelta");
    // settle() waits on this timer for at most a second, so the tests depend on the interval
    // staying short.
    EXPECT_EQ(box->centreTimer()->interval(), 1);
    settle(box);
    EXPECT_FALSE(varelta::BusyPointer::isShown());
    // The flag alone could be cleared with the cursor still in place; a null override cursor shows
    // that nothing is left on Qt's stack.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    box->closeWindow();
}

TEST_F(AlertBoxTest, NothingUnderTheBoxCanBeReached) {
    auto* under = new ButtonEx("Under", owner);
    under->setGeometry(0, 0, 600, 400); // fills the owner, so the box lies over it
    auto* field = new QLineEdit(window.get());
    field->setGeometry(0, 0, 50, 30);
    under->show();
    field->show();
    // The field holds the focus before the box opens, as it would for a user in the middle of
    // typing.
    field->setFocus();
    QSignalSpy underClicks(under, &QAbstractButton::clicked);

    AlertBox* box = AlertBox::Question(owner, "Exit?", "Varelta");
    settle(box);
    // A tap beside the box, over the covered button.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(120, 60));
    // The box's layer covers the window, so (120, 60) means the same point in both: inside the
    // owner, which begins at (100, 50), and so over the covered button.
    EXPECT_EQ(underClicks.count(), 0);
    EXPECT_TRUE(box->isOpen()) << "a modal box ignores taps outside it";
    // Keys sent to a widget under the box do not reach it.
    QTest::keyClicks(field, "abc");
    // The keys were addressed to the field itself, so merely moving the focus into the box would
    // not keep it empty.
    EXPECT_EQ(field->text(), "");
    box->closeWindow();
}

TEST_F(AlertBoxTest, AMessageTallerThanTheWindowScrollsAndKeepsItsButtonsInReach) {
    QString text;
    // Even at 10 pixels a line, 80 lines need 800, more than the window's 600, so the message
    // cannot fit without scrolling.
    for (int i = 0; i < 80; ++i)
        text += QString("Line %1 of a very long failure report\r").arg(i);
    AlertBox* box = AlertBox::Question(owner, text, "Varelta");
    settle(box);
    const QRect win = box->tWin()->geometry();
    EXPECT_GE(win.top(), 0);
    // bottom() is the last row inside the rectangle, so in a window 600 high the limit is 599.
    EXPECT_LE(win.bottom(), window->height() - 1);
    for (int r : {AlertBox::YES, AlertBox::NO}) {
        ButtonEx* b = box->button(r);
        // Button positions are relative to their parent; mapped to the window, they show whether a
        // user could really reach them.
        const QRect inWindow(b->mapTo(window.get(), QPoint(0, 0)), b->size());
        EXPECT_TRUE(window->rect().contains(inWindow)) << "button " << r;
        EXPECT_GE(b->height(), 48);
    }
    auto* area = box->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // A range above zero shows that the text took up the overflow, and not the button row.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    int seen = -99;
    QObject::connect(box, &varelta::PopUp::closed, [&] { seen = box->Result(); });
    QTest::mouseClick(box->button(AlertBox::YES), Qt::LeftButton);
    EXPECT_EQ(seen, AlertBox::YES);
}

TEST_F(AlertBoxTest, ShortMessageGetsABoxJustTallEnough) {
    AlertBox* box = AlertBox::Show(owner, "Saved.", "Varelta");
    settle(box);
    EXPECT_LT(box->tWin()->height(), window->height() / 2);
    auto* area = box->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "no scrolling for a line of text";
    box->closeWindow();
}

TEST_F(AlertBoxTest, TabGoesRoundTheBoxOnly) {
    // This field lies outside the box in the same window, which gives Tab somewhere to escape to
    // if the box does not hold the focus.
    auto* field = new QLineEdit(window.get());
    field->show();
    AlertBox* box = AlertBox::Question(owner, "Exit?", "Varelta", true);
    settle(box);
    QSet<QWidget*> visited;
    // Eight presses are more than the three buttons use up, so the focus has to go on past the
    // row, where it could leave the box.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(box->isAncestorOf(now)) << "focus left the box at step " << i;
        visited.insert(now);
    }
    for (int r : {AlertBox::YES, AlertBox::NO, AlertBox::CANCEL})
        EXPECT_TRUE(visited.contains(box->button(r))) << "button " << r;
    box->closeWindow();
}

TEST_F(AlertBoxTest, WithoutAnOwnerTheBoxOpensOverTheShownWindow) {
    // With no owner given, the box has to find a window by itself; activating this one makes it
    // the candidate.
    window->activateWindow();
    AlertBox* box = AlertBox::Show(nullptr, "No owner", "Varelta");
    settle(box);
    EXPECT_EQ(box->parentWidget(), window.get());
    // The window stands in for the owner in the width rule as well: 800 / 3 gives 266.
    EXPECT_EQ(box->minimumButtonWidth(), window->width() / 3);
    EXPECT_LE(std::abs(box->tWin()->geometry().center().x() - window->rect().center().x()), 1);
    box->closeWindow();
}

TEST_F(AlertBoxTest, ReturnAndEnterAnswerWithTheDefaultButtonAsSpaceDoes) {
    struct Case {
        const char* name;
        bool question;
        bool withCancel;
        int tabs; // Tab presses before the key: the user moves off the default button
        Qt::Key key;
        int expected;
    };
    const Case cases[] = {
        {"Show Return", false, false, 0, Qt::Key_Return, AlertBox::OK},
        {"Show Enter", false, false, 0, Qt::Key_Enter, AlertBox::OK},
        {"Show Space", false, false, 0, Qt::Key_Space, AlertBox::OK},
        {"Question Return", true, false, 0, Qt::Key_Return, AlertBox::YES},
        {"Question Space", true, false, 0, Qt::Key_Space, AlertBox::YES},
        {"Cancel question Enter", true, true, 0, Qt::Key_Enter, AlertBox::YES},
        {"Tab to No, Return", true, false, 1, Qt::Key_Return, AlertBox::NO},
        {"Tab to Cancel, Enter", true, true, 2, Qt::Key_Enter, AlertBox::CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertBox* box = c.question ? AlertBox::Question(owner, "Sure?", "Varelta", c.withCancel)
                                   : AlertBox::Show(owner, "Done", "Varelta");
        int seen = -99;
        QObject::connect(box, &varelta::PopUp::closed, [&] { seen = box->Result(); });
        settle(box);
        // The focus starts on the default button, so one Tab reaches No and two reach Cancel. The
        // key then goes to whatever has the focus, which tests the focused button and not a fixed
        // default.
        for (int i = 0; i < c.tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(seen, c.expected);
        EXPECT_FALSE(box->isOpen());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AlertBoxTest, TheWindowAroundTheBoxShowsThroughUntinted) {
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(0x30, 0x60, 0x90));
    window->setPalette(pal);
    const QPoint corner(5, 5); // outside the owner and the box
    // grab() paints the window together with its children, so the second picture includes the
    // box's layer. A half-transparent dimming layer would change this pixel.
    const QColor before = window->grab().toImage().pixelColor(corner);
    AlertBox* box = AlertBox::Show(owner, "Done", "Varelta");
    settle(box);
    ASSERT_FALSE(box->tWin()->geometry().contains(corner));
    EXPECT_EQ(window->grab().toImage().pixelColor(corner), before);
    box->closeWindow();
}

TEST_F(AlertBoxTest, AnOrdinaryPathBreaksAfterItsFoldersNotInsideANameAndNeedsNoScrolling) {
    const QString paths[] = {"/tmp/varelta_screenshots-wxLuQc/com.orbekin.vr",
                             "/home/someone.else/Documents/Recordings-2024/com.orbekin.vr"};
    // Where a line breaks depends on the width, so 19 widths from 300 to 480 are tried with both
    // paths; one width could pass by luck.
    for (int width = 300; width <= 480; width += 10) {
        window->resize(width, 700);
        owner->setGeometry(0, 0, width, 700);
        for (const QString& path : paths) {
            SCOPED_TRACE(path.toStdString() + " at " + std::to_string(width));
            AlertBox* box = AlertBox::Show(owner, "Varelta Audio Player\r\r" + path + "\r\rFree to use.", "Varelta");
            settle(box);
            auto* area = box->findChild<QScrollArea*>();
            ASSERT_NE(area, nullptr);
            EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "a short text scrolls";
            QLabel* label = area->findChild<QLabel*>();
            ASSERT_NE(label, nullptr);
            // The lines as the label lays them out.
            const QString shown = label->text();
            // QLabel does not tell where it broke its lines, so the same text is laid out again
            // with the label's font, width and word wrapping.
            QTextLayout layout(shown, label->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(label->contentsRect().width());
                QString text = shown.mid(line.textStart(), line.textLength());
                // The zero-width space and the word joiner (U+2060) are invisible but would spoil
                // the comparison with the plain path.
                text.remove(QChar(0x200B)).remove(QChar(0x2060));
                const QString trimmed = text.trimmed();
                // Only a line holding the first part of a broken path is judged; blank lines,
                // other text and an unbroken path are passed over.
                // "/tmp/varelta_screenshots-wxLuQc/" begins the path and ends in '/', so it
                // passes, while "/tmp/varelta_" would fail. The remainder "com.orbekin.vr" does
                // not begin the path and is skipped.
                if (trimmed.isEmpty() || !path.startsWith(trimmed) || trimmed == path)
                    continue;
                EXPECT_TRUE(trimmed.endsWith('/')) << "the path breaks after \"" << trimmed.toStdString() << "\"";
            }
            layout.endLayout();
            box->closeWindow();
            QCoreApplication::processEvents();
        }
    }
}

TEST_F(AlertBoxTest, AScreenReaderMeetsADialogNamedByItsQuestion) {
    struct Case {
        ButtonCase box;
        QAccessible::Role role;
        const char* name;
    };
    const Case cases[] = {
        {BUTTON_CASES[0], QAccessible::AlertMessage, "Done"},
        {BUTTON_CASES[1], QAccessible::Dialog, "Sure?"},
        {BUTTON_CASES[2], QAccessible::Dialog, "Sure?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.name);
        QPointer<AlertBox> box = openCase(c.box, owner);
        settle(box);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box.data());
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(iface->text(QAccessible::Name), c.name)
            << "the question comes before the title and buttons";
        EXPECT_EQ(iface->text(QAccessible::Description), "Varelta");
        box->closeWindow();
        QTest::qWait(1);
    }
    QPointer<AlertBox> lines = AlertBox::Question(owner, "Remove it?\rIt frees 5.1 MB.", "Remove");
    settle(lines);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(lines.data())->text(QAccessible::Name),
              "Remove it? It frees 5.1 MB.");
    lines->closeWindow();
}
