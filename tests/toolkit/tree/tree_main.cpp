// GoogleTest main for the tree tests: an event loop and nothing to draw on, so a test
// that reached for a widget would abort.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
