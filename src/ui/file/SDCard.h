#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace varelta {

// One storage card found in the mount folder ("/mnt"), and the choice of the data folder: on Android
// the card with the most free space, everywhere else (and on Android without a card) the user's
// documents folder. Nothing is cached: every call looks again.
class SDCard {
public:
    static constexpr double GB_DIVIDER = 1024.0 * 1024.0 * 1024.0;

    QString name;            // the mount folder, "/", the card folder's own name
    double sizeGb = 0;       // size of the card's volume / GB_DIVIDER
    double spaceAvailGb = 0; // free space on it / GB_DIVIDER
    QString file;            // the card folder itself

    // One record per entry of the mount folder whose name, cut to 6 characters and lower-cased, is
    // "sdcard", in the order the file system lists them. A missing or unreadable folder gives none.
    static QList<SDCard> getCards();
    // The card with the greatest free space at the moment of the call; on equal space the first
    // listed. None when there is no card.
    static std::optional<SDCard> getCardWithMostSpace();
    // `relative` ("a/b", "/" between parts) under the chosen data location: on Android the card that
    // already holds `relative` (of several, the one with most free space), else the card with most
    // free space; elsewhere the documents folder.
    static QString getDataPath(const QString& relative);

    // The mount folder; tests point it at a folder of their own. Empty restores "/mnt".
    static QString mountRoot();
    static void setMountRoot(const QString& root);
    static bool qualifies(const QString& entryName);

private:
    static std::optional<SDCard> mostSpace(const QList<SDCard>& cards);
};

} // namespace varelta
