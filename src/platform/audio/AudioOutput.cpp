/*
 * Keeps one process-wide factory slot that decides what createAudioOutput() builds; outputs
 * already made are unaffected by a change.
 */
#include "platform/audio/AudioOutput.h"

#include "platform/audio/AudioSinkOutput.h"

namespace varelta {

namespace {

AudioOutputFactory& currentFactory() {
    static AudioOutputFactory factory;
    return factory;
}

} // namespace

AudioOutputFactory setAudioOutputFactory(AudioOutputFactory factory) {
    AudioOutputFactory previous = std::move(currentFactory());
    currentFactory() = std::move(factory);
    return previous;
}

std::unique_ptr<AudioOutput> createAudioOutput() {
    // An empty std::function tests false here; calling it would throw.
    if (const AudioOutputFactory& factory = currentFactory())
        return factory();
    return std::make_unique<AudioSinkOutput>();
}

} // namespace varelta
