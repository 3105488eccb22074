#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include "app/ui/plain_text_guard.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // App tests run on the offscreen platform; CTest sets it, and a direct run gets it too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the app does at its start: outside text in tooltips and labels stays plain.
    quillmoor::PlainTextGuard::install();
    return RUN_ALL_TESTS();
}
