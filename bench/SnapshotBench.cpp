#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// The whole "--snapshot-tabs --demo" process: ten pictures from the demonstration data,
// reported per picture (the start of the process included).
static void BM_SnapshotTabsDemoPerPicture(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir home;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        program.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        program.start(QStringLiteral(PELORIX_BINARY),
                      {QStringLiteral("--snapshot-tabs"), home.filePath(QStringLiteral("out")),
                       QStringLiteral("--demo")});
        if (!program.waitForFinished(120000) || program.exitCode() != 0) {
            state.SkipWithError("the snapshot run failed");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9 / 10);
    }
}
BENCHMARK(BM_SnapshotTabsDemoPerPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
