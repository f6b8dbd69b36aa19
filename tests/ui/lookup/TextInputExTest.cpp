/*
 * Checks where the caret lands when a text input gains focus, moving focus between two inputs in
 * one window.
 */
#include "ui/lookup/TextInputEx.h"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using varelta::TextInputEx;

TEST(TextInputEx, GainingFocusPutsTheCaretAfterTheTextWithNothingSelected) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* other = new TextInputEx;
    auto* input = new TextInputEx;
    column->addWidget(other);
    column->addWidget(input);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A widget has keyboard focus only in the active window, so the focus checks below depend on
    // this.
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(input->text().isEmpty()) << "starts empty";

    input->setText("Morning");
    input->setCursorPosition(2);
    // A line edit normally selects all its text on Tab, so that reason is tried too. The expected
    // caret 7 is the length of "Morning".
    for (Qt::FocusReason reason : {Qt::OtherFocusReason, Qt::TabFocusReason}) {
        other->setFocus();
        input->setFocus(reason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(input->hasFocus());
        EXPECT_EQ(input->cursorPosition(), 7) << "reason " << reason;
        EXPECT_FALSE(input->hasSelectedText()) << "reason " << reason;
        // Moves the caret away so the next round cannot pass on the old position.
        input->setCursorPosition(0);
    }
}
