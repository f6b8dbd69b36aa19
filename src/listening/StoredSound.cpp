#include "listening/StoredSound.h"

#include "dataobj/ADM.h"

namespace varelta {

RecordingStore::Scan storedScan(const Mp3Sound::Scan& scan) {
    return {scan.lengthSamples, scan.index.step, scan.index.offsets};
}

std::shared_ptr<Mp3Sound> loadStoredSound(const std::string& uid) {
    ADM& adm = ADM::instance();
    std::optional<Mp3Sound::Scan> known;
    // Without a stored scan `known` stays empty; the fields are filled in the same order that
    // storedScan() reads them.
    if (const auto stored = adm.recordingScan(uid))
        known = Mp3Sound::Scan{stored->lengthSamples, {stored->indexStep, stored->index}};
    std::shared_ptr<Mp3Sound> sound = Mp3Sound::load(adm.recordingSource(uid), known);
    if (sound && sound->scanned())
        adm.storeRecordingScan(uid, storedScan(sound->scan()));
    return sound;
}

double storedLength(const std::string& uid) {
    const std::shared_ptr<Mp3Sound> sound = loadStoredSound(uid);
    return sound ? sound->length() : 0;
}

} // namespace varelta
