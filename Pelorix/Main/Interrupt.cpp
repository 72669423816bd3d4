#include "Interrupt.h"

#include <pthread.h>

namespace Interrupt {

sigset_t set()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    return s;
}

void block()
{
    // The signal then waits for the descriptor instead of killing the process (an ignored
    // signal would simply be dropped).
    const sigset_t s = set();
    pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

} // namespace Interrupt
