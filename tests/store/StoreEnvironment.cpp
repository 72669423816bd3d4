#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Dates read in Russian; nothing reaches the user's own preferences or autostart folder.
class StoreEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

private:
    QTemporaryDir config;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new StoreEnvironment);

} // namespace
