/*
 * Keeps the program running after its last window closes, and at termination cleans up the
 * microphone first, then saves the history, skipping whichever object does not exist.
 */
#include "AppDelegate.h"

#include "mic/StationMic.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QThread>

namespace AppDelegate {

bool applicationShouldTerminateAfterLastWindowClosed()
{
    return false;
}

void applicationWillTerminate()
{
    if (StationMic* mic = StationMic::shared())
        mic->cleanupStation(true);
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (Store* store = Store::current())
        store->saveHistoryAtExit();
}

} // namespace AppDelegate
