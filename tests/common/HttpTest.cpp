#include "common/Http.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// OpenSSL's clean-up at exit races the last steps of Qt's threads that end just before it and
// crashes the program as it ends; kept, the library does no clean-up for them to race.
TEST(TlsLibrary, KeptUntilExitItIsNotCleanedUpThen)
{
    const struct {
        QStringList arguments;
        QByteArray said;
    } cases[] = {
        {{}, "cleaned up\n"}, // the library's own way, which the probe must see
        {{u"keep"_s}, "kept\n"},
    };
    for (const auto& c : cases) {
        QProcess probe;
        probe.start(QStringLiteral(PELORIX_TLS_EXIT_PROBE), c.arguments);
        ASSERT_TRUE(probe.waitForFinished(20000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0) << "no TLS in Qt's network plugin";
        EXPECT_EQ(probe.readAllStandardOutput(), c.said) << c.arguments.join(u' ').toStdString();
    }
}

// The program's end does not wait for a peer that never answers: what is under way then ends as
// cancelled, and so does a call made after it.
TEST(Http, AnEndingApplicationCancelsWhatWaitsAndWhatComesAfter)
{
    QProcess probe;
    probe.start(QStringLiteral(PELORIX_HTTP_EXIT_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(30000)) << "the program's end waited for the peer";
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(probe.readAllStandardOutput(), "under way: cancelled\nafter: cancelled\n");
}
