// Whether a session bus is there without launching one: the address in the environment, or
// the user bus socket in the runtime folder, which must be a socket of ours.
#include "platform/SessionBus.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QLocalServer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Sets or removes one environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<QString>& value)
        : name(name), had(qEnvironmentVariableIsSet(name)), previous(qgetenv(name))
    {
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (had)
            qputenv(name, previous);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    bool had;
    QByteArray previous;
};

} // namespace

TEST(SessionBus, AnAddressOrTheUserBusSocket)
{
    TempHome home;
    QDir().mkpath(home.path() + u"/with"_s);
    home.write(u"without/bus/readme"_s, ""); // a folder named "bus" is no socket
    QLocalServer bus;
    bus.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(bus.listen(home.path() + u"/with/bus"_s));

    const struct {
        std::optional<QString> address, runtime;
        bool available;
    } cases[] = {
        {u"unix:path=/run/user/1000/bus"_s, std::nullopt, true},
        {std::nullopt, std::nullopt, false},
        {QString(), home.path() + u"/without"_s, false},
        {std::nullopt, home.path() + u"/with"_s, true},
        {std::nullopt, u"with"_s, false}, // a relative runtime folder counts for nothing
    };
    for (const auto& c : cases) {
        const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", c.address);
        const ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(SessionBus::available(), c.available)
            << c.address.value_or(u"-"_s).toStdString() << " " << c.runtime.value_or(u"-"_s).toStdString();
    }
}
