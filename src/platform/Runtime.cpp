/*
 * Builds the version and system texts from the compile-time platform and Qt's runtime queries,
 * unless setIdentity() has stored a text that replaces them.
 */
#include "platform/Runtime.h"

#include <QSysInfo>
#include <QtGlobal>

namespace varelta {

namespace {
QString g_version;
QString g_os;

QString platformCode() {
#if defined(Q_OS_ANDROID)
    // Qt defines Q_OS_LINUX on Android too, so Android has to be tested first.
    return "AND";
#elif defined(Q_OS_WIN)
    return "WIN";
#elif defined(Q_OS_MACOS)
    return "MAC";
#elif defined(Q_OS_LINUX)
    return "LNX";
#else
    return "OTH";
#endif
}
} // namespace

QString Runtime::versionText() {
    if (!g_version.isEmpty())
        return g_version;
    return platformCode() + " " + QString::fromLatin1(qVersion());
}

QString Runtime::osName() {
    if (!g_os.isEmpty())
        return g_os;
#if defined(Q_OS_ANDROID) || defined(Q_OS_LINUX)
    return "Linux " + QSysInfo::kernelVersion();
#elif defined(Q_OS_WIN)
    return "Windows " + QSysInfo::productVersion();
#else
    return QSysInfo::prettyProductName();
#endif
}

void Runtime::setIdentity(const QString& versionText, const QString& osName) {
    // The two texts work independently: an empty one restores only its own real value.
    g_version = versionText;
    g_os = osName;
}

} // namespace varelta
