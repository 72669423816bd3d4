/*
 * Draws the requested pictures from one Store and reports the outcome as the event loop's exit
 * status. A self-contained object carries the run through callbacks: it starts the reads, polls
 * until their results are in, then draws and writes each job in turn. The application object must
 * exist before the start and its loop must run afterwards, because timers and continuations drive
 * every later step. Storage is made read-only before the Store is built.
 */
#include "SnapshotRun.h"

#include "Snapshots.h"
#include "DashboardPages.h"
#include "config/StorageGuard.h"
#include "platform/UserDefaults.h"
#include "store/Store.h"
#include "ui/ActiveIssuesPopover.h"
#include "ui/DashboardView.h"
#include "ui/MenuBarPanel.h"
#include "ui/Palette.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace SnapshotRun {

namespace {

void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Shows each line at once even when stdout is a pipe, which stdio would otherwise buffer in
    // full.
    std::fflush(stdout);
}

// The issue list on the popover's own dark background, filling the whole picture.
class IssuesPicture : public QWidget {
public:
    explicit IssuesPicture(QWidget* content)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), GraphiteColor::popover());
    }
};

// The fleet counts only with a config, because begin() starts its read only then; without that
// exception such a run would wait out the whole deadline.
bool ready(const Store& store)
{
    return !store.ai().isEmpty() && !store.localBackups().isEmpty() && store.mac() &&
           store.extras().specs && (!store.config() || store.fleet().loaded);
}

class Run : public QObject {
public:
    explicit Run(const CommandLine::Choice& choice) : choice(choice) {}

    void begin()
    {
        store = std::make_unique<Store>(choice.demo ? Store::Services::demo()
                                                    : Store::Services::live());
        if (choice.demo) {
            store->loadDemo();
            // Deferred to the loop's first pass: render() calls exit(), which has no effect before
            // exec() has started.
            QTimer::singleShot(0, this, [this] { render(); });
            return;
        }
        store->startMacSample();
        store->startAIRead();
        if (store->config())
            store->startFleetRead();
        if (!store->isDemo())
            store->startExtrasRead();
        // The continuation runs on this object's thread, and the deadline is counted from the end
        // of the remote refresh, not from begin().
        store->refreshRemote().then(this, [this] { waitForData(); });
    }

private:
    void waitForData()
    {
        deadline = QDeadlineTimer(60000, Qt::PreciseTimer);
        poll();
    }

    void poll()
    {
        // An expired deadline is no failure: the pictures are drawn with whatever has arrived.
        if (ready(*store) || deadline.hasExpired()) {
            render();
            return;
        }
        // Returns to the loop between checks instead of blocking, so that results posted to this
        // thread can be delivered.
        QTimer::singleShot(100, Qt::PreciseTimer, this, [this] { poll(); });
    }

    std::optional<QByteArray> picture(const CommandLine::SnapshotJob& job)
    {
        const ViewEnv env{true, true};
        if (choice.issues) {
            QSet<QString> expanded;
            // Expands the first two issues; with one or none, the loop stops at the list's size.
            for (qsizetype i = 0; i < std::min<qsizetype>(2, store->issues().size()); ++i)
                expanded.insert(store->issues()[i].key);
            IssuesPicture view(new ActiveIssuesPopover(*store, [] {}, expanded, env,
                                                       UserDefaults::shared()));
            // Height 0 leaves the height to the view's own layout. Scale 2 matches the
            // QT_SCALE_FACTOR set before the application started, so a 400-point width gives 800
            // pixels.
            return Snapshots::renderPng(view, {double(ActiveIssuesPopover::width), 0}, 2);
        }
        if (choice.panel) {
            MenuBarPanel view(*store, [] {});
            return Snapshots::renderPng(view, {double(MenuBarPanel::width), 0}, 2);
        }
        DashboardView view(*store, {dashboardPages(*store), job.tab.value_or(DashboardTab::mac), true});
        return Snapshots::renderPng(view, {choice.width, choice.height}, 1);
    }

    void render()
    {
        // "--snapshot-tabs" makes its folder; a failure shows at the first write.
        if (choice.folder)
            QDir().mkpath(*choice.folder);
        for (const CommandLine::SnapshotJob& job : std::as_const(choice.jobs)) {
            const std::optional<QByteArray> png = picture(job);
            if (!png) {
                printLine(u"не удалось отрисовать"_s);
                QCoreApplication::exit(1);
                // exit() only asks the loop to end, so the return is what skips the remaining
                // jobs; pictures already written stay.
                return;
            }
            if (const std::optional<QString> error = Snapshots::write(job.path, *png)) {
                printLine(*error);
                QCoreApplication::exit(1);
                return;
            }
            printLine(u"Снимок: "_s + job.path);
        }
        QCoreApplication::exit(0);
    }

    // A copy, since the timers use it after start() has returned.
    CommandLine::Choice choice;
    std::unique_ptr<Store> store;
    QDeadlineTimer deadline;
};

} // namespace

void start(const CommandLine::Choice& choice)
{
    StorageGuard::readOnly = true;
    auto* run = new Run(choice);
    // Gone before the application object is: the Store's microphone ends its own thread,
    // which needs the event loops still in place.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, run,
                     [run] { delete run; });
    run->begin();
}

} // namespace SnapshotRun
