#include "CommandLine.h"
#include "Interrupt.h"
#include "TextModes.h"

#include "platform/Descriptors.h"

#include <cstdio>
#include <optional>
#include <string>

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

namespace {

// Everything but the two reports lives in the program's module beside this executable, so a
// report loads only QtCore and QtNetwork: the loader's work on the window's and the
// microphone's libraries was most of its time.
int runModule(int argc, char** argv)
{
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || size_t(length) >= path.size()) {
        std::fputs("Pelorix: не удалось найти свой файл\n", stderr);
        return 1;
    }
    path.resize(size_t(length));
    path.replace(path.rfind('/') + 1, std::string::npos, "pelorix-app.so");
    void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    const auto entry =
        module ? reinterpret_cast<int (*)(int, char**)>(::dlsym(module, "pelorixMain")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "Pelorix: не удалось загрузить %s: %s\n", path.c_str(), ::dlerror());
        return 1;
    }
    return entry(argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts. A remote round runs over a hundred short-lived threads at once,
    // which glibc spreads over up to eight arenas per core; each arena keeps what its threads
    // freed resident, scattered, so the program grew round after round with nothing leaked.
    // Two arenas keep it flat; the threads mostly wait on the network and seldom contend.
    ::mallopt(M_ARENA_MAX, 2);
    // An outage holds sockets by the hundred, and a thread or window that finds no descriptor
    // ends or hangs the program: the soft limit of a desktop session is the first to go.
    Descriptors::raiseLimit();
    const CommandLine::Choice choice = CommandLine::parse(CommandLine::arguments(argc, argv));
    if (const std::optional<int> status = TextModes::run(choice, argc, argv))
        return *status;
    // Before the module and its libraries load: a Ctrl-C while they do waits for the mode.
    if (choice.mode == CommandLine::Mode::mic)
        Interrupt::block();
    return runModule(argc, argv);
}
