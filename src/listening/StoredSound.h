#pragma once

#include "dataobj/entities/RecordingStore.h"
#include "platform/audio/Mp3Sound.h"

#include <memory>
#include <string>

namespace varelta {

// The sound of an item's stored recording, read from its pieces. The scan is taken from beside the
// pieces when stored, else made now and stored (once per recording). Null when nothing decodable
// is stored.
std::shared_ptr<Mp3Sound> loadStoredSound(const std::string& uid);

// The length in milliseconds of the item's stored recording, known without sounding it (from the
// stored scan); 0 when nothing decodable is stored.
double storedLength(const std::string& uid);

// The scan in the form the store keeps.
RecordingStore::Scan storedScan(const Mp3Sound::Scan& scan);

} // namespace varelta
