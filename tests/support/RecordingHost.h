#pragma once

#include "RecordingServer.h"

#include <memory>

namespace varelta::testing {

// The recording server of tools/recording_server, listening on a free loopback port and serving
// every download id of the catalogue source. With `fixedBytes`, every recording has about that size.
std::unique_ptr<recordings::RecordingServer> startRecordingServer(qint64 fixedBytes = 0);

// The server answers on the test's thread: a test that waits on a child keeps its event loop
// turning with this (a KillSchedule's pump).
void serve();

// Once a child is gone, lets the server take in what it still had of it (a request sent just
// before a kill), so that it is not taken for the next run's: until none of its connections
// (children of the server) is open, for ten seconds at most.
void settle(const recordings::RecordingServer& server);

} // namespace varelta::testing
