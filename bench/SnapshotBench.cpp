#include "Main/DashboardPages.h"
#include "Main/Snapshots.h"
#include "ProcessRun.h"
#include "store/Store.h"
#include "ui/DashboardView.h"
#include "ui/Look.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// The program in a home of its own, drawing offscreen; nothing when it failed.
std::optional<ProcessTimes> runProgram(const QStringList& arguments, const QTemporaryDir& home)
{
    return timeProcess(programPath(), arguments,
                       {u"HOME="_s + home.path(), u"XDG_CONFIG_HOME="_s + home.filePath(u".config"_s),
                        u"XDG_CACHE_HOME="_s + home.filePath(u".cache"_s),
                        u"QT_QPA_PLATFORM=offscreen"_s});
}

} // namespace

// The whole "--snapshot-tabs --demo" process: ten pictures from the demonstration data,
// reported per picture (the start of the process included).
static void BM_SnapshotTabsDemoPerPicture(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir home;
        const std::optional<ProcessTimes> run =
            runProgram({u"--snapshot-tabs"_s, home.filePath(u"out"_s), u"--demo"_s}, home);
        if (!run) {
            state.SkipWithError("the snapshot run failed");
            return;
        }
        state.SetIterationTime(run->wall / 10);
    }
}
BENCHMARK(BM_SnapshotTabsDemoPerPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One tab picture as a whole process, "--snapshot FILE --demo" (the mac tab at 1600 × 1000):
// its time from start to exit and the CPU time it took, all its threads.
static void BM_SnapshotOneTabProcess(benchmark::State& state)
{
    timedRuns(state, [] {
        QTemporaryDir home;
        return runProgram({u"--snapshot"_s, home.filePath(u"mac.png"_s), u"--demo"_s}, home);
    });
}
BENCHMARK(BM_SnapshotOneTabProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor under it on this machine: a Qt program that starts, grabs one label of the same size
// and writes it with Qt's PNG writer, as a whole process.
static void BM_QtFloorPictureProcess(benchmark::State& state)
{
    timedRuns(state, [] {
        QTemporaryDir home;
        return timeProcess(QStringLiteral(QT_FLOOR_BINARY), {home.filePath(u"label.png"_s)},
                           {u"HOME="_s + home.path(), u"QT_QPA_PLATFORM=offscreen"_s});
    });
}
BENCHMARK(BM_QtFloorPictureProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The mac tab's picture as the program draws it.
static QImage macTabPicture()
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
    return image;
}

// That picture through Qt's writer at zlib level 1, 3 or 6 (its default): the time and the
// size, beside the program's own writer below.
static void BM_PngLevel(benchmark::State& state)
{
    const QImage image = macTabPicture();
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

// The same picture as the program writes it.
static void BM_PngProgram(benchmark::State& state)
{
    const QImage image = macTabPicture();
    qint64 size = 0;
    for (auto _ : state) {
        const auto png = Snapshots::encodePng(image);
        if (!png) {
            state.SkipWithError("the picture was not written");
            return;
        }
        size = png->size();
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_PngProgram)->Unit(benchmark::kMillisecond);
