/*
 * Checks which translation gets installed for a list of preferred languages, and that the layout
 * direction follows. The tests look texts up through the application, the way the program does,
 * using the pseudo language as the one translation that loads. Translator and direction belong to
 * the whole application, so the fixture removes them after each test.
 */
#include "platform/Translations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace varelta;

namespace {

class TranslationsTest : public ::testing::Test {
protected:
    void TearDown() override { Translations::remove(); }
};

// Gives back the source text itself when no installed translator knows it, so equality with the
// source means untranslated.
QString translated(const char* context, const char* text) {
    return QCoreApplication::translate(context, text);
}

TEST_F(TranslationsTest, PseudoTranslationDoublesAndAccentsTextsAndKeepsPlaceholders) {
    // The name is accepted with a hyphen but reported with an underscore.
    ASSERT_EQ(Translations::install({"qps-ploc"}), "qps_ploc");
    EXPECT_EQ(translated("varelta::AlertBox", "Yes"), QString::fromUtf8("ÝéśÝéś"));

    const QString deleteOne = translated("varelta::ListUI", "Delete %1");
    EXPECT_NE(deleteOne, "Delete %1");
    EXPECT_EQ(deleteOne.count("%1"), 1);
    // "Delete" has 6 letters, so at least 15 characters are expected: 12 for the doubled word and
    // 3 for the space and "%1".
    EXPECT_GE(deleteOne.size(), 2 * QString("Delete").size() + 3);
    EXPECT_EQ(deleteOne.arg("Morning").count("Morning"), 1);
    // Line breaks in message texts stay where they were.
    EXPECT_EQ(translated("varelta::ListUI", "Press this\rbutton to add\rmore %1.").count('\r'), 2);
}

TEST_F(TranslationsTest, FirstLanguageWithATranslationWinsAndEnglishNeedsNone) {
    struct Case {
        QStringList languages;
        QString loaded;
        Qt::LayoutDirection direction;
    };
    // The direction comes from the first language even if the texts come from a later one: "ar-EG"
    // has no translation here, yet it turns the layout while "qps_ploc" supplies the texts.
    // English in first place ends the search.
    const Case cases[] = {
        {{"de-AT", "fr"}, "", Qt::LeftToRight},
        {{"fr", "qps_ploc"}, "qps_ploc", Qt::LeftToRight},
        {{"en-US", "qps_ploc"}, "", Qt::LeftToRight},
        {{"en_GB"}, "", Qt::LeftToRight},
        {{"ar-EG", "qps_ploc"}, "qps_ploc", Qt::RightToLeft},
        {{"he"}, "", Qt::RightToLeft},
        {{}, "", Qt::LeftToRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.join(',').toStdString());
        // No remove() between cases, so each call must also undo the previous one: the third case
        // expects plain English right after the second loaded a translation.
        EXPECT_EQ(Translations::install(c.languages), c.loaded);
        EXPECT_EQ(QGuiApplication::layoutDirection(), c.direction);
        EXPECT_EQ(translated("varelta::AlertBox", "Yes") == "Yes", c.loaded.isEmpty());
    }
}

TEST_F(TranslationsTest, RemoveGoesBackToEnglishLeftToRight) {
    // Arabic turns the layout and the pseudo language changes the texts, so remove() has both to
    // undo.
    Translations::install({"ar", "qps_ploc"});
    ASSERT_NE(translated("varelta::AlertBox", "No"), "No");
    Translations::remove();
    EXPECT_EQ(translated("varelta::AlertBox", "No"), "No");
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

} // namespace
