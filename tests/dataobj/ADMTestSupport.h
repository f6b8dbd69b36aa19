#pragma once

// A temporary documents folder for each test and a clean ADM before and after it.
#include "dataobj/ADM.h"
#include "platform/FileSystem.h"
#include "platform/LaunchOptions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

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

} // namespace varelta::testing
