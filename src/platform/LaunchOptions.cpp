/*
 * Turns the command line or the environment into a data folder and a download host, kept for the
 * whole process. apply() picks the source of each value, and applyValues() checks both before
 * storing either. Host text passes through normalizeHost() and then checkHost(), which combines
 * QUrl's parsing with a look at the text as written. The data folder is also handed to FileSystem,
 * so reset() clears it there too.
 */
#include "platform/LaunchOptions.h"

#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace varelta {

namespace {
const QString DATA_DIR_OPTION = "data-dir";
const QString HOST_OPTION = "download-host";
const char* DATA_DIR_ENV = "VARELTA_DATA_DIR";
const char* HOST_ENV = "VARELTA_DOWNLOAD_HOST";
QString g_dataDir;
QString g_host;

// The host and port as written: QUrl turns shorthand addresses ("0x7f.1", "127.1") into full ones
// and takes "host:" for no port, so those are judged on the text itself.
struct WrittenAuthority {
    QString host;
    std::optional<QString> port; // set when a ':' follows the host, even with nothing after it
};

WrittenAuthority writtenAuthority(const QString& url) {
    // The text must contain "://", which checkHost() has made sure of by requiring a scheme and a
    // host.
    QString rest = url.mid(url.indexOf(QStringLiteral("://")) + 3);
    // Without a delimiter the index is -1, and left() then keeps the whole text.
    rest = rest.left(rest.indexOf(QRegularExpression(QStringLiteral("[/?#]"))));
    rest = rest.mid(rest.lastIndexOf('@') + 1);
    WrittenAuthority a;
    const qsizetype close = rest.startsWith('[') ? rest.indexOf(']') : -1;
    // The search starts at the closing bracket, because an IPv6 address has colons of its own:
    // "[::1]:8080" splits into "[::1]" and "8080".
    const qsizetype colon = rest.indexOf(':', close < 0 ? 0 : close);
    a.host = colon < 0 ? rest : rest.left(colon);
    if (colon >= 0)
        a.port = rest.mid(colon + 1);
    return a;
}

// A host that a resolver would read as a number (its last label numeric, or any label in hex) must
// be four decimal parts of 0 to 255.
bool numericHostIsWellFormed(const QString& host) {
    static const QRegularExpression numericLabel(QStringLiteral("^(0[xX][0-9a-fA-F]*|[0-9]+)$"));
    static const QRegularExpression dottedQuad(
        QStringLiteral("^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$"));
    if (host.startsWith('['))
        return true; // IPv6, checked by QUrl
    const QStringList labels = host.split('.');
    bool numeric = numericLabel.match(labels.last()).hasMatch();
    for (const QString& label : labels)
        numeric = numeric || label.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    return !numeric || dottedQuad.match(host).hasMatch();
}
} // namespace

void LaunchOptions::addTo(QCommandLineParser& parser) {
    parser.addOption(
        {DATA_DIR_OPTION, "Keep the program's data under <dir> instead of the documents folder.", "dir"});
    parser.addOption(
        {HOST_OPTION, "Download recordings from <url> (http or https, host and port only).", "url"});
}

QString LaunchOptions::apply(const QCommandLineParser& parser) {
    // An option that is present wins even with an empty value; the environment is read only when
    // it is absent.
    const QString dir =
        parser.isSet(DATA_DIR_OPTION) ? parser.value(DATA_DIR_OPTION) : qEnvironmentVariable(DATA_DIR_ENV);
    const QString host =
        parser.isSet(HOST_OPTION) ? parser.value(HOST_OPTION) : qEnvironmentVariable(HOST_ENV);
    return applyValues(dir, host);
}

QString LaunchOptions::applyValues(const QString& dataDir, const QString& host) {
    QString dir = expandHome(dataDir.trimmed());
    if (!dir.isEmpty()) {
        QFileInfo info(dir);
        // A folder that does not exist yet is accepted; only an existing non-folder is refused.
        if (info.exists() && !info.isDir())
            return QCoreApplication::translate("varelta::LaunchOptions", "The data folder \"%1\" is a file, not a folder.").arg(dir);
        dir = QDir::cleanPath(QDir(dir).absolutePath());
    }
    QString h;
    // A blank host means no override. It must be caught here, since normalizeHost() treats empty
    // text as an error.
    if (!host.trimmed().isEmpty()) {
        QString error;
        h = normalizeHost(host, &error);
        if (h.isEmpty())
            return error;
    }
    // Nothing is stored above this point, so a bad host leaves the earlier data folder in force as
    // well.
    g_dataDir = dir;
    g_host = h;
    FileSystem::setDocumentsFolder(dir);
    return {};
}

QString LaunchOptions::checkHost(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    // QUrl refuses ports above 65535, so those end here with the general message.
    if (!u.isValid() || (scheme != "http" && scheme != "https") || u.host().isEmpty())
        return QCoreApplication::translate("varelta::LaunchOptions", "The download host \"%1\" is not an http or https address.").arg(url);
    if ((!u.path().isEmpty() && u.path() != "/") || u.hasQuery() || u.hasFragment() ||
        !u.userInfo().isEmpty())
        return QCoreApplication::translate("varelta::LaunchOptions", "The download host \"%1\" must name only a host and port.").arg(url);
    const WrittenAuthority written = writtenAuthority(url);
    if (written.port && (written.port->isEmpty() || u.port() <= 0))
        return QCoreApplication::translate("varelta::LaunchOptions", "The download host \"%1\" needs a port from 1 to 65535 after the \":\".").arg(url);
    if (!numericHostIsWellFormed(written.host))
        return QCoreApplication::translate("varelta::LaunchOptions", "The download host \"%1\" is not a valid numeric address.").arg(url);
    return {};
}

QString LaunchOptions::normalizeHost(const QString& text, QString* problem) {
    QString host = text.trimmed();
    if (!host.isEmpty() && !host.contains(QStringLiteral("://")))
        host.prepend(QStringLiteral("https://"));
    while (host.endsWith('/'))
        host.chop(1);
    const QString error = checkHost(host);
    if (problem)
        *problem = error;
    return error.isEmpty() ? host : QString();
}

QString LaunchOptions::expandHome(const QString& path) {
    if (path == "~")
        return QDir::homePath();
    if (path.startsWith("~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString LaunchOptions::dataDir() {
    return g_dataDir;
}

QString LaunchOptions::downloadHost() {
    return g_host;
}

void LaunchOptions::setDownloadHost(const QString& host) {
    g_host = host;
}

void LaunchOptions::reset() {
    g_dataDir.clear();
    g_host.clear();
    FileSystem::setDocumentsFolder({});
}

} // namespace varelta
