#pragma once

#include "RecordingServer.h"

#include <memory>

namespace varelta::testing {

// The recording server of tools/recording_server, listening on a free loopback port and serving
// every download id of the catalogue source. With `fixedBytes`, every recording has about that size.
std::unique_ptr<recordings::RecordingServer> startRecordingServer(qint64 fixedBytes = 0);

} // namespace varelta::testing
