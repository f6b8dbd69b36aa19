#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

// Qt tests need a QApplication on the GUI thread; the offscreen platform keeps them display-free.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
