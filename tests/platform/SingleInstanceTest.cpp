#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using varelta::SingleInstance;

namespace {

QString uniqueKey() {
    static QTemporaryDir dir;
    static int n = 0;
    return dir.path() + "/" + QString::number(++n);
}

} // namespace

TEST(SingleInstanceTest, ASecondStartBringsTheFirstToTheFrontInsteadOfRunning) {
    const QString key = uniqueKey();
    SingleInstance first(key);
    EXPECT_FALSE(first.activateRunning(200)) << "nothing runs yet";
    ASSERT_TRUE(first.listen());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    SingleInstance second(key);
    EXPECT_TRUE(second.activateRunning());
    EXPECT_TRUE(asked.wait(2000));
    EXPECT_EQ(asked.count(), 1);
}

TEST(SingleInstanceTest, AnotherDataFolderIsAnotherInstance) {
    SingleInstance first(uniqueKey());
    ASSERT_TRUE(first.listen());
    SingleInstance other(uniqueKey());
    EXPECT_NE(other.serverName(), first.serverName());
    EXPECT_FALSE(other.activateRunning(200));
}

#ifdef Q_OS_UNIX
TEST(SingleInstanceTest, ASocketLeftByACrashedInstanceIsTakenOver) {
    const QString key = uniqueKey();
    SingleInstance probe(key);
    // The socket file of an instance that was killed stays behind and answers nobody.
    QFile leftover(QDir::tempPath() + "/" + probe.serverName());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    SingleInstance next(key);
    EXPECT_FALSE(next.activateRunning(200));
    EXPECT_TRUE(next.listen());
    SingleInstance later(key);
    QSignalSpy asked(&next, &SingleInstance::activationRequested);
    EXPECT_TRUE(later.activateRunning());
    EXPECT_TRUE(asked.wait(2000));
}
#endif
