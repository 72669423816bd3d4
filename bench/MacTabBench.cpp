// What one Mac sample costs the main thread with the Mac tab in view at 1600 × 1000: the
// Store takes the sample, the tab follows, and the window lays out and repaints, animations
// included. The samples are made here, so that runs compare: a quiet machine of forty
// applications, four of whose CPU figures wander and trade places, two of whose memory
// figures move.
#include "store/Store.h"
#include "tabs/MacTab.h"
#include "ui/Look.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 GiB = 1ull << 30, MiB = 1ull << 20;

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

const QStringList names = {
    u"firefox-esr"_s, u"Telegram"_s, u"code"_s, u"Система Linux"_s, u"gnome-shell"_s, u"Xorg"_s,
    u"pulseaudio"_s, u"node"_s, u"Claude Code"_s, u"bash"_s, u"ssh-agent"_s, u"dbus-daemon"_s,
    u"tmux: server"_s, u"python3.11"_s, u"evolution-alarm-notify"_s, u"gvfsd"_s};

// Sample `n` of the quiet machine: the same applications, their figures moving a little;
// with `trade`, the third and the fourth by memory swapped at every other sample, so that
// their order changes at each.
MacSnapshot sample(int n, bool trade)
{
    MacSnapshot s;
    const quint64 jitter = quint64(n % 5) * 3 * MiB;
    s.memory = {16 * GiB, 6 * GiB + jitter, 2 * GiB, GiB / 2, 3 * GiB, 2 * GiB, GiB / 10, 60};
    for (int i = 0; i < 40; ++i) {
        const double cpu = i < 4 ? double((i * 7 + n * 3) % 11) * 1.3 : i == 9 ? 0.3 : 0.0;
        const quint64 moved = i == 2 || i == 3 ? quint64((i + n) % 3) * 20 * MiB : 0;
        // Largest memory first, as the collector gives them: trading places is trading names.
        const int who = trade && n % 2 && (i == 2 || i == 3) ? 5 - i : i;
        const QString name = who < names.size() ? names[who] : u"app%1"_s.arg(who);
        s.apps.append({name, 4 * GiB / quint64(i + 1) + moved, cpu, i % 3 + 1});
    }
    s.disks = {{u"MacBook"_s, u"/"_s, 500 * GiB, 200 * GiB}};
    s.power = {80, true, false};
    s.load = {0.4 + 0.05 * (n % 4), 0.5, 0.6};
    s.cpuCount = 8;
    s.uptime = 5 * 3600 + 3 * n;
    return s;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One sample and what the window does after it; apart, so that an instruction count can take
// it alone (valgrind --tool=callgrind --toggle-collect='*followSample*').
[[gnu::noinline]] void followSample(Store& store, int n, bool trade)
{
    store.applyMac(sample(n, trade));
    // Long enough for the look's animations to end.
    runFor(700);
}

// The samples one after the other with the Mac tab in a window of 1600 × 1000.
void sampleInView(benchmark::State& state, bool trade)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(u".config"_s).toUtf8());
    installLook(*qApp);
    {
        Store::Services services = Store::Services::live();
        services.now = [] { return QDateTime(QDate(2026, 3, 10), QTime(12, 0)); };
        Store store(services);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new MacTab(store, ViewEnv{true, false}));
        window.resize(1600, 1000);
        window.show();
        for (int n = 0; n < 4; ++n) {
            store.applyMac(sample(n, trade));
            runFor(300);
        }
        int n = 4;
        for (auto _ : state) {
            const double before = threadSeconds();
            followSample(store, n++, trade);
            state.SetIterationTime(threadSeconds() - before);
        }
    }
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace

static void BM_MacTabSampleInView(benchmark::State& state)
{
    sampleInView(state, false);
}
BENCHMARK(BM_MacTabSampleInView)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

static void BM_MacTabSampleReSorting(benchmark::State& state)
{
    sampleInView(state, true);
}
BENCHMARK(BM_MacTabSampleReSorting)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);
