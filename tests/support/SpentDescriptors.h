#pragma once

// Runs code in a child process that has spent its descriptors, so that every open there fails
// for real with EMFILE, as in a program whose sockets have taken them all.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Forks; the child lowers its soft limit, takes every descriptor left but `spare`, runs `work`
// and hands back the lines it returns. `work` may call `giveBack()` to free the descriptors it
// took. Absent when the child could not be made or did not end well. This process's own
// descriptors and limit stay as they are.
inline std::optional<QStringList>
withDescriptorsSpent(int spare,
                     const std::function<QStringList(const std::function<void()>& giveBack)>& work)
{
    int lines[2];
    if (::pipe2(lines, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(lines[0]);
        // A child that hangs on a lock some other thread held at the fork ends.
        ::alarm(60);
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 512);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        std::vector<int> taken;
        for (int fd; (fd = ::fcntl(lines[1], F_DUPFD_CLOEXEC, 0)) >= 0;)
            taken.push_back(fd);
        for (int i = 0; i < spare && !taken.empty(); ++i) {
            ::close(taken.back());
            taken.pop_back();
        }
        const auto giveBack = [&] {
            for (const int fd : taken)
                ::close(fd);
            taken.clear();
        };
        const QByteArray out = work(giveBack).join(u'\n').toUtf8();
        for (qsizetype at = 0; at < out.size();) {
            const ssize_t wrote = ::write(lines[1], out.constData() + at, size_t(out.size() - at));
            if (wrote <= 0)
                ::_exit(2);
            at += wrote;
        }
        ::_exit(0);
    }
    ::close(lines[1]);
    QByteArray out;
    char buf[4096];
    for (ssize_t got; (got = ::read(lines[0], buf, sizeof buf)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        out.append(buf, got);
    }
    ::close(lines[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return QString::fromUtf8(out).split(u'\n');
}
