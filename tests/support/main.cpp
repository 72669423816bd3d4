#include <QCoreApplication>
#include <gtest/gtest.h>

// Network and process tests need an application object for their event loops.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
