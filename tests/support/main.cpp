#ifdef PELORIX_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <gtest/gtest.h>

#include "platform/Http.h"

// OpenSSL keeps per-thread random state that a thread ending just before the process exits
// (Qt's network threads, a test server's) may leave unfreed; it is not ours to free. Neither is
// what libdbus keeps for Qt's X11 platform.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libcrypto.so\nleak:libdbus-1.so\n";
}

// Network and process tests need an application object for their event loops; views need
// a QApplication (run under the offscreen platform).
int main(int argc, char** argv)
{
    Http::keepTlsLibraryUntilExit();
    testing::InitGoogleTest(&argc, argv);
#ifdef PELORIX_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
