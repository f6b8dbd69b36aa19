/*
 * Finds card folders by name under a mount root, measures their volumes and builds the path where
 * data belongs. getDataPath drives the rest: it lists the cards, narrows them to those that
 * already hold the path, and lets mostSpace decide. The mount root is the only state, shared by
 * the whole process.
 */
#include "ui/file/SDCard.h"

#include "platform/FileSystem.h"
#include "ui/utils/Capabilities.h"

#include <QFileInfo>

namespace varelta {

namespace {
const QString DEFAULT_ROOT = "/mnt";
QString g_root;

QString join(const QString& folder, const QString& relative) {
    // Leading slashes are dropped so exactly one separator is added: "/mnt/a" with "/b" gives
    // "/mnt/a/b". An empty relative path gives the folder unchanged.
    QString rel = relative;
    while (rel.startsWith('/'))
        rel.remove(0, 1);
    if (rel.isEmpty())
        return folder;
    return folder.endsWith('/') ? folder + rel : folder + "/" + rel;
}
} // namespace

QString SDCard::mountRoot() {
    return g_root.isEmpty() ? DEFAULT_ROOT : g_root;
}

void SDCard::setMountRoot(const QString& root) {
    g_root = root;
}

bool SDCard::qualifies(const QString& entryName) {
    // "SDCard1" is cut to "SDCard" and matches; "extSdCard" is cut to "extSdC" and does not.
    return entryName.left(6).toLower() == "sdcard";
}

QList<SDCard> SDCard::getCards() {
    QList<SDCard> cards;
    const QString root = mountRoot();
    const auto entries = FileSystem::listFolder(root);
    if (!entries)
        return cards;
    for (const QString& entry : *entries) {
        if (!qualifies(entry))
            continue;
        SDCard card;
        card.file = join(root, entry);
        card.name = card.file;
        const FileSystem::Space space = FileSystem::space(card.file);
        // A negative size means no usable figure and is recorded as 0, so the card stays in the
        // list.
        card.sizeGb = space.total < 0 ? 0 : double(space.total) / GB_DIVIDER;
        card.spaceAvailGb = space.available < 0 ? 0 : double(space.available) / GB_DIVIDER;
        cards.append(card);
    }
    return cards;
}

std::optional<SDCard> SDCard::getCardWithMostSpace() {
    return mostSpace(getCards());
}

std::optional<SDCard> SDCard::mostSpace(const QList<SDCard>& cards) {
    std::optional<SDCard> best;
    qint64 bestSpace = 0;
    for (const SDCard& card : cards) {
        // Asks the file system again and compares whole bytes, not the rounded gigabytes in the
        // record. The first card is taken whatever its figure, so a list with cards always yields
        // one.
        const qint64 space = FileSystem::freeSpace(card.file);
        // Strictly greater, so the first listed card keeps a tie.
        if (!best || space > bestSpace) {
            best = card;
            bestSpace = space;
        }
    }
    return best;
}

QString SDCard::getDataPath(const QString& relative) {
    if (Capabilities::isAndroid()) {
        // The card that already holds the data keeps it, however full it gets: choosing again by
        // free space would make the user's data seem to vanish once another card has more room.
        const QList<SDCard> cards = getCards();
        QList<SDCard> holding;
        for (const SDCard& card : cards)
            if (QFileInfo::exists(join(card.file, relative)))
                holding.append(card);
        // With no card holding the path, all cards compete; with no cards at all, mostSpace gives
        // nothing and the documents folder below is used.
        if (const auto card = mostSpace(holding.isEmpty() ? cards : holding))
            return join(card->file, relative);
    }
    return join(FileSystem::documentsFolder(), relative);
}

} // namespace varelta
