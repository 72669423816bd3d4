#include "ExitGuard.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// "pid (name) S ppid ...": the name may hold blanks and parentheses, so read after the last ')'.
// Read with the system's calls into a buffer on the stack: the exit walks every process on the
// machine, and Qt's files cost several times as much for each.
bool isLiveChild(const char* pid, pid_t self)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char line[512];
    const ssize_t length = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (length <= 0)
        return false;
    line[length] = '\0';
    const char* close = std::strrchr(line, ')');
    char state = 0;
    long parent = 0;
    return close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && state != 'Z' &&
           state != 'X' && parent == self;
}

void signalChild(pid_t pid, int number)
{
    // Collectors' children lead their own groups, so what they started goes with them.
    if (::getpgid(pid) == pid)
        ::kill(-pid, number);
    ::kill(pid, number);
}

// The write end of the pipe the signal handler hands the signal's number to.
int signalPipe = -1;

extern "C" void passSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a signal to act on.
    const ssize_t written = ::write(signalPipe, &byte, 1);
    (void)written;
    errno = saved;
}

// Ends the process the way the signal's default action does.
[[noreturn]] void dieOf(int number)
{
    ::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    ::_exit(128 + number);
}

} // namespace

namespace ExitGuard {

QList<pid_t> children()
{
    const pid_t self = ::getpid();
    QList<pid_t> out;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return out;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && *end == '\0' && isLiveChild(entry->d_name, self))
            out.append(pid_t(pid));
    }
    ::closedir(proc);
    return out;
}

int endChildren(int graceMs)
{
    QList<pid_t> left = children();
    for (const pid_t pid : left)
        signalChild(pid, SIGTERM);
    const QDeadlineTimer deadline(graceMs);
    while (!left.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(20);
        left = children();
    }
    for (const pid_t pid : left)
        signalChild(pid, SIGKILL);
    return int(left.size());
}

void endChildrenOnSignals(int graceMs)
{
    int fds[2];
    if (signalPipe >= 0 || ::pipe2(fds, O_CLOEXEC) != 0)
        return;
    signalPipe = fds[1];
    std::thread([readEnd = fds[0], graceMs] {
        unsigned char number = 0;
        ssize_t n = 0;
        do
            n = ::read(readEnd, &number, 1);
        while (n < 0 && errno == EINTR);
        if (n != 1)
            return;
        dieOfSignal(number, graceMs);
    }).detach();

    struct sigaction action = {};
    action.sa_handler = passSignal;
    sigemptyset(&action.sa_mask);
    // Calls that other threads are in carry on rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

void dieOfSignal(int number, int graceMs)
{
    endChildren(graceMs);
    dieOf(number);
}

void armWatchdog(int ms, int status)
{
    std::thread([ms, status] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::_exit(status);
    }).detach();
}

} // namespace ExitGuard
