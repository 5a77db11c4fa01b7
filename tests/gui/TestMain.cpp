#include "app/gui/WindowProgram.h"

#include <QApplication>

#include <gtest/gtest.h>

// The window's tests need the widget application object, initialised as the program does it.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qz::InitializeApplication();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
