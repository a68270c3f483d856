// A function run in a forked child process (POSIX), optionally as another user, with a time
// limit: what a process-wide setting (a file-size limit, another user id) or a hang or a fatal
// signal does stays in the child.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace mivex::test {

struct RunAs {
    uid_t uid;
    gid_t gid;
};

// The child's exit code; -1 when a signal ended it or it was still running after `limit`.
inline int RunInChild(const std::function<int()> &body, const RunAs *as = nullptr,
                      std::chrono::seconds limit = std::chrono::seconds(30)) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (as != nullptr && (setgroups(0, nullptr) != 0 || setresgid(as->gid, as->gid, as->gid) != 0 ||
                              setresuid(as->uid, as->uid, as->uid) != 0))
            _exit(97);
        _exit(body());
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace mivex::test
