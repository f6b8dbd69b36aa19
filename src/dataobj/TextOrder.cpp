#include "dataobj/TextOrder.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cctype>

namespace varelta {

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLocale orderLocale() {
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

} // namespace

std::string searchFold(std::string_view text) {
    // Plain English text, the most of the catalogue, has nothing to decompose: its fold is its
    // lower case, found without the round trip through UTF-16.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lower(text);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }
    const QString decomposed = qs(text).normalized(QString::NormalizationForm_KD);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            bare.append(c);
    // Simple case folding keeps "ß" (and makes it of "ẞ"); the full one writes it "ss".
    return bare.toCaseFolded().replace(QChar(0x00DF), QLatin1String("ss")).toStdString();
}

int nameOrder(std::string_view a, std::string_view b) {
    // A collator is not to be shared between threads; each thread that sorts gets its own.
    thread_local QCollator collator = [] {
        QCollator c(orderLocale());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(qs(a), qs(b));
}

} // namespace varelta
