#include "TextModes.h"

#include <cstdio>
#include <string>

#include <dlfcn.h>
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
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
    if (const std::optional<int> status = TextModes::run(argc, argv))
        return *status;
    return runModule(argc, argv);
}
