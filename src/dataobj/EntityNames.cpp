#include "dataobj/EntityNames.h"

#include <QCoreApplication>

namespace varelta {

namespace {
// Every name the entity classes declare, so that lupdate offers them to translators.
[[maybe_unused]] const char* const NAMES[] = {
    QT_TRANSLATE_NOOP("varelta::Entity", "Detail"),   QT_TRANSLATE_NOOP("varelta::Entity", "Details"),
    QT_TRANSLATE_NOOP("varelta::Entity", "Sermon"),   QT_TRANSLATE_NOOP("varelta::Entity", "Sermons"),
    QT_TRANSLATE_NOOP("varelta::Entity", "Playlist"), QT_TRANSLATE_NOOP("varelta::Entity", "Playlists"),
};
} // namespace

QString entityDisplayName(const std::string& name) {
    return QCoreApplication::translate("varelta::Entity", name.c_str());
}

} // namespace varelta
