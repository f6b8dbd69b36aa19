#pragma once

#include <QString>

class QCommandLineParser;

namespace varelta {

// The command-line options of the program, each mirrored by an environment variable that counts when
// the option is absent:
//   --data-dir DIR        VARELTA_DATA_DIR        the folder used in place of the user's documents folder
//                                                 ("~" at its start is the home folder)
//   --download-host URL   VARELTA_DOWNLOAD_HOST   the host that recordings are downloaded from
class LaunchOptions {
public:
    static void addTo(QCommandLineParser& parser);
    // Reads the options (or the environment) and applies the data folder. Returns an error text for
    // the user when a value is unusable, else an empty text; nothing is applied on error.
    static QString apply(const QCommandLineParser& parser);

    // The data folder override, empty when none was given.
    static QString dataDir();
    // The download host given at launch ("https://host[:port]", no trailing "/"), empty when none was
    // given: the stored setting then holds.
    static QString downloadHost();
    static void setDownloadHost(const QString& host);
    static void reset();

    // Checks a host URL: http or https, a host name, nothing after the port. Empty text when valid.
    static QString checkHost(const QString& url);
    // The one rule for a host from the option, the environment or the stored setting: surrounding
    // blanks go, a bare host name means https, trailing "/" go, then checkHost. The usable form, or
    // an empty text with the reason in `problem`.
    static QString normalizeHost(const QString& text, QString* problem = nullptr);
    // A data folder as the user typed it: "~" at the start is the home folder.
    static QString expandHome(const QString& path);

private:
    static QString applyValues(const QString& dataDir, const QString& host);
};

} // namespace varelta
