/*
 * Checks the two fixed texts of WelcomeView and how the view presents them. The first tests work
 * on the raw texts, where a single carriage return ends a line and two in a row separate
 * paragraphs; the later ones build the view and look at its labels, its scrolling and its Home
 * button inside a navigator.
 */
#include "views/WelcomeView.h"

#include "platform/ViewNavigator.h"
#include "ui/components/ButtonEx.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using varelta::View;
using varelta::ViewNavigator;
using varelta::WelcomeView;

namespace {

// Splits at each pair of carriage returns. A single one stays in its part, so "a\r\rb\r" gives "a"
// and "b\r", while four in a row leave an empty part between two texts.
QStringList paragraphs(const QString& text) {
    return text.split(QStringLiteral("\r\r"));
}

TEST(WelcomeViewTest, IntroductionHasEightParagraphsAndEndsWithALineBreak) {
    const QString& intro = WelcomeView::INTRODUCTION;
    ASSERT_TRUE(intro.endsWith(QLatin1Char('\r')));
    // A second carriage return at the end would count as a paragraph break and add an empty last
    // part.
    EXPECT_FALSE(intro.endsWith(QStringLiteral("\r\r")));
    EXPECT_FALSE(intro.contains(QLatin1Char('\n')));
    const QStringList parts = paragraphs(intro);
    ASSERT_EQ(parts.size(), 8);
    for (const QString& p : parts)
        EXPECT_FALSE(p.trimmed().isEmpty()) << "an empty paragraph means a stray \\r";
    // The welcome line is one line and names the product.
    EXPECT_TRUE(parts[1].contains(QStringLiteral("Varelta")));
    EXPECT_FALSE(parts[1].contains(QLatin1Char('\r')));
    // The paragraph on the collection names its three kinds of text.
    for (const char* kind : {"sermons", "letters", "sayings"})
        EXPECT_TRUE(parts[3].contains(QLatin1String(kind), Qt::CaseInsensitive)) << kind;
}

TEST(WelcomeViewTest, AcknowledgementHasThanksDedicationsAndSignature) {
    const QString& ack = WelcomeView::ACKNOWLEDGEMENT;
    ASSERT_TRUE(ack.startsWith(QLatin1Char('\r')));
    EXPECT_FALSE(ack.startsWith(QStringLiteral("\r\r")));
    // The leading carriage return is dropped first, so that it does not become part of the first
    // block.
    const QStringList blocks = paragraphs(ack.mid(1));
    // Thanks (two lines), three dedications, the signature.
    ASSERT_EQ(blocks.size(), 5);
    EXPECT_EQ(blocks[0].split(QLatin1Char('\r')).size(), 2);
    // Starts at 1 because block 0, the thanks, is the one block with two lines.
    for (int i = 1; i < 5; ++i) {
        EXPECT_FALSE(blocks[i].contains(QLatin1Char('\r'))) << "block " << i << " is one line";
        EXPECT_FALSE(blocks[i].trimmed().isEmpty()) << "block " << i;
    }
}

TEST(WelcomeViewTest, LabelsShowTheTextsWithRealLineBreaks) {
    WelcomeView view;
    EXPECT_EQ(view.title(), QStringLiteral("Welcome"));
    EXPECT_FALSE(view.trackDetail()->text().contains(QLatin1Char('\r')));
    // Equal counts show that each carriage return became exactly one line feed; this works because
    // the raw introduction holds no line feed of its own.
    EXPECT_EQ(view.trackDetail()->text().count(QLatin1Char('\n')), WelcomeView::INTRODUCTION.count('\r'));
    EXPECT_EQ(view.sign()->text(), WelcomeView::displayText(WelcomeView::ACKNOWLEDGEMENT));
    // Both texts live in the scrolling group, the acknowledgement below the introduction.
    ASSERT_EQ(view.scroller()->widget(), view.vg());
    EXPECT_EQ(view.trackDetail()->parentWidget(), view.vg());
    EXPECT_EQ(view.sign()->parentWidget(), view.vg());
    // The labels get their final geometry only once the view is shown and its events are
    // processed, so the position and scroll checks have to come after that.
    view.resize(360, 640);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_LT(view.trackDetail()->geometry().bottom(), view.sign()->geometry().top());
    // The text is longer than a phone screen, so it scrolls.
    EXPECT_GT(view.scroller()->verticalScrollBar()->maximum(), 0);
}

TEST(WelcomeViewTest, HomeButtonPopsAndActionAreaIsEmpty) {
    ViewNavigator nav;
    // A plain view lies underneath, so that Home has something to return to.
    nav.pushView([] { return new View; });
    nav.push<WelcomeView>();
    ASSERT_EQ(nav.length(), 2);
    auto* welcome = qobject_cast<WelcomeView*>(nav.activeView());
    ASSERT_NE(welcome, nullptr);
    // The view claims the action area and leaves it empty, which is different from having no
    // action content of its own.
    EXPECT_TRUE(welcome->hasActionContent());
    EXPECT_TRUE(welcome->actionContent().isEmpty());
    ASSERT_EQ(welcome->navigationContent(), QList<QWidget*>{welcome->butHome()});

    QTest::mouseClick(welcome->butHome(), Qt::LeftButton);
    // Only the navigator is read from here on, since the pop may have deleted the welcome view.
    EXPECT_EQ(nav.length(), 1);
}

} // namespace
