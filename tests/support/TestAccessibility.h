#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TestBus;
class TestXvfb;

// The desktop's accessibility bus for one test: the AT-SPI bus launcher on the test's own
// session bus and X server, its bus's socket in a runtime folder of the test's own; the
// registry comes up on it when the first application asks. Ended with the object.
class TestAccessibilityBus {
public:
    static constexpr char launcher[] = "/usr/libexec/at-spi-bus-launcher";

    TestAccessibilityBus(const TestBus& session, const TestXvfb& x);
    ~TestAccessibilityBus();
    TestAccessibilityBus(const TestAccessibilityBus&) = delete;
    TestAccessibilityBus& operator=(const TestAccessibilityBus&) = delete;

    // Empty when the bus is up; otherwise why it is not.
    const QString& failure() const { return why; }
    // The accessibility bus's own address.
    const QString& address() const { return busAddress; }
    // The runtime folder its socket is in, for XDG_RUNTIME_DIR of the programs beside it.
    QString runtime() const { return runtimeDir.path(); }

private:
    QTemporaryDir runtimeDir;
    QProcess process;
    QString busAddress;
    QString why;
};
