/*
 * Starts child processes and keeps them in a shared list until their exit is handled. The exit
 * callback and the kill timer hold just an id and a weak pointer to that list, so either may fire
 * after the child or the runner is gone and then does nothing. The destructor empties the list
 * first and then ends what was in it.
 */
#include "ChildRunner.h"

#include "mic/SerialQueue.h"
#include "platform/ChildProcess.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <vector>

namespace {

constexpr int endGraceMs = 1000;

} // namespace

struct ChildRunner::Children {
    struct One {
        quint64 id; // an address may come again, an id does not
        std::unique_ptr<ChildProcess> child;
    };
    std::vector<One> all;
    quint64 lastId = 0;

    ChildProcess* find(quint64 id) const
    {
        const auto it = std::ranges::find(all, id, &One::id);
        return it == all.end() ? nullptr : it->child.get();
    }
};

ChildRunner::ChildRunner(SerialQueue& queue, QString program)
    : queue(queue), program(std::move(program)), children(std::make_shared<Children>())
{
}

// The queue's loop may end right after this, so every child is ended and reaped here: SIGTERM,
// and SIGKILL for one still running after the grace time.
ChildRunner::~ChildRunner()
{
    const std::vector<Children::One> all = std::exchange(children->all, {});
    for (const Children::One& one : all) {
        // Replaces the reporting callback, so an exit during the waits below calls no Done.
        one.child->onExit([](int) {});
        one.child->terminate(-1);
    }
    // One deadline for all children together: if the first takes 700 ms to end, the second has 300
    // ms left before SIGKILL.
    const QDeadlineTimer grace(endGraceMs, Qt::PreciseTimer);
    for (const Children::One& one : all)
        if (!one.child->waitForExit(int(std::max<qint64>(grace.remainingTime(), 0)))) {
            one.child->kill();
            one.child->waitForExit(endGraceMs);
        }
}

bool ChildRunner::run(const QStringList& arguments, bool output, int killAfterMs, Done done)
{
    using Channel = ChildProcess::Channel;
    auto child = std::make_unique<ChildProcess>(program, arguments, Channel::null,
                                                output ? Channel::pipe : Channel::null,
                                                Channel::null);
    const quint64 id = ++children->lastId;
    const std::weak_ptr<Children> weak = children;
    child->onExit([weak, id, output, done = std::move(done)](int status) {
        const std::shared_ptr<Children> alive = weak.lock();
        ChildProcess* c = alive ? alive->find(id) : nullptr;
        if (!c)
            return;
        // Status and output are taken while the child still exists; the erase below destroys it.
        const Exit exit{status, c->exitedBySignal(), output ? c->takeOutput() : QByteArray()};
        // A copy on the stack, because destroying the child may take this callback's captures with
        // it. The report comes last, when the list no longer counts this child.
        const Done report = done;
        std::erase_if(alive->all, [id](const Children::One& one) { return one.id == id; });
        report(exit);
    });
    if (!child->start())
        return false;
    children->all.push_back({id, std::move(child)});
    // The timer is not cancelled when the child ends early; its id is then no longer found, and
    // ids are not reused.
    queue.postAfter(killAfterMs, [weak, id] {
        const std::shared_ptr<Children> alive = weak.lock();
        if (ChildProcess* c = alive ? alive->find(id) : nullptr; c && c->running())
            c->terminate();
    });
    return true;
}

qsizetype ChildRunner::running() const
{
    return qsizetype(children->all.size());
}
