// The least a scan of log files costs: every regular file under a folder read to its end in
// 64 KiB preads, four threads taking the files in turn, the bytes only counted. Its time is the
// floor under the program's first scan of the same files.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::vector<std::string> paths;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(argv[1], error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error))
            paths.push_back(it->path().string());
    if (error)
        return 1;

    constexpr int threads = 4;
    constexpr size_t piece = 64 * 1024;
    std::atomic<size_t> next = 0;
    std::atomic<unsigned long long> total = 0;
    std::atomic<bool> failed = false;
    const auto work = [&] {
        std::vector<char> buffer(piece);
        unsigned long long bytes = 0;
        for (size_t i; (i = next.fetch_add(1)) < paths.size();) {
            const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                failed = true;
                continue;
            }
            for (off_t at = 0;;) {
                const ssize_t got = ::pread(fd, buffer.data(), piece, at);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0) {
                    failed = failed || got < 0;
                    break;
                }
                at += got;
                bytes += static_cast<unsigned long long>(got);
            }
            ::close(fd);
        }
        total += bytes;
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    std::printf("%llu\n", total.load());
    return failed ? 1 : 0;
}
