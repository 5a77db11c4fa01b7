#include <QCoreApplication>

#include <gtest/gtest.h>

// Every test program runs with a Qt application object, as the service does.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
