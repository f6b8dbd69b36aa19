// With the pseudo-translation every text of the program is translated: no English source text of a
// caption, heading or button may be left on the screens that show them.
#include "Shots.h"

#include "platform/Translations.h"
#include "ui/utils/UIManager.h"
#include "views/Varelta.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

using namespace varelta;

namespace {

const shots::Shot& shotNamed(const QString& name) {
    for (const auto& shot : shots::all())
        if (shot.name == name)
            return shot;
    throw std::runtime_error("no shot " + name.toStdString());
}

// The texts of every label and button in the window and in the shot's own widget.
QStringList shownTexts(QWidget* target, const shots::Context& ctx) {
    QList<QWidget*> all = ctx.window->findChildren<QWidget*>();
    if (target != ctx.window)
        all += target->findChildren<QWidget*>();
    QStringList texts;
    for (QWidget* w : all) {
        if (!w->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
    }
    return texts;
}

} // namespace

TEST(PseudoTranslationTest, CaptionsHeadingsAndButtonsAreTranslated) {
    struct Case {
        const char* shot;
        QStringList english;
    };
    const std::vector<Case> cases = {
        {"spinner-open", {"OK", "Cancel"}},
        {"playlist-editor-new", {"Name:", "Description:"}},
        {"settings", {"PLAYBACK", "Playback"}},
        // Its quotation marks once made its source text in the catalogue another text.
        {"downloads-queue-empty",
         {"Nothing is being downloaded.\nChoose \u201cDownload all\u201d in a list, or download a recording "
          "on "
          "its play screen."}},
        // The skips' amounts are isolated left to right inside the button's text.
        {"play-playing",
         {"\u2066\u2212 10 s\u2069", "\u2066+ 30 s\u2069", "Speed", "Sleep timer", "Sleep off"}},
    };
    UIManager::applyTheme();
    ASSERT_EQ(Translations::install({QString::fromLatin1(Translations::PSEUDO_LANGUAGE)}),
              QString::fromLatin1(Translations::PSEUDO_LANGUAGE));
    for (const Case& c : cases) {
        QStringList texts;
        ASSERT_TRUE(shots::run(shotNamed(c.shot), QSize(480, 800), [&](QWidget* target, shots::Context& ctx) {
            texts = shownTexts(target, ctx);
            return true;
        })) << c.shot;
        EXPECT_FALSE(texts.isEmpty()) << c.shot;
        for (const QString& english : c.english)
            EXPECT_FALSE(texts.contains(english)) << c.shot << " shows \"" << english.toStdString()
                                                  << "\" untranslated";
    }
    Translations::remove();
}
