// Text drawing needs a GUI application; the tests run it offscreen.
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The platform is chosen when the application is constructed, so this has to come first. A
        // platform set by the caller is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv, so they must outlive SetUp.
        static int argc = 1;
        static char name[] = "metafile_test";
        static char* argv[] = {name, nullptr};
        app_ = new QGuiApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QGuiApplication* app_ = nullptr;
};
// Registered before main runs; googletest owns the environment and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
} // namespace
