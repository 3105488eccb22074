#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Core tests need an application object for resources and text lookup only.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
