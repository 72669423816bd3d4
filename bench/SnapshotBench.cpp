#include "Main/DashboardPages.h"
#include "store/Store.h"
#include "ui/DashboardView.h"
#include "ui/Look.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// CPU seconds of this process's ended children.
double childrenSeconds()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(r.ru_utime) + seconds(r.ru_stime);
}

// Runs the program in a home of its own; false when it failed.
bool runProgram(const QStringList& arguments, const QTemporaryDir& home)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PELORIX_BINARY), arguments);
    return program.waitForFinished(120000) && program.exitStatus() == QProcess::NormalExit &&
           program.exitCode() == 0;
}

} // namespace

// The whole "--snapshot-tabs --demo" process: ten pictures from the demonstration data,
// reported per picture (the start of the process included).
static void BM_SnapshotTabsDemoPerPicture(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir home;
        QElapsedTimer clock;
        clock.start();
        if (!runProgram({u"--snapshot-tabs"_s, home.filePath(u"out"_s), u"--demo"_s}, home)) {
            state.SkipWithError("the snapshot run failed");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9 / 10);
    }
}
BENCHMARK(BM_SnapshotTabsDemoPerPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One tab picture as a whole process, "--snapshot FILE --demo" (the mac tab at 1600 × 1000):
// its time from start to exit, and the CPU time it took (all its threads).
static void BM_SnapshotOneTabProcess(benchmark::State& state)
{
    double cpu = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        const double before = childrenSeconds();
        QElapsedTimer clock;
        clock.start();
        if (!runProgram({u"--snapshot"_s, home.filePath(u"mac.png"_s), u"--demo"_s}, home)) {
            state.SkipWithError("the snapshot run failed");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        cpu += childrenSeconds() - before;
    }
    state.counters["cpu_ms"] = cpu / double(state.iterations()) * 1000;
}
BENCHMARK(BM_SnapshotOneTabProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The mac tab's picture written as PNG at zlib level 1, 3 or 6 (the default): the time and
// the size, which chose the pictures' level.
static void BM_PngLevel(benchmark::State& state)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    installLook(*qApp);
    QImage image;
    {
        Store store;
        store.loadDemo();
        DashboardView::Options options;
        options.pages = dashboardPages(store);
        options.snapshot = true;
        DashboardView view(store, std::move(options));
        view.resize(1600, 1000);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        image = view.grab().toImage();
    }
    qputenv("HOME", oldHome);
    const int level = int(state.range(0));
    qint64 size = 0;
    for (auto _ : state) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        // QImageWriter maps its 0 ... 100 onto zlib's 0 ... 9.
        writer.setCompression((level * 91 + 8) / 9);
        if (!writer.write(image)) {
            state.SkipWithError("the picture was not written");
            return;
        }
        size = png.size();
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_PngLevel)->ArgName("level")->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);
