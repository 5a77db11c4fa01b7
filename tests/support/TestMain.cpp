#include "base/Platform.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Every test program runs with a Qt application object and the C locale, as the service does.
int main(int argc, char** argv) {
    qz::platform::NeutralizeLocaleEnvironment();
    QCoreApplication app(argc, argv);
    qz::platform::UseNeutralCLocale();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
