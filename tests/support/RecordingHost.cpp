/*
 * Builds the recording server from the source tree's catalogue and samples and starts it; a failed
 * listen fails the test, yet the server is still returned.
 */
#include "RecordingHost.h"

#include <gtest/gtest.h>

namespace varelta::testing {

std::unique_ptr<recordings::RecordingServer> startRecordingServer(qint64 fixedBytes) {
    auto server = std::make_unique<recordings::RecordingServer>(recordings::RecordingLibrary::fromCatalogue(
        QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/catalogue.csv"),
        QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/samples"), fixedBytes));
    EXPECT_TRUE(server->listen()) << "no free loopback port";
    return server;
}

} // namespace varelta::testing
