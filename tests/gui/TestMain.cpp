#include "app/gui/WindowProgram.h"
#include "base/Platform.h"

#include <QApplication>

#include <gtest/gtest.h>

// The window's tests need the widget application object, initialised as the program does it.
// They run without a desktop unless told otherwise, also when CTest lists them.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qz::platform::NeutralizeLocaleEnvironment();
    QApplication app(argc, argv);
    qz::platform::UseNeutralCLocale();
    qz::InitializeApplication();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
