#pragma once

#include <QString>

namespace varelta::pseudo {

// The pseudo-translated form of a text: every run of letters is accented and written twice
// ("Save" becomes "ŚáváéŚáváé"); placeholders (%1, %n), line breaks, digits and punctuation stay.
QString pseudoText(const QString& text);

// Reads a translation source (.ts) and writes it with every message translated by pseudoText and the
// language set to `language`. Returns an error text, empty on success.
QString pseudoTranslate(const QString& inPath, const QString& outPath, const QString& language);

} // namespace varelta::pseudo
