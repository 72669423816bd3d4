#include "ui/Look.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every preference written here lands in a folder of the tests' own, chosen before the first
// preference is read; dates read in Russian; the application wears the looks.
class UiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // Motion off by default, so painted states do not depend on timing; tests that need it
        // switch it on themselves.
        qputenv("PELORIX_REDUCE_MOTION", "1");
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        installLook(*qApp);
    }

private:
    QTemporaryDir config;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new UiEnvironment);

} // namespace
