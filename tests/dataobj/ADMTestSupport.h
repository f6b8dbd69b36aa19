#pragma once

// A temporary documents folder for each test and a clean ADM before and after it.
#include "data/ProgressMark.h"
#include "dataobj/ADM.h"
#include "platform/FileSystem.h"
#include "platform/LaunchOptions.h"
#include "support/KillSchedule.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <unistd.h>

namespace varelta::testing {

// Collects the warnings of the "varelta.adm" category while it lives.
class AdmWarnings {
public:
    AdmWarnings() {
        lines().clear();
        _previous = qInstallMessageHandler(&AdmWarnings::handle);
    }
    ~AdmWarnings() { qInstallMessageHandler(_previous); }
    const QStringList& all() const { return lines(); }

private:
    static QStringList& lines() {
        static QStringList collected;
        return collected;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (context.category && QString::fromLatin1(context.category) == QLatin1String("varelta.adm"))
            lines() << message;
    }
    QtMessageHandler _previous = nullptr;
};

class ADMTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(docs.isValid());
        ADM::releaseInstance();
        LaunchOptions::reset(); // also drops a documents folder override
        FileSystem::setDocumentsFolder(docs.path());
        // Never touch the real documents folder.
        ASSERT_EQ(FileSystem::documentsFolder(), QDir(docs.path()).absolutePath());
    }
    void TearDown() override {
        ADM::releaseInstance();
        LaunchOptions::reset();
    }

    // The working database the program uses inside the temporary documents folder.
    QString workingFile() const { return docs.filePath(QString::fromLatin1(ADM::DB_PATH)); }
    // A start without a shipped catalogue: a new database with the five empty tables.
    ADM& startEmpty() {
        return ADM::instance({.shippedFile = docs.filePath("no-such-catalogue.db"), .workingFile = {}});
    }
    // A start as the program makes it, from the embedded catalogue.
    ADM& startShipped() { return ADM::instance(); }
    // Another start of the program on the same folder.
    ADM& restart() {
        ADM::releaseInstance();
        return ADM::instance();
    }

    QTemporaryDir docs;
};

// The child of a kill test: one start of the program on the file, which migrates it.
[[noreturn]] inline void startAndExit(const QString& path) {
    ADM& adm =
        ADM::instance({.shippedFile = QStringLiteral("/nonexistent/catalogue.db"), .workingFile = path});
    _exit(adm.startupError().isEmpty() ? 0 : 3);
}

// With `reportFd`, the child reports its progress there and stops for good at `hold`'s mark.
inline pid_t spawnStart(const QString& path, int reportFd = -1, const KillSchedule::Moment* hold = nullptr) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (reportFd >= 0) {
            const bool held = hold && hold->held;
            data::ProgressMark::reportTo(reportFd, held ? hold->phase : std::string(),
                                         held ? hold->ordinal : 0);
        }
        startAndExit(path);
    }
    return child;
}

} // namespace varelta::testing
