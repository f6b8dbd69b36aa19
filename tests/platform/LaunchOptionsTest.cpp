/*
 * Checks how the data folder and the download host are taken from the command line or the
 * environment, validated and applied. Each parse uses a new parser, but the applied values are
 * static and last until they are reset, which some tests rely on to see what a refused value
 * leaves behind. An empty error text means success.
 */
#include "platform/LaunchOptions.h"
#include "platform/FileSystem.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using varelta::FileSystem;
using varelta::LaunchOptions;

namespace {

struct LaunchOptionsTest : ::testing::Test {
    void SetUp() override {
        // Variables set in the developer's shell would otherwise reach the tests. Teardown calls
        // this again to clear what a test has set.
        qunsetenv("VARELTA_DATA_DIR");
        qunsetenv("VARELTA_DOWNLOAD_HOST");
    }
    void TearDown() override {
        SetUp();
        LaunchOptions::reset();
    }
    // QCommandLineParser takes the first argument as the program name, hence the prepended one.
    // The result is the error text from apply, empty on success. Calling this twice in a test
    // applies the second set of options on top of the state left by the first.
    QString parse(QStringList args) {
        QCommandLineParser parser;
        LaunchOptions::addTo(parser);
        args.prepend("varelta");
        EXPECT_TRUE(parser.parse(args)) << parser.errorText().toStdString();
        return LaunchOptions::apply(parser);
    }
    QTemporaryDir tmp;
};

TEST_F(LaunchOptionsTest, DataDirReplacesTheDocumentsFolder) {
    EXPECT_EQ(parse({"--data-dir", tmp.path() + "/data"}), "");
    EXPECT_EQ(LaunchOptions::dataDir(), tmp.path() + "/data");
    EXPECT_EQ(FileSystem::documentsFolder(), tmp.path() + "/data");
}

TEST_F(LaunchOptionsTest, EnvironmentCountsOnlyWhenTheOptionIsAbsent) {
    qputenv("VARELTA_DATA_DIR", (tmp.path() + "/env").toUtf8());
    // The slash at the end is there to be dropped: the host read back below has none.
    qputenv("VARELTA_DOWNLOAD_HOST", "http://127.0.0.1:8080/");
    EXPECT_EQ(parse({}), "");
    EXPECT_EQ(FileSystem::documentsFolder(), tmp.path() + "/env");
    EXPECT_EQ(LaunchOptions::downloadHost(), "http://127.0.0.1:8080");
    // Both variables are still set here, so this shows the options winning over them.
    EXPECT_EQ(parse({"--data-dir", tmp.path() + "/opt", "--download-host", "https://files.test"}), "");
    EXPECT_EQ(FileSystem::documentsFolder(), tmp.path() + "/opt");
    EXPECT_EQ(LaunchOptions::downloadHost(), "https://files.test");
}

TEST_F(LaunchOptionsTest, HostMustBeHttpHostAndPortOnly) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", true},
        {"https://files.test", true},
        {"HTTPS://files.test/", true},
        {"ftp://files.test", false},
        {"files.test", false},
        {"http://", false},
        {"http://files.test/uc?export=download", false},
        {"http://user:pw@files.test", false},
        {"http://files.test/#x", false},
        {"http://files.test:1", true},
        {"http://files.test:65535", true},
        {"http://files.test:0", false},
        {"http://files.test:", false},
        {"http://files.test:00", false},
        {"http://files.test:65536", false},
        {"http://[::1]:8080", true},
        {"http://[::1]:0", false},
        {"http://[::1]:", false},
        {"http://10.0.0.255", true},
        {"http://3com.test", true},
        {"http://a1.b2", true},
        {"http://256.256.256.256", false},
        {"http://0x7f.1", false},
        {"http://0x7f.0.0.1", false},
        {"http://127.1", false},
        {"http://1.2.3.4.5", false},
        {"http://012.1.1.1", false},
        {"http://999", false},
        {"http://files.0x10", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LaunchOptions::checkHost(c.url).isEmpty(), c.ok) << c.url;
}

TEST_F(LaunchOptionsTest, BadValueIsReportedAndNothingIsApplied) {
    // A good host is applied first so that the failing call below has something it must leave
    // untouched.
    EXPECT_EQ(parse({"--download-host", "https://good.test"}), "");
    // The data folder is acceptable and only the host is bad, yet neither may take effect. Both
    // values therefore have to be checked before either is applied.
    const QString error = parse({"--data-dir", tmp.path() + "/new", "--download-host", "ftp://nonsense"});
    EXPECT_TRUE(error.contains("nonsense")) << error.toStdString();
    EXPECT_EQ(LaunchOptions::downloadHost(), "https://good.test");
    EXPECT_NE(FileSystem::documentsFolder(), tmp.path() + "/new");

    QFile file(tmp.path() + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(parse({"--data-dir", tmp.path() + "/plain"}).isEmpty());
}

TEST_F(LaunchOptionsTest, OptionEnvironmentAndStoredSettingFollowOneHostRule) {
    struct Case {
        const char* given;
        const char* expected; // empty: refused
    };
    const Case cases[] = {
        {"files.test", "https://files.test"},
        {"  files.test:8443/ ", "https://files.test:8443"},
        {"http://127.0.0.1:8080//", "http://127.0.0.1:8080"},
        {"ftp://files.test", ""},
        {"files.test/uc?export=download", ""},
        {"files.test:0", ""},
        {"files.test:", ""},
        {"256.256.256.256", ""},
        {"0x7f.1", ""},
        {"127.0.0.1:9", "https://127.0.0.1:9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(LaunchOptions::normalizeHost(c.given), c.expected) << "the stored setting's rule";
        // Without this reset a refused value would leave the previous case's host in place, and
        // the expected empty host could not be seen.
        LaunchOptions::reset();
        const QString error = parse({"--download-host", c.given});
        // An error is due exactly when the expected host is empty.
        EXPECT_EQ(error.isEmpty(), *c.expected != '\0') << error.toStdString();
        EXPECT_EQ(LaunchOptions::downloadHost(), c.expected) << "the option";
        LaunchOptions::reset();
        qputenv("VARELTA_DOWNLOAD_HOST", c.given);
        // The returned text is ignored here; the environment is judged by the resulting host
        // alone.
        parse({});
        EXPECT_EQ(LaunchOptions::downloadHost(), c.expected) << "the environment";
        qunsetenv("VARELTA_DOWNLOAD_HOST");
    }
}

TEST_F(LaunchOptionsTest, ATildeAtTheStartOfTheDataFolderIsTheHomeFolder) {
    struct Case {
        QString given, expected;
    };
    // Only a tilde that starts the path is expanded. In the last case it begins a later folder
    // name and has to stay as it is.
    const Case cases[] = {
        {"~", QDir::homePath()},
        {"~/varelta-data", QDir::homePath() + "/varelta-data"},
        {tmp.path() + "/~x", tmp.path() + "/~x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse({"--data-dir", c.given}), "") << c.given.toStdString();
        EXPECT_EQ(LaunchOptions::dataDir(), QDir::cleanPath(c.expected)) << c.given.toStdString();
    }
}

} // namespace
