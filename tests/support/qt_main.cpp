// Test entry point for tests that need a QApplication: a private config and data home, so
// the settings file and the trash are real but never the user's.
#include "core/main_thread.h"
#include "core/work_pool.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // A decode a test abandoned ends before the application and the libraries go, and what
    // it handed to the main thread is let go of while everything it holds is still there.
    orbelin::workpool::WaitForDone();
    orbelin::mainthread::Drain();
    return failed;
}
