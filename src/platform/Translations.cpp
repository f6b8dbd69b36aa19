/*
 * Picks one translation out of a ranked language list and installs it application-wide. install()
 * first clears the earlier state through remove(), sets the layout direction, then tries each
 * language's candidates against the embedded files until one loads or English is met. The two
 * function-local statics own the translators between calls, because Qt keeps only plain pointers
 * to them.
 */
#include "platform/Translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace varelta {

namespace {

std::unique_ptr<QTranslator>& appTranslator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

std::unique_ptr<QTranslator>& qtTranslator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// "de-AT" gives "de_AT" and then "de"; the pseudo language stays whole.
QStringList candidates(const QString& language) {
    QString name = language;
    name.replace('-', '_');
    if (name.compare(QLatin1String(Translations::PSEUDO_LANGUAGE), Qt::CaseInsensitive) == 0)
        return {QLatin1String(Translations::PSEUDO_LANGUAGE)};
    QStringList names{name};
    // Cuts at the first underscore, so "zh-Hant-TW" gives "zh_Hant_TW" and then "zh", never
    // "zh_Hant".
    if (const int cut = name.indexOf('_'); cut > 0)
        names.append(name.left(cut));
    return names;
}

} // namespace

QString Translations::install(const QStringList& languages) {
    remove();
    // The first language decides the direction even when the program has no translation for it, so
    // a right-to-left reader gets mirrored layouts with the English texts.
    if (!languages.isEmpty() && languages.first().compare(QLatin1String(PSEUDO_LANGUAGE), Qt::CaseInsensitive) != 0)
        QGuiApplication::setLayoutDirection(QLocale(languages.first()).textDirection());

    for (const QString& language : languages) {
        for (const QString& name : candidates(language)) {
            // With {"fr-CA", "en-US", "de"} and no French file, the search ends here at "en_US"
            // and German is not tried.
            if (name != QLatin1String(PSEUDO_LANGUAGE) && QLocale(name).language() == QLocale::English)
                return {}; // the texts are English: a language wanted less must not replace them
            const QString file = QStringLiteral(":/i18n/varelta_%1.qm").arg(name);
            if (!QFile::exists(file))
                continue;
            auto translator = std::make_unique<QTranslator>();
            if (!translator->load(file))
                continue;
            QCoreApplication::installTranslator(translator.get());
            appTranslator() = std::move(translator);

            auto qt = std::make_unique<QTranslator>();
            // Qt's own texts are optional: if this load fails, the program's translation stays
            // installed and its name is still returned.
            if (qt->load(QLocale(name), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
                QCoreApplication::installTranslator(qt.get());
                qtTranslator() = std::move(qt);
            }
            return name;
        }
    }
    return {};
}

QString Translations::installForSystem() {
    return install(QLocale::system().uiLanguages());
}

void Translations::remove() {
    if (appTranslator())
        QCoreApplication::removeTranslator(appTranslator().get());
    if (qtTranslator())
        QCoreApplication::removeTranslator(qtTranslator().get());
    appTranslator().reset();
    qtTranslator().reset();
    // install() relies on this reset: an empty list, or the pseudo language in first place, sets
    // no direction of its own.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace varelta
