/*
 * Forks children that run a table action with standard output turned into a pipe, which the parent
 * reads byte by byte. Wait reaps the child once and keeps the result, so later Kill and Wait calls
 * leave alone a pid the system may have reused.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "child_process.h"

namespace mivex::test {

void TellParent(const std::string &line) {
    const std::string text = line + "\n";
    if (write(STDOUT_FILENO, text.data(), text.size()) < 0) _exit(98);
}

void HangForever() {
    for (;;) pause();
}

Child::~Child() {
    if (pid_ > 0 && !waited_) {
        Kill();
        Wait();
    }
    if (fd_ >= 0) close(fd_);
}

bool Child::Start(const std::vector<std::string> &args) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    // Text still buffered would be copied into the child and appear twice if the child flushed it.
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid_ == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        _exit(RunChildAction(args));
    }
    // While the parent holds a write end, its reads would not see the end of the pipe after the
    // child exits.
    close(fds[1]);
    fd_ = fds[0];
    return true;
}

bool Child::ReadByte(char &c) { return fd_ >= 0 && read(fd_, &c, 1) == 1; }

void Child::Kill() {
    if (pid_ > 0 && !waited_) kill(pid_, SIGKILL);
}

int Child::Wait() {
    if (pid_ <= 0) return -1;
    if (!waited_) {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0) {
        }
        waited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return status_;
}

} // namespace mivex::test
