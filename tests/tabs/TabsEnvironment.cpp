#include "ui/Look.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Preferences land in a folder of the tests' own, dates read in Russian, motion is off so
// painted states do not depend on timing, and the application wears the looks.
class TabsEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        qputenv("PELORIX_REDUCE_MOTION", "1");
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        installLook(*qApp);
    }

private:
    QTemporaryDir config;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new TabsEnvironment);

} // namespace
