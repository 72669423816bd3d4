#include "ui/Look.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Qt's and OpenSSL's per-thread state of threads that end as the process exits is not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libcrypto.so\nleak:libfontconfig.so\n";
}

// Widgets need a QApplication, and every preference written here must land in a folder of the
// test's own, chosen before the first preference is read.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // Motion off by default, so painted states do not depend on timing; tests that need it
    // switch it on themselves.
    qputenv("PELORIX_REDUCE_MOTION", "1");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QApplication app(argc, argv);
    installLook(app);
    return RUN_ALL_TESTS();
}
