#pragma once

#include <QString>
#include <QStringList>

namespace varelta {

// Loads the program's translation (and Qt's own, for its standard texts) for the user's languages and
// lays the window out in the writing direction of the first of them. The program's translations are
// embedded as :/i18n/varelta_<language>.qm; English needs none.
class Translations {
public:
    // The pseudo-translation made at build time: every text doubled in length, with accents.
    static constexpr const char* PSEUDO_LANGUAGE = "qps_ploc";

    // Installs the translation of the first of `languages` (BCP 47 or POSIX names, most wanted first,
    // as QLocale::uiLanguages gives them) that has one; "de-AT" falls back to "de". Replaces whatever
    // an earlier call installed. Returns the language whose translation was loaded, empty when none.
    static QString install(const QStringList& languages);
    // install() for the system's languages (on Linux: LANGUAGE, then LC_ALL, LC_MESSAGES, LANG).
    static QString installForSystem();
    // Takes the installed translations out again and goes back to left-to-right.
    static void remove();
};

} // namespace varelta
