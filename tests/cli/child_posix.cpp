#include "child_platform.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string ToolProgram() { return "./mivexctl"; }

FILE *OpenPipe(const std::string &command) { return popen(command.c_str(), "r"); }

int ClosePipe(FILE *pipe) {
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeSpecialFile(const std::string &stem) {
    const std::string path = stem + "-" + std::to_string(getpid()) + ".fifo";
    unlink(path.c_str());
    return mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
}

void RemoveSpecial(const std::string &path) { unlink(path.c_str()); }
