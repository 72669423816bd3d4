/*
 * Keeps one temporary home for the whole test run, made as gtest sets up its global environments,
 * and reads the log in it back as lines.
 */
#include "LogHome.h"

#include "support/TestSupport.h"

#include "mic/Diag.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

class LogHomeEnvironment : public testing::Environment {
public:
    void SetUp() override { home = std::make_unique<TempHome>(); }
    void TearDown() override { home.reset(); }

    std::unique_ptr<TempHome> home;
};

// gtest owns the environment and deletes it; this pointer only borrows it.
LogHomeEnvironment* const environment = static_cast<LogHomeEnvironment*>(
    testing::AddGlobalTestEnvironment(new LogHomeEnvironment));

} // namespace

QString logHome()
{
    // `home` is null until SetUp() has run, so static initializers must not call this.
    return environment->home->path();
}

QByteArrayList logLines()
{
    QFile file(Diag::logURL());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = file.readAll();
    if (all.endsWith('\n'))
        all.chop(1);
    return all.isEmpty() ? QByteArrayList() : all.split('\n');
}
