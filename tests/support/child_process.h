// Real child processes for the multi-process tests: fork() on POSIX, a helper program started
// with CreateProcess on Windows. A child runs one named action of its test program's table and
// reports to the parent through lines on a pipe.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mivex::test {

struct ChildAction {
    const char *name;
    int (*run)(const std::vector<std::string> &args); // the child's exit code
};

// Defined by each test program, shared with its Windows helper program.
extern const ChildAction kChildActions[];
extern const size_t kChildActionCount;
extern const char kChildProgram[]; // the helper's file name, next to the test program

// Runs the action args[0] with the rest of args; 99 when there is no such action.
int RunChildAction(const std::vector<std::string> &args);

// In a child: one line to the parent.
void TellParent(const std::string &line);
// In a child: waits until killed.
[[noreturn]] void HangForever();

class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool Start(const std::vector<std::string> &args);
    // The child's next line without its end; empty once the child has gone.
    std::string ReadLine();
    void Kill();
    // The exit code; -1 when the child was killed or crashed.
    int Wait();

private:
    bool ReadByte(char &c);

    void *process_ = nullptr; // Windows: the process handle
    void *pipe_ = nullptr;    // Windows: the pipe's read end
    int pid_ = -1;            // POSIX
    int fd_ = -1;             // POSIX: the pipe's read end
    bool waited_ = false;
    int status_ = -1;
};

} // namespace mivex::test
