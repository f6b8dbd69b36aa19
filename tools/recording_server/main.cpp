// varelta_recording_server: serves the catalogue's recordings on 127.0.0.1 as the download host, so
// the program can download and play on a machine without any other host. See --help.
#include "RecordingServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <exception>

using namespace varelta::recordings;

namespace {

// Reads one numeric option. The fallback is returned when the option isn't on the command line, so
// the defaults given to addOptions don't count here. A value that doesn't parse is reported,
// clears *ok and comes back as 0. *ok is never set to true, so one flag can collect the outcome of
// many calls, and the caller must test it before using the values.
qint64 number(const QCommandLineParser& parser, const QString& name, qint64 fallback, bool* ok) {
    if (!parser.isSet(name))
        return fallback;
    bool valid = false;
    const qint64 value = parser.value(name).toLongLong(&valid);
    if (!valid) {
        std::fprintf(stderr, "--%s: \"%s\" is not a whole number\n", qPrintable(name), qPrintable(parser.value(name)));
        *ok = false;
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varelta_recording_server"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves every catalogue item's recording at http://127.0.0.1:PORT/uc?export=download&id=ID, made "
        "from the sample recordings. The fault switches apply to recording requests."));
    parser.addHelpOption();
    parser.addOptions({
        {"port", "Port to listen on (0: a free one, the default).", "PORT", "0"},
        {"port-file", "Write the port to this file once listening.", "FILE"},
        {"catalogue", "The catalogue source.", "CSV",
         QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/catalogue.csv")},
        {"samples", "The folder of sample recordings.", "DIR",
         QStringLiteral(VARELTA_SOURCE_DIR "/src/dataobj/samples")},
        {"size", "Make every recording this many bytes long (whole frames, rounded up).", "BYTES"},
        {"status", "Answer with this HTTP status instead of the recording.", "CODE"},
        {"drop-after", "Close the connection after this many bytes of the body.", "BYTES"},
        {"stall-after", "Send this many bytes of the body, then nothing.", "BYTES"},
        {"no-length", "Send no Content-Length; close the connection at the end of the body."},
        {"wrong-length", "Announce this many bytes more (negative: fewer) than the body holds.", "BYTES"},
        {"rate", "Send no more than this many bytes per second.", "BYTES"},
        {"faults-for", "Apply the faults to the first N recording requests only.", "N"},
        {"retry-after", "With --status: send Retry-After with this value (seconds or an HTTP date).",
         "VALUE"},
        {"endless", "Send no length and a body that goes on until the client closes, at most BYTES.",
         "BYTES"},
        {"lying-etag", "Answer a Range with 206 and the ETag of another version, ignoring If-Range."},
        {"html-page", "Answer with a web page (text/html) instead of the recording."},
        {"same-etag-body", "From the first drop on, serve recording ID's body under the asked one's ETag.",
         "ID"},
        {"replaced-body", "From the first drop on, serve recording ID's body under its own ETag.", "ID"},
        {"change-byte-at", "Send the recording's byte at this offset changed, in every body.", "BYTES"},
    });
    parser.process(app);

    bool ok = true;
    ServerFaults faults;
    faults.status = int(number(parser, "status", 0, &ok));
    faults.dropAfter = number(parser, "drop-after", -1, &ok);
    faults.stallAfter = number(parser, "stall-after", -1, &ok);
    faults.noLength = parser.isSet("no-length");
    faults.lengthDelta = number(parser, "wrong-length", 0, &ok);
    faults.bytesPerSecond = number(parser, "rate", 0, &ok);
    faults.times = int(number(parser, "faults-for", -1, &ok));
    faults.retryAfter = parser.value("retry-after").toLatin1();
    faults.endlessBytes = number(parser, "endless", 0, &ok);
    faults.lyingEtag = parser.isSet("lying-etag");
    faults.htmlPage = parser.isSet("html-page");
    faults.sameEtagBody = parser.value("same-etag-body");
    faults.replacedBody = parser.value("replaced-body");
    faults.changedByteAt = number(parser, "change-byte-at", -1, &ok);
    const qint64 size = number(parser, "size", 0, &ok);
    const qint64 port = number(parser, "port", 0, &ok);
    if (!ok)
        return 2;
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "--port: %lld is no port\n", static_cast<long long>(port));
        return 2;
    }

    std::unique_ptr<RecordingServer> server;
    try {
        server = std::make_unique<RecordingServer>(
            RecordingLibrary::fromCatalogue(parser.value("catalogue"), parser.value("samples"), size));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varelta_recording_server: %s\n", e.what());
        return 1;
    }
    server->setFaults(faults);
    if (!server->listen(quint16(port))) {
        std::fprintf(stderr, "varelta_recording_server: cannot listen on 127.0.0.1:%lld\n", static_cast<long long>(port));
        return 1;
    }
    if (parser.isSet("port-file")) {
        QSaveFile file(parser.value("port-file"));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(server->port()) + "\n") < 0 ||
            !file.commit()) {
            std::fprintf(stderr, "varelta_recording_server: cannot write %s\n", qPrintable(parser.value("port-file")));
            return 1;
        }
    }
    std::printf("varelta_recording_server: %d recordings at %s\n", server->library().size(), qPrintable(server->address()));
    std::fflush(stdout);
    return app.exec();
}
